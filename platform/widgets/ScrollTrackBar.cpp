/*
 * Sizes a scroll bar's thumb in pixels by choosing its page step. FitThumb reads the groove length
 * from the style and runs again whenever the width setter, a resize or a range change alters the
 * ratio of thumb to track.
 */
#include "platform/widgets/ScrollTrackBar.h"

#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cstdint>

namespace celvix {

namespace {

constexpr int kStep = 100;

}  // namespace

ScrollTrackBar::ScrollTrackBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {
    setSingleStep(kStep);
    // A page step of zero, kept until a thumb width is set, leaves the thumb at the style's
    // smallest length.
    setPageStep(0);
    if (orientation == Qt::Vertical) {
        setInvertedAppearance(true);
        setInvertedControls(true);
    }
}

void ScrollTrackBar::SetRange(int minimum, int maximum) {
    setRange(minimum, std::max(minimum, maximum));
}

void ScrollTrackBar::SetThumbWidth(int pixels) {
    thumbWidth_ = std::max(0, pixels);
    FitThumb();
}

void ScrollTrackBar::resizeEvent(QResizeEvent* event) {
    QScrollBar::resizeEvent(event);
    FitThumb();
}

void ScrollTrackBar::sliderChange(SliderChange change) {
    QScrollBar::sliderChange(change);
    if (change == SliderRangeChange) {
        FitThumb();
    }
}

void ScrollTrackBar::FitThumb() {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
    const int track = orientation() == Qt::Horizontal ? groove.width() : groove.height();
    const int64_t range = int64_t{maximum()} - minimum();
    // Example: a range of 900, a thumb of 50 and a track of 200 give a step of 900*50/150 = 300,
    // and 300/1200 of 200 is 50 pixels. A thumb as long as the track or longer gets a step far
    // above the range, so the thumb fills the groove.
    int step = 0;
    if (thumbWidth_ > 0 && range > 0) {
        // A thumb of length t on a track of length L shows step / (range + step) of it.
        step = track > thumbWidth_ ? static_cast<int>(std::min<int64_t>(
                                         range * thumbWidth_ / (track - thumbWidth_), INT32_MAX / 2))
                                   : INT32_MAX / 2;
    }
    if (step != pageStep()) {
        setPageStep(step);
    }
}

}  // namespace celvix
