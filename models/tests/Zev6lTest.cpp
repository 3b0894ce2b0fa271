/*
 * Checks the ZEV6L conversions in two ways. First, small hand-made frames of big-endian samples
 * pin down single behaviours: interleaving the two fields, clipped pair sums, byte order and
 * refused arguments. Then every call the capture program makes is run through RunRoundTrip at full
 * size. That path encodes a known sensor image with the simulated readout, converts it in place,
 * and compares the result exactly with the expectation given for that case.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "models/tests/Frames.h"
#include "models/tests/RoundTrip.h"
#include "models/zev6l/ZEV6LDLL.h"

namespace {

using namespace celvix::testing;
using celvix::sim::ReadoutFamily;
using celvix::sim::SampleImage;

// Writes each sample high byte first, as the camera sends it, so 0x1101 becomes the bytes 0x11,
// 0x01; the converters are handed these bytes.
std::vector<uint8_t> BigEndianSamples(const std::vector<uint16_t>& samples) {
    std::vector<uint8_t> bytes(2 * samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        PutBigEndian(bytes, i, samples[i]);
    }
    return bytes;
}

// Reads back the first count converted pixels as host words, which is how the program sees the
// output.
std::vector<uint16_t> Pixels(const std::vector<uint8_t>& frame, size_t count) {
    std::vector<uint16_t> pixels(count);
    for (size_t i = 0; i < count; ++i) {
        pixels[i] = Pixel(frame, i);
    }
    return pixels;
}

TEST(Zev6lConversion, TwoFieldsBecomeAlternateLines) {
    // s0 is the lead; the first field holds lines 0 and 2 of the image, the second 1 and 3.
    std::vector<uint8_t> frame =
        BigEndianSamples({0x0F0F, 0x1101, 0x1102, 0x2201, 0x2202, 0x3301, 0x3302, 0x4401, 0x4402});
    ConvertZEV6LDataBIN11(frame.data(), 2, 4, 1);
    EXPECT_EQ(Pixels(frame, 8),
              (std::vector<uint16_t>{0x1101, 0x1102, 0x3301, 0x3302, 0x2201, 0x2202, 0x4401, 0x4402}));
    // The eight output pixels fill bytes 0 to 15 even though the input started one sample later.
    // Bytes 16 and 17 still hold 0x44, 0x02, which read as a host word gives 0x0244.
    EXPECT_EQ(Pixel(frame, 8), 0x0244) << "the sample behind the output keeps its bytes";
}

TEST(Zev6lConversion, OddHeightKeepsEveryLine) {
    // Three lines: the first field carries lines 0 and 2, the second line 1.
    std::vector<uint8_t> frame = BigEndianSamples({0x0A00, 0x0A01, 0x0C00, 0x0C01, 0x0B00, 0x0B01});
    // With height 3 the first field holds two lines (0 and 2) and the second holds one, so the
    // 0x0C.. line sent second ends up last.
    ConvertZEV6LDataBIN11(frame.data(), 2, 3, 0);
    EXPECT_EQ(Pixels(frame, 6), (std::vector<uint16_t>{0x0A00, 0x0A01, 0x0B00, 0x0B01, 0x0C00, 0x0C01}));
}

TEST(Zev6lConversion, PairSumsClipAndAreLittleEndian) {
    std::vector<uint8_t> frame =
        BigEndianSamples({0x8000, 0x8000, 0x0001, 0x0002, 0xFFFF, 0x0000, 0x7FFF, 0x8000});
    // Output width 2 from four samples per line: each pixel is the sum of one adjacent pair.
    // 0x8000 + 0x8000 overflows to 0xFFFF, 1 + 2 = 3, 0xFFFF + 0 stays 0xFFFF, and 0x7FFF + 0x8000
    // reaches 0xFFFF exactly.
    ConvertZEV6LDataBIN44(frame.data(), 2, 2, 0);
    EXPECT_EQ(Pixels(frame, 4), (std::vector<uint16_t>{0xFFFF, 0x0003, 0xFFFF, 0xFFFF}));
    // The raw bytes of pixel 1 prove the little-endian layout: low byte 0x03 first.
    EXPECT_EQ(frame[2], 0x03);
    EXPECT_EQ(frame[3], 0x00);
}

TEST(Zev6lConversion, ImageOrderWithoutLeadIsAByteSwap) {
    std::vector<uint8_t> frame = BigEndianSamples({0x1234, 0xABCD, 0x00FF, 0xFF00, 0x5A5A, 0x0102});
    // With no lead and the same width in and out, BIN22 only turns each sample from big- to
    // little-endian, so the values read back are unchanged.
    ConvertZEV6LDataBIN22(frame.data(), 3, 2, 0);
    EXPECT_EQ(Pixels(frame, 6), (std::vector<uint16_t>{0x1234, 0xABCD, 0x00FF, 0xFF00, 0x5A5A, 0x0102}));
}

TEST(Zev6lConversion, RefusedArgumentsLeaveTheFrameAlone) {
    const std::vector<uint8_t> original(64, kSentinel);
    std::vector<uint8_t> frame = original;
    struct Call {
        int32_t width, height, skip;
    } calls[] = {{0, 4, 0}, {4, 0, 0}, {-2, 4, 0}, {4, -2, 0}, {4, 4, -1}};
    for (const Call& c : calls) {
        ConvertZEV6LDataBIN11(frame.data(), c.width, c.height, c.skip);
        ConvertZEV6LDataBIN22(frame.data(), c.width, c.height, c.skip);
        ConvertZEV6LDataBIN44(frame.data(), c.width, c.height, c.skip);
        EXPECT_EQ(frame, original) << c.width << " x " << c.height << ", skip " << c.skip;
    }
    ConvertZEV6LDataBIN11(nullptr, 2, 2, 0);
    ConvertZEV6LDataBIN22(nullptr, 2, 2, 0);
    ConvertZEV6LDataBIN44(nullptr, 2, 2, 0);
    // A geometry whose temporary image cannot be had ends without touching the frame.
    ConvertZEV6LDataBIN11(frame.data(), INT32_MAX, INT32_MAX, 0);
    EXPECT_EQ(frame, original);
}

// Expectation for the 4x4 calls: each output pixel is the clipped sum of two horizontally adjacent
// sensor pixels, so a 1664-wide line gives 832.
SampleImage SumOfPair(const SampleImage& sensor) {
    return HorizontalSums(sensor, 2);
}

// Every call of the capture program: captures at each bin, previews and focus strips of the

const ReadoutFamily kZev6l = ReadoutFamily::Zev6l;

// The first five settings fields are the two bins, line size, line count and lead, in the order
// the other cases build them. The lead given here is also the skip passed to the converter by
// FrameConverterCall. Preview and focus cases use their own smaller buffers.
const RoundTripCase kCalls[] = {
    FrameConverterCall("ZEV6L capture 1x1", kZev6l, {1, 1, 3328, 2030, 1200, 1}, kCaptureBytes,
                       ConvertZEV6LDataBIN11, 3328, 2030, Same),
    FrameConverterCall("ZEV4 capture 1x1", kZev6l, {1, 1, 2160, 1560, 1200, 1}, kCaptureBytes,
                       ConvertZEV6LDataBIN11, 2160, 1560, Same),
    FrameConverterCall("ZEV6L capture 2x2", kZev6l, {2, 2, 1664, 1015, 1120, 1}, kCaptureBytes,
                       ConvertZEV6LDataBIN22, 1664, 1015, Same),
    FrameConverterCall("ZEV4 capture 2x2", kZev6l, {2, 2, 1080, 780, 1120, 1}, kCaptureBytes,
                       ConvertZEV6LDataBIN22, 1080, 780, Same),
    FrameConverterCall("ZEV6L focus", kZev6l, {2, 2, 1664, 200, 0, 0}, kFocusBytes, ConvertZEV6LDataBIN22,
                       1664, 200, Same),
    FrameConverterCall("ZEV4 focus", kZev6l, {2, 2, 1080, 200, 0, 0}, kFocusBytes, ConvertZEV6LDataBIN22,
                       1080, 200, Same),
    FrameConverterCall("ZEV6L capture 4x4", kZev6l, {2, 4, 1664, 508, 0, 1}, kCaptureBytes,
                       ConvertZEV6LDataBIN44, 832, 508, SumOfPair),
    FrameConverterCall("ZEV6L preview", kZev6l, {2, 4, 1664, 508, 0, 0}, kPreviewBytes, ConvertZEV6LDataBIN44,
                       832, 508, SumOfPair),
    FrameConverterCall("ZEV4 capture 4x4", kZev6l, {2, 4, 1080, 390, 0, 1}, kCaptureBytes,
                       ConvertZEV6LDataBIN44, 540, 390, SumOfPair),
    FrameConverterCall("ZEV4 preview", kZev6l, {2, 4, 1080, 390, 0, 0}, kPreviewBytes, ConvertZEV6LDataBIN44,
                       540, 390, SumOfPair),
    FrameConverterCall("ZEV7 focus", ReadoutFamily::Zev7, {1, 1, 800, 596, 0, 1}, kFocusBytes,
                       ConvertZEV6LDataBIN11, 800, 596, Same),
};

// Runs each case with the default Known::Sensor, so the expectation function of the case decides
// the wanted image.
TEST_P(RoundTrip, Zev6lCallAtFullSize) {
    RunRoundTrip(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Zev6lConversion, RoundTrip, ::testing::ValuesIn(kCalls), CaseName);

}  // namespace
