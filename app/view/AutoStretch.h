#pragma once

#include <cstdint>
#include <optional>

#include "app/view/Histogram.h"

namespace celvix {

// The entries of the automatic stretch list, by index: four around the histogram's peak, the full
// range, and six spans above the overscan's background level.
inline constexpr int kAutoStretchModeCount = 11;

struct StretchPoints {
    int32_t black = 0;
    int32_t white = 0;
    bool operator==(const StretchPoints&) const = default;
};

// The fullest of bins 0 to 254, the lowest index among equal counts; bin 255, the saturated
// values, takes no part. 0 for an empty histogram.
int HistogramPeak(const HistogramTable& bins);

// The black and white point that stretch mode `mode` gives for a frame counted into `bins` whose
// overscan measured `backgroundLevel`, each limited to 0 ... 65535. None for a mode outside
// 0 ... 10.
std::optional<StretchPoints> AutoStretchPoints(const HistogramTable& bins, uint16_t backgroundLevel,
                                               int mode);

}  // namespace celvix
