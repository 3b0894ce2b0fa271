/*
 * Builds a status bar of sunken label panels, one per given width, named Panel0, Panel1 and so on.
 * Text is read and written by panel index, and an index out of range is ignored.
 */
#include "platform/widgets/PanelStatusBar.h"

#include <QLabel>

namespace celvix {

PanelStatusBar::PanelStatusBar(const std::vector<int>& widths, QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    for (size_t i = 0; i < widths.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QString("Panel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        bool last = i + 1 == widths.size();
        // Example: widths {80, 120} make panel 0 exactly 80 wide. Panel 1 is at least 120 wide
        // and, with stretch factor 1, takes the space left.
        if (last) {
            panel->setMinimumWidth(widths[i]);
        } else {
            panel->setFixedWidth(widths[i]);
        }
        addWidget(panel, last ? 1 : 0);
        panels_.push_back(panel);
    }
}

QString PanelStatusBar::PanelText(int index) const {
    if (index < 0 || index >= PanelCount()) {
        return QString();
    }
    return panels_[static_cast<size_t>(index)]->text();
}

void PanelStatusBar::SetPanelText(int index, const QString& text) {
    if (index < 0 || index >= PanelCount()) {
        return;
    }
    panels_[static_cast<size_t>(index)]->setText(text);
}

}  // namespace celvix
