#include "resources/Resources.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitResources() {
    Q_INIT_RESOURCE(glyphs);
    Q_INIT_RESOURCE(languages);
}

namespace celvix {

void LoadProgramResources() {
    static const bool loaded = [] {
        InitResources();
        return true;
    }();
    (void)loaded;
}

}  // namespace celvix
