/*
 * Produces the pixel values of a simulated frame, either a test pattern or a noisy star field. Mix
 * hashes integers into well-spread 64-bit values, and every content value and seed here comes from
 * it, so equal inputs always give equal pixels. RenderSky first builds a float signal plane of
 * background plus Gaussian star profiles. Stars come from fixed 128-pixel tiles of the sensor, so
 * any window shows the same sky. It then adds the Bayer tint, dark current, hot pixels, bias and
 * noise pixel by pixel, and clamps the result to 16 bits.
 */
#include "sim/camera/FrameContent.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace celvix::sim {
namespace {

// Scrambles a 64-bit value so that nearby inputs give unrelated outputs.
uint64_t Mix(uint64_t value) {
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// b is mixed on its own before it is combined with a, so swapping the arguments generally changes
// the result.
uint64_t Mix(uint64_t a, uint64_t b) {
    return Mix(a ^ Mix(b));
}

// Fast reproducible random numbers for the noise of one frame.
class Random {
  public:
    // The low bit is forced on so the state is never zero; a zero state would make the shift-xor
    // steps return zero forever.
    explicit Random(uint64_t seed) : state_(Mix(seed) | 1) {}
    uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    // The top 53 bits scaled by 2^-53 give a double in [0, 1).
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    // A standard normal deviate from a table, good enough for noise.
    double Normal() { return Table()[Next() >> 52]; }

  private:
    // Built once on first use. Each pair of entries is a Box-Muller pair: its radius comes from
    // the midpoint of one of 2048 equal steps, and its angle comes from Mix(i), so the table is
    // the same in every run. Normal() picks one of the 4096 entries with the top 12 bits of
    // Next().
    static const std::array<double, 4096>& Table() {
        static const std::array<double, 4096> table = [] {
            std::array<double, 4096> values{};
            for (size_t i = 0; i < values.size(); i += 2) {
                // u1 is at least 0.5/4096 and never 0, so log(u1) stays finite.
                double u1 = (static_cast<double>(i) + 0.5) / static_cast<double>(values.size());
                double u2 = static_cast<double>(Mix(i) >> 11) * 0x1.0p-53;
                double radius = std::sqrt(-2.0 * std::log(u1));
                values[i] = radius * std::cos(2 * M_PI * u2);
                values[i + 1] = radius * std::sin(2 * M_PI * u2);
            }
            return values;
        }();
        return table;
    }

    uint64_t state_;
};

// Negative values and NaN fail value > 0 and give 0, and values at or above 65535 saturate. The
// rest are truncated, so 12.9 gives 12.
uint16_t Clamp16(double value) {
    if (!(value > 0)) {
        return 0;
    }
    return value >= 65535 ? 65535 : static_cast<uint16_t>(value);
}

constexpr uint32_t kStarTile = 128;

struct Star {
    double x;  // sensor pixels at binning 1
    double y;
    double peakPerSecond;
};

// Stars are drawn per tile of the sensor plane, so that any window shows the same sky.
void StarsOfTile(uint64_t seed, int64_t tileX, int64_t tileY, double perTile, double brightest,
                 std::vector<Star>& out) {
    // The tile's seed depends only on the sky seed and the tile coordinates, so a tile yields the
    // same stars whichever window or binning asks for it.
    Random random(Mix(seed, Mix(static_cast<uint64_t>(tileX), static_cast<uint64_t>(tileY))));
    // Rounds perTile up with probability equal to its fraction. With the default 150 stars per
    // megapixel, perTile is 2.4576, giving 3 stars in about 46% of tiles and 2 in the rest.
    auto count = static_cast<int>(perTile + random.Uniform());
    for (int i = 0; i < count; ++i) {
        double x = static_cast<double>(tileX * kStarTile) + random.Uniform() * kStarTile;
        double y = static_cast<double>(tileY * kStarTile) + random.Uniform() * kStarTile;
        double u = random.Uniform();
        // u^4 skews peaks toward faint: half of the stars have u < 0.5 and so at most 1/16 of the
        // brightest peak.
        out.push_back({x, y, brightest * u * u * u * u});
    }
}

}  // namespace

// The serial sits from bit 40 up and the position in the low bits before mixing; the top 16 bits
// of the hash are the sample.
uint16_t PatternValue(uint32_t serial, uint64_t position) {
    return static_cast<uint16_t>(Mix(static_cast<uint64_t>(serial) << 40 ^ position) >> 48);
}

uint16_t LeadValue(uint32_t serial, uint32_t index) {
    return static_cast<uint16_t>(Mix(0x4C454144ull << 32 | index, serial) >> 48);
}

// Pixel number i, counted row after row, gets PatternValue(serial, i), so a checker can recompute
// any sample from its position alone.
Image RenderPattern(uint32_t width, uint32_t height, uint32_t serial) {
    Image image(width, height);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = PatternValue(serial, i);
    }
    return image;
}

