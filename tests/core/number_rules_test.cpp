/*
 * Pins down the conversions between numbers and text with tables of examples, random input and
 * round trips. LeadingNumber is lenient and answers odd texts with a finite number, while
 * WholeNumber, BooleanFromText and RoundToInt16 throw ConversionError for what they cannot take.
 * SignColumnText and PlainNumberText write the same value in two layouts, and the round trips feed
 * both back through LeadingNumber. The last test covers texts that a reader could take for
 * infinity.
 */
#include "core/number_rules.h"
#include "core/errors.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

constexpr double kMax = std::numeric_limits<double>::max();

struct TextToNumber {
    std::string text;
    double number;
};

class LeadingNumberCases : public testing::TestWithParam<TextToNumber> {};

TEST_P(LeadingNumberCases, ReadsTheLeadingNumber) {
    EXPECT_EQ(LeadingNumber(GetParam().text), GetParam().number) << GetParam().text;
}

// Blanks, tabs and line feeds are skipped even inside a number: "1 e + 2" is 100 and "5.5\n6" is
// 5.56. A comma, a carriage return, a NUL or the byte FF ends it, and an exponent without digits
// is dropped, so "5e+" is 5. The length given with "7\0 8" keeps the NUL in the string, and the
// literals after \xFF are split so that the digit is not read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Examples, LeadingNumberCases,
    testing::Values(TextToNumber{"-95.5 dBm", -95.5}, TextToNumber{"3 000", 3000},
                    TextToNumber{"3,000", 3}, TextToNumber{"letters", 0}, TextToNumber{"3 dB", 3},
                    TextToNumber{"1 5", 15}, TextToNumber{",5", 0}, TextToNumber{"-1.5", -1.5},
                    TextToNumber{"", 0}, TextToNumber{" 1377", 1377},
                    TextToNumber{"\t\n -9\n5", -95}, TextToNumber{"-95.5\n-96.0", -95.5},
                    TextToNumber{"5.5\n6", 5.56}, TextToNumber{"+5", 5}, TextToNumber{".5", 0.5},
                    TextToNumber{"-.25", -0.25}, TextToNumber{"1.2.3", 1.2}, TextToNumber{"--5", 0},
                    TextToNumber{"-", 0}, TextToNumber{".", 0}, TextToNumber{"1e3", 1000},
                    TextToNumber{"2.5E-1", 0.25}, TextToNumber{"1 e + 2", 100},
                    TextToNumber{"5e", 5}, TextToNumber{"5e+", 5}, TextToNumber{"5ex", 5},
                    TextToNumber{"e5", 0}, TextToNumber{"0x1F", 0}, TextToNumber{"\r5", 0},
                    TextToNumber{std::string("7\0 8", 4), 7},
                    TextToNumber{"\xFF"
                                 "5",
                                 0},
                    TextToNumber{"5\xFF"
                                 "6",
                                 5}));

// Too large a number becomes the largest double with its sign kept, too small a one becomes 0, and
// zero digits stay 0 under any exponent. Digits and exponent count together: 400 zeros after the
// point and then a 1 make 1e-401, which e400 brings back to 0.1.
INSTANTIATE_TEST_SUITE_P(
    BeyondTheDoubleRange, LeadingNumberCases,
    testing::Values(TextToNumber{"1e400", kMax}, TextToNumber{"-1e400", -kMax},
                    TextToNumber{"1e-400", 0}, TextToNumber{"0.0001e-320", 0},
                    TextToNumber{"1e99999999999999999999", kMax}, TextToNumber{"0e99999999999", 0},
                    TextToNumber{"000.000e500", 0}, TextToNumber{"1" + std::string(400, '0'), kMax},
                    TextToNumber{"0." + std::string(400, '0') + "1e400", 1e-1},
                    TextToNumber{"4.94065645841247e-324", 4.94065645841247e-324}));

TEST(LeadingNumber, MinusZeroIsZero) {
    EXPECT_EQ(LeadingNumber("-0"), 0);
    EXPECT_EQ(LeadingNumber("-0.0e5"), 0);
}

TEST(LeadingNumber, NeverFailsOnRandomBytes) {
    // The fixed seed makes each run try the same texts.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int length = byte(random) % 40;
        for (int i = 0; i < length; ++i) {
            // Even rounds take any byte. Odd rounds draw from the 17 characters that numbers are
            // made of, so that long digit runs and huge exponents come up often.
            text.push_back(static_cast<char>(
                round % 2 == 0 ? byte(random) : "0123456789.eE+- \n"[byte(random) % 17]));
        }
        EXPECT_TRUE(std::isfinite(LeadingNumber(text))) << text;
    }
}

