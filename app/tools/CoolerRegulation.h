#pragma once

// The arithmetic of the cooler regulation and the texts of its readings, free of windows and of
// the camera.

#include <cstdint>
#include <optional>
#include <string>

namespace celvix::tools {

// Power of a cooler on the scale the boards take.
inline constexpr double kFullPower = 255;
// The limit while the cooler protection is on: about 70% of full power.
inline constexpr double kProtectedPower = 180;
// Width and height of the temperature graph; its x runs 0 to the width.
inline constexpr int kTempGraphWidth = 320;
inline constexpr int kTempGraphHeight = 180;
// The target temperature is the target bar's position less this.
inline constexpr int kTargetBarOffset = 50;
// The lowest target a TKB4 board is given.
inline constexpr int kLowestTkb4Target = -30;

// The sensor voltage of a raw board reading: reading x 1.024 mV, truncated toward zero.
int32_t ReadingMilliVolts(int16_t reading);

// Whether a temperature is taken as a reading: strictly between -50 and 50 degrees. Outside,
// or not a number, it is a failed or garbled read.
bool PlausibleTemperature(double celsius);

// The y of a graph point for a sensor voltage: (200 - mV) / 10, truncated toward zero.
int TempGraphY(int32_t milliVolts);

// One step of the automatic regulation towards targetC from a sensor voltage. Beyond 5, 1 or
// half a degree from the target the power moves by 5, 1 or 0.1, warm towards more power, cold
// towards less, and stays within 0 and `limit`. A power above `limit` is brought down to it.
// Empty when nothing changes (within half a degree of the target): nothing is sent then.
std::optional<double> AutomaticPowerStep(double power, int32_t milliVolts, double targetC, double limit);

// "-15.3C", "-1212mV", "Power:50.2%" (TecPwm on the 0 to 255 scale) and the labels of the two bars,
// "50%" and "-15".
std::string TemperatureText(double celsius);
std::string MilliVoltText(int32_t milliVolts);
std::string PowerText(double power);
std::string PowerBarText(int position);
std::string TargetBarText(int position);

}  // namespace celvix::tools
