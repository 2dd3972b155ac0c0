/*
 * Tests for the number formatting and parsing functions. These are FormatGeneral, FormatPattern
 * with picture strings, FormatPrintf with a single printf conversion, FormatFixed, FormatInt, and
 * the strict ParseDouble and ParseInt. Tables fix exact texts. Randomised tests with fixed seeds
 * compare against the exact conversions of std::to_chars, where the only allowed difference is an
 * exact half rounded away from zero. A last test checks that no text changes under a comma-decimal
 * C locale.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "model/NumberFormat.h"
#include "support/CommaLocale.h"

namespace qv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// digits is the number of significant digits kept.
struct GeneralCase {
    double value;
    int digits;
    const char* text;
};

TEST(NumberFormat, GeneralFormatTable)
{
    // Fixed notation is used from 1E-5 up to below 10^digits, and E notation otherwise. The
    // exponent is written with no plus sign and no leading zeros, trailing zeros are dropped, and
    // negative zero prints as "0".
    const GeneralCase cases[] = {
        {2.5, 15, "2.5"},
        {-1.5, 15, "-1.5"},
        {0.0, 15, "0"},
        {-0.0, 15, "0"},
        {100, 15, "100"},
        {0.1, 15, "0.1"},
        {0.30000000000000004, 15, "0.3"},
        {1.0 / 3.0, 15, "0.333333333333333"},
        {2.0 / 3.0, 6, "0.666667"},
        // Scientific below 1E-5 and from `digits` integer digits on.
        {0.00001, 15, "0.00001"},
        {0.000012345, 15, "0.000012345"},
        {1e-6, 15, "1E-6"},
        {-2.5e-7, 6, "-2.5E-7"},
        {123456, 6, "123456"},
        {1e6, 6, "1E6"},
        {2000000, 6, "2E6"},
        {1234567, 6, "1.23457E6"},
        {999999.5, 6, "1E6"},  // rounding carries into the next power of ten
        {999999999999999, 15, "999999999999999"},
        {1e15, 15, "1E15"},
        {12345678901234567890.0, 15, "1.23456789012346E19"},
        {1.7976931348623157e308, 15, "1.79769313486232E308"},
        {4.9406564584124654e-324, 15, "4.94065645841247E-324"},
        // Exact halves round away from zero, as in every other format here.
        {1024.125, 6, "1024.13"},
        {-1024.125, 6, "-1024.13"},
        {0.5, 1, "0.5"},
        {2.5, 1, "3"},
        {kNaN, 15, "NAN"},
        {kInf, 15, "INF"},
        {-kInf, 6, "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatGeneral(c.value, c.digits), c.text) << c.value << " / " << c.digits;
    EXPECT_EQ(FormatGeneral6(3.14159265), "3.14159");
}

TEST(NumberFormat, GeneralFormatReadsBackToTheSameDouble)
{
    // 17 significant digits are enough for any finite double to read back exactly. The fixed seed
    // makes a failure repeat.
    std::mt19937_64 rng(12345);
    std::uniform_int_distribution<std::uint64_t> bits;
    int checked = 0;
    while (checked < 20000) {
        const std::uint64_t b = bits(rng);
        double v;
        // Reinterpreting random bits reaches every exponent, subnormals included.
        std::memcpy(&v, &b, sizeof v);
        // NaN and infinities are skipped without counting, so exactly 20000 finite values are
        // checked.
        if (!std::isfinite(v))
            continue;
        ++checked;
        const auto back = ParseDouble(FormatGeneral(v, 17));
        ASSERT_TRUE(back.has_value()) << FormatGeneral(v, 17);
        ASSERT_EQ(*back, v) << FormatGeneral(v, 17);
    }
}

// The general format takes a shortcut through the shortest representation;
// its digits must still be those of the exactly rounded value.
TEST(NumberFormat, GeneralFormatRoundsLikeTheExactConversion)
{
    std::mt19937_64 rng(777);
    std::uniform_int_distribution<std::uint64_t> bits;
    std::uniform_int_distribution<int> digitsDist(1, 15);
    std::uniform_int_distribution<int> kindDist(0, 3);
    for (int i = 0; i < 200000; ++i) {
        double v;
        const int kind = kindDist(rng);
        if (kind == 0) {
            const std::uint64_t b = bits(rng);
            std::memcpy(&v, &b, sizeof v);
            if (!std::isfinite(v) || v == 0)
                continue;
        } else if (kind == 1) {
            // Short decimals and values just beside them.
            v = double(bits(rng) % 100000) / 1000.0;
            if (bits(rng) % 2)
                v = std::nextafter(v, 1e300);
        } else if (kind == 2) {
            v = std::ldexp(double(bits(rng) % 4096), int(bits(rng) % 80) - 40);  // exact binary values
        } else {
            // Beside powers of ten, where the first digit moves and rounding
            // may carry into the next power.
            v = std::pow(10.0, int(bits(rng) % 80) - 40);
            if (bits(rng) % 2)
                v *= 1 - 0.5 * std::pow(10.0, -int(bits(rng) % 16));
            for (int step = int(bits(rng) % 5); step > 0; --step)
                v = std::nextafter(v, bits(rng) % 2 ? 0.0 : 1e300);
        }
        const int digits = digitsDist(rng);
        char ref[64];
        // Precision digits - 1 in scientific form gives exactly digits significant digits,
        // correctly rounded from the exact binary value.
        auto r = std::to_chars(ref, ref + sizeof ref, v, std::chars_format::scientific, digits - 1);
        const auto ours = ParseDouble(FormatGeneral(v, digits));
        const auto exact = ParseDouble(std::string_view(ref, size_t(r.ptr - ref)));
        if (!exact)
            continue;  // rounded beyond the largest double ("2E308"): no double to compare with
        ASSERT_TRUE(ours) << FormatGeneral(v, 17) << " with " << digits << " digits";
        if (*ours == *exact)
            continue;
        // Only an exact half may differ (to_chars rounds it to even, we away from zero).
        std::string full(1200, '\0');
        auto rf = std::to_chars(full.data(), full.data() + full.size(), std::fabs(v),
                                std::chars_format::scientific, 1100);
        full.resize(size_t(rf.ptr - full.data()));
        const std::string mantissa = full.substr(0, full.find('e'));
        std::string digitsOnly;
        for (char c : mantissa)
            if (c != '.')
                digitsOnly += c;
        // digitsOnly[digits] is the first dropped digit. For example, 2.5 with 1 digit reads
        // "25000…": a 5 followed only by zeros, so it is an exact half.
        const bool half = digitsOnly[size_t(digits)] == '5' &&
                          digitsOnly.find_first_not_of('0', size_t(digits) + 1) == std::string::npos;
        ASSERT_TRUE(half) << FormatGeneral(v, 17) << " with " << digits << " digits: "
                          << FormatGeneral(v, digits) << " / " << ref;
        // Rounding away from zero makes our result the larger in magnitude.
        ASSERT_GT(std::fabs(*ours), std::fabs(*exact));
    }
}

struct PatternCase {
    const char* pattern;
    double value;
    const char* text;
};

TEST(NumberFormat, PatternTable)
{
    // '0' forces a digit and '#' prints one only if needed. "E-0" signs only negative exponents,
    // while "E+00" always signs them and pads to two digits. Literal text such as " %" is copied
    // without scaling the value: 12.345 stays 12.35.
    const PatternCase cases[] = {
        {"0.###", 1.23456, "1.235"},
        {"0.###", 2, "2"},
        {"0.###", 0.0004, "0"},
        {"0.####", -0.00005, "-0.0001"},
        {"0.00", 1.005, "1.00"},  // the stored double lies below 1.005
        {"0.00", 0.125, "0.13"},  // an exact half goes away from zero
        {"0.00", -0.125, "-0.13"},
        {"0.00", -0.001, "0.00"},  // no sign on a value that rounds to zero
        {"0", 2.5, "3"},
        {"#0.0", 0.04, "0.0"},
        {"#.##", 0.5, ".5"},
        {"000", 7, "007"},
        {"0.###", 1e20, "100000000000000000000"},
        {"0.00 %", 12.345, "12.35 %"},  // 12.345 is stored just above the half
        {"0.00E-0", 12345, "1.23E4"},
        {"0.00E-0", 0.000123, "1.23E-4"},
        {"0.00E-0", 0, "0.00E0"},
        {"0.00E-0", -9.996, "-1.00E1"},
        {"0.0000E-0", 9.99996, "1.0000E1"},
        {"0.000e-0", 1234.5, "1.235e3"},  // exact half at the fourth digit
        {"0.000e-0", 0.00012344, "1.234e-4"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.00E+00", 0.012345, "1.23E-02"},
        {"0.##E-0", 1500, "1.5E3"},
        {"0.00", kNaN, "NAN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatPattern(c.value, c.pattern), c.text) << c.pattern << " " << c.value;
}

TEST(NumberFormat, PrintfStyleTable)
{
    // With no precision given, FormatPrintfG follows C's %g defaults: 6 significant digits, a
    // signed exponent of at least two digits, and lowercase "nan".
    EXPECT_EQ(FormatPrintfG(0.0001), "0.0001");
    EXPECT_EQ(FormatPrintfG(0.00001), "1e-05");
    EXPECT_EQ(FormatPrintfG(1234567), "1.23457e+06");
    EXPECT_EQ(FormatPrintfG(100), "100");
    EXPECT_EQ(FormatPrintfG(59.123456789, 15), "59.123456789");
    EXPECT_EQ(FormatPrintfG(kNaN), "nan");

    // Exactly one f, g, E or G conversion, with flags, width and precision, is honoured, and "%%"
    // prints a literal percent. Any other pattern, including %d, none, two conversions or a bare
    // precision, formats as "%g".
    const PatternCase cases[] = {
        {"%.3f", 3.14159, "3.142"},
        {"%g m", 0.5, "0.5 m"},
        {"x=%5.1f", 2.25, "x=  2.2"},  // as C's printf: an exact half goes to even
        {"%-6.2f|", 1.0, "1.00  |"},
        {"%08.2f", -1.5, "-0001.50"},
        {"%+.1f", 1.0, "+1.0"},
        {"%.2E", 12345, "1.23E+04"},
        {"%G", 1e-7, "1E-07"},
        {"%%%.1f", 1.0, "%1.0"},
        // Anything else falls back to "%g".
        {"%d", 1.5, "1.5"},
        {"no conversion", 1.5, "1.5"},
        {"%f %f", 1.5, "1.5"},
        {"%.2", 1.5, "1.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatPrintf(c.pattern, c.value), c.text) << c.pattern;
}

TEST(NumberFormat, FixedAndIntegerTable)
{
    // Halves go away from zero on the exact stored value. For example, 1.005 is stored below the
    // half and prints 1.00, while 9.996 carries to 10.00.
    EXPECT_EQ(FormatFixed(3, 0), "3");
    EXPECT_EQ(FormatFixed(2.5, 0), "3");
    EXPECT_EQ(FormatFixed(-2.5, 0), "-3");
    EXPECT_EQ(FormatFixed(0.125, 2), "0.13");
    EXPECT_EQ(FormatFixed(1.005, 2), "1.00");
    EXPECT_EQ(FormatFixed(-0.001, 2), "0.00");
    EXPECT_EQ(FormatFixed(9.996, 2), "10.00");
    EXPECT_EQ(FormatFixed(1e20, 1), "100000000000000000000.0");
    EXPECT_EQ(FormatFixed(-kInf, 2), "-INF");
    EXPECT_EQ(FormatInt(0), "0");
    // The lowest 64-bit value must print without overflow on negation.
    EXPECT_EQ(FormatInt(-9223372036854775807LL - 1), "-9223372036854775808");
}

// Fixed notation from the exact decimal expansion, rounded half away from zero
// digit by digit: the reference for the shortcuts FormatFixed takes.
std::string ExactFixed(double value, int decimals)
{
    // 1100 fixed decimals hold the full exact expansion of any double, so the character after the
    // kept decimals always exists for decimals up to 20.
    std::string full(1500, '\0');
    auto r = std::to_chars(full.data(), full.data() + full.size(), std::fabs(value), std::chars_format::fixed, 1100);
    full.resize(size_t(r.ptr - full.data()));
    const size_t point = full.find('.');
    std::string digits = full.substr(0, point) + full.substr(point + 1, size_t(decimals));
    // The expansion is exact, so a next digit of 5 or more means the value is at or above the half
    // and rounds away from zero.
    if (full[point + 1 + size_t(decimals)] >= '5') {
        size_t i = digits.size();
        // The carry turns trailing nines into zeros. For example, 9.996 with 2 decimals gives
        // "999" followed by '6', which becomes "1000" and reads "10.00".
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        // All digits were nines, so the number gains a leading 1.
        if (i == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i - 1];
    }
    const size_t integers = digits.size() - size_t(decimals);
    std::string text = digits.substr(0, integers);
    if (decimals > 0)
        text += "." + digits.substr(integers);
    // A value that rounds to all zeros loses its minus sign, as -0.001 with 2 decimals gives
    // "0.00".
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    return (value < 0 && !zero ? "-" : "") + text;
}

TEST(NumberFormat, FixedFormatRoundsLikeTheExactConversion)
{
    std::mt19937_64 rng(4242);
    std::uniform_int_distribution<std::uint64_t> bits;
    std::uniform_int_distribution<int> decimalsDist(0, 20);
    for (int i = 0; i < 300000; ++i) {
        const int decimals = decimalsDist(rng);
        double v = 0;
        // Five input kinds alternate by i % 5, and each value is negated at random.
        switch (i % 5) {
        case 0: {  // anything, mostly far too small or large for the decimals
            const std::uint64_t b = bits(rng);
            std::memcpy(&v, &b, sizeof v);
            if (!std::isfinite(v))
                continue;
            break;
        }
        case 1:  // measured values of every magnitude
            v = double(bits(rng) % 10'000'000) * std::pow(10.0, int(bits(rng) % 24) - 12);
            break;
        case 2: {  // halves of the last kept digit and their neighbours
            // When decimals is below 8, (n + 0.5) / 10^decimals lies at a half of the last kept
            // digit. Its binary neighbours on either side are tested too.
            v = (double(bits(rng) % 1'000'000) + 0.5) / std::pow(10.0, decimals % 8);
            const int side = int(bits(rng) % 3);
            if (side > 0)
                v = std::nextafter(v, side == 1 ? 0.0 : 1e300);
            break;
        }
        case 3:  // exact binary values, ties among them
            v = std::ldexp(double(bits(rng) % 4096), int(bits(rng) % 90) - 45);
            break;
        default:  // near the largest integers the shortcut counts
            // At 2^52 and above, doubles have no fraction bits. The value moves one step from 2^52
            // / 10^(decimals % 18), towards 0 or towards 1e300 (0 * 1e300 is 0).
            v = std::nextafter(0x1p52 / std::pow(10.0, decimals % 18), double(bits(rng) % 2) * 1e300);
            break;
        }
        if (bits(rng) % 2)
            v = -v;
        ASSERT_EQ(FormatFixed(v, decimals), ExactFixed(v, decimals)) << FormatGeneral(v, 17) << " / " << decimals;
    }
}

// Leading and trailing whitespace, a sign, digits with an optional point, and an exponent with at
// least one digit are accepted. Inf, nan, hex, commas and trailing text are rejected. Underflow
// gives zero and keeps the sign, while overflow is rejected.
TEST(NumberFormat, ParseDoubleAcceptsOnlyPlainDecimals)
{
    const std::pair<const char*, double> good[] = {
        {"1.5", 1.5},   {" 1.5 ", 1.5},  {"+2", 2},      {"-.5", -0.5},
        {"5.", 5},      {"1e3", 1000},   {"1E-3", 1e-3}, {"-1.25e+2", -125},
        {"\t7\r\n", 7}, {"0", 0},        {"1e-400", 0},  {"1.7976931348623157e308", 1.7976931348623157e308},
    };
    for (const auto& [text, value] : good) {
        const auto parsed = ParseDouble(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, value) << text;
    }
    for (const char* bad : {"", " ", "-", "+", ".", "1e", "1e+", "e5", "1.2.3", "1,5", "inf",
                            "-inf", "nan", "NAN", "0x10", "1 2", "--1", "+-1", "1e400", "1.5x",
                            "1d"})
        EXPECT_FALSE(ParseDouble(bad).has_value()) << '"' << bad << '"';
    // Out of range: the size of the number decides, not whether it has an exponent.
    const std::string zeros(400, '0');
    // 0.(400 zeros)1 is 1e-401, which underflows to zero.
    EXPECT_EQ(ParseDouble("0." + zeros + "1"), 0.0);
    EXPECT_EQ(ParseDouble("-" + zeros + ".0" + zeros + "7e10"), 0.0);
    EXPECT_TRUE(std::signbit(*ParseDouble("-1e-400")));
    // 1 followed by 400 zeros, times 1e-50, is 1e350, which overflows even though the exponent is
    // negative. With e-300 it is 1e100 and reads back exactly.
    EXPECT_EQ(ParseDouble("1" + zeros + "e-50"), std::nullopt);
    // The exponent's digits exceed the 64-bit range, yet the result is still rejected as out of
    // range rather than mishandled.
    EXPECT_EQ(ParseDouble("0.0001e99999999999999999999"), std::nullopt);
    EXPECT_EQ(ParseDouble("1" + zeros + "e-300"), 1e100);
    EXPECT_EQ(ParseDoubleOr("abc", -1), -1);
    EXPECT_EQ(ParseDoubleOr("2.5", -1), 2.5);
}

TEST(NumberFormat, ParseIntAcceptsOnlyPlainIntegers)
{
    EXPECT_EQ(ParseInt("42"), 42);
    EXPECT_EQ(ParseInt(" -7 "), -7);
    EXPECT_EQ(ParseInt("+3"), 3);
    // Decimals, exponents, hex, inner spaces and values outside the integer range are all
    // rejected.
    for (const char* bad : {"", "-", "+", "3.0", "1e3", "+-3", "0x1F", "99999999999999999999", "4 2"})
        EXPECT_FALSE(ParseInt(bad).has_value()) << '"' << bad << '"';
    EXPECT_EQ(ParseIntOr("abc", 4), 4);
}

// The desktop sets the user's locale at start; no text may change with it.
TEST(NumberFormat, SameTextsUnderACommaDecimalLocale)
{
    test::CommaLocale locale;
    QV_REQUIRE_COMMA_LOCALE(locale);
    char c[16];
    // snprintf follows the C locale, so this confirms that the comma locale is really in effect
    // before the formatters are checked.
    std::snprintf(c, sizeof c, "%.1f", 1.5);
    ASSERT_STREQ(c, "1,5") << "the locale is not in effect";

    EXPECT_EQ(FormatGeneral(1234.5678), "1234.5678");
    EXPECT_EQ(FormatGeneral6(-2.5e-7), "-2.5E-7");
    EXPECT_EQ(FormatPattern(1.5, "0.00"), "1.50");
    EXPECT_EQ(FormatPattern(12345, "0.00E-0"), "1.23E4");
    EXPECT_EQ(FormatPrintfG(0.25), "0.25");
    EXPECT_EQ(FormatPrintf("%.2f", 0.25), "0.25");
    EXPECT_EQ(FormatFixed(0.5, 1), "0.5");
    EXPECT_EQ(ParseDouble("1.5"), 1.5);
    EXPECT_EQ(ParseDouble("-3.25e1"), -32.5);
    EXPECT_FALSE(ParseDouble("1,5").has_value());
}

}  // namespace
}  // namespace qv
