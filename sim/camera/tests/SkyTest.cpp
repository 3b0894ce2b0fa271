#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/camera/FrameContent.h"

namespace {

using namespace celvix::sim;

struct Statistics {
    double mean = 0;
    double deviation = 0;
    uint16_t maximum = 0;
    uint32_t maxX = 0;
    uint32_t maxY = 0;
};

Statistics Measure(const Image& image, uint32_t x0, uint32_t x1, uint32_t step = 1, uint32_t phase = 0) {
    Statistics s;
    double sum = 0, squares = 0;
    size_t n = 0;
    for (uint32_t y = phase; y < image.height; y += step) {
        for (uint32_t x = x0 + phase; x < x1; x += step) {
            double v = image.At(x, y);
            sum += v;
            squares += v * v;
            ++n;
            if (image.At(x, y) > s.maximum) {
                s.maximum = image.At(x, y);
                s.maxX = x;
                s.maxY = y;
            }
        }
    }
    s.mean = sum / static_cast<double>(n);
    s.deviation = std::sqrt(squares / static_cast<double>(n) - s.mean * s.mean);
    return s;
}

class Sky : public ::testing::Test {
  protected:
    Exposure Conditions(const char* productId, uint32_t exposedMs, uint8_t bin = 1) const {
        Exposure e;
        e.profile = FindProfile(productId);
        e.registers.offset = 50;
        e.registers.hBin = e.registers.vBin = bin;
        e.registers.lineSize = static_cast<uint16_t>(kWidth / bin);
        e.registers.lineCount = static_cast<uint16_t>(kHeight / bin);
        e.serial = 1;
        e.exposedMs = exposedMs;
        return e;
    }

    static constexpr uint32_t kWidth = 1200;
    static constexpr uint32_t kHeight = 400;
    SkySettings sky;
};

TEST_F(Sky, StarsOnBackgroundOverscanAtBiasNoLightWhenDark) {
    // ZEV5S: 200 overscan columns on the right at binning 1.
    Exposure light = Conditions("ZEV5S", 1000);
    Image frame = RenderSky(kWidth, kHeight, light, sky);
    const double bias = BiasLevel(50);
    Statistics overscan = Measure(frame, kWidth - 200, kWidth);
    EXPECT_NEAR(overscan.mean, bias, 1.0);
    EXPECT_NEAR(overscan.deviation, sky.readNoise, 1.0);
    Statistics area = Measure(frame, 0, kWidth - 200);
    EXPECT_GT(area.mean, bias + 0.8 * sky.backgroundPerSecond);
    EXPECT_GT(area.maximum, bias + 2000);  // a star

    // The same sky again: the stars stay, the noise changes.
    light.serial = 2;
    Image again = RenderSky(kWidth, kHeight, light, sky);
    Statistics second = Measure(again, 0, kWidth - 200);
    EXPECT_EQ(second.maxX, area.maxX);
    EXPECT_EQ(second.maxY, area.maxY);
    EXPECT_NE(again.pixels, frame.pixels);

    // Shutter closed: dark current and hot pixels, no star and no sky.
    Exposure dark = light;
    dark.registers.shutterMode = 1;
    Image darkFrame = RenderSky(kWidth, kHeight, dark, sky);
    EXPECT_LT(std::abs(darkFrame.At(area.maxX, area.maxY) - bias), 6 * sky.readNoise);
    EXPECT_LT(Measure(darkFrame, 0, kWidth - 200).mean, bias + 0.5 * sky.backgroundPerSecond);
}

TEST_F(Sky, WindowAndBinningShowTheSameSky) {
    // Short enough that no star saturates, binned or not.
    Exposure full = Conditions("ZEV2S", 400);
    Image frame = RenderSky(kWidth, kHeight, full, sky);
    Statistics whole = Measure(frame, 60, kWidth);  // ZEV2S has its overscan on the left

    // A strip of 100 lines from the star's neighbourhood shows it at the shifted row.
    Exposure strip = full;
    strip.registers.skipTop = static_cast<uint16_t>(std::max<int>(0, static_cast<int>(whole.maxY) - 50));
    strip.registers.lineCount = 100;
    Image window = RenderSky(kWidth, 100, strip, sky);
    Statistics inWindow = Measure(window, 60, kWidth);
    EXPECT_EQ(inWindow.maxX, whole.maxX);
    EXPECT_EQ(inWindow.maxY + strip.registers.skipTop, whole.maxY);

    // Binned 2 × 2 the star sits at half its coordinates and collects more light.
    Exposure binned = Conditions("ZEV2S", 400, 2);
    Image small = RenderSky(kWidth / 2, kHeight / 2, binned, sky);
    Statistics smallStats = Measure(small, 30, kWidth / 2);
    EXPECT_NEAR(smallStats.maxX, whole.maxX / 2.0, 1.0);
    EXPECT_NEAR(smallStats.maxY, whole.maxY / 2.0, 1.0);
    EXPECT_GT(smallStats.mean - BiasLevel(50), 3 * (whole.mean - BiasLevel(50)));
}

TEST_F(Sky, ColourMosaicAndDarkCurrentFollowTheCamera) {
    sky.starsPerMegapixel = 0;
    sky.hotPixelFraction = 0;
    sky.backgroundPerSecond = 1000;
    Exposure colour = Conditions("ZEV6L", 10'000);  // colour camera, overscan on the right
    Image frame = RenderSky(kWidth, kHeight, colour, sky);
    const double bias = BiasLevel(50);
    double red = Measure(frame, 0, 800, 2, 0).mean - bias;
    double blue = Measure(frame, 0, 800, 2, 1).mean - bias;
    EXPECT_NEAR(red / blue, 0.70 / 0.55, 0.05);

    Exposure mono = Conditions("ZEV58", 10'000);
    Image plain = RenderSky(kWidth, kHeight, mono, sky);
    EXPECT_NEAR(Measure(plain, 100, kWidth, 2, 0).mean, Measure(plain, 100, kWidth, 2, 1).mean, 5.0);

    // Dark frames: a cooled sensor shows less dark current.
    sky.darkPerSecondAt20C = 20;
    mono.registers.shutterMode = 1;
    mono.sensorTemperatureC = 20;
    double warm = Measure(RenderSky(kWidth, kHeight, mono, sky), 100, kWidth).mean - bias;
    mono.sensorTemperatureC = -10;
    double cold = Measure(RenderSky(kWidth, kHeight, mono, sky), 100, kWidth).mean - bias;
    EXPECT_NEAR(warm, 200, 10);
    EXPECT_NEAR(cold, 200 / 32.0, 3);
}

TEST(Pattern, EverySampleDependsOnSerialAndPosition) {
    // Neighbours, a shift by a whole 64 Ki samples, and the same place one frame later all differ.
    int equal = 0;
    for (uint64_t k = 0; k < 10'000; ++k) {
        equal += PatternValue(7, k) == PatternValue(7, k + 1);
        equal += PatternValue(7, k) == PatternValue(7, k + 65536);
        equal += PatternValue(7, k) == PatternValue(8, k);
        equal += LeadValue(7, static_cast<uint32_t>(k)) == PatternValue(7, k);
    }
    EXPECT_LT(equal, 10);
}

}  // namespace
