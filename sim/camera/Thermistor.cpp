#include "sim/camera/Thermistor.h"

#include <algorithm>
#include <cmath>

namespace celvix::sim {
namespace {

// Steinhart-Hart coefficients of the thermistor (resistance in kilo-ohms), without the square term.
constexpr double kA = 0.002679;
constexpr double kB = 0.000291;
constexpr double kC = 4.28e-7;

// Resistance in kilo-ohms: 1/T = A + B·L + C·L³ with L = ln R, solved for L.
double ResistanceAt(double celsius) {
    celsius = std::clamp(celsius, -50.0, 50.0);
    double y = (kA - 1.0 / (celsius + 273.15)) / kC;
    double x = std::sqrt(std::pow(kB / (3 * kC), 3) + y * y / 4);
    return std::exp(std::cbrt(x - y / 2) - std::cbrt(x + y / 2));
}

}  // namespace

double ThermistorMilliVolts(double celsius) {
    return 33000.0 / (ResistanceAt(celsius) + 10.0) - 1625.0;
}

int16_t ThermistorReading(double celsius) {
    return static_cast<int16_t>(std::lround(ThermistorMilliVolts(celsius) / 1.024));
}

}  // namespace celvix::sim
