/*
 * Checks the histogram code against hand-worked numbers. CountHistogram sorts 16-bit little-endian
 * pixels into 256 bins by their high byte, ScaledBinHeight turns a bin count into a capped height,
 * and UpdateHistogram fills the bins from a frame and draws both the red bar plot and the
 * thermal-coloured density bar. The helpers below make every colour-map entry different and
 * measure one plot column, so a wrong bin or a wrong entry shows as a mismatch. The ApplyColorMap
 * tests check that each BGR channel is looked up in its own field of the table.
 */
#include "app/view/Histogram.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/view/tests/FrameFixture.h"

namespace celvix {
namespace {

using testing::MakeFrame;
using testing::MakeUniformFrame;

// A thermal table whose entries are all told apart.
ColourMapTable DistinctTable() {
    // The first member is the index itself, so no two of the entries are equal and a lookup of the
    // wrong index cannot pass.
    ColourMapTable table;
    for (size_t i = 0; i < table.size(); ++i) {
        table[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
    }
    return table;
}

cv::Vec3b Colour(const ColourMapEntry& entry) {
    // OpenCV keeps three-channel pixels in blue, green, red order, so this is how an entry appears
    // in the drawn pictures.
    return cv::Vec3b(entry.blue, entry.green, entry.red);
}

// Rows of plot column `bin` that are red; the others must be black.
int BarHeight(const cv::Mat& plot, int bin) {
    int red = 0;
    // Rows run top to bottom, so once a red pixel is counted every later row must be red too.
    for (int row = 0; row < plot.rows; ++row) {
        const cv::Vec3b pixel = plot.at<cv::Vec3b>(row, bin);
        if (pixel == cv::Vec3b(0, 0, 255)) {
            ++red;
        } else {
            // A bar is solid from the bottom row upward: no black below a red pixel.
            EXPECT_EQ(pixel, cv::Vec3b(0, 0, 0)) << bin << "," << row;
            // A black pixel after a red one means a hole in the bar or a bar that does not reach
            // the bottom row.
            EXPECT_EQ(red, 0) << "gap in bar " << bin;
        }
    }
    return red;
}

TEST(Histogram, CountsPixelsByHighByte) {
    // Seven pixels, so the last ones take the path after the groups of four.
    const std::vector<uint16_t> values = {0x0000, 0x00FF, 0x0100, 0xFFFF, 0x1234, 0x12FF, 0x00FF};
    std::vector<uint8_t> bytes;
    for (uint16_t v : values) {
        bytes.push_back(uint8_t(v & 0xFF));
        bytes.push_back(uint8_t(v >> 8));
    }
    HistogramTable bins;
    // Starting every bin at 99 shows that CountHistogram overwrites the bins instead of adding to
    // them.
    bins.fill(99);
    CountHistogram(bytes.data(), values.size(), bins);
    HistogramTable expected{};
    expected[0x00] = 3;
    expected[0x01] = 1;
    expected[0x12] = 2;
    expected[0xFF] = 1;
    EXPECT_EQ(bins, expected);
}

TEST(Histogram, ScaledHeightsIn64BitsCutToTheLimit) {
    struct Case {
        uint64_t count, scale;
        int limit, height;
    };
    // The height is count x 256 / scale, rounded down and cut to the limit: 39 x 256 / 100 = 99.84
    // gives 99, and 40 gives 102.4, cut to 100. 17,106,432 x 256 is about 4.38 billion, past 32
    // bits; with a scale one higher than the count the result 255.99 still rounds down to 255.
    for (const Case& c :
         {Case{0, 1, 100, 0}, Case{39, 100, 100, 99}, Case{40, 100, 100, 100}, Case{25, 100, 100, 64},
          Case{100, 100, 255, 255}, Case{99, 100, 255, 253}, Case{17'106'432, 1, 100, 100},
          Case{17'106'432, 17'106'432, 100, 100}, Case{17'106'432, 17'106'433, 255, 255}}) {
        EXPECT_EQ(ScaledBinHeight(c.count, c.scale, c.limit), c.height) << c.count << "/" << c.scale;
    }
}

TEST(Histogram, AllPixelsBelow256FillColumnZeroOnly) {
    // 37 x 23 = 851 pixels, all below 256, so every one has high byte 0.
    const auto frame = MakeFrame(37, 23, [](int c, int r) { return uint16_t((c * 7 + r) % 256); });
    const ColourMapTable thermal = DistinctTable();
    HistogramTable bins;
    HistogramPictures pictures;
    UpdateHistogram(*frame, thermal, bins, pictures);

    EXPECT_EQ(bins[0], 37u * 23u);
    // The plot is cut at 100 rows while the density bar uses 255, so the full bin 0 takes the last
    // thermal entry below and every empty bin takes entry 0.
    EXPECT_EQ(BarHeight(pictures.plot, 0), 100);
    for (int bin = 1; bin < 256; ++bin) {
        ASSERT_EQ(BarHeight(pictures.plot, bin), 0) << bin;
    }
    for (int row = 0; row < kDensityBarHeight; ++row) {
        EXPECT_EQ(pictures.bar.at<cv::Vec3b>(row, 0), Colour(thermal[255]));
        for (int bin = 1; bin < 256; ++bin) {
            ASSERT_EQ(pictures.bar.at<cv::Vec3b>(row, bin), Colour(thermal[0])) << bin;
        }
    }
    // The shown copies have fixed sizes whatever the size of the source pictures.
    EXPECT_EQ(pictures.plotShown.size(), cv::Size(192, 130));
    EXPECT_EQ(pictures.barShown.size(), cv::Size(1000, 10));
}

TEST(Histogram, SaturatedBinTakesNoPartInTheScale) {
    // 100 pixels in bin 10, 25 in bin 20, 39 in bin 30 and 5000 saturated: the scale is 100.
    const auto frame = MakeFrame(5164, 1, [](int c, int) -> uint16_t {
        if (c < 100)
            return 10 * 256 + 5;
        if (c < 125)
            return 20 * 256;
        if (c < 164)
            return 30 * 256 + 255;
        return 65535;
    });
    const ColourMapTable thermal = DistinctTable();
    HistogramTable bins;
    HistogramPictures pictures;
    UpdateHistogram(*frame, thermal, bins, pictures);
    // The scale is the largest count among the other bins, so the 5000 saturated pixels of bin 255
    // do not flatten the rest.
    EXPECT_EQ(HistogramScale(bins), 100u);

    EXPECT_EQ(BarHeight(pictures.plot, 10), 100);   // 256, cut at the top
    EXPECT_EQ(BarHeight(pictures.plot, 20), 64);    // 25 * 256 / 100
    EXPECT_EQ(BarHeight(pictures.plot, 30), 99);    // 39 * 256 / 100 = 99.84
    EXPECT_EQ(BarHeight(pictures.plot, 255), 100);  // scaled by the same max, runs off the top
    EXPECT_EQ(BarHeight(pictures.plot, 11), 0);
    EXPECT_EQ(pictures.bar.at<cv::Vec3b>(5, 10), Colour(thermal[255]));
    EXPECT_EQ(pictures.bar.at<cv::Vec3b>(5, 20), Colour(thermal[64]));
    EXPECT_EQ(pictures.bar.at<cv::Vec3b>(5, 30), Colour(thermal[99]));
    EXPECT_EQ(pictures.bar.at<cv::Vec3b>(5, 255), Colour(thermal[255]));
}

TEST(Histogram, UniformFullSizeFrameDrawsAFullBar) {
    // 4144 x 4128 pixels of 1000: 17,106,432 in bin 3, whose count x 256 needs more than 32 bits.
    FrameBuffer frame(kCaptureBufferBytes);
    uint16_t* pixels = frame.Pixels();
    const size_t count = size_t{4144} * 4128;
    std::fill(pixels, pixels + count, uint16_t{1000});  // 0x03E8, little-endian on this host
    frame.Record().width = 4144;
    frame.Record().height = 4128;
    frame.Record().complete = true;
    const ColourMapTable thermal = DistinctTable();
    HistogramTable bins;
    HistogramPictures pictures;
    UpdateHistogram(frame, thermal, bins, pictures);

    // 1000 is 0x03E8, so every pixel lands in bin 3; as the only bin it is its own scale and draws
    // at the full 100 rows and with entry 255.
    EXPECT_EQ(bins[3], count);
    EXPECT_EQ(BarHeight(pictures.plot, 3), 100);
    EXPECT_EQ(pictures.bar.at<cv::Vec3b>(0, 3), Colour(thermal[255]));
    EXPECT_EQ(pictures.bar.at<cv::Vec3b>(0, 4), Colour(thermal[0]));
}

TEST(Histogram, IncompleteFrameCountsAsEmpty) {
    auto frame = MakeUniformFrame(16, 16, 1000);
    frame->Record().complete = false;
    const ColourMapTable thermal = DistinctTable();
    HistogramTable bins;
    // Nonzero bins show that an incomplete frame still clears them.
    bins.fill(5);
    HistogramPictures pictures;
    UpdateHistogram(*frame, thermal, bins, pictures);
    EXPECT_EQ(bins, HistogramTable{});
    for (int bin = 0; bin < 256; ++bin) {
        ASSERT_EQ(BarHeight(pictures.plot, bin), 0);
        ASSERT_EQ(pictures.bar.at<cv::Vec3b>(9, bin), Colour(thermal[0]));
    }
}

TEST(ColourMap, ThreeChannelsEachThroughTheirOwnColumnInPlace) {
    const ColourMapTable table = DistinctTable();
    cv::Mat image(2, 2, CV_8UC3);
    image.at<cv::Vec3b>(0, 0) = cv::Vec3b(7, 7, 7);
    image.at<cv::Vec3b>(0, 1) = cv::Vec3b(1, 2, 3);
    image.at<cv::Vec3b>(1, 0) = cv::Vec3b(0, 0, 0);
    image.at<cv::Vec3b>(1, 1) = cv::Vec3b(255, 255, 255);
    // Source and destination are the same Mat, so the lookup must work in place.
    ApplyColorMap(image, image, table);
    EXPECT_EQ(image.at<cv::Vec3b>(0, 0), Colour(table[7]));  // a grey level takes the entry's colour
    // Blue 1, green 2 and red 3 each index the table separately, so the result mixes three
    // different entries.
    EXPECT_EQ(image.at<cv::Vec3b>(0, 1), cv::Vec3b(table[1].blue, table[2].green, table[3].red));
    EXPECT_EQ(image.at<cv::Vec3b>(1, 1), Colour(table[255]));

    cv::Mat grey(1, 3, CV_8UC1);
    grey.at<uint8_t>(0, 0) = 0;
    grey.at<uint8_t>(0, 1) = 128;
    grey.at<uint8_t>(0, 2) = 255;
    // A single-channel input is replaced by a three-channel image, each grey level mapped to its
    // whole entry.
    ApplyColorMap(grey, grey, table);
    ASSERT_EQ(grey.type(), CV_8UC3);
    EXPECT_EQ(grey.at<cv::Vec3b>(0, 1), Colour(table[128]));
    EXPECT_EQ(grey.at<cv::Vec3b>(0, 2), Colour(table[255]));
}

TEST(ColourMap, GreyRampKeepsEveryLevelGrey) {
    cv::Mat levels(1, 256, CV_8UC1);
    for (int i = 0; i < 256; ++i) {
        levels.at<uint8_t>(0, i) = uint8_t(i);
    }
    cv::Mat coloured;
    // The output Mat starts empty and must come back as 8-bit three-channel, with each level i as
    // (i, i, i).
    ApplyColorMap(levels, coloured, GreyRampColourMap());
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(coloured.at<cv::Vec3b>(0, i), cv::Vec3b(uint8_t(i), uint8_t(i), uint8_t(i))) << i;
    }
}

}  // namespace
}  // namespace celvix
