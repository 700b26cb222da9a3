/*
 * Decides whether a text is in the form SignColumnText writes, working from the outside in. The
 * sign column is split off, the rest is cut at "e", and mantissa and exponent are checked
 * separately by shape. Only a text of the right shape is then read as a number and written again,
 * which must give the same text.
 */
#include "sign_column_form.h"

#include "core/number_rules.h"

#include <algorithm>
#include <cmath>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isMantissa(std::string_view mantissa) {
    if (mantissa.empty() || mantissa == ".") {
        return false;
    }
    if (mantissa == "0") {
        return true;
    }
    // ".5" passes and "0.5" does not; a lone "0" was accepted above.
    if (mantissa.front() == '0') {
        return false;
    }
    const std::size_t point = mantissa.find('.');
    // Zeros at the end count against a text only when it has a point: "100" passes, "1.50" and
    // "1." do not.
    if (point != std::string_view::npos &&
        (mantissa.back() == '0' || mantissa.back() == '.' ||
         mantissa.find('.', point + 1) != std::string_view::npos)) {
        return false;
    }
    int significant = 0;
    bool leading = true;
    for (const char c : mantissa) {
        if (c == '.') {
            continue;
        }
        if (!isDigit(c)) {
            return false;
        }
        // Zeros before the first other digit are not significant: ".0012" counts 2.
        leading = leading && c == '0';
        significant += leading ? 0 : 1;
    }
    return significant <= 15;
}

bool isExponent(std::string_view exponent) {
    if (exponent.size() < 3 || exponent[0] != 'e' || (exponent[1] != '+' && exponent[1] != '-')) {
        return false;
    }
    for (const char c : exponent.substr(2)) {
        if (!isDigit(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool isSignColumnForm(std::string_view text) {
    if (text.size() < 2 || (text[0] != ' ' && text[0] != '-')) {
        return false;
    }
    const std::string_view number = text.substr(1);
    const std::size_t e = std::min(number.find('e'), number.size());
    if (!isMantissa(number.substr(0, e)) || (e < number.size() && !isExponent(number.substr(e)))) {
        return false;
    }
    const double value = LeadingNumber(text);
    return std::isfinite(value) && SignColumnText(value) == text;
}
