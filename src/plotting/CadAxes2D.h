#pragma once
// The frame of a section diagram with its ticks, tick labels and axis
// captions, and the scaling that turns paper millimetres into model units.

#include <string>
#include <vector>

#include "plotting/CadCanvas.h"
#include "plotting/Diagnostics.h"
#include "plotting/LabelFormat.h"

namespace qv {

// Paper to model units at the diagram's scale 1:ScaleX, plus the vertical
// exaggeration that the diagram applies to depths.
class TScaling {
public:
    double ScaleX = 500;           // scale denominator
    double UnitMultiplier = 1000;  // paper units per model unit (mm per m)
    double VerticalExaggeration = 1;

    // Paper millimetres to model units.
    double L2G(double d) const { return d * ScaleX / UnitMultiplier; }
    // Model units to paper millimetres; 0 at an unusable scale.
    double G2L(double d) const { return ScaleX > 0 ? UnitMultiplier * d / ScaleX : 0; }
};

// Draws onto the canvas's current layer. The owning diagram copies its axes
// settings into the fields before every drawing; lengths and sizes are paper
// millimetres, the frame is in model units with Y exaggerated.
class TCadAxes2D {
public:
    // At most this many ticks per axis; a tick distance that would give more
    // is reported and the axis stops there.
    static constexpr int MaxTicks = 10000;

    TCadCanvas* CadCanvas = nullptr;
    TScaling* Scaling = nullptr;
    DiagnosticsSink* Diagnostics = &NullDiagnostics();

    TCadPoint MinPoint{0, 0};
    TCadPoint MaxPoint{1, 1};
    double TickDistanceX = 0.1;  // model units
    double TickDistanceY = 0.1;  // unexaggerated model units
    // An automatic tick distance may grow (1, 2, 5, 10, ...) until neighbouring
    // labels stand a label apart; a distance the user chose is kept as it is.
    bool AutoTickDistanceX = false;
    bool AutoTickDistanceY = false;
    double TickSize = 1;
    double TickLabelSize = 2.5;
    double TickLabelDistance = 0.5;
    bool TicksTop = false;
    bool TicksBottom = false;
    bool TicksLeft = false;
    bool TicksRight = false;
    std::string LabelUnitY = "(m)";
    std::string LabelX = "x";
    std::string LabelUnitX = "(m)";
    std::string LabelY = "y";
    std::string TickLabelFormat;
    double LabelSize = 2.5;
    double LabelDistanceX = 2;
    double LabelDistanceY = 2;
    double LabelUnitSpacing = 2;
    double LabelUnitSize = 2.5;
    double LabelDistance = 2;  // kept with the settings; not used in drawing
    bool LabelXVisible = true;
    bool LabelYVisible = true;
    TCadTextJustify LabelXJustify = TCadTextJustify::tjRight;
    TCadTextJustify LabelYJustify = TCadTextJustify::tjLeft;
    int LabelXPosition = 0;  // 0 above the frame, 1 below, 2 right of it
    int LabelYPosition = 1;  // 0 above the frame, 1 below
    bool LabelUnitXVisible = false;
    bool LabelUnitYVisible = false;

    // Draws frame, captions and ticks in colour 255; nothing without a canvas
    // or a scaling. Every tick is drawn; a label that would overlap the label
    // kept before it is left out, working from the left end of the X axis and
    // from the top (the surface) of the Y axis.
    void Execute();

    // The smallest of 1, 2, 5 times a power of ten above `step`.
    static double NextNiceStep(double step);

private:
    double L(double paper) const { return Scaling->L2G(paper); }
    void drawXCaption();
    void drawYCaption();
    void drawXTicks(double x, const std::string* label);
    void drawYTicks(double y, const std::string* label);
    // lower, lower + step, ... while below `upper`, then `upper` when the gap
    // to the last tick is at least `closingGap`.
    std::vector<double> tickPositions(double lower, double upper, double step, double closingGap, const char* axis) const;
    double clearStepX(double step, const TLabelFormat& format) const;
    double clearStepY(double step) const;
    // Which ticks keep their label: `extent` gives a label's span along the
    // axis; labels are taken in the order of `ticks`, or from its end, and
    // those of an `automatic` distance stand a label apart.
    template <class Extent>
    std::vector<bool> labelsClearOfEachOther(const std::vector<double>& ticks, bool fromEnd, bool automatic,
                                             Extent extent) const;
};

}  // namespace qv
