#include "model/NumberFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace qv {
namespace {

// Room for the exact decimal expansion of any double in scientific or fixed
// notation (at most 767 significant and 1074 fraction digits).
constexpr int kExactDigits = 1100;

// The decimal digits of |value| rounded to a number of significant digits,
// half away from zero, as std::to_chars gives them for everything but exact
// ties (which it rounds to even). `exponent` is the decimal exponent of the
// first digit.
struct Digits {
    char d[40];
    int count = 0;  // number of digits in `d`
    int exponent = 0;
};

// Adds one unit in the last place of `digits` (a run of '0'..'9'); returns
// true when the carry ran out of the front, which leaves "1000..." behind.
bool IncrementDigits(char* digits, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    digits[0] = '1';
    return true;
}

// Splits the output of to_chars(scientific) of a non-negative value,
// "d[.ddd]e(+|-)xx", into the mantissa digits and the exponent.
void ReadScientific(const char* first, const char* last, Digits& out)
{
    // The exponent has two or three digits: "e+05", "e-308".
    const char* e = last;
    if (last - first >= 4 && last[-4] == 'e')
        e = last - 4;
    else if (last - first >= 5 && last[-5] == 'e')
        e = last - 5;
    out.d[0] = first[0];
    int count = 1;
    if (e - first > 2) {
        const int fraction = int(e - first - 2);
        std::memcpy(out.d + 1, first + 2, size_t(fraction));
        count += fraction;
    }
    out.count = count;
    int exponent = 0;
    if (e != last) {
        for (const char* p = e + 2; p != last; ++p)
            exponent = exponent * 10 + (*p - '0');
        if (e[1] == '-')
            exponent = -exponent;
    }
    out.exponent = exponent;
}

// True when the value lies exactly halfway between two numbers of
// `significant` digits, which to_chars would then round to even.
bool IsExactTieSignificant(double absValue, int significant, int exponent)
{
    // A tie needs value * 2^(significant - exponent) to be whole (the halfway
    // digit sits at 10^(exponent - significant)); checking that first keeps
    // the exact expansion off the common path.
    const double scaled = std::ldexp(absValue, significant - exponent);
    if (!std::isfinite(scaled) || std::trunc(scaled) != scaled)
        return false;
    static thread_local std::array<char, kExactDigits + 16> exact;
    auto r = std::to_chars(exact.data(), exact.data() + exact.size(), absValue,
                           std::chars_format::scientific, kExactDigits);
    // The digit after the kept ones must be 5 and every later one 0.
    int index = 0;
    for (const char* p = exact.data(); p != r.ptr && *p != 'e'; ++p) {
        if (*p == '.')
            continue;
        if (index == significant ? *p != '5' : (index > significant && *p != '0'))
            return false;
        ++index;
    }
    return index > significant;
}

// |value| (finite, not zero) rounded to `significant` digits (1..17), half away from zero.
Digits RoundSignificant(double absValue, int significant)
{
    Digits out;
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, absValue, std::chars_format::scientific,
                           significant - 1);
    ReadScientific(buf, r.ptr, out);
    // to_chars rounds exact ties to even; a tie rounded down must go up instead.
    if (IsExactTieSignificant(absValue, significant, out.exponent)) {
        char more[64];
        auto r2 = std::to_chars(more, more + sizeof more, absValue, std::chars_format::scientific,
                                significant);
        Digits longer;
        ReadScientific(more, r2.ptr, longer);
        if (longer.exponent == out.exponent) {
            std::memcpy(out.d, longer.d, size_t(significant));
            out.count = significant;
            if (IncrementDigits(out.d, out.count))
                ++out.exponent;
        }
    }
    return out;
}

constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

// Four digits of `value` (below 10^4) at `out`.
inline void WriteFourDigits(char* out, std::uint32_t value)
{
    std::memcpy(out, kDigitPairs + 2 * (value / 100), 2);
    std::memcpy(out + 2, kDigitPairs + 2 * (value % 100), 2);
}

