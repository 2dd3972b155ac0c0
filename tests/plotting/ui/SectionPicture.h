#pragma once
// A resistivity section drawn the way the section view draws it: the view's
// settings, a logarithmic colour scale of 13 levels rounded to two
// significant digits, its 14 band colours, 40-pixel margins. Shared by the
// picture tests and the plotting benchmark. Needs a QGuiApplication.

#include <QImage>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/KQCommon.h"
#include "plotting/CadG32Device.h"
#include "plotting/CadSurfaceDiagram2D.h"
#include "plotting/SectionSurvey.h"
#include "plotting/ui/CadImageRenderer.h"
#include "plotting/ui/QtTextMeasurer.h"

namespace qv::test {

// Band i is drawn in table entry i + 1.
inline constexpr TColor32 SectionBandColours[14] = {
    0xFF000080u, 0xFF0020C0u, 0xFF006470u, 0xFF00804Cu, 0xFF009834u, 0xFFAC9800u, 0xFFFFB000u,
    0xFFFF8000u, 0xFFFF4C00u, 0xFFF00000u, 0xFFC00000u, 0xFFA80000u, 0xFF900000u, 0xFF800000u,
};

// 13 levels evenly spaced in log10 between the values' extremes (the step
// accumulated), each rounded to two significant digits.
inline std::vector<double> LogLevels(double lo, double hi)
{
    lo = std::max(lo, 0.1);
    hi = std::max(hi, 0.2);
    const double a = std::log10(lo), b = std::log10(hi), step = (b - a) / 12;
    std::vector<double> exponents{a};
    double h = a;
    for (int k = 1; k <= 11; ++k) {
        h += step;
        exponents.push_back(h);
    }
    exponents.push_back(b);
    std::vector<double> levels;
    for (double e : exponents)
        levels.push_back(RoundToSignificantDigits(2, std::pow(10.0, e)));
    return levels;
}

struct SectionPicture {
    QtTextMeasurer measurer;
    TCadCanvas canvas{&measurer};
    TCadSurfaceDiagram2D diagram;
    TCadG32Device device;
    QImage image;

    SectionPicture(const std::vector<SectionPoint>& points, double electrodeSpacing, int width, int height)
        : image(width, height, QImage::Format_ARGB32_Premultiplied)
    {
        diagram.SetCadCanvas(&canvas);
        SetSectionViewValues(diagram.Axes(), diagram.Diagram(), diagram.Mesh());
        diagram.Diagram().SetLegendSize(1);
        diagram.Diagram().SetTitle("Line 7 north");
        diagram.Diagram().SetSubTitle("DIPOLE-DIPOLE Pseudosection");
        diagram.Diagram().SetLegendLabel("Apparent Resistivity [ohmm]");
        diagram.IsoLines().SetSize(13);
        diagram.IsoLines().SetAutoUpdate(false);

        device.SetCadCanvas(&canvas);
        device.SetMarginX(40);
        device.SetMarginY(40);
        device.SetDrawBackground(true);
        device.SetAntialias(true);
        for (int i = 0; i < 14; ++i)
            device.SetColor(i + 1, SectionBandColours[i]);
        device.SetImageSize(width, height);
        SetPoints(points, electrodeSpacing);
    }

    // New points, with the view's limits and colour scale for them.
    void SetPoints(const std::vector<SectionPoint>& points, double electrodeSpacing)
    {
        diagram.Clear();
        double lo = points.front().value, hi = lo;
        double xMin = points.front().x, xMax = xMin, yMin = points.front().y;
        for (const SectionPoint& p : points) {
            diagram.AddPoint(p.x, p.y, p.value);
            lo = std::min(lo, p.value);
            hi = std::max(hi, p.value);
            xMin = std::min(xMin, p.x);
            xMax = std::max(xMax, p.x);
            yMin = std::min(yMin, p.y);
        }
        SetViewLimits(xMin, xMax, yMin, electrodeSpacing);
        const std::vector<double> levels = LogLevels(lo, hi);
        for (int k = 0; k < 13; ++k)
            diagram.IsoLines().SetValues(k, levels[static_cast<std::size_t>(k)]);
    }

    // The view's automatic limits: whole multiples of 20 electrode spacings
    // around the line, from the surface to the deepest whole metre, about
    // four ticks in depth.
    void SetViewLimits(double xMin, double xMax, double yMin, double spacing)
    {
        const double s = 20 * spacing;
        TCadAxesRecord& a = diagram.Axes();
        a.SetMinX(std::floor(xMin / s) * s);
        a.SetMaxX(std::ceil(xMax / s) * s);
        a.SetAutoTickDistanceX(s);
        a.SetMaxY(0);
        a.SetMinY(std::floor(yMin));
        a.SetAutoTickDistanceY(-yMin > 4 ? std::trunc(-yMin / 4) : 1);
    }

    // The view's redraw: the whole diagram, then zoomed to what was drawn.
    TDiagramStatus build()
    {
        const TDiagramStatus status = diagram.Execute();
        device.ZoomExtent();
        return status;
    }

    void render() { RenderCanvas(device, image); }
};

}  // namespace qv::test
