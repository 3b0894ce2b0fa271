#include "app/view/AutoStretch.h"

#include <algorithm>

namespace celvix {

namespace {

// A rule around the peak: the peak is first held in [lowest, highest], then the points lie
// `below` and `above` bins from it.
struct PeakRule {
    int lowest;
    int highest;
    int below;
    int above;
};

// Modes 0 to 3. The clamps keep the white point at or under 65280.
constexpr PeakRule kPeakRules[] = {{1, 254, 1, 1}, {4, 245, 3, 10}, {11, 215, 10, 30}, {31, 200, 30, 50}};
constexpr int kFullRangeMode = 4;
// Modes 5 to 10: the span above the background level (1028, not 1024, is the list's own).
constexpr int kOverscanSpans[] = {256, 512, 1028, 2048, 4096, 8192};
constexpr int kFirstOverscanMode = 5;

int32_t Limit(int32_t value) {
    return std::clamp(value, 0, 65535);
}

}  // namespace

int HistogramPeak(const HistogramTable& bins) {
    int peak = 0;
    for (int bin = 1; bin < 255; ++bin) {
        if (bins[size_t(bin)] > bins[size_t(peak)]) {
            peak = bin;
        }
    }
    return peak;
}

std::optional<StretchPoints> AutoStretchPoints(const HistogramTable& bins, uint16_t backgroundLevel,
                                               int mode) {
    if (mode < 0 || mode >= kAutoStretchModeCount) {
        return std::nullopt;
    }
    StretchPoints points;
    if (mode < kFullRangeMode) {
        const PeakRule& rule = kPeakRules[mode];
        const int peak = std::clamp(HistogramPeak(bins), rule.lowest, rule.highest);
        points = {(peak - rule.below) * 256, (peak + rule.above) * 256};
    } else if (mode == kFullRangeMode) {
        points = {0, 65535};
    } else {
        // In int, so a background near the top cannot wrap round.
        const int32_t background = backgroundLevel;
        points = {background, background + kOverscanSpans[mode - kFirstOverscanMode]};
    }
    return StretchPoints{Limit(points.black), Limit(points.white)};
}

}  // namespace celvix
