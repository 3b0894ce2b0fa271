/*
 * Checks the thermistor conversions against hand-worked values. It also checks that each pair
 * inverts the other, that millivolts rise with temperature, and that NaN passes through RToDegree
 * and DegreeToR.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "camctl/ZevCam.h"

namespace {

// Values worked out by hand from the thermistor formulas.
TEST(TemperatureConversions, KnownValues) {
    // Out-of-range inputs clamp. Below 1 kOhm, including 0, gives the 1 kOhm result, and above 400
    // gives the 400 result. DegreeTomV holds its -50 and 50 values beyond those temperatures.
    struct Case {
        const char* name;
        double (*convert)(double);
        double argument;
        double expected;
    } cases[] = {
        {"RToDegree(10)", RToDegree, 10, 24.977},
        {"RToDegree(100)", RToDegree, 100, -26.899},
        {"RToDegree(1)", RToDegree, 1, 100.124},
        {"RToDegree below 1 kOhm", RToDegree, 0.2, 100.124},
        {"RToDegree(0)", RToDegree, 0, 100.124},
        {"RToDegree(400)", RToDegree, 400, -51.645},
        {"RToDegree above 400 kOhm", RToDegree, 5000, -51.645},
        {"DegreeToR(25)", DegreeToR, 25, 9.991},
        {"DegreeTomV(25)", DegreeTomV, 25, 25.723},
        {"mVToDegree(25.723)", mVToDegree, 25.723, 25.000},
        {"mVToDegree(0)", mVToDegree, 0, 24.177},
        {"DegreeTomV(-50)", DegreeTomV, -50, -1536.366},
        {"DegreeTomV(-60)", DegreeTomV, -60, -1536.366},
        {"DegreeTomV(50)", DegreeTomV, 50, 706.736},
        {"DegreeTomV(60)", DegreeTomV, 60, 706.736},
        {"DegreeTomV(-10)", DegreeTomV, -10, -1008.594},
        {"mVToDegree(-1625)", mVToDegree, -1625, -51.645},
        {"mVToDegree(-2000)", mVToDegree, -2000, 100.124},
    };
    for (const auto& c : cases) {
        // The 1e-3 tolerance matches the three decimals the expected values are given to.
        EXPECT_NEAR(c.convert(c.argument), c.expected, 1e-3) << c.name;
    }
}

TEST(TemperatureConversions, MilliVoltsAndDegreesAreInverses) {
    // 0.25 is exact in binary, so t hits -50 and 50 exactly, giving 401 points.
    for (double t = -50; t <= 50; t += 0.25) {
        EXPECT_NEAR(mVToDegree(DegreeTomV(t)), t, 1e-9) << t;
        EXPECT_NEAR(RToDegree(DegreeToR(t)), t, 1e-9) << t;
    }
    // Rising with temperature is what the cooler controllers' bands rely on.
    for (double t = -50; t < 50; t += 0.5) {
        // The last pair compared is 49.5 against 50.
        EXPECT_LT(DegreeTomV(t), DegreeTomV(t + 0.5)) << t;
    }
}

TEST(TemperatureConversions, NotANumberPassesThrough) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(RToDegree(nan)));
    EXPECT_TRUE(std::isnan(DegreeToR(nan)));
}

}  // namespace
