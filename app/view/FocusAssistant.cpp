/*
 * Builds the focus window and measures the star in it. BuildFocusWindow cuts an 800 x 200 window
 * from the frame through the stretch table, at a left edge from FocusWindowLeft or a top from
 * FocusWindowTop. MagnifyStar takes the 40-pixel square about the star from that window and
 * enlarges it. It hands the enlargement's grey to AnalyzeStar, which fills StarInfo with the peak,
 * the half-maximum crossings and the FWHM. FocusWindowTop and MagnifyStar clamp their position
 * arguments in place, so callers keep the corrected values.
 */
#include "app/view/FocusAssistant.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "app/view/FrameRender.h"
#include "app/view/ModelName.h"

namespace celvix {
namespace {

// The width at half maximum from the row and column widths; slightly above 1/sqrt(2), as the
// readings users compare against were always taken with it.
constexpr double kFwhmFactor = 0.7072135785007072;

// The index where a walk from `start` in steps of `step` first finds a value not above `half`;
// a walk that comes to the profile's end takes the end.
int HalfMaximumCrossing(const uint8_t* profile, int length, int start, int step, int half) {
    // The walk stops at index 0 going left or length - 1 going right, so a profile above half all
    // the way out never reads past its ends.
    const int edge = step < 0 ? 0 : length - 1;
    int k = start;
    while (profile[k] > half && k != edge) {
        k += step;
    }
    return k;
}

}  // namespace

void AnalyzeStar(const cv::Mat& cutOut, StarInfo& info) {
    // Reset first, so an empty or non-8-bit cut-out leaves every field zero.
    info = StarInfo{};
    if (cutOut.empty() || cutOut.type() != CV_8UC1) {
        return;
    }
    // The profiles hold at most 1000 values, so a larger cut-out is scanned only in its top-left
    // 1000 x 1000; MagnifyStar's 200 x 200 is scanned whole.
    const int columns = std::min(cutOut.cols, int(kStarProfileLength));
    const int rows = std::min(cutOut.rows, int(kStarProfileLength));
    int maxValue = -1;
    int minValue = 256;
    int peakX = 0;
    int peakY = 0;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = cutOut.ptr<uint8_t>(y);
        for (int x = 0; x < columns; ++x) {
            // Strictly greater keeps the first brightest pixel in row order; starting at -1 means
            // even an all-zero cut-out sets the peak, at (0, 0).
            if (row[x] > maxValue) {
                maxValue = row[x];
                peakX = x;
                peakY = y;
            }
            minValue = std::min<int>(minValue, row[x]);
        }
    }
    info.max = uint8_t(maxValue);
    info.min = uint8_t(minValue);
    info.peak = uint8_t(maxValue - minValue);
    info.peakX = uint8_t(peakX);
    info.peakY = uint8_t(peakY);
    info.width = uint8_t(cutOut.cols & 0xFF);
    info.height = uint8_t(cutOut.rows & 0xFF);
    for (int y = 0; y < rows; ++y) {
        info.columnProfile[size_t(y)] = cutOut.at<uint8_t>(y, peakX);
    }
    const uint8_t* peakRow = cutOut.ptr<uint8_t>(peakY);
    std::copy(peakRow, peakRow + columns, info.rowProfile.begin());

    // For example, min 10 and max 210 give half 110, and each walk stops at the first value of 110
    // or less.
    const int half = static_cast<int>(minValue + (maxValue - minValue) * 0.5);
    const int top = HalfMaximumCrossing(info.columnProfile.data(), rows, peakY, -1, half);
    const int bottom = HalfMaximumCrossing(info.columnProfile.data(), rows, peakY, +1, half);
    const int left = HalfMaximumCrossing(info.rowProfile.data(), columns, peakX, -1, half);
    const int right = HalfMaximumCrossing(info.rowProfile.data(), columns, peakX, +1, half);
    info.columnTop = uint8_t(top);
    info.columnBottom = uint8_t(bottom);
    // A width is the distance between the two crossings: left 90 and right 110 give rowWidth 20.
    info.columnWidth = uint8_t(bottom - top);
    info.rowLeft = uint8_t(left);
    info.rowRight = uint8_t(right);
    info.rowWidth = uint8_t(right - left);
    const double rowWidth = right - left;
    const double columnWidth = bottom - top;
    // For example, row and column widths of 20 give sqrt(800) = 28.28, times the factor is 20.003,
    // truncated to 20.
    info.fwhm =
        uint8_t(static_cast<int>(std::sqrt(rowWidth * rowWidth + columnWidth * columnWidth) * kFwhmFactor));
}

