/*
 * Converts raw cooler-board readings to millivolts, checks temperatures for plausibility, maps
 * voltages to graph rows, takes one automatic regulation step and formats readings as text. The
 * regulation step compares the sensor voltage with DegreeTomV at the target plus or minus each
 * band. The warm test and the cold test each stop at the first band the reading has crossed.
 */
#include "app/tools/CoolerRegulation.h"

#include <algorithm>
#include <cmath>

#include "app/view/BackgroundLevel.h"
#include "camctl/ZevCam.h"

namespace celvix::tools {
namespace {

// A reading of 1000 gives 1024 mV; -5 gives -5.12, truncated to -5.
constexpr double kMilliVoltsPerCount = 1.024;
constexpr double kLowestReadingC = -50;
constexpr double kHighestReadingC = 50;
constexpr int32_t kGraphTopMilliVolts = 200;
constexpr int32_t kMilliVoltsPerGraphPixel = 10;

struct Band {
    double degrees;  // from the target
    double change;   // of the power
};
// Nearest the target last; the first band the reading lies beyond applies.
constexpr Band kBands[] = {{5, 5}, {1, 1}, {0.5, 0.1}};

}  // namespace

int32_t ReadingMilliVolts(int16_t reading) {
    return static_cast<int32_t>(std::trunc(reading * kMilliVoltsPerCount));
}

bool PlausibleTemperature(double celsius) {
    return celsius > kLowestReadingC && celsius < kHighestReadingC;
}

// Integer division: 200 mV gives y 0, and -1212 mV gives (200 + 1212) / 10 = 141.
int TempGraphY(int32_t milliVolts) {
    return (kGraphTopMilliVolts - milliVolts) / kMilliVoltsPerGraphPixel;
}

// A reading 7 degrees warm crosses the 5-degree band first, so the power rises by 5, capped at
// `limit`. A reading 0.7 degrees cold skips the 5 and 1 bands and drops by 0.1, clamped to 0.
std::optional<double> AutomaticPowerStep(double power, int32_t milliVolts, double targetC, double limit) {
    bool changed = false;
    if (power > limit) {
        power = limit;
        changed = true;
    }
    // DegreeTomV rises with temperature: above a warm threshold the sensor is too warm.
    for (const Band& band : kBands) {
        if (milliVolts > DegreeTomV(targetC + band.degrees)) {
            return std::min(power + band.change, limit);
        }
    }
    for (const Band& band : kBands) {
        if (milliVolts < DegreeTomV(targetC - band.degrees)) {
            return std::clamp(power - band.change, 0.0, limit);
        }
    }
    // `changed` is set only by the cap above, so a capped power is still returned within half a
    // degree of the target.
    return changed ? std::optional<double>(power) : std::nullopt;
}

std::string TemperatureText(double celsius) {
    return FormatStat(celsius) + "C";
}

std::string MilliVoltText(int32_t milliVolts) {
    return std::to_string(milliVolts) + "mV";
}

std::string PowerText(double power) {
    return "Power:" + FormatStat(power * 100 / kFullPower) + "%";
}

std::string PowerBarText(int position) {
    return std::to_string(position * 100 / static_cast<int>(kFullPower)) + "%";
}

std::string TargetBarText(int position) {
    return std::to_string(position - kTargetBarOffset);
}

}  // namespace celvix::tools
