#pragma once

#include <optional>

#include <opencv2/core.hpp>

namespace celvix {

// Where the image pane and the controls around it go for a window of a given outer size. Only
// positions and the sizes that follow from the window are fixed here; the bars keep their own
// thickness.
struct PaneLayout {
    cv::Rect panel;        // Panel1
    cv::Point barV;        // TrackBarV's top left
    int barVLength = 0;    // its height
    cv::Point barH;        // TrackBarH's top left
    int barHLength = 0;    // its width
    cv::Point densityBar;  // Image8's top left
    int densityBarWidth = 0;
    cv::Point rangeSlider;  // AdvRangeSlider1's top left
    int rangeSliderWidth = 0;
    cv::Point corner;  // Shape1, between the two bars
};

// The window size below which the image pane would have no room.
inline constexpr int kMinimumWindowWidth = 640;
inline constexpr int kMinimumWindowHeight = 480;

PaneLayout LayOutPane(int windowWidth, int windowHeight);

// One scroll bar of the pane: enabled while the picture is larger than the panel along it, with
// a range of the part that does not fit and a thumb as long as the visible share of the bar's
// track (the bar's length less 130 for its buttons).
struct ScrollBarSetting {
    int maximum = 0;
    bool enabled = false;
    int thumb = 0;
};

ScrollBarSetting ScrollBarFor(int panelExtent, int pictureExtent, int barLength);

// The zoom at which the whole frame fits the panel; none for a frame or panel without size.
std::optional<double> FitWindowZoom(int panelWidth, int panelHeight, int frameWidth, int frameHeight);

// A click on the preview held so the 200 x 100 focus area about it stays on the frame. The upper
// bound wins on a frame too small for both.
cv::Point ClampFocusPoint(cv::Point click, int frameWidth, int frameHeight);

// The navigator: the thumbnail with a blue rectangle of the given size about a centre.
cv::Mat DrawNavigator(const cv::Mat& thumb, int areaWidth, int areaHeight, int centreX, int centreY);

// A click on the navigator: the part of the picture the panel shows, in thumbnail pixels, and the
// scroll positions that put that part about the click.
struct NavigatorPan {
    int areaWidth = 0;
    int areaHeight = 0;
    int positionH = 0;
    int positionV = 0;
};

// The picture is the pane's picture as shown (zoomed); the vertical position counts down from
// its maximum, which shows the top. None while the picture has no size.
std::optional<NavigatorPan> PanFromNavigator(cv::Point click, cv::Size panel, cv::Size picture, int maximumV);

}  // namespace celvix
