/*
 * Checks how AutoStretchPoints turns a histogram, a background value and a mode number into black
 * and white points, and how HistogramPeak picks the bin that the histogram modes centre on. Modes
 * 0 to 3 set both points around the peak bin, 256 values per bin. Mode 4 spans the whole 16-bit
 * range. Modes 5 to 10 start at the background and reach a fixed span above it, limited to 65535.
 */
#include "app/view/AutoStretch.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace celvix {
namespace {

// A histogram with the given (bin, count) pairs, the other bins empty.
HistogramTable Bins(std::initializer_list<std::pair<int, uint64_t>> counts) {
    // Value-initialised, so every bin not listed counts zero; a repeated bin keeps its last count.
    HistogramTable bins{};
    for (auto [bin, count] : counts) {
        bins[size_t(bin)] = count;
    }
    return bins;
}

struct StretchCase {
    const char* what;
    HistogramTable bins;
    uint16_t background;
    int mode;
    int32_t black;
    int32_t white;
};

// Offsets from the peak p, in bins: mode 0 gives p - 1 and p + 1 with p at least 1; mode 1 gives p
// - 3 and p + 10 with p held in 4..245; mode 2 gives p - 10 and p + 30 in 11..215; mode 3 gives p
// - 30 and p + 50 in 31..200. For example, peak 100 in mode 2 gives 90 x 256 and 130 x 256.
TEST(AutoStretch, EachModeGivesItsBlackAndWhitePoint) {
    const HistogramTable peakAt2 = Bins({{1, 50}, {2, 900}, {3, 400}});
    const HistogramTable peakAt100 = Bins({{99, 10}, {100, 11}, {200, 5}});
    const HistogramTable darkFrame = Bins({{0, 5000}, {1, 20}});
    const HistogramTable peakAt250 = Bins({{250, 7}, {10, 6}});
    const HistogramTable peakAt5 = Bins({{5, 7}});
    const HistogramTable empty{};
    // Modes 5 to 10 add 256, 512, 1028, 2048, 4096 and 8192 to the background, so 500 in mode 10
    // reaches 8692 and 60000 stops at 65535.
    const StretchCase cases[] = {
        {"noise floor about bin 2", peakAt2, 0, 0, 256, 768},
        {"noise floor of a dark frame: the peak held at 1", darkFrame, 0, 0, 0, 512},
        {"noise floor of an empty histogram", empty, 0, 0, 0, 512},
        {"noise floor at the top clamp", Bins({{254, 3}}), 0, 0, 253 * 256, 255 * 256},
        {"noise floor: of two equal fullest bins the lower", Bins({{60, 8}, {40, 8}, {50, 7}}), 0, 0,
         39 * 256, 41 * 256},
        {"noise floor: the saturated bin takes no part", Bins({{255, 90'000}, {120, 30}, {121, 29}}), 0, 0,
         119 * 256, 121 * 256},
        {"background level of a dark frame: the peak held at 4", darkFrame, 0, 1, 256, 3584},
        {"background level about bin 100", peakAt100, 0, 1, 97 * 256, 110 * 256},
        {"background level held at 245", peakAt250, 0, 1, 242 * 256, 255 * 256},
        {"3 times background about bin 100", peakAt100, 0, 2, 90 * 256, 130 * 256},
        {"3 times background held at 11", peakAt2, 0, 2, 256, 41 * 256},
        {"3 times background held at 215", peakAt250, 0, 2, 205 * 256, 245 * 256},
        {"10 times background held at 31", peakAt5, 0, 3, 256, 81 * 256},
        {"10 times background about bin 100", peakAt100, 0, 3, 70 * 256, 150 * 256},
        {"10 times background held at 200", peakAt250, 0, 3, 170 * 256, 250 * 256},
        {"full range whatever the frame", peakAt100, 1234, 4, 0, 65535},
        {"full range of an empty histogram", empty, 0, 4, 0, 65535},
        {"overscan x256", empty, 1000, 5, 1000, 1256},
        {"overscan x128", peakAt2, 1000, 6, 1000, 1512},
        {"overscan x64 spans 1028", peakAt100, 1000, 7, 1000, 2028},
        {"overscan x32", empty, 0, 8, 0, 2048},
        {"overscan x16", empty, 30000, 9, 30000, 34096},
        {"overscan x8", empty, 500, 10, 500, 8692},
        {"overscan x8 near the top is limited", empty, 60000, 10, 60000, 65535},
        {"overscan at the top of the range", empty, 65535, 5, 65535, 65535},
    };
    for (const StretchCase& c : cases) {
        const std::optional<StretchPoints> points = AutoStretchPoints(c.bins, c.background, c.mode);
        ASSERT_TRUE(points) << c.what;
        EXPECT_EQ(*points, (StretchPoints{c.black, c.white})) << c.what;
    }
}

// Modes -1, 11 and 1000 each give an empty optional, even with a clear peak.
TEST(AutoStretch, ModeOutsideTheListGivesNothing) {
    const HistogramTable bins = Bins({{40, 9}});
    for (int mode : {-1, 11, 1000}) {
        EXPECT_FALSE(AutoStretchPoints(bins, 1000, mode)) << mode;
    }
}

// Only a strictly fuller bin replaces the best so far, so ties keep the lower bin. Bin 255 is left
// out, so saturated pixels never hide the sky peak. An empty histogram gives 0.
TEST(AutoStretch, PeakIsTheFirstFullestBinBelowTheSaturatedOne) {
    struct PeakCase {
        const char* what;
        HistogramTable bins;
        int peak;
    };
    const PeakCase cases[] = {
        {"empty", {}, 0},
        {"bin 0 fullest", Bins({{0, 9}, {3, 8}}), 0},
        {"equal counts: the lower bin", Bins({{7, 20}, {9, 20}, {3, 19}}), 7},
        {"equal to bin 0 is not fuller", Bins({{0, 20}, {9, 20}}), 0},
        {"saturated bin holds most", Bins({{255, 1'000'000}, {12, 30}, {13, 29}}), 12},
        {"bin 254 can be the peak", Bins({{254, 2}, {253, 1}}), 254},
    };
    for (const PeakCase& c : cases) {
        EXPECT_EQ(HistogramPeak(c.bins), c.peak) << c.what;
    }
}

}  // namespace
}  // namespace celvix
