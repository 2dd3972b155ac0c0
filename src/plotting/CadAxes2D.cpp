#include "plotting/CadAxes2D.h"

#include <cmath>

#include "model/NumberFormat.h"

namespace qv {

namespace {
constexpr const char* Module = "CadSurfaceDiagram2D";
constexpr const char* Procedure = "TCadAxes2D.Execute";
constexpr int NotationColor = 255;
}  // namespace

void TCadAxes2D::Execute()
{
    if (!CadCanvas || !Scaling)
        return;
    TCadCanvas& c = *CadCanvas;
    c.SetCurrentColor(NotationColor);

    const double x0 = MinPoint.X, y0 = MinPoint.Y, x1 = MaxPoint.X, y1 = MaxPoint.Y;
    c.MoveTo(x0, y0);
    c.LineTo(x1, y0);
    c.LineTo(x1, y1);
    c.LineTo(x0, y1);
    c.LineTo(x0, y0);

    if (LabelXVisible)
        drawXCaption();
    if (LabelYVisible)
        drawYCaption();

    auto format = TLabelFormat::Parse(TickLabelFormat);
    if (!format) {
        Report(*Diagnostics, TDiagnosticSeverity::dsWarning, Module, Procedure,
               "The tick label format \"" + TickLabelFormat + "\" cannot be used; \"%g\" is used instead.");
        format = TLabelFormat();
    }
    if (TicksBottom || TicksTop)
        tickLoop(x0, x1, TickDistanceX, L(TickDistanceX), "X", [&](double x) { drawXTicks(x, *format); });
    if (TicksLeft || TicksRight)
        tickLoop(y0, y1, TickDistanceY * Scaling->VerticalExaggeration, L(TickDistanceY), "Y",
                 [&](double y) { drawYTicks(y, *format); });
}

template <class Draw>
void TCadAxes2D::tickLoop(double lower, double upper, double step, double closingGap, const char* axis, Draw draw)
{
    // A step that is not a positive number would never get anywhere.
    if (!(step > 0) || !std::isfinite(step))
        return;
    int count = 0;
    bool drawn = false;
    double last = lower;
    for (double v = lower; v < upper;) {
        if (count == MaxTicks) {
            Report(*Diagnostics, TDiagnosticSeverity::dsWarning, Module, Procedure,
                   std::string("The tick distance of the ") + axis + " axis gives more than " + FormatInt(MaxTicks) +
                       " ticks; only the first " + FormatInt(MaxTicks) + " are drawn.");
            return;
        }
        draw(v);
        ++count;
        drawn = true;
        last = v;
        const double next = v + step;
        if (next == v)
            break;  // the step is lost in the magnitude of the values
        v = next;
    }
    if (drawn && upper - last >= closingGap)
        draw(upper);
}

void TCadAxes2D::drawXCaption()
{
    TCadCanvas& c = *CadCanvas;
    const double x1 = MaxPoint.X, y0 = MinPoint.Y, y1 = MaxPoint.Y;
    switch (LabelXPosition) {
    case 0:
    case 1: {
        // Above the frame (0) the captions stack upwards, below it (1) downwards.
        const double dir = LabelXPosition == 0 ? 1 : -1;
        const double base = LabelXPosition == 0 ? y1 : y0;
        c.SetTextJustifyX(LabelXJustify);
        c.SetTextJustifyY(LabelXPosition == 0 ? TCadTextJustify::tjBottom : TCadTextJustify::tjTop);
        double y = base + dir * L(LabelDistanceX);
        if (LabelUnitXVisible) {
            c.SetTextHeight(L(LabelUnitSize));
            c.TextOut(x1, y, LabelUnitX);
            y += dir * (L(LabelSize) + L(LabelUnitSpacing));
        }
        c.SetTextHeight(L(LabelSize));
        c.TextOut(x1, y, LabelX);
        break;
    }
    case 2: {
        c.SetTextJustifyX(TCadTextJustify::tjRight);
        c.SetTextJustifyY(TCadTextJustify::tjCenter);
        c.SetTextHeight(L(LabelSize));
        c.TextOut(x1 + L(LabelDistanceX), y0, LabelX);
        c.SetTextHeight(L(LabelUnitSize));
        const double w = c.TextSizeX(LabelUnitX);
        c.TextOut(x1 + L(LabelDistanceX) + w + L(LabelUnitSpacing), y0, LabelUnitX);
        break;
    }
    default: break;
    }
}

void TCadAxes2D::drawYCaption()
{
    if (LabelYPosition != 0 && LabelYPosition != 1)
        return;
    TCadCanvas& c = *CadCanvas;
    const double dir = LabelYPosition == 0 ? 1 : -1;
    const double base = LabelYPosition == 0 ? MaxPoint.Y : MinPoint.Y;
    c.SetTextJustifyX(LabelYJustify);
    c.SetTextJustifyY(LabelYPosition == 0 ? TCadTextJustify::tjBottom : TCadTextJustify::tjTop);
    double y = base + dir * L(LabelDistanceY);
    if (LabelUnitYVisible) {
        c.SetTextHeight(L(LabelUnitSize));
        c.TextOut(MinPoint.X, y, LabelUnitY);
        y += dir * (L(LabelSize) + L(LabelUnitSpacing));
    }
    c.SetTextHeight(L(LabelSize));
    c.TextOut(MinPoint.X, y, LabelY);
}

void TCadAxes2D::drawXTicks(double x, const TLabelFormat& format)
{
    TCadCanvas& c = *CadCanvas;
    const double tick = L(TickSize);
    const double gap = tick + L(TickLabelDistance);
    const std::string label = format.Apply(x);
    c.SetTextHeight(L(TickLabelSize));
    if (TicksBottom) {
        c.MoveTo(x, MinPoint.Y);
        c.LineTo(x, MinPoint.Y - tick);
        c.SetTextJustifyX(TCadTextJustify::tjCenter);
        c.SetTextJustifyY(TCadTextJustify::tjTop);
        c.TextOut(x, MinPoint.Y - gap, label);
        c.ResetTextJustify();
    }
    if (TicksTop) {
        c.MoveTo(x, MaxPoint.Y);
        c.LineTo(x, MaxPoint.Y + tick);
        c.SetTextJustifyX(TCadTextJustify::tjCenter);
        c.SetTextJustifyY(TCadTextJustify::tjBottom);
        c.TextOut(x, MaxPoint.Y + gap, label);
        c.ResetTextJustify();
    }
}

void TCadAxes2D::drawYTicks(double y, const TLabelFormat& format)
{
    TCadCanvas& c = *CadCanvas;
    const double tick = L(TickSize);
    const double gap = tick + L(TickLabelDistance);
    // Labels show the unexaggerated depth.
    const std::string label = format.Apply(y / Scaling->VerticalExaggeration);
    c.SetTextHeight(L(TickLabelSize));
    if (TicksLeft) {
        c.MoveTo(MinPoint.X, y);
        c.LineTo(MinPoint.X - tick, y);
        c.SetTextJustifyX(TCadTextJustify::tjRight);
        c.SetTextJustifyY(TCadTextJustify::tjCenter);
        c.TextOut(MinPoint.X - gap, y, label);
        c.ResetTextJustify();
    }
    if (TicksRight) {
        c.MoveTo(MaxPoint.X, y);
        c.LineTo(MaxPoint.X + tick, y);
        c.SetTextJustifyX(TCadTextJustify::tjLeft);
        c.SetTextJustifyY(TCadTextJustify::tjCenter);
        c.TextOut(MaxPoint.X + gap, y, label);
        c.ResetTextJustify();
    }
}

}  // namespace qv