// Writes the last `count` (1..19) decimal digits of `value`, with leading
// zeros where it has fewer. Eight digits at a time in 32-bit arithmetic, in
// two independent halves, which is cheaper than dividing the whole value by
// 100 for every pair.
inline void WriteDigits(char* out, std::uint64_t value, int count)
{
    char* end = out + count;
    for (; count > 8; count -= 8, end -= 8) {
        const auto eight = std::uint32_t(value % 100000000);
        value /= 100000000;
        WriteFourDigits(end - 8, eight / 10000);
        WriteFourDigits(end - 4, eight % 10000);
    }
    auto rest = std::uint32_t(value);
    for (; count >= 2; count -= 2) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * (rest % 100), 2);
        rest /= 100;
    }
    if (count > 0)
        end[-1] = char('0' + rest % 10);
}

constexpr std::uint64_t kPow10Int[] = {1ull,
                                       10ull,
                                       100ull,
                                       1000ull,
                                       10000ull,
                                       100000ull,
                                       1000000ull,
                                       10000000ull,
                                       100000000ull,
                                       1000000000ull,
                                       10000000000ull,
                                       100000000000ull,
                                       1000000000000ull,
                                       10000000000000ull,
                                       100000000000000ull,
                                       1000000000000000ull,
                                       10000000000000000ull,
                                       100000000000000000ull,
                                       1000000000000000000ull,
                                       10000000000000000000ull};

// The number of decimal digits of `value`, or `atLeast` (1..20) when that is more.
int DigitCount(std::uint64_t value, int atLeast = 1)
{
    int count = atLeast;
    while (count < 20 && value >= kPow10Int[count])
        ++count;
    return count;
}

// Powers of ten that a double holds exactly.
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// |value| * 10^decimals rounded half away from zero, in the common case
// without a decimal conversion. The product is rounded once, and rounding is
// monotone: as every half lies on a double below 2^52, the product is on the
// same side of it as the exact value, unless it is that half itself (which a
// value just beside one may round to). False for that and for products too
// large to count in an integer.
bool RoundFixedScaled(double absValue, int decimals, std::uint64_t& rounded)
{
    if (decimals >= int(std::size(kExactPow10)))
        return false;
    const double scaled = absValue * kExactPow10[decimals];
    if (!(scaled < 0x1p52))
        return false;
    const std::uint64_t whole = std::uint64_t(scaled);
    const double fraction = scaled - double(whole);  // exact below 2^52
    if (fraction == 0.5)
        return false;
    rounded = whole + (fraction > 0.5 ? 1 : 0);
    return true;
}

// Fixed notation of |value| with `decimals` (0..60) fraction digits, half away
// from zero, written to `out` (kFixedFormatMaxChars) without sign and without
// decimal point: the integer digits followed by the fraction digits. Returns
// the end of the digits.
char* RoundFixedDigitsTo(char* out, double absValue, int decimals)
{
    if (std::uint64_t rounded = 0; RoundFixedScaled(absValue, decimals, rounded)) {
        // At least one integer digit, as the exact conversion writes "0.05".
        const int count = DigitCount(rounded, decimals + 1);
        WriteDigits(out, rounded, count);
        return out + count;
    }
    char* end = std::to_chars(out, out + kFixedFormatMaxChars, absValue, std::chars_format::fixed, decimals).ptr;
    end = std::remove(out, end, '.');
    // Tie: the exact value ends with a 5 right after the last kept digit.
    const double scaled = std::ldexp(absValue, decimals + 1);
    if (std::isfinite(scaled) && std::trunc(scaled) == scaled) {
        char exact[kFixedFormatMaxChars + 1];
        char* last = std::to_chars(exact, exact + sizeof exact, absValue, std::chars_format::fixed, decimals + 1).ptr;
        if (last[-1] == '5') {
            last = std::remove(exact, last - 1, '.');
            const bool carry = IncrementDigits(exact, int(last - exact));
            end = std::copy(exact, last, out);
            if (carry)
                *end++ = '0';
        }
    }
    return end;
}

std::string RoundFixedDigits(double absValue, int decimals)
{
    char digits[kFixedFormatMaxChars];
    return std::string(digits, RoundFixedDigitsTo(digits, absValue, decimals));
}

bool AllZero(std::string_view digits)
{
    return digits.find_first_not_of('0') == std::string_view::npos;
}

