/*
 * Parses user label formats into a literal prefix, one conversion and a literal suffix, then
 * renders values with the core number formatters. Parse fills the prefix until the conversion is
 * read and the suffix after it; Apply formats by type, pads, and wraps the number in both.
 */
#include "plotting/LabelFormat.h"

#include <algorithm>
#include <cmath>

#include "model/NumberFormat.h"

namespace qv {

namespace {

constexpr int MaxWidth = 255;
constexpr int MaxPrecision = 99;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Reads a decimal number of at most three digits; more digits fail.
bool readSmallNumber(std::string_view s, std::size_t& i, int& out)
{
    out = 0;
    int digits = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        if (++digits > 3)
            return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

std::string exponentForm(double value, int significant)
{
    // "1.5E+03" from the core formatter, then the exponent widened to three digits.
    std::string text = FormatPrintf("%." + FormatInt(significant - 1) + "E", value);
    const std::size_t e = text.find('E');
    if (e == std::string::npos || e + 2 > text.size())
        return text;
    // After 'E' and the sign, "03" becomes "003"; an exponent of three or more digits is kept as
    // it is.
    std::string digits = text.substr(e + 2);
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    return text.substr(0, e + 2) + digits;
}

std::string withThousands(double value, int decimals)
{
    std::string text = FormatFixed(value, decimals);
    const std::size_t start = text[0] == '-' ? 1 : 0;
    std::size_t end = text.find('.');
    if (end == std::string::npos)
        end = text.size();
    // Commas go in from the right so earlier positions stay valid: "-1234567.50" has start 1 and
    // end 8, giving "-1234,567.50" then "-1,234,567.50"; the loop stops before a comma could
    // follow the sign.
    for (std::size_t at = end; at > start + 3; at -= 3)
        text.insert(at - 3, 1, ',');
    return text;
}

}  // namespace

std::optional<TLabelFormat> TLabelFormat::Parse(std::string_view format)
{
    TLabelFormat f;
    // Type 0 means no conversion read yet; a format without one stays literal-only and Apply
    // returns its prefix.
    f.m_type = 0;
    std::string* literal = &f.m_prefix;
    for (std::size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            *literal += format[i++];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            *literal += '%';
            i += 2;
            continue;
        }
        if (f.m_type != 0)
            return std::nullopt;  // a second conversion
        ++i;
        if (i < format.size() && format[i] == '-') {
            f.m_leftAlign = true;
            ++i;
        }
        if (!readSmallNumber(format, i, f.m_width) || f.m_width > MaxWidth)
            return std::nullopt;
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (!readSmallNumber(format, i, f.m_precision) || f.m_precision > MaxPrecision)
                return std::nullopt;
        }
        // A trailing "%" or "%5" with no type letter is unusable.
        if (i >= format.size())
            return std::nullopt;
        const char type = lower(format[i++]);
        if (type != 'g' && type != 'f' && type != 'e' && type != 'n')
            return std::nullopt;
        f.m_type = type;
        literal = &f.m_suffix;
    }
    return f;
}

TLabelFormat TLabelFormat::ParseOrGeneral(std::string_view format)
{
    if (auto f = Parse(format))
        return *f;
    return TLabelFormat();
}

std::string TLabelFormat::Apply(double value) const
{
    if (m_type == 0)
        return m_prefix;
    std::string number;
    // Infinity and NaN use the general formatter whatever the type and precision, but are still
    // padded.
    if (!std::isfinite(value)) {
        number = FormatGeneral(value);
    } else {
        switch (m_type) {
        // For g and e the precision is clamped to 1-17 significant digits; f and n take up to 99
        // decimals.
        case 'g': number = FormatGeneral(value, m_precision < 0 ? 15 : std::clamp(m_precision, 1, 17)); break;
        case 'f': number = FormatFixed(value, m_precision < 0 ? 2 : m_precision); break;
        case 'e': number = exponentForm(value, m_precision < 0 ? 15 : std::clamp(m_precision, 1, 17)); break;
        default: number = withThousands(value, m_precision < 0 ? 2 : m_precision); break;
        }
    }
    // Padding only: a number longer than the width is not cut.
    if (static_cast<int>(number.size()) < m_width) {
        const std::size_t pad = static_cast<std::size_t>(m_width) - number.size();
        if (m_leftAlign)
            number.append(pad, ' ');
        else
            number.insert(0, pad, ' ');
    }
    return m_prefix + number + m_suffix;
}

}  // namespace qv
