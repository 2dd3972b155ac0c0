#pragma once
// Text measurement for the vector model. The model sizes a text's box from the
// ratio of its measured width to its measured height at a reference size, so
// the measurer must use the font the bitmap device draws with. The program
// installs a measurer backed by Qt's font metrics; the core's default is a
// fixed-width measurer, which keeps the engine and its tests independent of
// any font.

#include <string_view>

namespace qv {

struct TTextExtent {
    double Width = 0;   // pixels
    double Height = 0;  // pixels: the font's line height
};

class TextMeasurer {
public:
    // The size, in points, at which texts are measured.
    static constexpr double ReferencePointSize = 24;

    virtual ~TextMeasurer() = default;
    // The text drawn at the reference size.
    virtual TTextExtent Measure(std::string_view text) const = 0;
};

// Every character (UTF-8 code point) is `charWidth` × the line height wide.
// With the vector model's default width correction of 0.6, a text of height h
// and n characters is then n × h wide.
class FixedWidthTextMeasurer final : public TextMeasurer {
public:
    explicit FixedWidthTextMeasurer(double charWidth = 0.6) : m_charWidth(charWidth) {}
    TTextExtent Measure(std::string_view text) const override;

private:
    double m_charWidth;
};

// The measurer the vector model uses when none is given.
const TextMeasurer& DefaultTextMeasurer();

}  // namespace qv
