#pragma once

#include <QSlider>

namespace celvix {

// A track bar: its change signal (valueChanged) fires only when the position really changes,
// whether the user moves it or code sets it, and a new position is clamped to the range.
// `mouseReleased` is a real release of the mouse button on the bar.
class TrackBar : public QSlider {
    Q_OBJECT

  public:
    // The range is set before the position, so the position is never clamped to a default range.
    TrackBar(Qt::Orientation orientation, int minimum, int maximum, int position, QWidget* parent = nullptr);

    int Position() const { return value(); }
    void SetPosition(int position) { setValue(position); }

  signals:
    void mouseReleased();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace celvix
