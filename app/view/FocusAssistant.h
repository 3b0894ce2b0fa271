#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include <opencv2/core.hpp>

#include "app/view/ColourMap.h"
#include "app/view/FrameBuffer.h"
#include "app/view/StretchTable.h"

namespace celvix {

// The focus window shown in the image pane, the square cut about the star and its enlargement.
inline constexpr int kFocusWindowWidth = 800;
inline constexpr int kFocusWindowHeight = 200;
inline constexpr int kStarCutSize = 40;
inline constexpr int kEnlargedStarSize = 200;
// The star may not sit closer than this to the window's left or top edge.
inline constexpr int kStarMargin = 20;
inline constexpr size_t kStarProfileLength = 1000;
// The history plots take points at x 0 to 300, then start again.
inline constexpr int kFocusPlotLastX = 300;

// The measurement of the star in an enlarged cut-out. Positions and widths are in the cut-out's
// pixels; the profiles hold one value per column (row profile) or row (column profile).
struct StarInfo {
    uint8_t max = 0;
    uint8_t min = 0;
    uint8_t peak = 0;  // max - min
    uint8_t peakX = 0;
    uint8_t peakY = 0;
    uint8_t rowLeft = 0;
    uint8_t rowRight = 0;
    uint8_t columnTop = 0;
    uint8_t columnBottom = 0;
    uint8_t rowWidth = 0;
    uint8_t columnWidth = 0;
    uint8_t fwhm = 0;
    uint8_t width = 0;   // low 8 bits of the cut-out's width
    uint8_t height = 0;  // and of its height
    std::array<uint8_t, kStarProfileLength> rowProfile{};
    std::array<uint8_t, kStarProfileLength> columnProfile{};
};

// Measures the star in an 8-bit one-channel cut-out (at most 1000 pixels on a side): the brightest
// pixel (the first in row order), the darkest, and the half-maximum crossings on the row and the
// column through the brightest. A profile that stays above half up to the cut-out's edge takes
// the edge as its crossing, so every field describes this cut-out.
void AnalyzeStar(const cv::Mat& cutOut, StarInfo& info);

// The ways a focus frame becomes the window: grey by the focus point's column, grey by its row
// (the ZEV7 family's full frame), or demosaiced as a BayerBG mosaic by its column.
enum class FocusStripKind { Plain, Vertical, Colour };

// How many frame columns one preview column of the focus point stands for in a plain strip.
int FocusStripFactor(std::string_view cameraModel);
// The window's left edge in a frame of the given width: the focus point's column scaled, held
// inside the frame, never below 0.
int FocusWindowLeft(int frameWidth, int focusPointX, int factor);
// The vertical strip's row: the focus point's row is held in 50 ... 248 (stored back) and the
// window starts at twice it less 100.
int FocusWindowTop(int32_t& focusPointY);

// The 800 x 200 window at (left, top) of the frame in the buffer, through the table, as three
// 8-bit channels in the order of the display images. What lies outside the frame is black, as is
// everything when the buffer holds no complete frame.
cv::Mat BuildFocusWindow(const FrameBuffer& frame, const StretchTable& table, FocusStripKind kind, int left,
                         int top);

// The enlarged star: the 40 x 40 square about the star (cut at the window's edges) enlarged to
// 200 x 200, linearly or by nearest neighbour, measured on its grey into `info`, coloured through
// the map and marked with a red circle about the peak. The star's position is first held at least
// 20 from the left and top edges (stored back).
cv::Mat MagnifyStar(const cv::Mat& window, int32_t& starX, int32_t& starY, bool nearest,
                    const ColourMapTable& colourMap, StarInfo& info);

// The history plots' y for a star: the FWHM plot rises with the width, the peak plot with the
// peak, both in a plot 128 pixels high.
inline int FwhmPlotY(const StarInfo& info) {
    return 128 - info.fwhm;
}
inline int PeakPlotY(const StarInfo& info) {
    return (255 - info.peak) / 2;
}
// Moves the plots' x on by one point; true when it passed the last point and started again at 0.
inline bool AdvanceFocusPlot(int32_t& plotX) {
    ++plotX;
    if (plotX > kFocusPlotLastX) {
        plotX = 0;
        return true;
    }
    return false;
}

}  // namespace celvix