std::string NonFiniteText(double value)
{
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

void AppendInt(std::string& out, long long value)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

namespace {

// |value| (not below the smallest normal double) rounded to `significant`
// digits (1..15) without a decimal conversion where that is sure: scaled by a
// power of ten that a double holds into [10^(significant-1), 10^significant),
// the value is rounded once, and as in `RoundFixedDigitsFast` that product is
// on the same side of every half as the exact one, unless it is a half itself.
// False where it cannot tell (that, or a power of ten beyond 10^22).
bool RoundSignificantScaled(double absValue, int significant, Digits& s)
{
    constexpr int kPowers = int(std::size(kExactPow10));
    std::uint64_t bits;
    std::memcpy(&bits, &absValue, sizeof bits);
    // absValue lies in [2^binary, 2^(binary+1)); the decimal exponent of its
    // first digit is floor(binary * log10(2)) or the next.
    const int binary = int(bits >> 52) - 1023;
    int first = (binary * 78913) >> 18;  // floor(binary * log10(2)) for |binary| < 1650
    const double low = kExactPow10[significant - 1], high = kExactPow10[significant];
    for (int attempt = 0; attempt < 2; ++attempt, ++first) {
        const int scale = significant - 1 - first;
        if (scale >= kPowers || -scale >= kPowers)
            return false;
        const double scaled = scale >= 0 ? absValue * kExactPow10[scale] : absValue / kExactPow10[-scale];
        if (scaled >= high)
            continue;
        if (scaled < low)
            return false;  // not with the first estimate, which is never too high
        const std::uint64_t whole = std::uint64_t(scaled);  // below 10^15
        const double fraction = scaled - double(whole);
        if (fraction == 0.5)
            return false;
        std::uint64_t rounded = whole + (fraction > 0.5 ? 1 : 0);
        s.exponent = first;
        if (rounded == std::uint64_t(high)) {  // rounded up into the next power of ten
            rounded /= 10;
            ++s.exponent;
        }
        s.count = significant;
        WriteDigits(s.d, rounded, significant);
        return true;
    }
    return false;
}

// |value| rounded to `significant` digits. Up to 15 digits the shortest
// representation that reads back as the same double decides the rounding
// whenever its dropped digits are not exactly a half: it lies within half a
// unit of its own last digit from the value, which is far inside half a unit
// of the 15th digit. That saves the slower exact conversion in nearly every case.
void RoundSignificantFast(double absValue, int significant, Digits& s)
{
    // Subnormal numbers carry fewer digits than that; they take the exact path.
    if (significant <= 15 && absValue >= std::numeric_limits<double>::min()) {
        if (RoundSignificantScaled(absValue, significant, s))
            return;
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, absValue, std::chars_format::scientific);
        ReadScientific(buf, r.ptr, s);
        if (s.count <= significant)
            return;
        std::uint64_t bits;
        std::memcpy(&bits, &absValue, sizeof bits);
        // A power of two has a lopsided reading interval; leave it to the exact path.
        if ((bits & 0xFFFFFFFFFFFFFull) != 0) {
            const char first = s.d[significant];
            bool exactHalf = first == '5';
            for (int i = significant + 1; exactHalf && i < s.count; ++i)
                exactHalf = s.d[i] == '0';
            if (!exactHalf) {
                s.count = significant;
                if (first >= '5' && IncrementDigits(s.d, s.count))
                    ++s.exponent;
                return;
            }
        }
    }
    s = RoundSignificant(absValue, significant);
}

// Copies `count` (0..24) characters of a general number's text in pieces of
// eight: for a few characters cheaper than a library call (a loop would be
// made into one). Up to eight bytes past either end are read or written,
// which the digits (`Digits::d`) and the output (kGeneralFormatMaxChars) have
// room for.
char* CopyDigits(char* out, const char* from, int count)
{
    std::memcpy(out, from, 8);
    if (count > 8) {
        std::memcpy(out + 8, from + 8, 8);
        if (count > 16)
            std::memcpy(out + 16, from + 16, 8);
    }
    return out + count;
}

// Writes the digits in fixed notation with the point after `integerDigits` of
// them (<= 0: leading zeros after "0."), trailing fraction zeros dropped.
char* WritePlain(char* out, const char* digits, int count, int integerDigits)
{
    static constexpr char kZeros[] = "0000000000000000000000000";
    while (count > 0 && count > integerDigits && digits[count - 1] == '0')
        --count;
    if (integerDigits <= 0) {
        *out++ = '0';
        *out++ = '.';
        out = CopyDigits(out, kZeros, -integerDigits);
        return CopyDigits(out, digits, count);
    }
    if (count <= integerDigits) {
        out = CopyDigits(out, digits, count);
        return CopyDigits(out, kZeros, integerDigits - count);
    }
    out = CopyDigits(out, digits, integerDigits);
    *out++ = '.';
    return CopyDigits(out, digits + integerDigits, count - integerDigits);
}

}  // namespace