// signColumn starts with a blank or a minus and drops the zero before the point, as in " .5";
// plain has no blank and keeps the zero, as in "0.5".
struct NumberToText {
    double number;
    std::string signColumn;
    std::string plain;
};

class NumberTextCases : public testing::TestWithParam<NumberToText> {};

TEST_P(NumberTextCases, WritesBothForms) {
    EXPECT_EQ(SignColumnText(GetParam().number), GetParam().signColumn);
    EXPECT_EQ(PlainNumberText(GetParam().number), GetParam().plain);
}

// Fifteen significant digits are written and trailing zeros dropped, so 0.1 + 0.2 gives .3.
// 999999999999999 just fits, while 1e15 would need sixteen digits and goes to the exponent form.
// Minus zero loses its sign.
INSTANTIATE_TEST_SUITE_P(
    Examples, NumberTextCases,
    testing::Values(NumberToText{1377, " 1377", "1377"}, NumberToText{0, " 0", "0"},
                    NumberToText{-0.0, " 0", "0"}, NumberToText{0.5, " .5", "0.5"},
                    NumberToText{-0.5, "-.5", "-0.5"}, NumberToText{-2.25, "-2.25", "-2.25"},
                    NumberToText{5555, " 5555", "5555"}, NumberToText{2.5, " 2.5", "2.5"},
                    NumberToText{3000, " 3000", "3000"}, NumberToText{-87.25, "-87.25", "-87.25"},
                    NumberToText{2.41545893719807, " 2.41545893719807", "2.41545893719807"},
                    NumberToText{0.0241545893719807, " .0241545893719807", "0.0241545893719807"},
                    NumberToText{1.0 / 3, " .333333333333333", "0.333333333333333"},
                    NumberToText{0.1 + 0.2, " .3", "0.3"},
                    NumberToText{999999999999999, " 999999999999999", "999999999999999"},
                    NumberToText{1e15, " 1e+15", "1e+15"},
                    NumberToText{-1.5e-7, "-1.5e-07", "-1.5e-07"}));

TEST(NumberText, NonFiniteValuesHaveNoText) {
    EXPECT_THROW(SignColumnText(std::numeric_limits<double>::infinity()), ConversionError);
    EXPECT_THROW(PlainNumberText(std::nan("")), ConversionError);
}

// Both forms keep 15 significant digits and read back through LeadingNumber.
TEST(NumberText, RoundTripsOverMagnitudesAndSigns) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    for (int exponent = -320; exponent <= 308; ++exponent) {
        for (int draw = 0; draw < 8; ++draw) {
            for (const double sign : {1.0, -1.0}) {
                const double value = sign * mantissa(random) * std::pow(10.0, exponent);
                // At exponent 308 a mantissa above about 1.797 overflows to infinity, which has no
                // text to read back.
                if (!std::isfinite(value) || value == 0) {
                    continue;
                }
                for (const std::string& text : {SignColumnText(value), PlainNumberText(value)}) {
                    const double back = LeadingNumber(text);
                    // Digits past the fifteenth are lost in writing, so back may differ from
                    // value; what must agree is the text each of them gives.
                    EXPECT_EQ(SignColumnText(back), SignColumnText(value)) << text;
                    // Rounding to fifteen digits shifts a value by at most 5e-15 of itself, the
                    // worst case being a mantissa near 1. Subnormal values hold fewer bits, so
                    // that bound is not asked of them.
                    if (std::isnormal(value)) {
                        EXPECT_LE(std::fabs(back - value), 5e-15 * std::fabs(value)) << text;
                    }
                }
            }
        }
    }
    // The largest double is written as 1.79769313486232e+308, which is rounded up past the range.
    // LeadingNumber brings it back to the largest double, so the texts still agree.
    for (const double edge : {kMax, -kMax, std::numeric_limits<double>::min(),
                              std::numeric_limits<double>::denorm_min()}) {
        EXPECT_EQ(SignColumnText(LeadingNumber(SignColumnText(edge))), SignColumnText(edge));
    }
}

