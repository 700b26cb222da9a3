#pragma once

#include <string>
#include <vector>

/// Readings in dBm as a plug-in sends them, distinct and negative. A reading cut
/// anywhere reads as none of them: no cut reads as a negative number of the list,
/// and the part after a cut has no sign. With Use dBm on and no loss the sample of
/// each carries its text unchanged: a sign, no zeros after the last digit.
inline const std::vector<std::string> kDbmReadings = {"-95.5",  "-96.25",    "-101.125",
                                                      "-88.75", "-110.0625", "-63.5"};
