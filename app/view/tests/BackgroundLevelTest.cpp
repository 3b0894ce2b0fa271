/*
 * Exercises the region statistics and background-level measures on synthetic frames from
 * FrameFixture. RegionStats clips a rectangle to the frame and reports the population standard
 * deviation, mean, maximum and minimum through its reference arguments. MeasureLevel and the
 * preview, focus and per-bin overscan functions reduce such a region to a truncated uint16 mean,
 * and leave the caller's level untouched whenever nothing is measured. Per-model rectangle tables,
 * FormatStat text and the nine noise boxes, with their labels and drawn outlines, are checked too.
 */
#include "app/view/BackgroundLevel.h"

#include <gtest/gtest.h>

#include "app/view/tests/FrameFixture.h"

namespace celvix {
namespace {

using testing::MakeFrame;
using testing::MakeUniformFrame;

// The 8 x 6 region holds 24 pixels of each value, so the mean is 1001 and every deviation is 1,
// giving 1 with a divisor of 48 (47 would give about 1.01).
TEST(RegionStats, EqualNumbersOf1000And1002) {
    const auto frame = MakeFrame(20, 10, [](int c, int r) { return uint16_t((c + r) % 2 ? 1002 : 1000); });
    float std = -1, mean = -1;
    double max = -1, min = -1;
    ASSERT_TRUE(RegionStats(frame->Pixels(), 20, 10, 2, 2, 8, 6, std, mean, max, min));
    EXPECT_FLOAT_EQ(std, 1.0f);  // divided by the pixel count, not one less
    EXPECT_FLOAT_EQ(mean, 1001.0f);
    EXPECT_EQ(max, 1002.0);
    EXPECT_EQ(min, 1000.0);
    EXPECT_EQ("STD:" + FormatStat(std), "STD:1");
    EXPECT_EQ("RMS:" + FormatStat(mean), "RMS:1001");
    EXPECT_EQ("MAX:" + FormatStat(max), "MAX:1002");
    EXPECT_EQ("MIN:" + FormatStat(min), "MIN:1000");
}

TEST(RegionStats, RectangleIsCutAtTheFramesEdges) {
    // Pixel value = column + 100 x row; a 6 x 4 frame, exactly as large as its buffer.
    const auto frame = MakeFrame(6, 4, [](int c, int r) { return uint16_t(c + 100 * r); });
    struct Case {
        PixelRect rect;
        bool measured;
        double min, max;
    };
    // Traced: {4, 2, 10, 10} keeps columns 4-5 and rows 2-3, so min is 4 + 200 = 204 and max is 5
    // + 300 = 305. A rectangle starting at the right edge or below the frame, ending before column
    // 0, or of zero width measures nothing.
    for (const Case& c :
         {Case{{4, 2, 10, 10}, true, 204, 305},                               // past right and bottom
          Case{{-3, -2, 5, 4}, true, 0, 101},                                 // starts before the frame
          Case{{0, 0, 6, 4}, true, 0, 305}, Case{{6, 0, 2, 2}, false, 0, 0},  // starts at the right edge
          Case{{0, 4, 2, 2}, false, 0, 0},                                    // starts below
          Case{{1, 1, 0, 3}, false, 0, 0},                                    // empty
          Case{{-5, 1, 5, 3}, false, 0, 0}}) {
        // Sentinels: a false return must leave every output as the caller set it.
        float std = -7, mean = -7;
        double max = -7, min = -7;
        const bool measured = RegionStats(frame->Pixels(), 6, 4, c.rect.x, c.rect.y, c.rect.width,
                                          c.rect.height, std, mean, max, min);
        ASSERT_EQ(measured, c.measured) << c.rect.x << "," << c.rect.y;
        if (measured) {
            EXPECT_EQ(min, c.min);
            EXPECT_EQ(max, c.max);
        } else {
            EXPECT_EQ(mean, -7) << "outputs touched without a measurement";
            EXPECT_EQ(std, -7);
        }
    }
}

// A mean of 1234.99 gives 1234, and a frame all at 65535 comes back as 65535 without wrapping.
TEST(BackgroundLevel, MeanIsTruncatedNotRounded) {
    // 99 pixels of 1235 and one of 1234: mean 1234.99.
    const auto frame =
        MakeFrame(10, 10, [](int c, int r) { return uint16_t(c == 0 && r == 0 ? 1234 : 1235); });
    EXPECT_EQ(MeasureLevel(*frame, {0, 0, 10, 10}), uint16_t{1234});
    const auto flat = MakeUniformFrame(10, 10, 1000);
    EXPECT_EQ(MeasureLevel(*flat, {2, 2, 3, 3}), uint16_t{1000});
    const auto white = MakeUniformFrame(4, 4, 65535);
    EXPECT_EQ(MeasureLevel(*white, {0, 0, 4, 4}), uint16_t{65535});
}

// Rectangles are found by the whole model name: lowercase zev6pro is found, while a trailing blank
// or a related name such as ZEV4E gives none for both.
TEST(BackgroundLevel, PreviewAndFocusTablesByModel) {
    struct Case {
        const char* model;
        std::optional<PixelRect> preview, focus;
    };
    const std::optional<PixelRect> none;
    for (const Case& c : {
             Case{"ZEV4", PixelRect{535, 3, 7, 350}, PixelRect{1070, 8, 15, 180}},
             Case{"VRN9P", PixelRect{716, 2, 15, 500}, PixelRect{1424, 10, 10, 180}},
             Case{"zev6pro", PixelRect{777, 2, 7, 480}, PixelRect{787, 10, 10, 180}},
             Case{"ZEV6L", PixelRect{790, 25, 7, 480}, PixelRect{1590, 50, 7, 180}},
             Case{"ZEV37", PixelRect{2, 3, 7, 650}, PixelRect{4072, 12, 7, 180}},
             Case{"ZEV58", PixelRect{3, 5, 8, 745}, PixelRect{14, 5, 7, 180}},
             Case{"ZEVR9K", PixelRect{790, 25, 7, 480}, PixelRect{790, 25, 7, 180}},
             Case{"ZEV4E", none, none}, Case{"ZEV2", none, none}, Case{"ZEV5L", none, none},
             Case{"ZEV71", none, none}, Case{"ZEV000", none, none},
             Case{"ZEV5 ", none, none},  // names match whole
         }) {
        const auto preview = PreviewOverscanRect(c.model);
        const auto focus = FocusOverscanRect(c.model);
        ASSERT_EQ(preview.has_value(), c.preview.has_value()) << c.model;
        ASSERT_EQ(focus.has_value(), c.focus.has_value()) << c.model;
        // Both optionals were asserted to match the case, and every case has both or neither, so
        // focus is present here.
        if (preview) {
            EXPECT_EQ(std::tie(preview->x, preview->y, preview->width, preview->height),
                      std::tie(c.preview->x, c.preview->y, c.preview->width, c.preview->height))
                << c.model;
            EXPECT_EQ(std::tie(focus->x, focus->y, focus->width, focus->height),
                      std::tie(c.focus->x, c.focus->y, c.focus->width, c.focus->height))
                << c.model;
        }
    }
}

TEST(BackgroundLevel, FocusRectangleIsCutAtTheFramesBottomEdge) {
    // The ZEV6L focus rectangle covers rows 50 to 229; a focus frame has 200 rows. Each pixel of
    // the rectangle's columns holds its row, so rows 50 to 199 give a mean of 124.5.
    const auto frame =
        MakeFrame(3328, 200, [](int c, int r) { return uint16_t(c >= 1590 && c < 1597 ? r : 9000); });
    // Only columns 1590 to 1596 hold their row, and only the 150 rows inside the frame feed the
    // mean.
    uint16_t level = 4321;
    FocusOverscanLevel(*frame, "ZEV6L", level);
    EXPECT_EQ(level, 124);
}

// Every attempt below must return without writing, so 4321 survives until the complete ZEV5
// preview measures 1500.
TEST(BackgroundLevel, NothingMeasuredLeavesTheLevelAlone) {
    const auto preview = MakeUniformFrame(1000, 700, 1500);
    uint16_t level = 4321;
    for (const char* model : {"ZEV4E", "ZEV2", "ZEV5L", "ZEV71", "ZEV000"}) {
        PreviewOverscanLevel(*preview, model, level);
        FocusOverscanLevel(*preview, model, level);
        EXPECT_EQ(level, 4321) << model;
    }
    // A rectangle wholly outside the frame (ZEV37's focus rectangle on a small frame).
    FocusOverscanLevel(*preview, "ZEV37", level);
    EXPECT_EQ(level, 4321);
    // An incomplete frame.
    auto downloading = MakeUniformFrame(1000, 700, 1500);
    // An incomplete record alone stops the measurement, even for a model that has a rectangle.
    downloading->Record().complete = false;
    PreviewOverscanLevel(*downloading, "ZEV5", level);
    EXPECT_EQ(level, 4321);

    PreviewOverscanLevel(*preview, "ZEV5", level);
    EXPECT_EQ(level, 1500);
}

// OverscanLevel takes the rectangle from the slot of the frame's bin, the last MakeFrame argument.
// Bin 2's columns 10 to 12 all hold 777, while bins 0, 1 and 5 have nothing written.
TEST(BackgroundLevel, CaptureOverscanOfTheFramesBin) {
    OverscanRectTable table;
    table.x[2] = 10, table.y[2] = 1, table.width[2] = 3, table.height[2] = 5;
    const auto frame = MakeFrame(
        20, 10, [](int c, int) { return uint16_t(c >= 10 && c < 13 ? 777 : 5); }, 2);
    uint16_t level = 4321;
    OverscanLevel(*frame, table, level);
    EXPECT_EQ(level, 777);

    // No rectangle written for the bin (a model selection that writes none): the level stays.
    level = 4321;
    const auto bin1 = MakeUniformFrame(20, 10, 900, 1);
    OverscanLevel(*bin1, table, level);
    EXPECT_EQ(level, 4321);
    const auto bin0 = MakeUniformFrame(20, 10, 900, 0);
    OverscanLevel(*bin0, table, level);
    EXPECT_EQ(level, 4321);
    EXPECT_TRUE(table.ForBin(5).Empty());
}

// At most one decimal, no trailing .0, no zero before the point (0.5 gives .5), and halves round
// up: 12.25 gives 12.3 and 3.05 gives 3.1.
TEST(FormatStat, DigitPlaceholdersWithOneDecimal) {
    struct Case {
        double value;
        const char* text;
    };
    for (const Case& c : {Case{1, "1"}, Case{1001, "1001"}, Case{65535, "65535"}, Case{12.34, "12.3"},
                          Case{12.25, "12.3"}, Case{2.96, "3"}, Case{0.5, ".5"}, Case{0.04, "0"},
                          Case{0, "0"}, Case{1234.99, "1235"}, Case{3.05, "3.1"}}) {
        EXPECT_EQ(FormatStat(c.value), c.text) << c.value;
    }
}

// A 3328 x 2030 capture (the full frame of two models at bin 1).
class NoiseAnalysisTest : public ::testing::Test {
  protected:
    static constexpr int kW = 3328;
    static constexpr int kH = 2030;
    // The overscan rectangle of one model at bin 1.
    const PixelRect overscan{3160, 100, 30, 1950};
};

// The numbers follow size x step / 9, truncated: 3328 x 4 / 9 = 1479.1 gives 1479, and each box is
// 3328 / 9 = 369 by 2030 / 9 = 225.
TEST_F(NoiseAnalysisTest, NineBoxesSpreadOverTheFrame) {
    const int xs[] = {369, 1479, 2588};
    const int ys[] = {225, 902, 1578};
    const int steps[] = {1, 4, 7};
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            const PixelRect box = NoiseBoxRect(kW, kH, steps[a], steps[b]);
            EXPECT_EQ(box.x, xs[a]);
            EXPECT_EQ(box.y, ys[b]);
            EXPECT_EQ(box.width, 369);
            EXPECT_EQ(box.height, 225);
        }
    }
}

