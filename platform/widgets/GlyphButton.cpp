#include "platform/widgets/GlyphButton.h"

#include <QFile>
#include <QIcon>
#include <QPixmap>

namespace celvix {

GlyphButton::GlyphButton(const QString& caption, QWidget* parent) : QToolButton(parent) {
    setText(caption);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

QString GlyphButton::GlyphPath(const QString& name) {
    return ":/glyphs/" + name + ".bmp";
}

bool GlyphButton::LoadGlyph(const QString& name) {
    QPixmap pixmap(GlyphPath(name));
    if (pixmap.isNull()) {
        return false;
    }
    setIcon(QIcon(pixmap));
    glyphName_ = name;
    return true;
}

void GlyphButton::SetGroupIndex(int groupIndex) {
    groupIndex_ = groupIndex;
    setCheckable(groupIndex_ != 0);
}

void GlyphButton::SetDown(bool down) {
    if (isCheckable()) {
        setChecked(down);
    } else {
        setDown(down);
    }
}

void GlyphButton::nextCheckState() {
    if (isChecked() && !allowAllUp_) {
        return;
    }
    QToolButton::nextCheckState();
}

}  // namespace celvix
