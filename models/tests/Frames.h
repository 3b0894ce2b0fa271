#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "sim/encoders/SampleImage.h"

namespace celvix::testing {

inline constexpr size_t kCaptureBytes = 35'000'000;
inline constexpr size_t kPreviewBytes = 8'000'000;
inline constexpr size_t kFocusBytes = 8'000'000;
inline constexpr uint8_t kSentinel = 0xA5;
inline constexpr uint16_t kLeadValue = 0xFFFF;
inline constexpr uint16_t kUnreadMarker = 0xBEEF;

// Seeded noise over a ramp: every pixel differs from its neighbours and from its mirror
// images, and about half the values lie above 32768 so that sums of two clip.
inline sim::SampleImage KnownImage(size_t width, size_t height, uint64_t seed) {
    sim::SampleImage image(width, height);
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t y = 0; y < height; ++y) {
        uint16_t* row = &image.pixels[y * width];
        for (size_t x = 0; x < width; ++x) {
            if (x % 4 == 0) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
            }
            row[x] = static_cast<uint16_t>(x * 3 + y * 7 + (state >> (16 * (x % 4))));
        }
    }
    return image;
}

// A frame buffer of the program's size, filled with a sentinel. One buffer per size is kept for
// the test program's life, as the program keeps its own: mapping 35 MB afresh for every case
// would cost more than the conversions under test.
inline std::vector<uint8_t>& FrameBuffer(size_t bytes) {
    static std::map<size_t, std::vector<uint8_t>> buffers;
    std::vector<uint8_t>& buffer = buffers[bytes];
    buffer.resize(bytes);
    std::memset(buffer.data(), kSentinel, bytes);
    return buffer;
}

// True when bytes [begin, end) all hold the sentinel.
inline bool AllSentinel(const std::vector<uint8_t>& frame, size_t begin, size_t end) {
    if (begin >= end) {
        return true;
    }
    return frame[begin] == kSentinel &&
           std::memcmp(frame.data() + begin, frame.data() + begin + 1, end - begin - 1) == 0;
}

// Pixel i of a converted frame, least significant byte first.
inline uint16_t Pixel(const std::vector<uint8_t>& frame, size_t index) {
    return static_cast<uint16_t>(frame[2 * index] | frame[2 * index + 1] << 8);
}

inline void PutBigEndian(std::vector<uint8_t>& frame, size_t index, uint16_t value) {
    frame[2 * index] = static_cast<uint8_t>(value >> 8);
    frame[2 * index + 1] = static_cast<uint8_t>(value);
}

inline uint16_t Clip(uint32_t sum) {
    return sum > 65535 ? 65535 : static_cast<uint16_t>(sum);
}

}  // namespace celvix::testing
