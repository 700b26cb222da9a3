#pragma once

#include <string_view>

/// Whether a text has the SignColumnText form: a blank or "-", then at most 15
/// significant digits with no "0" before the point and no trailing zeros after
/// it, then an optional exponent; and LeadingNumber reads it back to itself.
bool isSignColumnForm(std::string_view text);