char* FormatGeneralTo(char* out, double value, int significantDigits)
{
    if (!std::isfinite(value)) {
        const std::string text = NonFiniteText(value);
        return std::copy(text.begin(), text.end(), out);
    }
    if (value == 0) {
        *out++ = '0';
        return out;
    }
    const int digits = std::clamp(significantDigits, 1, 17);
    Digits r;
    RoundSignificantFast(std::fabs(value), digits, r);
    if (value < 0)
        *out++ = '-';
    if (r.exponent < -5 || r.exponent >= digits) {
        int count = r.count;
        while (count > 1 && r.d[count - 1] == '0')
            --count;
        *out++ = r.d[0];
        if (count > 1) {
            *out++ = '.';
            out = CopyDigits(out, r.d + 1, count - 1);
        }
        *out++ = 'E';
        return std::to_chars(out, out + 8, r.exponent).ptr;
    }
    return WritePlain(out, r.d, r.count, r.exponent + 1);
}

std::string FormatGeneral(double value, int significantDigits)
{
    char buf[kGeneralFormatMaxChars];
    return std::string(buf, FormatGeneralTo(buf, value, significantDigits));
}

namespace {

// A parsed numeric pattern such as "0.###", "#0.00" or "0.00E+00".
struct Pattern {
    std::string prefix, suffix;
    int integerPlaces = 0;     // '0' and '#' before the point
    int integerRequired = 0;   // '0' before the point
    int fractionPlaces = 0;    // '0' and '#' after the point
    int fractionRequired = 0;  // up to the last '0' after the point
    bool scientific = false;
    char expLetter = 'E';
    bool expAlwaysSign = false;
    int expDigits = 1;
};

Pattern ParsePattern(std::string_view text)
{
    Pattern p;
    size_t i = 0;
    while (i < text.size() && text[i] != '0' && text[i] != '#' && text[i] != '.')
        p.prefix += text[i++];
    for (; i < text.size() && (text[i] == '0' || text[i] == '#'); ++i) {
        ++p.integerPlaces;
        if (text[i] == '0')
            ++p.integerRequired;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && (text[i] == '0' || text[i] == '#'); ++i) {
            ++p.fractionPlaces;
            if (text[i] == '0')
                p.fractionRequired = p.fractionPlaces;
        }
    }
    if (i + 1 < text.size() && (text[i] == 'E' || text[i] == 'e') &&
        (text[i + 1] == '+' || text[i + 1] == '-')) {
        p.scientific = true;
        p.expLetter = text[i];
        p.expAlwaysSign = text[i + 1] == '+';
        i += 2;
        int n = 0;
        for (; i < text.size() && text[i] == '0'; ++i)
            ++n;
        p.expDigits = std::max(n, 1);
    }
    p.suffix = std::string(text.substr(i));
    // More places than a double holds only pad with zeros.
    p.fractionPlaces = std::min(p.fractionPlaces, 60);
    p.fractionRequired = std::min(p.fractionRequired, 60);
    return p;
}

void AppendFraction(std::string& out, std::string_view fraction, int required)
{
    size_t keep = fraction.size();
    while (keep > size_t(required) && fraction[keep - 1] == '0')
        --keep;
    if (keep > 0) {
        out += '.';
        out.append(fraction.substr(0, keep));
    }
}

}  // namespace

