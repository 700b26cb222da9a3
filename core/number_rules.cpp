/*
 * Converts between texts and numbers or Booleans under two separate readings. The locale-free one
 * scans a sign, mantissa and exponent out of the text and leaves the rounding to from_chars; the
 * regional one hands the trimmed text to the system locale and takes it whole or not at all. The
 * 16-bit results share one half-to-even rounding and range check, and both number-to-text forms
 * start from the same 15-digit text. No state is kept between calls.
 */
#include "core/number_rules.h"

#include "core/errors.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace {

bool isSkipped(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Walks a text the way LeadingNumber reads it: skipped characters vanish.
class NumberScanner {
public:
    // From here on the position is either at the end or on a character that is not skipped;
    // advance keeps it so.
    explicit NumberScanner(std::string_view text) : m_text(text) { skip(); }

    // The '\0' at the end matches no digit, sign or exponent letter, so callers can test for those
    // without asking atEnd first.
    char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    bool atEnd() const { return m_pos >= m_text.size(); }
    void advance() {
        ++m_pos;
        skip();
    }
    std::size_t position() const { return m_pos; }
    void rewind(std::size_t pos) { m_pos = pos; }

private:
    void skip() {
        while (m_pos < m_text.size() && isSkipped(m_text[m_pos])) {
            ++m_pos;
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

constexpr long kExponentLimit = 1'000'000'000L;

struct ScannedNumber {
    bool negative = false;
    std::string mantissa;  // digits with at most one "."
    long exponent = 0;
    bool hasDigits = false;
};

ScannedNumber scanNumber(std::string_view text) {
    ScannedNumber number;
    NumberScanner scan(text);
    if (scan.peek() == '+' || scan.peek() == '-') {
        number.negative = scan.peek() == '-';
        scan.advance();
    }
    bool point = false;
    // A second point or any other character ends the mantissa: "1 2.5.7" gives "12.5".
    while (!scan.atEnd()) {
        const char c = scan.peek();
        if (isDigit(c)) {
            number.hasDigits = true;
        } else if (c != '.' || point) {
            break;
        } else {
            point = true;
        }
        number.mantissa.push_back(c);
        scan.advance();
    }
    if (!number.hasDigits || (scan.peek() != 'e' && scan.peek() != 'E')) {
        return number;
    }
    // An exponent counts only with at least one digit.
    const std::size_t beforeExponent = scan.position();
    scan.advance();
    bool negativeExponent = false;
    if (scan.peek() == '+' || scan.peek() == '-') {
        negativeExponent = scan.peek() == '-';
        scan.advance();
    }
    if (!isDigit(scan.peek())) {
        scan.rewind(beforeExponent);
        return number;
    }
    long exponent = 0;
    while (isDigit(scan.peek())) {
        exponent = std::min(kExponentLimit, exponent * 10 + (scan.peek() - '0'));
        scan.advance();
    }
    number.exponent = negativeExponent ? -exponent : exponent;
    return number;
}

// Decimal exponent of the first significant digit, for telling overflow from underflow.
long leadingDigitExponent(const std::string& mantissa) {
    // Without a point, the end of the text stands for it. "12.5" has its point at 2 and first
    // digit at 0, giving 1; "0.05" has them at 1 and 3, giving -2.
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_not_of("0.");
    if (first == std::string::npos) {
        return 0;
    }
    return first < point ? static_cast<long>(point - first) - 1 : -static_cast<long>(first - point);
}

std::string formatGeneral(double value) {
    if (!std::isfinite(value)) {
        throw ConversionError("a non-finite number has no text form");
    }
    // Catches negative zero too, which would otherwise come out as "-0".
    if (value == 0) {
        return "0";
    }
    std::array<char, 64> buffer{};
    // Fifteen digits hide binary rounding noise, so 0.1 + 0.2 gives "0.3". The longest such text,
    // with sign and exponent, is far shorter than the buffer.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, 15);
    return {buffer.data(), result.ptr};
}

std::optional<double> regionalNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = QLocale::system().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Floor makes the fraction non-negative for negative values too: 2.5 gives 2, 3.5 gives 4, and
// -2.5 has -3 below it, which is odd, so it gives -2.
double roundHalfEven(double value) {
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction < 0.5) {
        return below;
    }
    if (fraction > 0.5) {
        return below + 1;
    }
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

}  // namespace

double LeadingNumber(std::string_view text) {
    const ScannedNumber number = scanNumber(text);
    if (!number.hasDigits) {
        return 0;
    }
    const std::string digits = number.mantissa + "e" + std::to_string(number.exponent);
    double magnitude = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // from_chars reports both directions with the same code and leaves the magnitude unset, so the
    // decimal exponent decides: "0.001e400" has -3 + 400 = 397 and becomes the largest double,
    // "1e-400" becomes 0.
    if (result.ec == std::errc::result_out_of_range) {
        const bool overflow = leadingDigitExponent(number.mantissa) + number.exponent > 0;
        magnitude = overflow ? std::numeric_limits<double>::max() : 0.0;
    }
    return number.negative ? -magnitude : magnitude;
}

std::string PlainNumberText(double value) {
    return formatGeneral(value);
}

std::string SignColumnText(double value) {
    std::string text = formatGeneral(value);
    const bool negative = text.front() == '-';
    const std::size_t digitsStart = negative ? 1 : 0;
    // 0.5 becomes " .5" and -0.25 becomes "-.25"; a plain "0" has no point after it and stays.
    if (text.compare(digitsStart, 2, "0.") == 0) {
        text.erase(digitsStart, 1);
    }
    return negative ? text : " " + text;
}

std::int16_t RoundToInt16(double value) {
    // NaN compares false with both limits below, so it would slip past the range check into the
    // cast.
    if (std::isnan(value)) {
        throw ConversionError("not a number");
    }
    const double rounded = roundHalfEven(value);
    // The rounded value is what must fit: 32767.5 rounds to 32768 and raises, while -32768.5
    // rounds to -32768 and passes.
    if (rounded < std::numeric_limits<std::int16_t>::min() ||
        rounded > std::numeric_limits<std::int16_t>::max()) {
        throw ConversionError("outside -32768 to 32767");
    }
    return static_cast<std::int16_t>(rounded);
}

std::int16_t WholeNumber(const QString& text) {
    const std::optional<double> value = regionalNumber(text);
    if (!value) {
        throw ConversionError("not one whole number: " + text.toStdString());
    }
    return RoundToInt16(*value);
}

QString TrueFalseText(Boolean16 value) {
    return value != kFalse ? QStringLiteral("True") : QStringLiteral("False");
}

Boolean16 BooleanFromText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        return kTrue;
    }
    if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        return kFalse;
    }
    // The number is not rounded before the test against 0, so 0.4 counts as True.
    const std::optional<double> value = regionalNumber(trimmed);
    if (!value) {
        throw ConversionError("neither True, False nor a number: " + text.toStdString());
    }
    return toBoolean16(*value != 0);
}

bool ReadsBackFinite(std::string_view text) {
    // from_chars does not skip blanks, so the sign column has to go first.
    if (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up. The largest double is written as 1.79769313486232e+308,
    // which lies above it and is reported as out of range here.
    return result.ec == std::errc() && result.ptr == text.data() + text.size() &&
           std::isfinite(value);
}
