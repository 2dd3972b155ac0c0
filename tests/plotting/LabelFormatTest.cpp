/*
 * Checks that TLabelFormat parses a printf-like pattern with at most one number directive and
 * renders values in its own fixed style, without the locale. It also checks that patterns it
 * cannot format safely are refused, and that ParseOrGeneral then falls back to the general form.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "plotting/LabelFormat.h"

using namespace qv;

TEST(LabelFormat, FormatsOneNumberWithoutTheLocale)
{
    struct Case {
        const char* format;
        double value;
        const char* text;
    };
    // The expected texts fix its conventions: %g keeps up to fifteen digits, exponents use a
    // capital E, a bare %f gives two decimals, %e uses three exponent digits, and %n groups
    // thousands with commas.
    const Case cases[] = {
        {"%g", 1234567, "1234567"},  // fifteen digits, not C's six
        {"%g", 0.1, "0.1"},
        {"%g", -2.5, "-2.5"},
        {"%g", 1e-6, "1E-6"},
        {"%g", 1e20, "1E20"},
        {"%g", 0.30000000000000004, "0.3"},
        {"%.3g", 3.14159, "3.14"},
        {"%G", 12.5, "12.5"},
        {"%f", 2.5, "2.50"},
        {"%.1f", 0.25, "0.3"},
        {"%8.1f", 2.5, "     2.5"},
        {"%-6g|", 2.5, "2.5   |"},
        {"%e", 1500, "1.50000000000000E+003"},
        {"%.3e", -0.00123, "-1.23E-003"},
        {"%n", 1234567.891, "1,234,567.89"},
        {"%.0n", -1234, "-1,234"},
        {"%.1n", 999.94, "999.9"},
        {"Depth %g m", 12, "Depth 12 m"},
        {"%g%%", 5, "5%"},
        {"no number", 5, "no number"},
        {"%g", NAN, "NAN"},
    };
    for (const Case& k : cases) {
        auto f = TLabelFormat::Parse(k.format);
        ASSERT_TRUE(f.has_value()) << k.format;
        EXPECT_EQ(f->Apply(k.value), k.text) << k.format;
    }
}

TEST(LabelFormat, RefusesWhatItCannotFormatSafely)
{
    // Refused patterns include other conversions, a second directive, a dangling percent sign, a
    // star width, the plus flag, and an oversized width or precision.
    for (const char* bad : {"%s", "%d", "%x", "%p", "%n%n", "%g %g", "%", "abc %", "%*g", "%+g", "%99999999g",
                            "%.1000f", "%1:g"}) {
        EXPECT_FALSE(TLabelFormat::Parse(bad).has_value()) << bad;
        EXPECT_EQ(TLabelFormat::ParseOrGeneral(bad).Apply(1234567), "1234567") << bad;
    }
    // A default-constructed format prints like the general one.
    EXPECT_EQ(TLabelFormat().Apply(0.5), "0.5");
}