int FocusStripFactor(std::string_view cameraModel) {
    // ZEV34, ZEV52 and ZEV6L map one preview column to 2 frame columns; every other model to 4.
    return ModelNameIs(cameraModel, "ZEV34") || ModelNameIs(cameraModel, "ZEV52") ||
                   ModelNameIs(cameraModel, "ZEV6L")
               ? 2
               : 4;
}

int FocusWindowLeft(int frameWidth, int focusPointX, int factor) {
    // For example, x 300 with factor 2 gives 600 - 400 = 200, held to at most width - 800; a frame
    // narrower than 800 makes that negative, and the max then gives 0.
    int left = focusPointX * factor - kFocusWindowWidth / 2;
    left = std::min(left, frameWidth - kFocusWindowWidth);
    return std::max(left, 0);
}

int FocusWindowTop(int32_t& focusPointY) {
    // The limits keep the top in 0 ... 396: 2 * 50 - 100 = 0 and 2 * 248 - 100 = 396, so the
    // window covers rows up to 595.
    if (2 * focusPointY < 100) {
        focusPointY = 50;
    }
    if (2 * focusPointY > 496) {
        focusPointY = 248;
    }
    return 2 * focusPointY - 100;
}

cv::Mat BuildFocusWindow(const FrameBuffer& frame, const StretchTable& table, FocusStripKind kind, int left,
                         int top) {
    cv::Mat window(kFocusWindowHeight, kFocusWindowWidth, CV_8UC3, cv::Scalar::all(0));
    if (!IsDrawable(frame)) {
        return window;
    }
    const FrameRecord& record = frame.Record();
    const int width = record.width;
    const int height = record.height;
    // A frame smaller than the window leaves the rest of it black.
    const PixelRect part =
        PixelRect{left, top, kFocusWindowWidth, kFocusWindowHeight}.ClippedTo(width, height);
    // Empty when the window lies wholly outside the frame; the window then stays all black.
    if (part.Empty()) {
        return window;
    }
    const cv::Rect source(part.x, part.y, part.width, part.height);
    // Where the clipped part lands in the window: its frame position less the window's origin.
    const cv::Rect target(part.x - left, part.y - top, part.width, part.height);
    // Demosaicing needs at least a 2 x 2 mosaic; a smaller colour frame falls through to the grey
    // path.
    if (kind == FocusStripKind::Colour && width >= 2 && height >= 2) {
        // The whole mosaic is demosaiced, so the window's colours match its place in the pattern.
        cv::Mat grey;
        StretchToGrey(frame, table, grey);
        cv::Mat colour;
        cv::cvtColor(grey, colour, kBayerBgToBgrCode);
        colour(source).copyTo(window(target));
        return window;
    }
    const uint16_t* pixels = frame.Pixels();
    for (int y = 0; y < part.height; ++y) {
        // Row-major offset into the frame; `part` is clipped to the record's size, so every read
        // stays inside it.
        const uint16_t* from = pixels + size_t(part.y + y) * size_t(width) + size_t(part.x);
        uint8_t* to = window.ptr<uint8_t>(target.y + y) + size_t(target.x) * 3;
        for (int x = 0; x < part.width; ++x) {
            const uint8_t level = table[from[x]];
            to[3 * x] = level;
            to[3 * x + 1] = level;
            to[3 * x + 2] = level;
        }
    }
    return window;
}

cv::Mat MagnifyStar(const cv::Mat& window, int32_t& starX, int32_t& starY, bool nearest,
                    const ColourMapTable& colourMap, StarInfo& info) {
    starX = std::max(starX, int32_t{kStarMargin});
    starY = std::max(starY, int32_t{kStarMargin});
    const cv::Rect square = cv::Rect(starX - kStarMargin, starY - kStarMargin, kStarCutSize, kStarCutSize) &
                            cv::Rect(0, 0, window.cols, window.rows);
    cv::Mat enlarged;
    if (square.empty()) {
        enlarged = cv::Mat(kEnlargedStarSize, kEnlargedStarSize, CV_8UC3, cv::Scalar::all(0));
    } else {
        cv::resize(window(square), enlarged, cv::Size(kEnlargedStarSize, kEnlargedStarSize), 0, 0,
                   nearest ? cv::INTER_NEAREST : cv::INTER_LINEAR);
    }
    // Weighted as if the first channel were red, as the readings always were.
    cv::Mat grey;
    cv::cvtColor(enlarged, grey, cv::COLOR_RGB2GRAY);
    AnalyzeStar(grey, info);
    ApplyColorMap(enlarged, enlarged, colourMap);
    // The circle is drawn after AnalyzeStar has measured the grey, so the mark never affects the
    // readings.
    cv::circle(enlarged, cv::Point(info.peakX, info.peakY), 5, cv::Scalar(0, 0, 255), 1, cv::LINE_8);
    return enlarged;
}

}  // namespace celvix
