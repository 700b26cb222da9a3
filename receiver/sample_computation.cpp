/*
 * Reads a level from receiver text and converts a level to a temperature.
 */
#include "receiver/sample_computation.h"

#include "core/number_rules.h"
#include "receiver/reading_lines.h"

#include <cmath>

double ReadingNumber(std::string_view reading) {
    double number = 0;
    forEachNonBlankLine(reading, [&](std::string_view line) {
        number = LeadingNumber(line);
        return false;
    });
    return number;
}

double AntennaTemperatureKiloKelvin(double v, double b) {
    const double a = kBoltzmann * b;
    // For v = -90 and b = 1e6: 1e-9 mW, 1e-12 W, q = 1.38e-5, about 72464 K, so about 72.46 is
    // returned.
    const double exponent = v / 10;
    const double milliwatts = std::pow(10.0, exponent);
    const double watts = milliwatts / 1000;
    const double q = a / watts;
    const double kelvin = 1 / q;
    return kelvin / 1000;
}
