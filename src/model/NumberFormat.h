#pragma once
// Locale-independent number texts. Every number the program writes to a file,
// reads back from one or shows in a view goes through here; neither the C nor
// the Qt locale ever decides the decimal separator, which is always ".".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The general format: the shorter of fixed and scientific notation with at most
// `significantDigits` significant digits, trailing zeros dropped. Scientific
// notation is used when the decimal exponent is below -5 or at least
// `significantDigits`; it is written as mantissa, "E" and the exponent without
// "+" and without leading zeros: 2.5 -> "2.5", 1e-6 -> "1E-6", 2000000 with 6
// digits -> "2E6". NaN gives "NAN", infinities "INF" / "-INF".
std::string FormatGeneral(double value, int significantDigits = 15);

// The same text written to `out`, which must hold kGeneralFormatMaxChars;
// returns the end of the text. For hot loops (cells, exports) that append to
// a buffer of their own and should not pay for a string per number.
inline constexpr int kGeneralFormatMaxChars = 48;
char* FormatGeneralTo(char* out, double value, int significantDigits = 15);

// Dataset cells use six significant digits.
inline std::string FormatGeneral6(double value) { return FormatGeneral(value, 6); }

// A format pattern of the form "0.###", "0.00", "#0.0", "0.00E-0", "0.0000E-0",
// "0.000e-0": "0" a required digit, "#" an optional one, "E-"/"e-" an exponent
// whose sign is written only when negative ("E+" writes it always), the digits
// after E the minimum exponent width. Rounding is half away from zero on the
// decimal value.
std::string FormatPattern(double value, std::string_view pattern);

// C's "%g" (precision 6 unless given) without the process locale: the shorter
// of "%e" and "%f" with trailing zeros removed, exponent as "e-05"/"e+06".
std::string FormatPrintfG(double value, int precision = 6);

// A printf-like format holding exactly one floating conversion ("%g", "%.3f",
// "%5.2e", "%G", with any text around it), applied without the locale. Used for
// user-chosen label formats; an invalid format falls back to "%g".
std::string FormatPrintf(std::string_view format, double value);

// Fixed notation with exactly `decimals` digits after "." (at most 60); the
// pattern "0.000" gives the same text for 3 decimals.
std::string FormatFixed(double value, int decimals);
// The same text written to `out`, which must hold kFixedFormatMaxChars;
// returns the end of the text.
inline constexpr int kFixedFormatMaxChars = 400;
char* FormatFixedTo(char* out, double value, int decimals);

// Decimal integer text.
std::string FormatInt(long long value);

// Scans [sign]digits[.digits][(E|e)[sign]digits] from the start of `text`
// (".5" and "5." included) and returns how many characters fit; `complete`
// tells whether they make a whole number ("1e", "-" and "." do not).
std::size_t ScanDecimal(std::string_view text, bool& complete);

// Strict parse of a decimal number: optional blanks, optional sign, digits with
// an optional "." and fraction (".5" and "5." are accepted), an optional
// exponent "E"/"e" with optional sign; optional trailing blanks. "inf", "nan",
// hexadecimal, "," and anything else give no value.
std::optional<double> ParseDouble(std::string_view text);

// Strict parse of a decimal integer with optional blanks and sign.
std::optional<long long> ParseInt(std::string_view text);

// `ParseDouble`, or `fallback` when the text is not a number.
double ParseDoubleOr(std::string_view text, double fallback);
long long ParseIntOr(std::string_view text, long long fallback);

}  // namespace qv
