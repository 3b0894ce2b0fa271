/*
 * Checks the in-place conversions that turn a byte buffer of big-endian 16-bit samples into
 * little-endian pixels. One is a plain swap over count x rows samples. One swaps after dropping a
 * number of lead samples. One also replaces each pair of neighbouring samples after the lead by
 * their mean. Helpers build buffers whose every sample is known from its index, run a conversion,
 * and read pixel k back low byte first. Zero or negative geometry returns true and leaves the
 * buffer alone; geometry needing more samples than the buffer holds returns false, also leaving it
 * alone.
 */
#include "app/main/FrameByteOrder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

using celvix::HighByte;
using celvix::LowByte;
using celvix::SwapAndDropLead;
using celvix::SwapAndHalveWidth;
using celvix::SwapBytes16;

namespace {

// A sample value that differs between neighbours and in both bytes.
uint16_t SampleValue(size_t index) {
    // The cast keeps the low 16 bits, and the shifted term adds 1 for each block of 65536 indices:
    // SampleValue(0) is 0 while SampleValue(65536) is 1, so samples of the largest frame do not
    // repeat the first block.
    return uint16_t(index * 40503u + (index >> 16));
}

// `count` big-endian samples with SampleValue.
std::vector<uint8_t> BigEndianSamples(size_t count) {
    std::vector<uint8_t> bytes(count * 2);
    for (size_t i = 0; i < count; ++i) {
        // High byte first makes each sample big-endian, the order every conversion here starts
        // from.
        bytes[2 * i] = uint8_t(SampleValue(i) >> 8);
        bytes[2 * i + 1] = uint8_t(SampleValue(i));
    }
    return bytes;
}

std::vector<uint8_t> BigEndian(std::initializer_list<uint16_t> samples) {
    std::vector<uint8_t> bytes;
    for (uint16_t sample : samples) {
        bytes.push_back(uint8_t(sample >> 8));
        bytes.push_back(uint8_t(sample));
    }
    return bytes;
}

// After conversion byte 2k holds the low byte and byte 2k + 1 the high byte of pixel k.
uint16_t LittleEndianPixel(const std::vector<uint8_t>& bytes, size_t k) {
    return uint16_t(bytes[2 * k] | (bytes[2 * k + 1] << 8));
}

}  // namespace

// The 0x1ABCD case shows that bits above the lower 16 are ignored: the high byte is 0xAB and the
// low byte 0xCD.
TEST(FrameByteOrder, HighAndLowByteSplitAValue) {
    struct Case {
        uint32_t value;
        uint8_t high, low;
    };
    for (const Case& c : {Case{0x0000, 0x00, 0x00}, Case{0x1234, 0x12, 0x34}, Case{0xFFFF, 0xFF, 0xFF},
                          Case{0x00FF, 0x00, 0xFF}, Case{0x1ABCD, 0xAB, 0xCD}}) {
        EXPECT_EQ(HighByte(c.value), c.high) << std::hex << c.value;
        EXPECT_EQ(LowByte(c.value), c.low) << std::hex << c.value;
    }
}

// With a lead of 1025, pixel k must equal sample 1025 + k over all 3584 x 2520 pixels. The first
// and last samples of the last row are also checked on their own, so an error at the buffer's end
// is named directly.
TEST(FrameByteOrder, DropLeadOfTheLargestFrameKeepsEverySampleToTheLastRow) {
    constexpr int32_t kWidth = 3584;
    constexpr int32_t kHeight = 2520;
    constexpr uint16_t kLead = 1025;
    constexpr size_t kPixels = size_t{kWidth} * kHeight;
    std::vector<uint8_t> buffer = BigEndianSamples(kLead + kPixels);

    ASSERT_TRUE(SwapAndDropLead(buffer, kWidth, kHeight, kLead));

    size_t wrong = 0;
    for (size_t k = 0; k < kPixels; ++k) {
        wrong += LittleEndianPixel(buffer, k) != SampleValue(kLead + k);
    }
    EXPECT_EQ(wrong, 0u);
    const size_t lastRowEnd = kPixels - 1;
    EXPECT_EQ(LittleEndianPixel(buffer, lastRowEnd), SampleValue(kLead + lastRowEnd));
    EXPECT_EQ(LittleEndianPixel(buffer, lastRowEnd - kWidth + 1),
              SampleValue(kLead + lastRowEnd - kWidth + 1));
}

