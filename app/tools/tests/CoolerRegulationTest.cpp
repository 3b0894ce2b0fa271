// The regulation's arithmetic and the texts of the temperature window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "app/tools/CoolerRegulation.h"
#include "camctl/ZevCam.h"

namespace {

using namespace celvix::tools;

// The sensor voltage at a temperature, as a board would report it.
int32_t MilliVoltsAt(double celsius) {
    // DegreeTomV gives millivolts as a double; lround makes the whole number a board would send.
    return static_cast<int32_t>(std::lround(DegreeTomV(celsius)));
}

TEST(CoolerRegulation, ReadingsBecomeMillivoltsWithoutWrapping) {
    struct Case {
        int16_t reading;
        int32_t milliVolts;
    } cases[] = {
        {1000, 1024},
        {3, 3},
        {-1, -1},
        {-1000, -1024},
        {0, 0},
        // Beyond what 16 bits hold: garbage that must stay recognisable as such.
        {32767, 33553},
        {-32768, -33554},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadingMilliVolts(c.reading), c.milliVolts) << c.reading;
    }
}

TEST(CoolerRegulation, OnlyTemperaturesStrictlyWithinFiftyDegreesAreReadings) {
    // Both bounds are excluded, and NaN and infinity are rejected as well.
    for (double celsius : {-49.99, -15.0, 0.0, 24.177, 49.99}) {
        EXPECT_TRUE(PlausibleTemperature(celsius)) << celsius;
    }
    for (double celsius : {-50.0, 50.0, -51.645, 100.124, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(PlausibleTemperature(celsius)) << celsius;
    }
}

TEST(CoolerRegulation, GraphYTruncatesTowardZero) {
    struct Case {
        int32_t milliVolts;
        int y;
    } cases[] = {{25, 17}, {-1212, 141}, {205, 0}, {200, 0}, {190, 1}, {-1600, 180}, {215, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(TempGraphY(c.milliVolts), c.y) << c.milliVolts;
    }
}

TEST(CoolerRegulation, Texts) {
    EXPECT_EQ(TemperatureText(24.177), "24.2C");
    EXPECT_EQ(TemperatureText(-15.04), "-15C");
    // Whole values lose ".0" and values between -1 and 1 lose their leading zero, so -0.5 shows as
    // "-.5C".
    EXPECT_EQ(TemperatureText(-0.5), "-.5C");
    EXPECT_EQ(MilliVoltText(-1212), "-1212mV");
    EXPECT_EQ(MilliVoltText(25), "25mV");
    // PowerText has one decimal (128 of 255 is 50.2%), while PowerBarText drops the fraction: 180
    // of 255 is 70.6%, shown as "70%".
    EXPECT_EQ(PowerText(128), "Power:50.2%");
    EXPECT_EQ(PowerText(255), "Power:100%");
    EXPECT_EQ(PowerText(0), "Power:0%");
    EXPECT_EQ(PowerBarText(128), "50%");
    EXPECT_EQ(PowerBarText(180), "70%");
    EXPECT_EQ(PowerBarText(255), "100%");
    // Bar position minus 50: 0 gives "-50" and 80 gives "30".
    EXPECT_EQ(TargetBarText(35), "-15");
    EXPECT_EQ(TargetBarText(0), "-50");
    EXPECT_EQ(TargetBarText(80), "30");
}

TEST(CoolerRegulation, AutomaticStepMovesByTheBandOfTheReading) {
    // Target -15 degrees, power 100, full power allowed.
    struct Case {
        double sensorC;
        std::optional<double> power;
    } cases[] = {
        {5.0, 105},
        {-9.0, 105},  // warmer than 5 degrees above the target
        {-12.0, 101},
        {-13.9, 101},  // 1 to 5 degrees above
        {-14.2, 100.1},
        {-14.45, 100.1},  // half a degree to 1 above
        {-14.7, std::nullopt},
        {-15.0, std::nullopt},
        {-15.3, std::nullopt},  // within half a degree
        {-15.7, 99.9},
        {-16.2, 99},
        {-19.5, 99},
        {-21.0, 95},
        {-45.0, 95},
    };
    for (const Case& c : cases) {
        // An empty result means the reading is within half a degree of the target and the power is
        // left as it is.
        const std::optional<double> power = AutomaticPowerStep(100, MilliVoltsAt(c.sensorC), -15, kFullPower);
        ASSERT_EQ(power.has_value(), c.power.has_value()) << c.sensorC;
        if (power) {
            EXPECT_NEAR(*power, *c.power, 1e-9) << c.sensorC;
        }
    }
}

TEST(CoolerRegulation, AutomaticStepStaysWithinZeroAndTheLimit) {
    const int32_t warm = MilliVoltsAt(0);    // far above a -15 target
    const int32_t cold = MilliVoltsAt(-30);  // far below
    const int32_t onTarget = MilliVoltsAt(-15);
    struct Case {
        double power;
        int32_t milliVolts;
        double limit;
        std::optional<double> expected;
    } cases[] = {
        {253, warm, kFullPower, 255},
        {255, warm, kFullPower, 255},
        {178, warm, kProtectedPower, 180},
        {180, warm, kProtectedPower, 180},
        {3, cold, kFullPower, 0},
        {0, cold, kProtectedPower, 0},
        // A power above the protection's limit comes down to it, and a step goes on from there.
        {255, onTarget, kProtectedPower, 180},
        {200, cold, kProtectedPower, 175},
        {200, warm, kProtectedPower, 180},
        {255, onTarget, kFullPower, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AutomaticPowerStep(c.power, c.milliVolts, -15, c.limit), c.expected)
            << c.power << " " << c.milliVolts << " " << c.limit;
    }
}

TEST(CoolerRegulation, TenthsOfTheNearBandAddUp) {
    const int32_t slightlyWarm = MilliVoltsAt(-14.3);
    double power = 100;
    for (int step = 0; step < 10; ++step) {
        // Ten steps of +0.1 from 100 must reach 101 within 1e-9, so rounding errors must not pile
        // up.
        power = AutomaticPowerStep(power, slightlyWarm, -15, kFullPower).value();
    }
    EXPECT_NEAR(power, 101, 1e-9);
}

}  // namespace