// Offset 0 gives 400 ADU and each step adds 4, so offset 10 gives 440 and 255 gives 1420.
double BiasLevel(uint8_t offset) {
    return 400.0 + 4.0 * offset;
}

Image RenderSky(uint32_t width, uint32_t height, const Exposure& exposure, const SkySettings& sky) {
    Image image(width, height);
    // A zero width or height returns here. Past this point both are at least 1, so height - 1 and
    // width - 1 below cannot wrap.
    if (image.pixels.empty()) {
        return image;
    }
    const RegisterSettings& r = exposure.registers;
    const uint32_t hBin = std::clamp<uint32_t>(r.hBin, 1, 8);
    // Strip readout (99) is drawn as vertical binning 1; other values outside 1..8 are clamped.
    const uint32_t vBin = r.vBin == 99 ? 1 : std::clamp<uint32_t>(r.vBin, 1, 8);
    const double seconds = static_cast<double>(exposure.exposedMs) / 1000.0;
    // Gain register 32 gives a factor of 3, and register 0 gives 1.
    const double gain = 1.0 + r.gain / 16.0;
    const double bias = BiasLevel(r.offset);
    const bool light = r.shutterMode != 1;
    const double binArea = static_cast<double>(hBin * vBin);
    // Dark current doubles every 6 °C above 20 °C and halves every 6 °C below. At 26 °C over 2 s,
    // the default 2 ADU/s gives 8 ADU per unbinned pixel.
    const double dark =
        sky.darkPerSecondAt20C * std::exp2((exposure.sensorTemperatureC - 20.0) / 6.0) * seconds;
    const bool mosaic = exposure.profile != nullptr && exposure.profile->colour && hBin == 1 && vBin == 1;

    // Light per pixel in ADU before gain: background, then the stars on top.
    std::vector<float> signal(image.pixels.size(),
                              light ? static_cast<float>(sky.backgroundPerSecond * seconds * binArea) : 0.0f);
    // skipTop counts binned rows, so the window starts skipTop * vBin sensor rows down.
    const double firstRow = static_cast<double>(r.skipTop) * vBin;
    if (light && seconds > 0) {
        const double perTile = sky.starsPerMegapixel * kStarTile * kStarTile / 1e6;
        // Stars up to this many sensor pixels outside the window still spill light into it, so
        // their tiles are drawn too; with the default sigma this is 7.2 pixels.
        const double reach = 4 * sky.starSigma + 2;
        std::vector<Star> stars;
        // floor rather than truncation, so negative coordinates fall in tile -1 and not 0.
        auto tile = [](double v) { return static_cast<int64_t>(std::floor(v / kStarTile)); };
        for (int64_t ty = tile(firstRow - reach); ty <= tile(firstRow + height * vBin + reach); ++ty) {
            for (int64_t tx = tile(-reach); tx <= tile(width * hBin + reach); ++tx) {
                StarsOfTile(sky.seed, tx, ty, perTile, sky.brightestStarPerSecond, stars);
            }
        }
        // Binning narrows the profile in image pixels: sigma 1.3 at hBin 2 is 0.65 image pixels.
        const double sigmaX = sky.starSigma / hBin;
        const double sigmaY = sky.starSigma / vBin;
        for (const Star& star : stars) {
            // Star centre in image pixels; a binned pixel collects the light of its bin area.
            double cx = star.x / hBin - 0.5;
            // Subtracting 0.5 makes cx - x the distance from the star to the centre of image pixel
            // x, which covers binned coordinates x to x + 1.
            double cy = (star.y - firstRow) / vBin - 0.5;
            // A 2 x 2 bin of a 1000 ADU/s star over 2 s peaks at 8000 ADU before gain.
            double peak = star.peakPerSecond * seconds * binArea;
            auto x0 = static_cast<int64_t>(std::floor(cx - 4 * sigmaX)),
                 x1 = static_cast<int64_t>(cx + 4 * sigmaX) + 1;
            auto y0 = static_cast<int64_t>(std::floor(cy - 4 * sigmaY)),
                 y1 = static_cast<int64_t>(cy + 4 * sigmaY) + 1;
            for (int64_t y = std::max<int64_t>(y0, 0); y <= std::min<int64_t>(y1, height - 1); ++y) {
                double dy = (static_cast<double>(y) - cy) / sigmaY;
                for (int64_t x = std::max<int64_t>(x0, 0); x <= std::min<int64_t>(x1, width - 1); ++x) {
                    double dx = (static_cast<double>(x) - cx) / sigmaX;
                    signal[static_cast<size_t>(y) * width + static_cast<size_t>(x)] +=
                        static_cast<float>(peak * std::exp(-0.5 * (dx * dx + dy * dy)));
                }
            }
        }
    }

    // Overscan width rounds up in binned columns and is capped at the image width: 96 columns give
    // 32 at hBin 3 and 20 at hBin 5. Without a profile there is no overscan.
    const uint32_t overscan = exposure.profile != nullptr
                                  ? std::min(width, (exposure.profile->overscanColumns + hBin - 1) / hBin)
                                  : 0;
    const bool overscanLeft =
        exposure.profile != nullptr && exposure.profile->overscanSide == OverscanSide::Left;
    // A pixel is hot when its hash falls below this share of the 64-bit range, so about
    // hotPixelFraction of all pixels are hot.
    const auto hotThreshold = static_cast<uint64_t>(sky.hotPixelFraction * 18446744073709551615.0);
    // One noise stream per sky seed and frame serial, consumed in pixel order, so a frame is
    // reproducible while consecutive frames differ.
    Random random(Mix(sky.seed, exposure.serial));
    for (uint32_t y = 0; y < height; ++y) {
        const auto sensorY = static_cast<uint64_t>(firstRow) + static_cast<uint64_t>(y) * vBin;
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = static_cast<size_t>(y) * width + x;
            const bool inOverscan = overscanLeft ? x < overscan : x >= width - overscan;
            if (inOverscan) {
                // Overscan columns carry only bias and read noise, without light or dark current.
                image.pixels[at] = Clamp16(bias + sky.readNoise * random.Normal());
                continue;
            }
            const uint64_t sensorX = static_cast<uint64_t>(x) * hBin;
            double counts = signal[at];
            if (mosaic) {
                static constexpr double kBayer[2][2] = {{0.70, 1.0}, {1.0, 0.55}};  // RGGB
                counts *= kBayer[sensorY & 1][sensorX & 1];
            }
            // Hotness depends on the sensor position and sky seed alone, not on the noise stream,
            // so the same sensor pixels are hot in every frame and every window.
            const bool hot = Mix(sky.seed ^ 0x484F54ull, sensorY << 32 | sensorX) < hotThreshold;
            counts += dark * binArea * (hot ? sky.hotPixelFactor : 1.0);
            const double signalAdu = gain * counts;
            // Read noise and shot noise add in quadrature; shot-noise variance in ADU is gain
            // times the signal in ADU.
            const double noise = std::sqrt(sky.readNoise * sky.readNoise + gain * signalAdu);
            image.pixels[at] = Clamp16(bias + signalAdu + noise * random.Normal());
        }
    }
    return image;
}

}  // namespace celvix::sim
