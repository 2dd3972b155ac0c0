#pragma once
// The font of the section pictures and the text measurement that goes with it.
// Pictures are drawn in Liberation Sans (DejaVu Sans where it is missing),
// loaded from its font file, unhinted, so glyph widths scale linearly with
// the size and a picture looks the same on every machine. The vector model sizes its text boxes with
// QtTextMeasurer, which measures in that same font.

#include <QFont>
#include <QFontMetricsF>

#include "plotting/TextMeasurer.h"

namespace qv {

// The picture font at `pixelSize` pixels per em. Needs a QGuiApplication.
QFont PlotFont(int pixelSize);

// Pixels per em of a font of `points` points on a 96-dpi bitmap, rounded as
// the pictures have always rounded it (halves away from zero).
int PointsToPixels(int points);

class QtTextMeasurer final : public TextMeasurer {
public:
    QtTextMeasurer();
    TTextExtent Measure(std::string_view text) const override;

private:
    int m_pixelSize;
    QFontMetricsF m_metrics;
};

}  // namespace qv
