/*
 * Draws the frame, captions, tick marks and tick labels of a 2D CAD diagram onto a CAD canvas.
 * Execute draws the frame from MinPoint to MaxPoint and the captions, then per axis computes tick
 * positions with tickPositions, widens an automatic step through clearStepX or clearStepY and
 * NextNiceStep, and thins the labels with labelsClearOfEachOther before drawXTicks or drawYTicks
 * draws them. Y positions are in exaggerated units: the step is multiplied by Scaling's
 * VerticalExaggeration and labels divide it out again. Problems are reported to Diagnostics as
 * warnings and drawing goes on.
 */
#include "plotting/CadAxes2D.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/NumberFormat.h"

namespace qv {

namespace {
constexpr const char* Module = "CadSurfaceDiagram2D";
constexpr const char* Procedure = "TCadAxes2D.Execute";
constexpr int NotationColor = 255;
}  // namespace

void TCadAxes2D::Execute()
{
    // Without a canvas or a scaling nothing is drawn, not even the frame.
    if (!CadCanvas || !Scaling)
        return;
    TCadCanvas& c = *CadCanvas;
    c.SetCurrentColor(NotationColor);

    const double x0 = MinPoint.X, y0 = MinPoint.Y, x1 = MaxPoint.X, y1 = MaxPoint.Y;
    // The frame is one closed outline from the lower left corner through the three others and
    // back.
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
    // An unusable format costs only a warning; the ticks are then labelled with a default
    // TLabelFormat.
    if (!format) {
        Report(*Diagnostics, TDiagnosticSeverity::dsWarning, Module, Procedure,
               "The tick label format \"" + TickLabelFormat + "\" cannot be used; \"%g\" is used instead.");
        format = TLabelFormat();
    }
    if (TicksBottom || TicksTop) {
        c.SetTextHeight(L(TickLabelSize));
        const double step = AutoTickDistanceX ? clearStepX(TickDistanceX, *format) : TickDistanceX;
        // The end of the axis gets its own tick only when at least L(step) remains after the last
        // regular tick.
        const std::vector<double> ticks = tickPositions(x0, x1, step, L(step), "X");
        std::vector<std::string> labels;
        labels.reserve(ticks.size());
        for (double x : ticks)
            labels.push_back(format->Apply(x));
        // An X label occupies its measured text width, centred on its tick.
        const std::vector<bool> keep = labelsClearOfEachOther(ticks, false, AutoTickDistanceX, [&](std::size_t i) {
            const double w = c.TextSizeX(labels[i]);
            return std::pair{ticks[i] - w / 2, ticks[i] + w / 2};
        });
        for (std::size_t i = 0; i < ticks.size(); ++i)
            drawXTicks(ticks[i], keep[i] ? &labels[i] : nullptr);
    }
    if (TicksLeft || TicksRight) {
        const double ve = Scaling->VerticalExaggeration;
        // The automatic step is grown on unexaggerated values, then scaled into frame units.
        const double step = (AutoTickDistanceY ? clearStepY(TickDistanceY) : TickDistanceY) * ve;
        // The top of the frame (the surface) always has its tick, and the
        // labels are kept from there downwards, so the surface is labelled.
        const std::vector<double> ticks = tickPositions(y0, y1, step, 0, "Y");
        const double h = L(TickLabelSize);
        const std::vector<bool> keep = labelsClearOfEachOther(
            ticks, true, AutoTickDistanceY, [&](std::size_t i) { return std::pair{ticks[i] - h / 2, ticks[i] + h / 2}; });
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            // Labels show the unexaggerated depth.
            const std::string label = keep[i] ? format->Apply(ticks[i] / ve) : std::string();
            drawYTicks(ticks[i], keep[i] ? &label : nullptr);
        }
    }
}

double TCadAxes2D::NextNiceStep(double step)
{
    // Zero, negative, NaN and infinite steps are returned unchanged.
    if (!(step > 0) || !std::isfinite(step))
        return step;
    // Finds the next step of the 1-2-5 series strictly above `step`: 0.3 gives 0.5, and 5 gives
    // 10. The small tolerance keeps a step that is already in the series from returning itself
    // through rounding.
    double power = std::pow(10.0, std::floor(std::log10(step)));
    for (int decade = 0; decade < 4; ++decade, power *= 10)
        for (double m : {1.0, 2.0, 5.0})
            if (m * power > step * (1 + 1e-12))
                return m * power;
    return step * 10;
}