std::string FormatPattern(double value, std::string_view patternText)
{
    if (!std::isfinite(value))
        return NonFiniteText(value);
    const Pattern p = ParsePattern(patternText);
    const double absValue = std::fabs(value);
    std::string body;
    bool zero = false;
    if (p.scientific) {
        const int intPlaces = std::max(p.integerPlaces, 1);
        const int significant = std::clamp(intPlaces + p.fractionPlaces, 1, 17);
        std::string mantissa;
        int exponent = 0;
        if (absValue == 0) {
            mantissa.assign(size_t(significant), '0');
            zero = true;
        } else {
            const Digits r = RoundSignificant(absValue, significant);
            mantissa.assign(r.d, size_t(r.count));
            mantissa.resize(size_t(significant), '0');
            exponent = r.exponent - (intPlaces - 1);
        }
        body.append(mantissa, 0, size_t(std::min(intPlaces, significant)));
        if (significant > intPlaces)
            AppendFraction(body, std::string_view(mantissa).substr(size_t(intPlaces)),
                           p.fractionRequired);
        body += p.expLetter;
        if (exponent < 0)
            body += '-';
        else if (p.expAlwaysSign)
            body += '+';
        std::string e;
        AppendInt(e, std::abs(exponent));
        if (int(e.size()) < p.expDigits)
            body.append(size_t(p.expDigits) - e.size(), '0');
        body += e;
    } else {
        const std::string digits = RoundFixedDigits(absValue, p.fractionPlaces);
        zero = AllZero(digits);
        const size_t intCount = digits.size() - size_t(p.fractionPlaces);
        std::string_view intPart(digits.data(), intCount);
        // Leading zeros of the integer part beyond the required places go.
        while (!intPart.empty() && intPart.front() == '0' && int(intPart.size()) > p.integerRequired)
            intPart.remove_prefix(1);
        if (int(intPart.size()) < p.integerRequired)
            body.append(size_t(p.integerRequired) - intPart.size(), '0');
        body += intPart;
        AppendFraction(body, std::string_view(digits).substr(intCount), p.fractionRequired);
    }
    std::string out;
    if (value < 0 && !zero)
        out += '-';
    out += p.prefix;
    out += body;
    out += p.suffix;
    return out;
}

std::string FormatPrintfG(double value, int precision)
{
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general,
                           std::clamp(precision, 0, 60));
    return std::string(buf, r.ptr);
}

std::string FormatPrintf(std::string_view format, double value)
{
    // Find the one conversion: '%' flags width [.precision] letter.
    std::string prefix;
    size_t i = 0;
    for (;; ++i) {
        if (i >= format.size())
            return FormatPrintfG(value);
        if (format[i] != '%') {
            prefix += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            prefix += '%';
            ++i;
            continue;
        }
        break;
    }
    ++i;
    bool leftAlign = false, plusSign = false, blankSign = false, zeroPad = false;
    for (; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '-')
            leftAlign = true;
        else if (c == '+')
            plusSign = true;
        else if (c == ' ')
            blankSign = true;
        else if (c == '0')
            zeroPad = true;
        else
            break;
    }
    int width = 0;
    for (; i < format.size() && IsDigit(format[i]) && width < 1000; ++i)
        width = width * 10 + (format[i] - '0');
    int precision = 6;
    if (i < format.size() && format[i] == '.') {
        ++i;
        precision = 0;
        for (; i < format.size() && IsDigit(format[i]) && precision < 1000; ++i)
            precision = precision * 10 + (format[i] - '0');
    }
    if (i >= format.size() || width > 200 || precision > 60)
        return FormatPrintfG(value);
    const char conv = format[i++];
    std::string_view rest = format.substr(i);
    std::string suffix;
    for (size_t k = 0; k < rest.size(); ++k) {
        if (rest[k] == '%') {
            if (k + 1 < rest.size() && rest[k + 1] == '%') {
                suffix += '%';
                ++k;
                continue;
            }
            return FormatPrintfG(value);  // a second conversion
        }
        suffix += rest[k];
    }
    std::chars_format fmt;
    switch (conv) {
    case 'f': case 'F': fmt = std::chars_format::fixed; break;
    case 'e': case 'E': fmt = std::chars_format::scientific; break;
    case 'g': case 'G': fmt = std::chars_format::general; break;
    default: return FormatPrintfG(value);
    }
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, fmt, precision);
    std::string number(buf, r.ptr);
    if (conv == 'E' || conv == 'G' || conv == 'F')
        std::transform(number.begin(), number.end(), number.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; });
    if (number[0] != '-') {
        if (plusSign)
            number.insert(number.begin(), '+');
        else if (blankSign)
            number.insert(number.begin(), ' ');
    }
    if (int(number.size()) < width) {
        const size_t pad = size_t(width) - number.size();
        if (leftAlign)
            number.append(pad, ' ');
        else if (zeroPad && std::isfinite(value)) {
            const size_t at = (number[0] == '-' || number[0] == '+' || number[0] == ' ') ? 1 : 0;
            number.insert(at, pad, '0');
        } else
            number.insert(0, pad, ' ');
    }
    return prefix + number + suffix;
}