// A half goes to the even neighbour: 2.5 to 2, 3.5 to 4. The range applies to the rounded value,
// so -32768.5 becomes -32768 and passes, while 32767.5 becomes 32768 and throws.
TEST(RoundToInt16, RoundsHalvesToEvenWithinRange) {
    const std::pair<double, int> cases[] = {{2.5, 2},         {3.5, 4},           {-2.5, -2},
                                            {-3.5, -4},       {0.49, 0},          {5555.5, 5556},
                                            {32767.4, 32767}, {-32768.5, -32768}, {-0.5, 0}};
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(RoundToInt16(value), expected) << value;
    }
    for (const double outside : {32767.5, 32768.0, -32769.0, -32768.51, kMax,
                                 std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_THROW(RoundToInt16(outside), ConversionError) << outside;
    }
}

// The whole text must be one number, with blanks allowed only around it, where LeadingNumber would
// stop at the first odd character. Halves go to even here too: 1376.5 gives 1376 and 1377.5 gives
// 1378.
TEST(WholeNumber, TakesOneWholeNumberOnly) {
    const std::pair<const char*, int> cases[] = {
        {"1377", 1377},     {"  1377  ", 1377}, {"1376.5", 1376}, {"1377.5", 1378},
        {"-32768", -32768}, {"0", 0},           {"-7", -7},       {"1e3", 1000}};
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(WholeNumber(QString::fromLatin1(text)), expected) << text;
    }
    for (const char* bad :
         {"", "   ", "letters", "12ab", "1 2", "32768", "-32769", "inf", "nan", "1377\n5"}) {
        EXPECT_THROW(WholeNumber(QString::fromLatin1(bad)), ConversionError) << bad;
    }
}

// The words are matched whole and in either letter case, so "Tru" and "True1" throw. A number is
// false only when it is zero, so 2.5 counts as true.
TEST(BooleanText, WritesAndReadsBooleans) {
    EXPECT_EQ(TrueFalseText(kTrue), "True");
    EXPECT_EQ(TrueFalseText(kFalse), "False");
    const std::pair<const char*, Boolean16> cases[] = {
        {"True", kTrue}, {"true", kTrue}, {"TRUE", kTrue}, {"False", kFalse}, {"false", kFalse},
        {"1", kTrue},    {"-1", kTrue},   {"0", kFalse},   {"2.5", kTrue},    {" 0 ", kFalse}};
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(BooleanFromText(QString::fromLatin1(text)), expected) << text;
    }
    for (const char* bad : {"", "yes", "1abc", "Tru", "True1"}) {
        EXPECT_THROW(BooleanFromText(QString::fromLatin1(bad)), ConversionError) << bad;
    }
}

class RegionalComma : public testing::Test {
protected:
    void SetUp() override {
        // The test depends on the machine's regional format and does not set one. A skip in SetUp
        // keeps the test body from running.
        if (QLocale::system().decimalPoint() != QLatin1String(",")) {
            GTEST_SKIP() << "needs a regional format with a decimal comma";
        }
    }
};

// "1376,5" is read as 1376.5 and goes to the even 1376. LeadingNumber and both writers keep to the
// point, so their texts mean the same in every region.
TEST_F(RegionalComma, WholeNumbersReadTheCommaWhileNumberTextsKeepThePoint) {
    EXPECT_EQ(WholeNumber(QStringLiteral("1376,5")), 1376);
    EXPECT_EQ(BooleanFromText(QStringLiteral("0,0")), kFalse);
    EXPECT_EQ(LeadingNumber("2.5"), 2.5);
    EXPECT_EQ(LeadingNumber(",5"), 0);
    EXPECT_EQ(SignColumnText(0.5), " .5");
    EXPECT_EQ(PlainNumberText(2.5), "2.5");
}

}  // namespace

// The largest double rounds up to 1.79769313486232e+308 when written, which lies beyond the range,
// while 1.7976931348623e308 stays just inside it. A text that is empty or has something after the
// number is answered with false as well.
TEST(ReadsBackFinite, TellsTextsThatAReaderTakesForInfinity) {
    EXPECT_TRUE(ReadsBackFinite(SignColumnText(1.7976931348623e308)));
    EXPECT_TRUE(ReadsBackFinite(" .5"));
    EXPECT_TRUE(ReadsBackFinite("-2.25"));
    EXPECT_TRUE(ReadsBackFinite(PlainNumberText(-4.9e-324)));
    EXPECT_FALSE(ReadsBackFinite(SignColumnText(std::numeric_limits<double>::max())));
    EXPECT_FALSE(ReadsBackFinite("-1.79769313486232e+308"));
    EXPECT_FALSE(ReadsBackFinite("5 dB"));
    EXPECT_FALSE(ReadsBackFinite(""));
}
