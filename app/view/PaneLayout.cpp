#include "app/view/PaneLayout.h"

#include <algorithm>
#include <cstdint>
#include <opencv2/imgproc.hpp>

namespace celvix {
namespace {

// The group bar takes the window's left; the pane starts right of it.
constexpr int kPaneLeft = 207;
constexpr int kPaneTop = -2;
// What the window keeps besides the pane: the vertical bar on the right, the menu, the bars and
// the density bar below, the status bar.
constexpr int kPaneWidthMargin = 240;
constexpr int kPaneHeightMargin = 120;
// Along a scroll bar, the track is its length less its two step buttons.
constexpr int kScrollButtons = 130;
// The navigator's thumbnail.
constexpr double kThumbWidth = 196.0;
constexpr double kThumbHeight = 128.0;

}  // namespace

PaneLayout LayOutPane(int windowWidth, int windowHeight) {
    PaneLayout layout;
    layout.panel =
        cv::Rect(kPaneLeft, kPaneTop, windowWidth - kPaneWidthMargin, windowHeight - kPaneHeightMargin);
    layout.barV = cv::Point(layout.panel.width + kPaneLeft + 1, 0);
    layout.barVLength = layout.panel.height;
    layout.barH = cv::Point(kPaneLeft, layout.panel.height);
    layout.barHLength = layout.panel.width;
    layout.densityBar = cv::Point(layout.panel.x + 3, layout.barH.y + 15);
    layout.densityBarWidth = layout.panel.width - 6;
    layout.rangeSlider = cv::Point(layout.panel.x, layout.densityBar.y + 2);
    layout.rangeSliderWidth = layout.panel.width;
    layout.corner = cv::Point(layout.barH.x + layout.barHLength, layout.barV.y + layout.barVLength);
    return layout;
}

ScrollBarSetting ScrollBarFor(int panelExtent, int pictureExtent, int barLength) {
    ScrollBarSetting setting;
    setting.maximum = std::max(0, pictureExtent - panelExtent);
    setting.enabled = panelExtent < pictureExtent;
    if (setting.enabled) {
        // The picture is larger than the panel, so never 0 here.
        setting.thumb =
            static_cast<int>(int64_t{panelExtent} * std::max(0, barLength - kScrollButtons) / pictureExtent);
    }
    return setting;
}

std::optional<double> FitWindowZoom(int panelWidth, int panelHeight, int frameWidth, int frameHeight) {
    if (panelWidth <= 0 || panelHeight <= 0 || frameWidth <= 0 || frameHeight <= 0) {
        return std::nullopt;
    }
    return std::min(double(panelHeight) / frameHeight, double(panelWidth) / frameWidth);
}

cv::Point ClampFocusPoint(cv::Point click, int frameWidth, int frameHeight) {
    cv::Point point = click;
    if (point.x < 100) {
        point.x = 100;
    }
    if (point.x > frameWidth - 100) {
        point.x = frameWidth - 100;
    }
    if (point.y < 50) {
        point.y = 50;
    }
    if (point.y > frameHeight - 50) {
        point.y = frameHeight - 50;
    }
    return point;
}

cv::Mat DrawNavigator(const cv::Mat& thumb, int areaWidth, int areaHeight, int centreX, int centreY) {
    cv::Mat shown = thumb.clone();
    if (shown.empty()) {
        return shown;
    }
    cv::rectangle(shown, cv::Point(centreX - areaWidth / 2, centreY - areaHeight / 2),
                  cv::Point(centreX + areaWidth / 2, centreY + areaHeight / 2), cv::Scalar(255, 0, 0), 1,
                  cv::LINE_8);
    return shown;
}

std::optional<NavigatorPan> PanFromNavigator(cv::Point click, cv::Size panel, cv::Size picture,
                                             int maximumV) {
    if (picture.width <= 0 || picture.height <= 0) {
        return std::nullopt;
    }
    NavigatorPan pan;
    pan.areaWidth = static_cast<int>(int64_t{panel.width} * int64_t(kThumbWidth) / picture.width);
    pan.areaHeight = static_cast<int>(int64_t{panel.height} * int64_t(kThumbHeight) / picture.height);
    // The thumbnail shows the whole picture, so a thumbnail pixel covers picture / thumbnail
    // pixels of the picture as shown, zoom included.
    pan.positionH = static_cast<int>((click.x - pan.areaWidth / 2.0) * picture.width / kThumbWidth);
    pan.positionV =
        static_cast<int>(maximumV - (click.y - pan.areaHeight / 2.0) * picture.height / kThumbHeight);
    return pan;
}

}  // namespace celvix
