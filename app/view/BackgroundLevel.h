#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

#include "app/view/FrameBuffer.h"

namespace celvix {

// Statistics of a rectangle of a frame; the deviation divides by the pixel count.
struct RegionStatistics {
    float std = 0;
    float mean = 0;
    double max = 0;
    double min = 0;
};

// Statistics of the rectangle (x, y, width, height) of a frame of W x H 16-bit pixels, cut at the
// frame's edges. False, and the outputs untouched, when nothing of the rectangle lies inside.
bool RegionStats(const uint16_t* data, int W, int H, int x, int y, int width, int height, float& std,
                 float& mean, double& max, double& min);
// The same over a complete frame buffer, at the size of its record.
std::optional<RegionStatistics> RegionStats(const FrameBuffer& frame, const PixelRect& rect);

// The capture overscan rectangles of the selected model, one per bin mode 1 to 4 (entry 0 unused).
struct OverscanRectTable {
    std::array<uint16_t, 5> x{};
    std::array<uint16_t, 5> width{};
    std::array<uint16_t, 5> y{};
    std::array<uint16_t, 5> height{};

    // The rectangle of a bin mode; empty for a bin outside 1 to 4.
    PixelRect ForBin(int bin) const;
};

// The overscan rectangle of a model's preview and focus frames; none for a model without a row.
// Model names match whole, without regard to case.
std::optional<PixelRect> PreviewOverscanRect(std::string_view cameraModel);
std::optional<PixelRect> FocusOverscanRect(std::string_view cameraModel);

// The level of a rectangle: its mean truncated toward zero. None when the frame is incomplete or
// the rectangle holds no pixel of it, so the caller's BackgroundLevel stays as it is.
std::optional<uint16_t> MeasureLevel(const FrameBuffer& frame, const PixelRect& rect);

// BackgroundLevel from the capture overscan of the frame's bin, the preview table or the focus
// table of the model. Each leaves backgroundLevel unchanged when nothing is measured.
void OverscanLevel(const FrameBuffer& capture, const OverscanRectTable& overscan, uint16_t& backgroundLevel);
void PreviewOverscanLevel(const FrameBuffer& preview, std::string_view cameraModel,
                          uint16_t& backgroundLevel);
void FocusOverscanLevel(const FrameBuffer& focus, std::string_view cameraModel, uint16_t& backgroundLevel);

// A statistic as the labels show it: at most one decimal, no trailing zero, no leading zero
// before the point.
std::string FormatStat(double value);

// The noise analysis of a capture: nine boxes (three across, three down) and the overscan box,
// each with its statistics texts.
struct NoiseBox {
    PixelRect rect;
    bool measured = false;
    RegionStatistics stats;
};

struct NoiseLabel {
    std::string text;
    cv::Point baselineStart;
    bool overscan = false;  // green; the boxes' texts are red
};

struct NoiseAnalysis {
    std::array<NoiseBox, 9> boxes;  // i = 1, 4, 7 across, j = 1, 4, 7 down, j inner
    NoiseBox overscan;
    std::vector<NoiseLabel> labels;
};

// The boxes of a W x H frame: box (i, j) at (W*i/9, H*j/9), W/9 wide and H/9 tall.
PixelRect NoiseBoxRect(int W, int H, int i, int j);

// Measures the nine boxes and the overscan rectangle of a complete capture frame.
NoiseAnalysis AnalyseNoise(const FrameBuffer& capture, const PixelRect& overscan);

// Draws the analysis into the capture's display image; returns the overscan level it measured.
std::optional<uint16_t> DrawNoiseAnalysis(cv::Mat& image, const FrameBuffer& capture,
                                          const PixelRect& overscan);

}  // namespace celvix
