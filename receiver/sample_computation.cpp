#include "receiver/sample_computation.h"

#include "core/number_rules.h"

#include <algorithm>
#include <cmath>

double ReadingNumber(std::string_view reading) {
    std::size_t lineStart = 0;
    while (lineStart < reading.size()) {
        const std::size_t lineEnd = std::min(reading.find('\n', lineStart), reading.size());
        const std::string_view line = reading.substr(lineStart, lineEnd - lineStart);
        if (line.find_first_not_of(" \t\r") != std::string_view::npos) {
            return LeadingNumber(line);
        }
        lineStart = lineEnd + 1;
    }
    return 0;
}

double AntennaTemperatureKiloKelvin(double v, double b) {
    const double a = kBoltzmann * b;
    const double exponent = v / 10;
    const double milliwatts = std::pow(10.0, exponent);
    const double watts = milliwatts / 1000;
    const double q = a / watts;
    const double kelvin = 1 / q;
    return kelvin / 1000;
}