// Labels a label height apart: the labels of neighbouring ticks are at most
// as wide as the widest one.
double TCadAxes2D::clearStepX(double step, const TLabelFormat& format) const
{
    const double h = L(TickLabelSize), extent = MaxPoint.X - MinPoint.X;
    // Grows the step at most 1000 times and returns the first that fits: a step of at least the
    // whole extent, or one that is at least a label height, gives fewer than MaxTicks ticks and
    // exceeds the widest label by a label height. With a height of 2 and labels 5 wide, 2 grows to
    // 5 and then to 10, which is kept.
    for (int grown = 0; grown < 1000 && step > 0 && std::isfinite(step); ++grown, step = NextNiceStep(step)) {
        if (!(step < extent))
            return step;  // a single regular tick
        if (step < h || extent / step >= MaxTicks)
            continue;
        double widest = 0;
        // An infinite closing gap leaves out the end tick while measuring.
        for (double x : tickPositions(MinPoint.X, MaxPoint.X, step, INFINITY, "X"))
            widest = std::max(widest, CadCanvas->TextSizeX(format.Apply(x)));
        if (step >= widest + h)
            return step;
    }
    return step;
}

double TCadAxes2D::clearStepY(double step) const
{
    const double h = L(TickLabelSize), ve = Scaling->VerticalExaggeration;
    const double extent = MaxPoint.Y - MinPoint.Y;
    if (!(ve > 0))
        return step;
    // Returns the first step whose exaggerated size reaches two label heights or the extent: with
    // a height of 2 and an exaggeration of 10, 0.2 gives 2, too small, and 0.5 gives 5, which is
    // kept.
    for (int grown = 0; grown < 1000 && step > 0 && std::isfinite(step); ++grown, step = NextNiceStep(step))
        if (!(step * ve < 2 * h) || !(step * ve < extent))
            return step;
    return step;
}

template <class Extent>
std::vector<bool> TCadAxes2D::labelsClearOfEachOther(const std::vector<double>& ticks, bool fromEnd, bool automatic,
                                                      Extent extent) const
{
    // A quarter of a label's height between two labels keeps them apart. An
    // automatic distance was grown to set its labels a label apart, so the
    // end's label (the surface) keeps that distance from its neighbour too;
    // the slack absorbs rounding in a distance grown to exactly that.
    const double gap = automatic ? 0.999 * L(TickLabelSize) : L(TickLabelSize) / 4;
    // Greedy thinning: the first label in walking order is always kept, and each later one only if
    // it stays a gap away from the last kept label; earlier kept labels are not checked. With a
    // gap of 0.5 and [0, 2] kept, [2.3, 4.3] is dropped.
    std::vector<bool> keep(ticks.size(), false);
    double keptLo = 0, keptHi = 0;
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        // Walking from the end starts at the last tick, so that tick's label is the one always
        // kept.
        const std::size_t i = fromEnd ? ticks.size() - 1 - k : k;
        const auto [lo, hi] = extent(i);
        if (k > 0 && lo < keptHi + gap && hi > keptLo - gap)
            continue;
        keep[i] = true;
        keptLo = lo;
        keptHi = hi;
    }
    return keep;
}

std::vector<double> TCadAxes2D::tickPositions(double lower, double upper, double step, double closingGap,
                                              const char* axis) const
{
    std::vector<double> ticks;
    // A step that is not a positive number would never get anywhere.
    if (!(step > 0) || !std::isfinite(step))
        return ticks;
    // Ticks start at `lower` and are added while below `upper`, so the end itself is reached only
    // through the closing step below.
    for (double v = lower; v < upper;) {
        // The cap stops a tiny step from filling memory; the ticks found so far are still drawn.
        if (ticks.size() == std::size_t(MaxTicks)) {
            Report(*Diagnostics, TDiagnosticSeverity::dsWarning, Module, Procedure,
                   std::string("The tick distance of the ") + axis + " axis gives more than " + FormatInt(MaxTicks) +
                       " ticks; only the first " + FormatInt(MaxTicks) + " are drawn.");
            return ticks;
        }
        ticks.push_back(v);
        const double next = v + step;
        if (next == v)
            break;  // the step is lost in the magnitude of the values
        v = next;
    }
    // An infinite closing gap never adds an end tick; a gap of zero always does.
    if (ticks.empty() || !(upper - ticks.back() >= closingGap))
        return ticks;
    // A last tick that misses the end only by rounding is the end itself.
    if (upper - ticks.back() <= step * 1e-9)
        ticks.back() = upper;
    else
        ticks.push_back(upper);
    return ticks;
}

