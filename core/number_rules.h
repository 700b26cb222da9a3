#pragma once

#include "core/bridge_state.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

/// The leading number of a text; blanks, tabs and line feeds are skipped wherever
/// they stand, "." is the only decimal point, and a text without one gives 0.
/// Never fails: magnitudes past the double range give the largest finite double,
/// those below it give 0.
double LeadingNumber(std::string_view text);

/// Text of a number with a blank for its sign column, "." always, at most 15
/// significant digits and no "0" before the point. Raises on a non-finite value.
std::string SignColumnText(double value);

/// Whether a number text that SignColumnText or PlainNumberText wrote reads back
/// as a finite double: 15 digits rounded past the largest double do not.
bool ReadsBackFinite(std::string_view text);

/// As SignColumnText, without the sign column and with "0" before the point.
std::string PlainNumberText(double value);

/// The whole text as one number in the user's regional format, rounded halves
/// to even. Raises on an empty text, a text that is not one number, or a result
/// outside the 16-bit range.
std::int16_t WholeNumber(const QString& text);

/// Rounded halves to even; raises outside the 16-bit range.
std::int16_t RoundToInt16(double value);

QString TrueFalseText(Boolean16 value);

/// "True" or "False" in any letter case, or a number (True unless 0) in the
/// user's regional format; raises on anything else.
Boolean16 BooleanFromText(const QString& text);
