/*
 * Checks the encoders by decoding raw bytes back into samples and comparing them with the pixels
 * that hand-traced readouts put there. The field and pair encoders are called directly with
 * counting or marked images. PlanReadout is checked for orders, sizes and block sums per family,
 * SensorFromFinal for exact sums, and EncodeReadout for filling the transfer and refusing
 * mismatched input.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "sim/encoders/FieldEncoders.h"
#include "sim/encoders/PairFrameEncoders.h"
#include "sim/encoders/Readout.h"

namespace {

using namespace celvix::sim;

// No test image holds this value, so a sample equal to it was written as unread.
constexpr uint16_t kUnread = 0xBEEF;

std::vector<uint16_t> Samples(const std::vector<uint8_t>& raw, size_t count) {
    std::vector<uint16_t> samples(count);
    for (size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<uint16_t>(raw[2 * i] << 8 | raw[2 * i + 1]);
    }
    return samples;
}

uint16_t SampleAt(const std::vector<uint8_t>& raw, size_t index) {
    return static_cast<uint16_t>(raw[2 * index] << 8 | raw[2 * index + 1]);
}

// Pixel i in row-major order holds 0x100 + i, so each value names its position and has a nonzero
// high byte.
SampleImage Counting(size_t width, size_t height) {
    SampleImage image(width, height);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = static_cast<uint16_t>(0x100 + i);
    }
    return image;
}

TEST(FieldEncoders, SendTheLinesInReadoutOrder) {
    const SampleImage image = Counting(2, 3);  // rows (100, 101), (102, 103), (104, 105)
    const RawFill fill{1, 0xFFFF, kUnread};
    std::vector<uint8_t> raw(14);
    EXPECT_EQ(EncodeImageOrder(image, fill, raw), 7u);
    EXPECT_EQ(Samples(raw, 7), (std::vector<uint16_t>{0xFFFF, 0x100, 0x101, 0x102, 0x103, 0x104, 0x105}));
    EncodeTwoFields(image, fill, raw);
    // Two fields: even rows 0 and 2, then odd row 1.
    EXPECT_EQ(Samples(raw, 7), (std::vector<uint16_t>{0xFFFF, 0x100, 0x101, 0x104, 0x105, 0x102, 0x103}));
    EncodeLinePairs(image, fill, raw);
    // Line pairs: rows 0 and 1 alternate sample by sample; row 2, without a partner, follows
    // alone.
    EXPECT_EQ(Samples(raw, 7), (std::vector<uint16_t>{0xFFFF, 0x100, 0x102, 0x101, 0x103, 0x104, 0x105}));
    // raw[1] is the lead's low byte; raw[2] and raw[3] are the high and low bytes of 0x100.
    EXPECT_EQ(raw[1], 0xFF) << "samples are sent most significant byte first";
    EXPECT_EQ(raw[2], 0x01);
    EXPECT_EQ(raw[3], 0x00);

    // Twelve bytes hold six samples, one short of seven; the encoder throws and nothing catches it
    // here.
    std::vector<uint8_t> tooSmall(12);
    EXPECT_THROW(EncodeTwoFields(image, fill, tooSmall), std::length_error);
}

TEST(PairFrameEncoders, FocusRowsPairTheStripsLines) {
    // 1664 pairs: half the ZEV52 line width of 3328.
    const size_t half = 1664;
    SampleImage strip = Counting(half, 2);
    std::vector<uint8_t> raw(2 * 2 * half);
    EncodePairFocus(PairModel::Zev52, strip, {0, 0, kUnread}, raw);
    // ZEV52 takes both lines at column j: sample 2j is A_j from strip row 0, and 2j + 1 is B_j
    // from row 1.
    for (size_t j : {size_t{0}, size_t{1}, half - 1}) {
        EXPECT_EQ(SampleAt(raw, 2 * j), strip.At(j, 0)) << j;
        EXPECT_EQ(SampleAt(raw, 2 * j + 1), strip.At(j, 1)) << j;
    }

    // ZEV34: B_j is run pixel j + 1, A_j run pixel W/2 + j; A_0's place goes to the last B.
    const size_t half34 = 1408;
    strip = Counting(half34, 2);
    raw.assign(2 * 2 * half34, 0);
    EncodePairFocus(PairModel::Zev34, strip, {0, 0, kUnread}, raw);
    // The run is row 0 then row 1. B_0 is run pixel 1, (1, 0); A_1 is run pixel 1409, (1, 1); the
    // last B is run pixel 1408, (0, 1). A_0 is unread, and run pixel 0 is never sent.
    EXPECT_EQ(SampleAt(raw, 0), kUnread);
    EXPECT_EQ(SampleAt(raw, 1), strip.At(1, 0));
    EXPECT_EQ(SampleAt(raw, 2), strip.At(1, 1));
    EXPECT_EQ(SampleAt(raw, 3), strip.At(2, 0));
    EXPECT_EQ(SampleAt(raw, 2 * (half34 - 1)), strip.At(half34 - 1, 1));
    EXPECT_EQ(SampleAt(raw, 2 * (half34 - 1) + 1), strip.At(0, 1));
}

// The first pixel of each plane, traced by hand through the ZEV52 readout: plane row, split
// line (bottom-up planes start at their last line), sent row and sample of the pair.
TEST(PairFrameEncoders, Zev52FullFramePlacesEachPlane) {
    // 3328 x 4640 is the sensor size PlanReadout gives ZEV52 at 1 x 1; every pixel but the four
    // marks is 0.
    const size_t w = 3328;
    SampleImage mosaic(w, 4640);
    mosaic.At(0, 0) = 11;  // P1 row 0: line 14, column 1664 -> row 7, A of pair 1664
    mosaic.At(0, 1) = 22;  // P2 row 0: line 2327, column 0 -> row 1163, B of pair 0
    mosaic.At(1, 0) = 33;  // P3 row 0: line 4667, column 1 -> row 2333, B of pair 1
    mosaic.At(1, 1) = 44;  // P4 row 0: line 2354, column 1664 -> row 1177, A of pair 1664
    // A lead of 5 plus 2340 rows of 2 x 3328 samples, the count the encoder returns.
    std::vector<uint8_t> raw(2 * (5 + 2340 * 2 * w));
    EXPECT_EQ(EncodePairFull(PairModel::Zev52, mosaic, {5, 0xFFFF, kUnread}, raw), 5 + 2340 * 2 * w);
    EXPECT_EQ(SampleAt(raw, 4), 0xFFFF);
    // Index = lead + row x 2W + 2 x pair, plus 1 for B: mark 11 sits at 5 + 7 x 6656 + 3328.
    EXPECT_EQ(SampleAt(raw, 5 + 7 * 2 * w + 2 * 1664), 11);
    EXPECT_EQ(SampleAt(raw, 5 + 1163 * 2 * w + 1), 22);
    EXPECT_EQ(SampleAt(raw, 5 + 2333 * 2 * w + 2 * 1 + 1), 33);
    EXPECT_EQ(SampleAt(raw, 5 + 1177 * 2 * w + 2 * 1664), 44);
    // Line 0 is covered by no plane.
    EXPECT_EQ(SampleAt(raw, 5), kUnread);
    size_t unread = 0;
    for (size_t i = 5; i < raw.size() / 2; ++i) {
        unread += SampleAt(raw, i) == kUnread;
    }
    // 4680 lines of 3328, less four planes of 1664 x 2320, plus the overlap of two of them.
    const size_t overlap = (2348 + 2320) - 2354;
    EXPECT_EQ(unread, 4680 * w - 4 * 1664 * 2320 + overlap);
}

TEST(PairFrameEncoders, Zev34BinnedPlanesOfEvenAndOddColumns) {
    const size_t w = 2816;
    SampleImage sensor(w, 985);
    sensor.At(0, 0) = 7;  // even columns, row 0 of a bottom-up plane at line 6: line 990, never sent
    sensor.At(1, 0) = 8;  // odd columns: line 4, column 1408 -> row 2, B_1407
    sensor.At(2, 1) = 9;  // even columns row 1: line 989, column 1 -> row 494, A_1
    std::vector<uint8_t> raw(2 * 495 * 2 * w);
    EncodePairBinned(PairModel::Zev34, 4, sensor, {0, 0, kUnread}, raw);
    EXPECT_EQ(SampleAt(raw, 2 * 2 * w + 2 * 1407 + 1), 8);
    EXPECT_EQ(SampleAt(raw, 494 * 2 * w + 2 * 1), 9);
    for (size_t i = 0; i < raw.size() / 2; ++i) {
        ASSERT_NE(SampleAt(raw, i), 7) << i;
    }
}

TEST(Readout, ProductsAndShapes) {
    // Characters after the first five are ignored; ZEV5S is in no entry.
    EXPECT_EQ(ReadoutFamilyOfProduct("ZEV6L-0"), ReadoutFamily::Zev6l);
    EXPECT_EQ(ReadoutFamilyOfProduct("ZEV7P"), ReadoutFamily::Zev7);
    EXPECT_EQ(ReadoutFamilyOfProduct("ZEV6S-0"), ReadoutFamily::Zev6);
    EXPECT_EQ(ReadoutFamilyOfProduct("ZEV4E"), ReadoutFamily::Vrn4p);
    EXPECT_EQ(ReadoutFamilyOfProduct("ZEV34-0"), ReadoutFamily::Zev34);
    EXPECT_EQ(ReadoutFamilyOfProduct("ZEV5S"), std::nullopt);

    // Settings are {hBin, vBin, lineSize, lineCount, leadPixels, reg19}. samples is lead +
    // lineSize x lineCount in every case, while the sensor size follows the family: ZEV6 halves
    // the width and doubles the height, ZEV34 bin 4 uses its 985 plane rows, and the strip is W/2
    // x 2 lineCount.
    struct Case {
        ReadoutFamily family;
        ReadoutSettings settings;
        ReadoutOrder order;
        size_t sensorWidth, sensorHeight, samples;
    } cases[] = {
        {ReadoutFamily::Zev6l,
         {1, 1, 3328, 2030, 1200, 1},
         ReadoutOrder::TwoFields,
         3328,
         2030,
         1200 + 3328 * 2030},
        {ReadoutFamily::Zev6l, {2, 4, 1664, 508, 0, 1}, ReadoutOrder::ImageOrder, 1664, 508, 1664 * 508},
        {ReadoutFamily::Zev7, {1, 1, 800, 596, 0, 1}, ReadoutOrder::TwoFields, 800, 596, 800 * 596},
        {ReadoutFamily::Zev7, {1, 1, 800, 596, 0, 0}, ReadoutOrder::ImageOrder, 800, 596, 800 * 596},
        {ReadoutFamily::Zev6,
         {1, 1, 6656, 1015, 2500, 0},
         ReadoutOrder::LinePairs,
         3328,
         2030,
         2500 + 6656 * 1015},
        {ReadoutFamily::Zev52,
         {1, 1, 3328, 4680, 1190, 0},
         ReadoutOrder::PairFull,
         3328,
         4640,
         1190 + 3328 * 4680},
        {ReadoutFamily::Zev34,
         {1, 4, 2816, 992, 1190, 0},
         ReadoutOrder::PairBin44,
         2816,
         985,
         1190 + 2816 * 992},
        {ReadoutFamily::Zev52, {1, 99, 3328, 100, 0, 0}, ReadoutOrder::PairFocus, 1664, 200, 3328 * 100},
    };
    for (const Case& c : cases) {
        const auto plan = PlanReadout(c.family, c.settings);
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(plan->order, c.order);
        EXPECT_EQ(plan->sensorWidth, c.sensorWidth);
        EXPECT_EQ(plan->sensorHeight, c.sensorHeight);
        EXPECT_EQ(plan->samples, c.samples);
    }
    // vBin 3 has no pair readout, 3328 is not the ZEV34 line width, and 20 lines are fewer than
    // twice the full-frame rows.
    EXPECT_FALSE(PlanReadout(ReadoutFamily::Zev52, {1, 3, 3328, 1560, 0, 0}).has_value());
    EXPECT_FALSE(PlanReadout(ReadoutFamily::Zev34, {1, 1, 3328, 3964, 0, 0}).has_value());
    EXPECT_FALSE(PlanReadout(ReadoutFamily::Zev52, {1, 1, 3328, 20, 0, 0}).has_value())
        << "not a whole frame";
}

TEST(Readout, FinalImagesAreSharedOutOverTheBlocksTheConversionAdds) {
    // ZEV6L at 2 x 2 keeps 1 x 1 blocks because only vBin 4 sums. ZEV6 at 2 x 2 with 3120 x 507
    // has a 1560 x 1014 sensor, so a 780 x 507 final image. The strip never sums.
    struct Case {
        ReadoutFamily family;
        ReadoutSettings settings;
        size_t finalWidth, finalHeight, sumColumns, sumRows;
    } cases[] = {
        {ReadoutFamily::Zev6l, {2, 4, 1664, 508, 0, 1}, 832, 508, 2, 1},
        {ReadoutFamily::Zev6l, {2, 2, 1664, 1015, 1120, 1}, 1664, 1015, 1, 1},
        {ReadoutFamily::Zev6, {1, 1, 6656, 1015, 2500, 0}, 3328, 2030, 1, 1},
        {ReadoutFamily::Zev6, {2, 1, 3328, 1015, 2300, 0}, 1664, 1015, 1, 2},
        {ReadoutFamily::Zev6, {2, 2, 3120, 507, 0, 0}, 780, 507, 2, 2},
        {ReadoutFamily::Vrn4p, {2, 4, 720, 263, 0, 0}, 360, 263, 2, 1},
        {ReadoutFamily::Zev52, {1, 4, 3328, 1170, 1190, 0}, 832, 1160, 4, 1},
        {ReadoutFamily::Zev34, {1, 2, 2816, 1982, 1190, 0}, 1408, 1970, 2, 1},
        {ReadoutFamily::Zev34, {1, 99, 2816, 991, 1190, 0}, 1408, 1982, 1, 1},
    };
    for (const Case& c : cases) {
        const auto plan = PlanReadout(c.family, c.settings);
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(plan->finalWidth, c.finalWidth);
        EXPECT_EQ(plan->finalHeight, c.finalHeight);
        EXPECT_EQ(plan->sumColumns, c.sumColumns);
        EXPECT_EQ(plan->sumRows, c.sumRows);
    }

    // 8-sample lines give a 4 x 4 sensor and 2 x 2 blocks, so a 2 x 2 final image.
    const auto plan = PlanReadout(ReadoutFamily::Zev6, {2, 2, 8, 2, 0, 0});
    ASSERT_TRUE(plan.has_value());
    // 7 over four parts is 2, 2, 2, 1; 2 is 1, 1, 0, 0; 0 is all zero.
    const std::vector<uint16_t> finalImage{65535, 7, 0, 2};  // 2 x 1 of 2 x 2 blocks, twice
    const SampleImage sensor = SensorFromFinal(*plan, finalImage.data());
    ASSERT_EQ(sensor.width, 4u);
    ASSERT_EQ(sensor.height, 4u);
    for (size_t y = 0; y < 2; ++y) {
        for (size_t x = 0; x < 2; ++x) {
            uint32_t sum = 0;
            for (size_t dy = 0; dy < 2; ++dy) {
                for (size_t dx = 0; dx < 2; ++dx) {
                    sum += sensor.At(2 * x + dx, 2 * y + dy);
                }
            }
            EXPECT_EQ(sum, finalImage[y * 2 + x]);
        }
    }
    EXPECT_EQ(sensor.At(0, 0), 16384);  // 65535 shared as 16384, 16384, 16384, 16383
    // (1, 1) is part 3 of the first block, the one that gets no extra unit.
    EXPECT_EQ(sensor.At(1, 1), 16383);
}

TEST(Readout, FillsTheTransferAndRefusesWhatDoesNotFit) {
    // The ZEV34 4 x 4 transfer holds two lines more than the 495 rows the readout sends.
    const auto plan = PlanReadout(ReadoutFamily::Zev34, {1, 4, 2816, 992, 1190, 0});
    ASSERT_TRUE(plan.has_value());
    const SampleImage sensor(plan->sensorWidth, plan->sensorHeight, 1000);
    // Two extra bytes preset to 0x11 reveal any write past 2 x samples.
    std::vector<uint8_t> raw(2 * plan->samples + 2, 0x11);
    ASSERT_EQ(EncodeReadout(*plan, sensor, 0xFFFF, kUnread, raw), 2 * plan->samples);
    // Sample 1189 is the last of the 1190 lead samples.
    EXPECT_EQ(SampleAt(raw, 1189), 0xFFFF);
    for (size_t i = 1190 + 495 * 2 * 2816; i < plan->samples; ++i) {
        ASSERT_EQ(SampleAt(raw, i), kUnread) << i;
    }
    EXPECT_EQ(raw[2 * plan->samples], 0x11) << "nothing is written past the transfer";

    std::vector<uint8_t> small(2 * plan->samples - 2);
    // A buffer two bytes short of the transfer, and below it an image one row short of the plan's
    // 985, both give 0.
    EXPECT_EQ(EncodeReadout(*plan, sensor, 0, 0, small), 0u);
    EXPECT_EQ(EncodeReadout(*plan, SampleImage(2816, 984), 0, 0, raw), 0u);
}

}  // namespace
