/*
 * Draws a slider with two thumbs over one integer range and turns left-button drags into thumb
 * positions. Values map to pixels through XOf and back through ValueAt, over a groove inset by
 * kMargin at each end. A press picks a thumb, and later moves and the release drag it through
 * DragTo. DragTo holds the thumb against the other one, then calls the same setters code uses, so
 * positionChanged fires only when a position really changes.
 */
#include "platform/widgets/RangeSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cstdlib>

namespace celvix {

namespace {

// Space at each end of the groove, so a thumb at either end is whole.
constexpr int kMargin = 6;

}  // namespace

// When maximum is given below minimum, maximum_ is raised to minimum. Both thumbs start at the
// ends.
RangeSlider::RangeSlider(int minimum, int maximum, QWidget* parent)
    : QWidget(parent),
      minimum_(minimum),
      maximum_(std::max(minimum, maximum)),
      left_(minimum),
      right_(maximum_) {
    // Without tracking, move events arrive only while a button is held. A drag still needs
    // dragged_, which only a left press sets.
    setMouseTracking(false);
}

int RangeSlider::Clamped(int position) const {
    return std::clamp(position, minimum_, maximum_);
}

void RangeSlider::SetPositionLeft(int position) {
    position = Clamped(position);
    if (position != left_) {
        left_ = position;
        update();
        emit positionChanged();
    }
}

void RangeSlider::SetPositionRight(int position) {
    position = Clamped(position);
    if (position != right_) {
        right_ = position;
        update();
        emit positionChanged();
    }
}

int RangeSlider::XOf(int value) const {
    const int64_t span = int64_t{maximum_} - minimum_;
    const int64_t groove = std::max(width() - 2 * kMargin, 1);
    if (span == 0) {
        return kMargin;
    }
    // int64_t keeps the product from overflowing on wide ranges. Example: a range of 0..100 and a
    // width of 112 give a groove of 100, so XOf(50) is 6 + 50*100/100 = 56.
    return kMargin + static_cast<int>((int64_t{Clamped(value)} - minimum_) * groove / span);
}

int RangeSlider::ValueAt(int x) const {
    const int64_t span = int64_t{maximum_} - minimum_;
    const int64_t groove = std::max(width() - 2 * kMargin, 1);
    const int64_t along = std::clamp<int64_t>(x - kMargin, 0, groove);
    // Adding half the groove rounds to the nearest value. Example: a range of 0..10 and a width of
    // 112: x 60 gives along 54, and (540+50)/100 = 5; x 61 gives along 55, and (550+50)/100 = 6.
    return Clamped(static_cast<int>(minimum_ + (along * span + groove / 2) / groove));
}

void RangeSlider::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const int middle = height() / 2;
    painter.setPen(QColor(160, 160, 160));
    painter.drawLine(kMargin, middle, width() - kMargin, middle);
    painter.setPen(QColor(40, 40, 40));
    for (auto [value, colour] : {std::pair{left_, QColor(20, 20, 20)}, {right_, QColor(245, 245, 245)}}) {
        const int x = XOf(value);
        painter.setBrush(colour);
        painter.drawPolygon(
            QPolygon({QPoint(x, middle), QPoint(x - 5, height() - 1), QPoint(x + 5, height() - 1)}));
    }
}

void RangeSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const int x = event->position().toPoint().x();
    const int toLeft = std::abs(x - XOf(left_));
    const int toRight = std::abs(x - XOf(right_));
    // Thumbs on one spot: take the one the pointer lies beyond, so they can part either way.
    if (toLeft == toRight) {
        dragged_ = x < XOf(left_) ? Thumb::kLeft : Thumb::kRight;
    } else {
        dragged_ = toLeft < toRight ? Thumb::kLeft : Thumb::kRight;
    }
    DragTo(x);
}

void RangeSlider::mouseMoveEvent(QMouseEvent* event) {
    if (dragged_ != Thumb::kNone) {
        DragTo(event->position().toPoint().x());
    }
}

void RangeSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (dragged_ != Thumb::kNone) {
        DragTo(event->position().toPoint().x());
    }
    dragged_ = Thumb::kNone;
    emit mouseReleased();
}

void RangeSlider::DragTo(int x) {
    const int value = ValueAt(x);
    if (dragged_ == Thumb::kLeft) {
        SetPositionLeft(std::min(value, right_));
    } else if (dragged_ == Thumb::kRight) {
        SetPositionRight(std::max(value, left_));
    }
}

}  // namespace celvix
