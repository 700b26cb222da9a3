#pragma once

#include <string_view>

/// Boltzmann's constant as the conversion has always used it, not 1.380649e-23.
inline constexpr double kBoltzmann = 1.38e-23;

/// The number that a reading text stands for: the leading number of its first
/// non-blank line, so coalesced readings do not run into each other.
double ReadingNumber(std::string_view reading);

/// Antenna temperature in thousands of kelvin of a level v dBm received with
/// bandwidth b Hz, in the conversion's exact order of steps.
double AntennaTemperatureKiloKelvin(double v, double b);
