// The number and text rules on arbitrary bytes: reading never fails and stays
// finite, the written forms read back to themselves, and the 16-bit conversions
// fail exactly outside -32768..32767.

#include "core/errors.h"
#include "core/number_rules.h"
#include "fuzz_check.h"
#include "sign_column_form.h"

#include <QLocale>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Expects a value that is already rounded: 32767.4 has become 32767 and fits, while 32767.5 has
// gone to the even 32768 and does not. NaN fails both comparisons, so it counts as outside the
// range.
bool fitsInt16(double rounded) {
    return rounded >= -32768 && rounded <= 32767;
}

// Needs a finite x; the entry point tests for that before calling it with raw bytes.
void checkTexts(double x) {
    const std::string signColumn = SignColumnText(x);
    requireThat(isSignColumnForm(signColumn), "SignColumnText writes its form");
    // A negative zero is not below 0, so its text has to begin with the blank.
    requireThat((signColumn.front() == '-') == (x < 0), "the sign column shows the sign");
    const std::string plain = PlainNumberText(x);
    // Texts are compared, not numbers: the text need not keep every bit of x, but reading it and
    // writing it again must change nothing.
    requireThat(PlainNumberText(LeadingNumber(plain)) == plain, "PlainNumberText reads back");
}

void checkRounding(double x) {
    // The default rounding mode rounds halves to even, as the rule does.
    const double rounded = std::nearbyint(x);
    // Both outcomes are checked, so a wrong refusal is caught as well as a wrong value.
    // requireThat aborts instead of throwing, so a broken invariant inside the try cannot end up
    // in the catch.
    try {
        const std::int16_t value = RoundToInt16(x);
        requireThat(fitsInt16(rounded) && value == rounded, "RoundToInt16 rounds halves to even");
    } catch (const ConversionError&) {
        requireThat(!fitsInt16(rounded), "RoundToInt16 fails only outside the 16-bit range");
    }
    if (!std::isfinite(x)) {
        return;
    }
    // Seventeen significant digits identify a double exactly, so the text has to round just as x
    // does.
    const QString text = QLocale::system().toString(x, 'g', 17);
    try {
        const std::int16_t value = WholeNumber(text);
        requireThat(fitsInt16(rounded) && value == rounded, "WholeNumber rounds halves to even");
    } catch (const ConversionError&) {
        requireThat(!fitsInt16(rounded), "WholeNumber fails only outside the 16-bit range");
    }
}

// Arbitrary text either converts or raises the rules' own failure.
template <typename Rule>
void checkRaisesOnlyConversionErrors(Rule rule) {
    // An exception of another type is not caught here and ends the run as a finding.
    try {
        rule();
    } catch (const ConversionError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const double leading = LeadingNumber(bytes);
    requireThat(std::isfinite(leading), "LeadingNumber is finite");
    checkTexts(leading);
    checkRounding(leading);

    if (size >= sizeof(double)) {
        double x = 0;
        // Copying the bytes avoids a misaligned read, since the input may start at any address.
        std::memcpy(&x, data, sizeof x);
        if (std::isfinite(x)) {
            checkTexts(x);
        } else {
            bool raised = false;
            try {
                SignColumnText(x);
            } catch (const ConversionError&) {
                raised = true;
            }
            requireThat(raised, "a non-finite number has no text");
        }
        // Non-finite values go in too: RoundToInt16 has to refuse them.
        checkRounding(x);
    }

    // Latin-1 turns each byte into one character, so no input is lost to decoding.
    const QString text = QString::fromLatin1(bytes.data(), static_cast<int>(bytes.size()));
    checkRaisesOnlyConversionErrors([&] { WholeNumber(text); });
    checkRaisesOnlyConversionErrors([&] {
        const Boolean16 value = BooleanFromText(text);
        requireThat(value == kTrue || value == kFalse, "Booleans are 0 or -1");
        requireThat(BooleanFromText(TrueFalseText(value)) == value, "Boolean texts read back");
    });
    return 0;
}
