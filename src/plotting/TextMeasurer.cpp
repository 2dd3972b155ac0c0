#include "plotting/TextMeasurer.h"

namespace qv {

TTextExtent FixedWidthTextMeasurer::Measure(std::string_view text) const
{
    // Count code points, not bytes, so "Ωm" is two characters wide.
    std::size_t chars = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++chars;
    const double lineHeight = ReferencePointSize;
    return {m_charWidth * lineHeight * static_cast<double>(chars), lineHeight};
}

const TextMeasurer& DefaultTextMeasurer()
{
    static const FixedWidthTextMeasurer measurer;
    return measurer;
}

}  // namespace qv