TEST_F(NoiseAnalysisTest, BoxesTextsAndOverscanDrawnAndLevelMeasured) {
    // Sky 2000 with the overscan columns at 1000 and 1002 in turn.
    const auto frame = MakeFrame(kW, kH, [this](int c, int r) -> uint16_t {
        if (c >= overscan.x && c < overscan.x + overscan.width) {
            return (c + r) % 2 ? 1002 : 1000;
        }
        return 2000;
    });
    // Four labels per box, the column index varying fastest, then five overscan labels, 41 in all.
    // Box texts start 20 rows below the box's bottom edge, 15 rows apart: 470, 485, 500, 515.
    const NoiseAnalysis analysis = AnalyseNoise(*frame, overscan);
    ASSERT_EQ(analysis.labels.size(), 9u * 4u + 5u);
    // The first box (i = 1, j = 1) and the second (i = 1, j = 4): texts below each, red.
    const NoiseLabel& first = analysis.labels[0];
    EXPECT_EQ(first.text, "STD:0");
    EXPECT_EQ(first.baselineStart, cv::Point(369, 225 + 225 + 20));
    EXPECT_EQ(analysis.labels[1].text, "RMS:2000");
    EXPECT_EQ(analysis.labels[1].baselineStart, cv::Point(369, 485));
    EXPECT_EQ(analysis.labels[3].baselineStart, cv::Point(369, 515));
    EXPECT_EQ(analysis.labels[4].baselineStart, cv::Point(369, 902 + 225 + 20));
    EXPECT_FALSE(first.overscan);
    // The overscan's texts start 150 pixels to its left.
    const std::vector<NoiseLabel> tail(analysis.labels.end() - 5, analysis.labels.end());
    const char* texts[] = {"OverScan Area", "STD:1", "RMS:1001", "MAX:1002", "MIN:1000"};
    const int ys[] = {105, 120, 135, 150, 165};
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(tail[k].text, texts[k]);
        EXPECT_EQ(tail[k].baselineStart, cv::Point(3010, ys[k]));
        EXPECT_TRUE(tail[k].overscan);
    }

    // The return is the overscan mean, 1001. Boxes are drawn red (BGR 0, 0, 255) and the overscan
    // green over the grey 40 ground.
    cv::Mat image(kH, kW, CV_8UC3, cv::Scalar::all(40));
    EXPECT_EQ(DrawNoiseAnalysis(image, *frame, overscan), uint16_t{1001});
    const cv::Vec3b red(0, 0, 255), green(0, 255, 0), ground(40, 40, 40);
    // Corners and a right-edge pixel are coloured while the pixel just inside stays ground, so
    // boxes are outlines, not fills.
    for (int x : {369, 1479, 2588}) {
        for (int y : {225, 902, 1578}) {
            EXPECT_EQ(image.at<cv::Vec3b>(y, x), red) << x << "," << y;
            EXPECT_EQ(image.at<cv::Vec3b>(y + 225, x + 369), red) << x << "," << y;
            EXPECT_EQ(image.at<cv::Vec3b>(y + 100, x + 369), red) << x << "," << y;
            EXPECT_EQ(image.at<cv::Vec3b>(y + 1, x + 1), ground) << x << "," << y;
        }
    }
    EXPECT_EQ(image.at<cv::Vec3b>(100, 3160), green);
    // The box runs to row 2050, below the frame: its sides reach the last row, its bottom is cut.
    EXPECT_EQ(image.at<cv::Vec3b>(kH - 1, 3190), green);
    EXPECT_EQ(image.at<cv::Vec3b>(kH - 1, 3175), ground);
    EXPECT_EQ(image.at<cv::Vec3b>(1000, 3190), green);
    EXPECT_EQ(image.at<cv::Vec3b>(1000, 3161), ground);
    // Some text pixels just above each text baseline.
    auto hasColourNear = [&image](cv::Point at, const cv::Vec3b& colour) {
        for (int y = at.y - 10; y <= at.y; ++y) {
            for (int x = at.x; x < at.x + 60; ++x) {
                if (image.at<cv::Vec3b>(y, x) == colour) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(hasColourNear({3010, 105}, green));
    EXPECT_TRUE(hasColourNear({369, 470}, red));
}

// No rectangle, or one wholly right of the 400-wide frame, gives no level, yet the boxes appear at
// 400 / 9 = 44, 300 / 9 = 33. A rectangle crossing the right edge is cut and measures 1200.
TEST_F(NoiseAnalysisTest, OverscanOutsideTheFrameMeasuresNothing) {
    const auto frame = MakeUniformFrame(400, 300, 1200);
    cv::Mat image(300, 400, CV_8UC3, cv::Scalar::all(0));
    EXPECT_EQ(DrawNoiseAnalysis(image, *frame, PixelRect{}), std::nullopt);
    EXPECT_EQ(DrawNoiseAnalysis(image, *frame, PixelRect{500, 10, 7, 100}), std::nullopt);
    // The boxes are still measured and drawn.
    EXPECT_EQ(image.at<cv::Vec3b>(33, 44), cv::Vec3b(0, 0, 255));
    EXPECT_EQ(DrawNoiseAnalysis(image, *frame, PixelRect{390, 10, 30, 100}), uint16_t{1200});
}

}  // namespace
}  // namespace celvix
