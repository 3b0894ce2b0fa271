/*
 * Builds the slider with its range and first position, and emits mouseReleased after the base
 * class has handled a button release.
 */
#include "platform/widgets/TrackBar.h"

#include <QMouseEvent>
#include <QSignalBlocker>

namespace celvix {

TrackBar::TrackBar(Qt::Orientation orientation, int minimum, int maximum, int position, QWidget* parent)
    : QSlider(orientation, parent) {
    // Blocked so that setting the first range and position emits no valueChanged during
    // construction.
    QSignalBlocker quiet(this);
    setRange(minimum, maximum);
    setValue(position);
}

void TrackBar::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    emit mouseReleased();
}

}  // namespace celvix
