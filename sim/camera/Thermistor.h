#pragma once

// The cameras' sensor thermistor: the raw reading a camera reports for a temperature. The
// reading × 1.024 is the sensor voltage in millivolts.

#include <cstdint>

namespace celvix::sim {

// Millivolts at a temperature (°C), the thermistor model limited to -50 to 50 °C.
double ThermistorMilliVolts(double celsius);
int16_t ThermistorReading(double celsius);

}  // namespace celvix::sim