void TCadAxes2D::drawXCaption()
{
    TCadCanvas& c = *CadCanvas;
    const double x1 = MaxPoint.X, y0 = MinPoint.Y, y1 = MaxPoint.Y;
    // Positions 0 and 1 put the captions above or below the frame, 2 puts them right of the frame
    // on its bottom line, and any other value draws no X caption.
    switch (LabelXPosition) {
    case 0:
    case 1: {
        // Above the frame (0) the captions stack upwards, below it (1) downwards.
        const double dir = LabelXPosition == 0 ? 1 : -1;
        const double base = LabelXPosition == 0 ? y1 : y0;
        c.SetTextJustifyX(LabelXJustify);
        c.SetTextJustifyY(LabelXPosition == 0 ? TCadTextJustify::tjBottom : TCadTextJustify::tjTop);
        // The unit caption sits nearest the frame, and the axis caption goes one caption height
        // plus the spacing beyond it.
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
        // The unit follows the caption, moved right by its own measured width and the spacing.
        c.TextOut(x1 + L(LabelDistanceX) + w + L(LabelUnitSpacing), y0, LabelUnitX);
        break;
    }
    default: break;
    }
}

void TCadAxes2D::drawYCaption()
{
    // Only the positions above (0) and below (1) the frame are drawn; the captions sit at the left
    // edge of the frame.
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

void TCadAxes2D::drawXTicks(double x, const std::string* label)
{
    TCadCanvas& c = *CadCanvas;
    const double tick = L(TickSize);
    // A label starts beyond the tick mark plus the label distance, so it never touches the mark.
    const double gap = tick + L(TickLabelDistance);
    c.SetTextHeight(L(TickLabelSize));
    if (TicksBottom) {
        c.MoveTo(x, MinPoint.Y);
        c.LineTo(x, MinPoint.Y - tick);
        c.SetTextJustifyX(TCadTextJustify::tjCenter);
        c.SetTextJustifyY(TCadTextJustify::tjTop);
        // A null label draws only the tick mark; that is how thinned labels are left out.
        if (label)
            c.TextOut(x, MinPoint.Y - gap, *label);
        // The justification is reset after each side so that later text on the canvas is not drawn
        // with it.
        c.ResetTextJustify();
    }
    if (TicksTop) {
        c.MoveTo(x, MaxPoint.Y);
        c.LineTo(x, MaxPoint.Y + tick);
        c.SetTextJustifyX(TCadTextJustify::tjCenter);
        c.SetTextJustifyY(TCadTextJustify::tjBottom);
        if (label)
            c.TextOut(x, MaxPoint.Y + gap, *label);
        c.ResetTextJustify();
    }
}

void TCadAxes2D::drawYTicks(double y, const std::string* label)
{
    TCadCanvas& c = *CadCanvas;
    const double tick = L(TickSize);
    const double gap = tick + L(TickLabelDistance);
    c.SetTextHeight(L(TickLabelSize));
    // Left ticks point outwards and their labels are right-justified, so they end at the gap;
    // right labels start at it.
    if (TicksLeft) {
        c.MoveTo(MinPoint.X, y);
        c.LineTo(MinPoint.X - tick, y);
        c.SetTextJustifyX(TCadTextJustify::tjRight);
        c.SetTextJustifyY(TCadTextJustify::tjCenter);
        if (label)
            c.TextOut(MinPoint.X - gap, y, *label);
        c.ResetTextJustify();
    }
    if (TicksRight) {
        c.MoveTo(MaxPoint.X, y);
        c.LineTo(MaxPoint.X + tick, y);
        c.SetTextJustifyX(TCadTextJustify::tjLeft);
        c.SetTextJustifyY(TCadTextJustify::tjCenter);
        if (label)
            c.TextOut(MaxPoint.X + gap, y, *label);
        c.ResetTextJustify();
    }
}

}  // namespace qv
