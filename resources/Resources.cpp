#include "resources/Resources.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitGlyphs() {
    Q_INIT_RESOURCE(glyphs);
}

namespace celvix {

void LoadProgramResources() {
    static const bool loaded = [] {
        InitGlyphs();
        return true;
    }();
    (void)loaded;
}

}  // namespace celvix
