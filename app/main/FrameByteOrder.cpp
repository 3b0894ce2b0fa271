#include "app/main/FrameByteOrder.h"

#include <algorithm>
#include <cstddef>

namespace celvix {
namespace {

// Samples of the frame, or 0 when there is nothing to do.
uint64_t SampleCount(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    return uint64_t(width) * uint64_t(height);
}

bool Holds(std::span<const uint8_t> buffer, uint64_t samples) {
    return samples <= buffer.size() / 2;
}

uint32_t BigEndianSample(const uint8_t* bytes, size_t index) {
    return (uint32_t(bytes[2 * index]) << 8) | bytes[2 * index + 1];
}

}  // namespace

uint8_t HighByte(uint32_t value) {
    return uint8_t((value >> 8) & 0xFF);
}

uint8_t LowByte(uint32_t value) {
    return uint8_t(value & 0xFF);
}

bool SwapBytes16(std::span<uint8_t> buffer, int32_t count, int32_t rows) {
    const uint64_t words = SampleCount(count, rows);
    if (!Holds(buffer, words)) {
        return false;
    }
    uint8_t* bytes = buffer.data();
    for (size_t i = 0; i < words; ++i) {
        std::swap(bytes[2 * i], bytes[2 * i + 1]);
    }
    return true;
}

// Both conversions below work forward in place: pixel k lands at or before the samples it is
// made of, and those are read before it is written, so no sample is overwritten before use
// and no frame-sized copy is needed.

bool SwapAndDropLead(std::span<uint8_t> buffer, int32_t width, int32_t height, uint16_t lead) {
    const uint64_t pixels = SampleCount(width, height);
    if (pixels == 0) {
        return true;
    }
    if (!Holds(buffer, lead + pixels)) {
        return false;
    }
    uint8_t* bytes = buffer.data();
    for (size_t k = 0; k < pixels; ++k) {
        const uint32_t sample = BigEndianSample(bytes, lead + k);
        bytes[2 * k] = LowByte(sample);
        bytes[2 * k + 1] = HighByte(sample);
    }
    return true;
}

bool SwapAndHalveWidth(std::span<uint8_t> buffer, int32_t width, int32_t height, uint16_t lead) {
    const uint64_t pixels = SampleCount(width, height);
    if (pixels == 0) {
        return true;
    }
    if (!Holds(buffer, lead + 2 * pixels)) {
        return false;
    }
    uint8_t* bytes = buffer.data();
    for (size_t k = 0; k < pixels; ++k) {
        // The pair's sum needs 17 bits.
        const uint32_t sum = BigEndianSample(bytes, lead + 2 * k) + BigEndianSample(bytes, lead + 2 * k + 1);
        const uint32_t pixel = std::min<uint32_t>(sum >> 1, 0xFFFF);
        bytes[2 * k] = LowByte(pixel);
        bytes[2 * k + 1] = HighByte(pixel);
    }
    return true;
}

}  // namespace celvix
