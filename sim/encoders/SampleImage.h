#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace celvix::sim {

// An image of 16-bit values, row after row: what a sensor delivers before the camera puts it
// in its readout order.
struct SampleImage {
    size_t width = 0;
    size_t height = 0;
    std::vector<uint16_t> pixels;

    SampleImage() = default;
    SampleImage(size_t w, size_t h, uint16_t value = 0) : width(w), height(h), pixels(w * h, value) {}

    uint16_t& At(size_t x, size_t y) { return pixels[y * width + x]; }
    uint16_t At(size_t x, size_t y) const { return pixels[y * width + x]; }
};

// What a camera sends besides the image: the lead samples ahead of it, and the value of the
// positions of its readout that carry no image pixel (dummy and overscan positions).
struct RawFill {
    size_t lead = 0;
    uint16_t leadValue = 0;
    uint16_t unreadValue = 0;
};

}  // namespace celvix::sim