char* FormatFixedTo(char* out, double value, int decimals)
{
    if (!std::isfinite(value)) {
        const std::string text = NonFiniteText(value);
        return std::copy(text.begin(), text.end(), out);
    }
    decimals = std::clamp(decimals, 0, 60);
    if (std::uint64_t rounded = 0; decimals < 20 && RoundFixedScaled(std::fabs(value), decimals, rounded)) {
        if (value < 0 && rounded != 0)
            *out++ = '-';
        const std::uint64_t integer = rounded / kPow10Int[decimals];
        const int integers = DigitCount(integer);
        WriteDigits(out, integer, integers);
        out += integers;
        if (decimals > 0) {
            *out++ = '.';
            WriteDigits(out, rounded - integer * kPow10Int[decimals], decimals);
            out += decimals;
        }
        return out;
    }
    char digits[kFixedFormatMaxChars];
    const char* end = RoundFixedDigitsTo(digits, std::fabs(value), decimals);
    if (value < 0 && !AllZero(std::string_view(digits, size_t(end - digits))))
        *out++ = '-';
    const char* point = end - decimals;
    out = std::copy(static_cast<const char*>(digits), point, out);
    if (decimals > 0) {
        *out++ = '.';
        out = std::copy(point, end, out);
    }
    return out;
}

std::string FormatFixed(double value, int decimals)
{
    char buf[kFixedFormatMaxChars];
    return std::string(buf, FormatFixedTo(buf, value, decimals));
}

std::string FormatInt(long long value)
{
    std::string out;
    AppendInt(out, value);
    return out;
}

std::size_t ScanDecimal(std::string_view text, bool& complete)
{
    const std::size_t n = text.size();
    std::size_t i = 0;
    complete = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < n && IsDigit(text[i]))
        ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return i;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        while (i < n && IsDigit(text[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return i;
    }
    complete = true;
    return i;
}

namespace {

// The decimal exponent of the first significant digit of a text that fits
// the grammar of `ScanDecimal` (without its sign), saturated far beyond the
// range of a double; nothing when every digit is zero.
std::optional<long long> LeadingDigitExponent(std::string_view number)
{
    const std::size_t e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos)
        return std::nullopt;
    long long exponent = first < point ? static_cast<long long>(point - first) - 1
                                       : -static_cast<long long>(first - point);
    if (e != std::string_view::npos) {
        std::string_view digits = number.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
            digits.remove_prefix(1);
        long long value = 0;
        for (const char c : digits)
            value = std::min(value * 10 + (c - '0'), 1'000'000'000'000LL);
        exponent += negative ? -value : value;
    }
    return exponent;
}

}  // namespace

std::optional<double> ParseDouble(std::string_view text)
{
    text = TrimBlanks(text);
    // Check the grammar ourselves: from_chars would also take "inf", "nan"
    // and other forms that are not numbers in our files.
    bool complete = false;
    if (ScanDecimal(text, complete) != text.size() || !complete)
        return std::nullopt;
    const bool negative = text.front() == '-';
    if (text.front() == '+' || text.front() == '-')
        text.remove_prefix(1);
    double value = 0;
    const char* last = text.data() + text.size();
    auto r = std::from_chars(text.data(), last, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small to represent is zero; too large is not a usable number.
        const auto exponent = LeadingDigitExponent(text);
        if (!exponent || *exponent < 0)
            return negative ? -0.0 : 0.0;
        return std::nullopt;
    }
    if (r.ec != std::errc() || r.ptr != last)
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<long long> ParseInt(std::string_view text)
{
    text = TrimBlanks(text);
    if (text.size() > 1 && text.front() == '+' && IsDigit(text[1]))
        text.remove_prefix(1);
    long long value = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

double ParseDoubleOr(std::string_view text, double fallback)
{
    return ParseDouble(text).value_or(fallback);
}

long long ParseIntOr(std::string_view text, long long fallback)
{
    return ParseInt(text).value_or(fallback);
}

}  // namespace qv
