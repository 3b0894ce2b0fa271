#pragma once

// What a simulated camera sees: a test pattern in which every sample depends on the frame
// serial and its position (so stale, shifted or repeated blocks show), or a star field.

#include <cstdint>
#include <vector>

#include "sim/camera/ProductProfiles.h"
#include "sim/camera/RegisterSettings.h"

namespace celvix::sim {

// A 16-bit image in its final pixel order, row after row.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint16_t> pixels;

    Image() = default;
    Image(uint32_t w, uint32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {}
    uint16_t& At(uint32_t x, uint32_t y) { return pixels[static_cast<size_t>(y) * width + x]; }
    uint16_t At(uint32_t x, uint32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

enum class ContentMode { Pattern, Sky };

// Pattern value of image pixel number `position` (y × width + x) of frame `serial`.
uint16_t PatternValue(uint32_t serial, uint64_t position);
// Value of lead sample `index` of frame `serial` (in both content modes).
uint16_t LeadValue(uint32_t serial, uint32_t index);

Image RenderPattern(uint32_t width, uint32_t height, uint32_t serial);

struct SkySettings {
    uint64_t seed = 1;
    double backgroundPerSecond = 40;  // ADU per second per pixel at binning 1 and gain 0
    double starsPerMegapixel = 150;
    double brightestStarPerSecond = 30000;  // peak ADU per second
    double starSigma = 1.3;                 // pixels at binning 1
    double readNoise = 6;                   // ADU
    double darkPerSecondAt20C = 2;          // ADU per second, doubling every 6 °C
    double hotPixelFraction = 2e-4;
    double hotPixelFactor = 400;  // a hot pixel's dark current in multiples of the normal one
};

// The conditions of one exposure.
struct Exposure {
    const ProductProfile* profile = nullptr;
    RegisterSettings registers;
    uint32_t serial = 0;
    uint64_t exposedMs = 0;  // shorter than asked for when the exposure was stopped
    double sensorTemperatureC = 20;
};

// A star field seen through the register settings: binning, the window below SkipTop, gain and
// offset, the shutter (closed: no light, dark current only), overscan columns at bias level,
// read noise, hot pixels and, for colour cameras at binning 1, a Bayer mosaic.
Image RenderSky(uint32_t width, uint32_t height, const Exposure& exposure, const SkySettings& sky);

// The bias level the offset register gives.
double BiasLevel(uint8_t offset);

}  // namespace celvix::sim
