/*
 * Checks the focus assistant's measurements and drawing against synthetic images whose answers are
 * known. AnalyzeStar is fed Gaussian stars, solid blocks and flat or edge-cut images, and the
 * resulting StarInfo is compared field by field, including stale values left from an earlier call.
 * The window tests check where the 800 x 200 focus strip is placed in the frame and what it holds,
 * using a table that keeps the low byte so that each window pixel names its source pixel.
 * MagnifyStar is checked for its held position, its enlargement and its colour mapping. The focus
 * history plot helpers are checked for wrapping and vertical scaling.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <opencv2/imgproc.hpp>

#include "app/view/FocusAssistant.h"
#include "app/view/tests/FrameFixture.h"

namespace {

using celvix::StarInfo;

// A Gaussian star of the given full width at half maximum over a flat background.
cv::Mat GaussianStar(cv::Size size, cv::Point2d centre, double fwhm, double amplitude, double background,
                     int type = CV_8UC1) {
    // Uses the Gaussian relation FWHM = 2 sqrt(2 ln 2) sigma, so sigma is about fwhm / 2.3548; an
    // fwhm of 8 gives a sigma of about 3.40.
    const double sigma = fwhm / (2.0 * std::sqrt(2.0 * std::log(2.0)));
    cv::Mat image(size, CV_64FC1);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            // This is the squared distance from the star centre. The centre is a cv::Point2d, so a
            // star may sit between pixels.
            const double r2 = (x - centre.x) * (x - centre.x) + (y - centre.y) * (y - centre.y);
            image.at<double>(y, x) = background + amplitude * std::exp(-r2 / (2.0 * sigma * sigma));
        }
    }
    cv::Mat out;
    // The conversion rounds and saturates into 8 bits. A background of 20 plus an amplitude of 200
    // gives a top of 220, which stays in range.
    image.convertTo(out, CV_8UC1);
    // Only CV_8UC3 is expanded to three equal channels; any other type value returns the grey
    // image.
    if (type == CV_8UC3) {
        cv::cvtColor(out, out, cv::COLOR_GRAY2BGR);
    }
    return out;
}

TEST(AnalyzeStar, GaussianStarsOfKnownWidth) {
    struct Case {
        cv::Point centre;
        double fwhm;
    };
    for (const Case& c :
         {Case{{100, 100}, 8.0}, Case{{100, 100}, 20.0}, Case{{70, 120}, 35.0}, Case{{100, 100}, 60.0}}) {
        SCOPED_TRACE(c.fwhm);
        StarInfo info;
        // With background 20 and amplitude 200, the expected max is 220, the min is 20, and the
        // peak is their difference, 200.
        AnalyzeStar(GaussianStar({200, 200}, c.centre, c.fwhm, 200.0, 20.0), info);
        EXPECT_EQ(info.max, 220);
        EXPECT_EQ(info.min, 20);
        EXPECT_EQ(info.peak, 200);
        // A wide star's top rounds to a few equal pixels; the first of them is the peak.
        EXPECT_NEAR(info.peakX, c.centre.x, 1);
        EXPECT_NEAR(info.peakY, c.centre.y, 1);
        // width and height are the size of the cut-out, not of the star.
        EXPECT_EQ(info.width, 200);
        EXPECT_EQ(info.height, 200);
        // The crossings are the first pixels at or below half on either side.
        EXPECT_NEAR(info.rowWidth, c.fwhm, 2.0);
        EXPECT_NEAR(info.columnWidth, c.fwhm, 2.0);
        // Each width is the distance between its two crossings, so the widths and crossings must
        // stay consistent.
        EXPECT_EQ(info.rowWidth, info.rowRight - info.rowLeft);
        EXPECT_EQ(info.columnWidth, info.columnBottom - info.columnTop);
        EXPECT_LT(info.rowLeft, c.centre.x);
        EXPECT_GT(info.rowRight, c.centre.x);
        EXPECT_NEAR(info.fwhm, c.fwhm, 2.0);
        // The profiles are the row and the column through the peak.
        EXPECT_EQ(info.rowProfile[info.peakX], 220);
        EXPECT_EQ(info.rowProfile[0], 20);
        EXPECT_EQ(info.columnProfile[info.peakY], 220);
        // The profile has room past the 200 columns, and entries beyond the cut-out must be left
        // at zero.
        EXPECT_EQ(info.rowProfile[200], 0) << "nothing past the cut-out";
    }
}

TEST(AnalyzeStar, FwhmOfTheRowAndColumnWidths) {
    // A bright block: its first pixel in row order is the peak, the crossings lie just outside it.
    struct Case {
        int blockWidth;
        int blockHeight;
        int fwhm;
    };
    // sqrt(20² + 20²) x 0.7072135785007072 = 20.003..., and sqrt(30² + 40²) x it = 35.36...
    for (const Case& c : {Case{19, 19, 20}, Case{29, 39, 35}, Case{1, 1, 2}}) {
        SCOPED_TRACE(c.blockWidth);
        cv::Mat cut(200, 200, CV_8UC1, cv::Scalar(10));
        // The block's top-left pixel (50, 60) is the first maximum in row order. The crossings
        // fall one pixel outside the block, so rowWidth is blockWidth + 1.
        cut(cv::Rect(50, 60, c.blockWidth, c.blockHeight)).setTo(200);
        StarInfo info;
        AnalyzeStar(cut, info);
        EXPECT_EQ(info.peakX, 50);
        EXPECT_EQ(info.peakY, 60);
        EXPECT_EQ(info.rowLeft, 49);
        EXPECT_EQ(info.rowRight, 50 + c.blockWidth);
        EXPECT_EQ(info.columnTop, 59);
        EXPECT_EQ(info.columnBottom, 60 + c.blockHeight);
        // For the 1 x 1 block, both widths are 2; hypot gives 2.828, and times the factor that is
        // about 2.0003, floored to 2.
        EXPECT_EQ(info.fwhm, c.fwhm);
    }
}

TEST(AnalyzeStar, FlatCutOutGivesZeros) {
    for (const int level : {0, 77, 255}) {
        SCOPED_TRACE(level);
        StarInfo info;
        // These stale values check that a flat cut-out resets every field rather than leaving the
        // old ones.
        info.fwhm = 99;  // from an earlier star
        info.rowRight = 150;
        AnalyzeStar(cv::Mat(200, 200, CV_8UC1, cv::Scalar(level)), info);
        EXPECT_EQ(info.max, level);
        EXPECT_EQ(info.min, level);
        // The peak is max minus min, so a flat image gives 0 at any level, with no position or
        // widths.
        EXPECT_EQ(info.peak, 0);
        EXPECT_EQ(info.peakX, 0);
        EXPECT_EQ(info.peakY, 0);
        EXPECT_EQ(info.rowLeft, 0);
        EXPECT_EQ(info.rowRight, 0);
        EXPECT_EQ(info.columnTop, 0);
        EXPECT_EQ(info.columnBottom, 0);
        EXPECT_EQ(info.rowWidth, 0);
        EXPECT_EQ(info.columnWidth, 0);
        EXPECT_EQ(info.fwhm, 0);
    }
}

TEST(AnalyzeStar, StarAtTheEdgeTakesTheEdgeAsItsCrossing) {
    struct Case {
        const char* where;
        cv::Point centre;
    };
    for (const Case& c : {Case{"right", {199, 100}}, Case{"left", {0, 100}}, Case{"bottom", {100, 199}},
                          Case{"top left corner", {0, 0}}, Case{"bottom right corner", {199, 199}}}) {
        SCOPED_TRACE(c.where);
        StarInfo info;
        // An earlier star leaves its values; none of them may show through.
        AnalyzeStar(GaussianStar({200, 200}, {100, 100}, 30.0, 200.0, 20.0), info);
        // This second call reuses the same info, so any field the edge case fails to overwrite
        // would still hold the centred star's values.
        AnalyzeStar(GaussianStar({200, 200}, c.centre, 30.0, 200.0, 20.0), info);
        EXPECT_EQ(info.peakX, c.centre.x);
        EXPECT_EQ(info.peakY, c.centre.y);
        // Half the star lies inside: about half its width is measured on the cut side.
        const int expectedRow = c.centre.x == 100 ? 30 : 15;
        const int expectedColumn = c.centre.y == 100 ? 30 : 15;
        EXPECT_NEAR(info.rowWidth, expectedRow, 2);
        EXPECT_NEAR(info.columnWidth, expectedColumn, 2);
        if (c.centre.x == 199) {
            // When the profile never falls to half before the border, the last column is taken as
            // the crossing.
            EXPECT_EQ(info.rowRight, 199);
        }
        if (c.centre.x == 0) {
            EXPECT_EQ(info.rowLeft, 0);
        }
        if (c.centre.y == 0) {
            EXPECT_EQ(info.columnTop, 0);
        }
        if (c.centre.y == 199) {
            EXPECT_EQ(info.columnBottom, 199);
        }
        EXPECT_EQ(info.rowWidth, info.rowRight - info.rowLeft);
        EXPECT_EQ(info.columnWidth, info.columnBottom - info.columnTop);
        // Example: with rowWidth 15 and columnWidth 30, hypot gives 33.54; times the factor that
        // is 23.72, floored to 23.
        const double expectedFwhm =
            std::floor(std::hypot(info.rowWidth, info.columnWidth) * 0.7072135785007072);
        EXPECT_EQ(info.fwhm, expectedFwhm);
    }
}

TEST(AnalyzeStar, FirstBrightestPixelInRowOrderIsThePeak) {
    cv::Mat cut(200, 200, CV_8UC1, cv::Scalar(0));
    // Three equal maxima: row 80 is scanned before row 120, and in that row column 150 comes
    // before column 160.
    cut.at<uint8_t>(120, 10) = 250;
    cut.at<uint8_t>(80, 150) = 250;
    cut.at<uint8_t>(80, 160) = 250;
    StarInfo info;
    AnalyzeStar(cut, info);
    EXPECT_EQ(info.peakX, 150);
    EXPECT_EQ(info.peakY, 80);
}

TEST(FocusWindow, PlainStripFollowsTheFocusPointsColumn) {
    struct Case {
        const char* model;
        int frameWidth;
        int focusX;
        int left;
    };
    // The expected left edges keep the 800-wide window inside the frame: 864 = 1664 − 800, 608 =
    // 1408 − 800, 2784 = 3584 − 800. Results that would be negative, or frames narrower than the
    // window, give 0.
    const Case cases[] = {
        {"ZEV52", 1664, 300, 200}, {"ZEV52", 1664, 600, 800}, {"ZEV52", 1664, 700, 864},
        {"ZEV52", 1664, 100, 0},   {"zev6l", 1664, 300, 200}, {"ZEV34", 1408, 700, 608},
        {"ZEV5", 3584, 300, 800},  {"ZEV5", 3584, 900, 2784}, {"ZEV6", 3112, 50, 0},
        {"ZEV5", 500, 300, 0},  // a frame narrower than the window starts at 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.focusX));
        EXPECT_EQ(celvix::FocusWindowLeft(c.frameWidth, c.focusX, celvix::FocusStripFactor(c.model)), c.left);
    }
}

TEST(FocusWindow, VerticalStripHoldsTheFocusPointsRow) {
    struct Case {
        int focusY;
        int heldY;
        int top;
    };
    for (const Case& c :
         {Case{10, 50, 0}, Case{50, 50, 0}, Case{100, 100, 100}, Case{248, 248, 396}, Case{300, 248, 396}}) {
        // FocusWindowTop takes the row by reference. It writes back the held row, raising 10 to 50
        // and lowering 300 to 248, and returns the window top for that row.
        int32_t y = c.focusY;
        EXPECT_EQ(celvix::FocusWindowTop(y), c.top) << c.focusY;
        EXPECT_EQ(y, c.heldY) << c.focusY;
    }
}

// A table that keeps the low byte, so every window pixel names the frame pixel it came from.
celvix::StretchTable LowByteTable() {
    celvix::StretchTable table{};
    for (size_t i = 0; i < table.size(); ++i) {
        // The table is indexed by the 16-bit sample value, so entry i shows the low byte of i.
        table[i] = uint8_t(i & 0xFF);
    }
    return table;
}

TEST(FocusWindow, CutFromTheFrameAtItsOwnSizeAndPaddedWithBlack) {
    const celvix::StretchTable table = LowByteTable();
    struct Case {
        const char* what;
        int width;
        int height;
        int left;
        int top;
    };
    const Case cases[] = {
        {"inside", 1664, 200, 864, 0},
        {"a ZEV7 frame by its row", 800, 596, 0, 396},
        {"narrower and lower than the window", 300, 120, 0, 0},
        {"reaching past the bottom", 800, 250, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pixel's low byte is (column + 3 row) mod 251, never 0 inside the frame.
        auto frame = celvix::testing::MakeFrame(
            c.width, c.height, [](int x, int y) { return uint16_t(0x1200 + 1 + (x + 3 * y) % 251); });
        const cv::Mat window =
            celvix::BuildFocusWindow(*frame, table, celvix::FocusStripKind::Plain, c.left, c.top);
        // The window is always 800 x 200 in three channels, whatever the frame size.
        ASSERT_EQ(window.size(), cv::Size(800, 200));
        ASSERT_EQ(window.type(), CV_8UC3);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 800; ++x) {
                const int fx = c.left + x;
                const int fy = c.top + y;
                // Window pixels that map past the frame's width or height are expected to be
                // black.
                const bool inside = fx < c.width && fy < c.height;
                const uint8_t expected = inside ? uint8_t(1 + (fx + 3 * fy) % 251) : 0;
                const cv::Vec3b pixel = window.at<cv::Vec3b>(y, x);
                ASSERT_EQ(pixel, cv::Vec3b(expected, expected, expected)) << x << ", " << y;
            }
        }
    }
}

TEST(FocusWindow, NoCompleteFrameGivesBlack) {
    const celvix::StretchTable table = LowByteTable();
    auto frame = celvix::testing::MakeUniformFrame(1664, 200, 0x1280);
    // Clearing the complete flag must blank the window for every strip kind, even though the
    // buffer holds valid samples.
    frame->Record().complete = false;
    for (const auto kind :
         {celvix::FocusStripKind::Plain, celvix::FocusStripKind::Colour, celvix::FocusStripKind::Vertical}) {
        const cv::Mat window = celvix::BuildFocusWindow(*frame, table, kind, 0, 0);
        ASSERT_EQ(window.size(), cv::Size(800, 200));
        // countNonZero needs one channel, so the three-channel window is viewed as a single
        // channel.
        EXPECT_EQ(cv::countNonZero(window.reshape(1)), 0);
    }
}

TEST(FocusWindow, ColourStripIsTheDemosaicedFrameAtTheSamePlace) {
    const celvix::StretchTable table = LowByteTable();
    // A flat mosaic demosaics to flat grey; a bright column pair marks where the window lies.
    auto frame = celvix::testing::MakeFrame(
        3584, 200, [](int x, int) { return uint16_t(x == 1000 || x == 1001 ? 0x10F0 : 0x1040); });
    const cv::Mat window = celvix::BuildFocusWindow(*frame, table, celvix::FocusStripKind::Colour, 800, 0);
    EXPECT_EQ(window.at<cv::Vec3b>(100, 50), cv::Vec3b(0x40, 0x40, 0x40));
    EXPECT_EQ(window.at<cv::Vec3b>(100, 700), cv::Vec3b(0x40, 0x40, 0x40));
    const cv::Vec3b marked = window.at<cv::Vec3b>(100, 200);
    EXPECT_GT(int(marked[0]) + marked[1] + marked[2], 3 * 0x40);
    // Ten columns from the mark, the demosaiced strip is back to flat grey.
    EXPECT_EQ(window.at<cv::Vec3b>(100, 190), cv::Vec3b(0x40, 0x40, 0x40));
}

TEST(MagnifyStar, StarCloseToTheEdgesIsHeldAndItsCutOutStretched) {
    // Rows 175 to 199 dim, the rest bright: a cut-out held at row 195 sees only the dim rows.
    cv::Mat window(200, 800, CV_8UC3, cv::Scalar::all(255));
    window.rowRange(175, 200).setTo(cv::Scalar::all(50));
    int32_t x = 5;
    int32_t y = 195;
    StarInfo info;
    // x and y are passed by reference and may be moved to keep the cut-out inside the window. Here
    // x is raised from 5 to 20, while y stays at 195.
    const cv::Mat star = celvix::MagnifyStar(window, x, y, false, celvix::GreyRampColourMap(), info);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 195);
    ASSERT_EQ(star.size(), cv::Size(200, 200));
    ASSERT_EQ(star.type(), CV_8UC3);
    // The whole cut-out lies in the dim rows, so its max and min are both 50, and a far corner of
    // the enlargement shows 50.
    EXPECT_EQ(info.max, 50);
    EXPECT_EQ(info.min, 50);
    EXPECT_EQ(star.at<cv::Vec3b>(199, 199), cv::Vec3b(50, 50, 50));
    // The peak, at the first pixel, is ringed in red.
    EXPECT_EQ(star.at<cv::Vec3b>(0, 5), cv::Vec3b(0, 0, 255));
}

TEST(MagnifyStar, NearestNeighbourKeepsTheWindowsLevels) {
    cv::Mat window(200, 800, CV_8UC3, cv::Scalar::all(0));
    // Even columns are 200 and odd columns are 0. Nearest-neighbour enlargement keeps only these
    // two levels, while smoother interpolation creates levels in between.
    for (int x = 0; x < 800; x += 2) {
        window.col(x).setTo(cv::Scalar::all(200));
    }
    for (const bool nearest : {true, false}) {
        SCOPED_TRACE(nearest);
        int32_t x = 100;
        int32_t y = 100;
        StarInfo info;
        const cv::Mat star = celvix::MagnifyStar(window, x, y, nearest, celvix::GreyRampColourMap(), info);
        cv::Mat grey;
        cv::extractChannel(star, grey, 1);  // the ring is red only: green keeps the levels
        std::set<int> levels;
        for (int row = 0; row < grey.rows; ++row) {
            for (int column = 0; column < grey.cols; ++column) {
                levels.insert(grey.at<uint8_t>(row, column));
            }
        }
        // Removing the two window levels leaves only the interpolated ones, so the set is empty
        // exactly when nearest is true.
        levels.erase(0);
        levels.erase(200);
        EXPECT_EQ(levels.empty(), nearest);
    }
}

TEST(MagnifyStar, MeasuresTheStarFiveTimesEnlargedAndColoursIt) {
    // A star of 4 window pixels at half maximum is 20 pixels wide in the enlargement.
    const cv::Mat window = GaussianStar({800, 200}, {400, 100}, 4.0, 200.0, 20.0, CV_8UC3);
    celvix::ColourMapTable inverted{};
    for (size_t i = 0; i < inverted.size(); ++i) {
        // The inverted map sends level i to 255 − i. The background of 20 should therefore show as
        // 235, proving the colour map is applied after measuring.
        inverted[i] = {uint8_t(255 - i), uint8_t(255 - i), uint8_t(255 - i)};
    }
    int32_t x = 400;
    int32_t y = 100;
    StarInfo info;
    const cv::Mat star = celvix::MagnifyStar(window, x, y, false, inverted, info);
    // An fwhm of 4 in the window, enlarged five times, is measured as about 20 in the magnified
    // image.
    EXPECT_NEAR(info.fwhm, 20.0, 2.0);
    EXPECT_NEAR(info.peakX, 100, 3);
    EXPECT_NEAR(info.peakY, 100, 3);
    EXPECT_EQ(info.min, 20);
    EXPECT_EQ(star.at<cv::Vec3b>(0, 0), cv::Vec3b(235, 235, 235));
}

TEST(FocusHistory, PlotsWrapAfterTheirThreeHundredAndFirstPoint) {
    int32_t plotX = 0;
    std::vector<int> drawnAt;
    for (int frame = 1; frame <= 302; ++frame) {
        drawnAt.push_back(plotX);
        // AdvanceFocusPlot moves plotX on and reports a wrap. Points are drawn at 0 to 300, and
        // only the 301st call wraps plotX back to 0.
        const bool wrapped = celvix::AdvanceFocusPlot(plotX);
        EXPECT_EQ(wrapped, frame == 301) << frame;
    }
    EXPECT_EQ(drawnAt[300], 300) << "the 301st point";
    EXPECT_EQ(drawnAt[301], 0) << "the 302nd point";

    StarInfo info;
    info.fwhm = 40;
    info.peak = 255;
    EXPECT_EQ(celvix::FwhmPlotY(info), 88);
    // The peak plot is inverted: full scale 255 maps to y = 0, and a zero peak maps to y = 127.
    EXPECT_EQ(celvix::PeakPlotY(info), 0);
    info.peak = 0;
    EXPECT_EQ(celvix::PeakPlotY(info), 127);
}

}  // namespace