TEST(FrameByteOrder, ConversionsOfSmallFrames) {
    struct Case {
        const char* name;
        std::vector<uint8_t> input;
        std::function<bool(std::vector<uint8_t>&)> convert;
        std::vector<uint16_t> pixels;
    };
    // In the last case the lead sample 7 is dropped and each pair is averaged with the fraction
    // dropped: (100 + 200) / 2 = 150, (65535 + 65534) / 2 = 65534 and (0 + 1) / 2 = 0. The
    // saturation case shows that the sum of two 65535s does not wrap.
    const Case cases[] = {
        {"swap 3 x 2",
         BigEndian({1, 2, 3, 0xFF00, 0x00FF, 0xABCD}),
         [](auto& b) { return SwapBytes16(b, 3, 2); },
         {1, 2, 3, 0xFF00, 0x00FF, 0xABCD}},
        {"drop lead 0 only swaps",
         BigEndian({0x0102, 0x0304, 0x0506, 0x0708}),
         [](auto& b) { return SwapAndDropLead(b, 2, 2, 0); },
         {0x0102, 0x0304, 0x0506, 0x0708}},
        {"drop lead 2",
         BigEndian({9, 9, 0x0102, 0x0304, 0x0506}),
         [](auto& b) { return SwapAndDropLead(b, 3, 1, 2); },
         {0x0102, 0x0304, 0x0506}},
        {"halve saturates at 65535",
         BigEndian({0xFFFF, 0xFFFF}),
         [](auto& b) { return SwapAndHalveWidth(b, 1, 1, 0); },
         {65535}},
        {"halve rounds down",
         BigEndian({0x0001, 0x0002}),
         [](auto& b) { return SwapAndHalveWidth(b, 1, 1, 0); },
         {1}},
        {"halve after a lead, two rows",
         BigEndian({7, 100, 200, 0xFFFF, 0xFFFE, 0, 1, 0x8000, 0x8000}),
         [](auto& b) { return SwapAndHalveWidth(b, 2, 2, 1); },
         {150, 65534, 0, 0x8000}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buffer = c.input;
        ASSERT_TRUE(c.convert(buffer)) << c.name;
        for (size_t k = 0; k < c.pixels.size(); ++k) {
            EXPECT_EQ(LittleEndianPixel(buffer, k), c.pixels[k]) << c.name << ", pixel " << k;
        }
    }
}

TEST(FrameByteOrder, HalveWidthOfAFrameMatchesThePairMeans) {
    constexpr int32_t kWidth = 896;
    constexpr int32_t kHeight = 630;
    constexpr uint16_t kLead = 1025;
    const size_t pixels = size_t{kWidth} * kHeight;
    // Halving consumes two input samples for each output pixel after the lead.
    std::vector<uint8_t> buffer = BigEndianSamples(kLead + 2 * pixels);

    ASSERT_TRUE(SwapAndHalveWidth(buffer, kWidth, kHeight, kLead));

    size_t wrong = 0;
    for (size_t k = 0; k < pixels; ++k) {
        // Summed in 32 bits so that the reference mean itself never wraps, for example 65535 +
        // 65535.
        const uint32_t mean = (uint32_t{SampleValue(kLead + 2 * k)} + SampleValue(kLead + 2 * k + 1)) / 2;
        wrong += LittleEndianPixel(buffer, k) != mean;
    }
    EXPECT_EQ(wrong, 0u);
}

// Nothing to do, or more samples than the buffer holds: the buffer stays as it was.
TEST(FrameByteOrder, EmptyOrOversizedFramesLeaveTheBufferUnchanged) {
    // The 8-sample, 16-byte buffer is too small for any failing case, each of which needs 9
    // samples: swap 9 x 1, drop-lead 4 x 2 + 1 and halve 2 x 2 x 2 + 1 all return false. The
    // product 0x7FFFFFFF x 0x7FFFFFFF exceeds 32 bits and must be refused rather than wrap to a
    // small size.
    struct Case {
        const char* name;
        std::function<bool(std::vector<uint8_t>&)> convert;
        bool result;
    };
    const Case cases[] = {
        {"swap count 0", [](auto& b) { return SwapBytes16(b, 0, 4); }, true},
        {"swap rows 0", [](auto& b) { return SwapBytes16(b, 4, 0); }, true},
        {"swap count < 0", [](auto& b) { return SwapBytes16(b, -4, 2); }, true},
        {"swap rows < 0", [](auto& b) { return SwapBytes16(b, 2, -1); }, true},
        {"drop lead width 0", [](auto& b) { return SwapAndDropLead(b, 0, 2, 1); }, true},
        {"drop lead height < 0", [](auto& b) { return SwapAndDropLead(b, 2, -2, 1); }, true},
        {"halve width < 0", [](auto& b) { return SwapAndHalveWidth(b, -1, 2, 0); }, true},
        {"halve height 0", [](auto& b) { return SwapAndHalveWidth(b, 2, 0, 0); }, true},
        {"swap past the end", [](auto& b) { return SwapBytes16(b, 9, 1); }, false},
        {"drop lead past the end", [](auto& b) { return SwapAndDropLead(b, 4, 2, 1); }, false},
        {"halve past the end", [](auto& b) { return SwapAndHalveWidth(b, 2, 2, 1); }, false},
        {"huge geometry", [](auto& b) { return SwapAndDropLead(b, 0x7FFFFFFF, 0x7FFFFFFF, 0); }, false},
    };
    const std::vector<uint8_t> original = BigEndianSamples(8);
    for (const Case& c : cases) {
        std::vector<uint8_t> buffer = original;
        EXPECT_EQ(c.convert(buffer), c.result) << c.name;
        // Checked even when the result is true: an empty geometry must not touch a single byte.
        EXPECT_EQ(buffer, original) << c.name;
    }
}
