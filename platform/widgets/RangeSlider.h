#pragma once

#include <QWidget>

namespace celvix {

// A slider with two thumbs over one range: the left thumb never passes the right one when
// dragged. Code may set either position anywhere in the range. `mouseReleased` is a real release
// of the mouse button on the slider. It paints only its groove and thumbs, so the widget under it
// shows through.
class RangeSlider : public QWidget {
    Q_OBJECT

  public:
    RangeSlider(int minimum, int maximum, QWidget* parent = nullptr);

    int Minimum() const { return minimum_; }
    int Maximum() const { return maximum_; }
    int PositionLeft() const { return left_; }
    int PositionRight() const { return right_; }
    void SetPositionLeft(int position);
    void SetPositionRight(int position);

    // The x of a value along the groove, and the value nearest an x.
    int XOf(int value) const;
    int ValueAt(int x) const;

  signals:
    // A thumb moved, by the user or by code.
    void positionChanged();
    void mouseReleased();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    enum class Thumb { kNone, kLeft, kRight };

    int Clamped(int position) const;
    void DragTo(int x);

    int minimum_;
    int maximum_;
    int left_;
    int right_;
    Thumb dragged_ = Thumb::kNone;
};

}  // namespace celvix
