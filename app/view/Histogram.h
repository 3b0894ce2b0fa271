#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <opencv2/core.hpp>

#include "app/view/ColourMap.h"
#include "app/view/FrameBuffer.h"

namespace celvix {

// Counts of the pixels by high byte: bin k holds the values 256k to 256k + 255. Counts are kept
// in 64 bits so that counts x 256 of a whole frame never overflow.
using HistogramTable = std::array<uint64_t, 256>;

// The pictures of the histogram: drawn at one column per bin, then resized for the window.
inline constexpr int kHistogramPlotWidth = 256;
inline constexpr int kHistogramPlotHeight = 100;
inline constexpr int kHistogramPlotShownWidth = 192;
inline constexpr int kHistogramPlotShownHeight = 130;
inline constexpr int kDensityBarWidth = 256;
inline constexpr int kDensityBarHeight = 10;
inline constexpr int kDensityBarShownWidth = 1000;
inline constexpr int kDensityBarShownHeight = 10;

// Counts pixelCount 16-bit little-endian pixels at data by their high byte.
void CountHistogram(const uint8_t* data, size_t pixelCount, HistogramTable& bins);

// The scale of the plot and the density bar: the largest count among bins 0 to 254 (the
// saturated bin 255 takes no part), at least 1.
uint64_t HistogramScale(const HistogramTable& bins);

// The scaled height of a bin, count x 256 / scale, cut to limit.
int ScaledBinHeight(uint64_t count, uint64_t scale, int limit);

// The 256 x 100 plot: black ground, a red bar of the scaled height per bin, cut at the top.
void DrawHistogramPlot(const HistogramTable& bins, cv::Mat& plot);
// The 256 x 10 density bar: each column the thermal colour of its bin's fullness.
void DrawDensityBar(const HistogramTable& bins, const ColourMapTable& thermal, cv::Mat& bar);

struct HistogramPictures {
    cv::Mat plot;       // 256 x 100
    cv::Mat bar;        // 256 x 10
    cv::Mat plotShown;  // 192 x 130, for the histogram image
    cv::Mat barShown;   // 1000 x 10, for the density bar under the image pane
};

// Counts a frame into bins and draws its pictures. A frame that is not complete counts as empty.
void UpdateHistogram(const FrameBuffer& frame, const ColourMapTable& thermal, HistogramTable& bins,
                     HistogramPictures& pictures);

}  // namespace celvix
