// Conversions between the thermistor's resistance, the sensor reading and degrees Celsius
// (Steinhart-Hart without its square term, and its inverse by Cardano's formula).

#include <cmath>

#include "camctl/ZevCam.h"

namespace {

constexpr double kA = 0.002679;
constexpr double kB = 0.000291;
constexpr double kC = 4.28e-7;
constexpr double kKelvin = 273.15;

double CubeRoot(double value) {
    return std::exp(std::log(value) / 3);
}

}  // namespace

double RToDegree(double kiloOhms) {
    // In this order, so a value that is not a number passes both tests unchanged.
    if (kiloOhms > 400) {
        kiloOhms = 400;
    }
    if (kiloOhms < 1) {
        kiloOhms = 1;
    }
    const double l = std::log(kiloOhms);
    return 1 / (kA + kB * l + kC * l * l * l) - kKelvin;
}

double mVToDegree(double milliVolts) {
    return RToDegree(33 / (milliVolts * 0.001 + 1.625) - 10);
}

double DegreeToR(double degrees) {
    if (degrees < -50) {
        degrees = -50;
    }
    if (degrees > 50) {
        degrees = 50;
    }
    const double y = (kA - 1 / (degrees + kKelvin)) / kC;
    const double x = std::sqrt(std::pow(kB / (3 * kC), 3) + y * y / 4);
    return std::exp(CubeRoot(x - y / 2) - CubeRoot(x + y / 2));
}

double DegreeTomV(double degrees) {
    return 33000 / (DegreeToR(degrees) + 10) - 1625;
}
