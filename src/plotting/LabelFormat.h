#pragma once
// The number formats of tick labels and legend texts ("%g", "%.1f",
// "%g Ohm.m"). They come from settings files that users edit, so they are
// parsed here and never handed to printf. A format holds literal text ("%%"
// for a percent sign) and at most one conversion:
//     "%" ["-"] [width] ["." precision] type
// with the types
//     g, G  the general format: up to `precision` significant digits (15 when
//           not given), the shorter of fixed and exponent notation: 1234567,
//           0.25, 1E-6
//     f, F  fixed, `precision` decimals (2 when not given)
//     e, E  exponent notation with `precision` significant digits (15 when not
//           given): 1.50000000000000E+003
//     n, N  fixed with thousands separators, `precision` decimals (2): 1,234.50
// The width pads with blanks, on the left unless "-" is given. Anything else
// (another letter, a second conversion, "*", an absurd width or precision)
// makes the format unusable: it is then replaced by "%g".

#include <optional>
#include <string>
#include <string_view>

namespace qv {

class TLabelFormat {
public:
    // "%g".
    TLabelFormat() = default;
    // The parsed format, or nothing when it is unusable.
    static std::optional<TLabelFormat> Parse(std::string_view format);
    // The parsed format, or "%g" when it is unusable.
    static TLabelFormat ParseOrGeneral(std::string_view format);

    std::string Apply(double value) const;

private:
    std::string m_prefix;
    std::string m_suffix;
    char m_type = 'g';  // 0: literal text only
    bool m_leftAlign = false;
    int m_width = 0;
    int m_precision = -1;  // -1: the type's default
};

}  // namespace qv
