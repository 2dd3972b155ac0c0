#pragma once
// The frame of a section diagram with its ticks, tick labels and axis
// captions, and the scaling that turns paper millimetres into model units.

#include <string>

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
    // or a scaling.
    void Execute();

private:
    double L(double paper) const { return Scaling->L2G(paper); }
    void drawXCaption();
    void drawYCaption();
    void drawXTicks(double x, const TLabelFormat& format);
    void drawYTicks(double y, const TLabelFormat& format);
    // Runs `draw` at lower, lower + step, ... while below `upper`, then once at
    // `upper` when the gap to the last tick is at least `closingGap`.
    template <class Draw>
    void tickLoop(double lower, double upper, double step, double closingGap, const char* axis, Draw draw);
};

}  // namespace qv
