#pragma once
// What the electrode contact-test view shows and writes: which axes its chart
// spans, the title with the mean and variation coefficient, the bars or
// towers of the resistances, and the text export.

#include <string>
#include <vector>

#include "model/Records.h"

namespace qv {

class TElectrodeContactTestData;

// The axis choice of the view: its entries, whether the user may change it,
// and the axes shown at first (1 for a shown axis, 0 otherwise).
struct TContactAxisChoice {
    int Dimensions = 0;
    std::vector<std::string> Entries;
    bool Enabled = false;
    TPosition Active;
};
TContactAxisChoice ContactAxisChoice(const TElectrodeContactTestData& data);
// The axes of an entry "X", "Y", "Z", "X + Y", "X + Z" or "Y + Z"; (0, 0, 0)
// for anything else.
TPosition ContactAxesOfEntry(const std::string& entry);
// The shown axes as indices 0 (X) to 2 (Z), in the order X, Y, Z.
std::vector<int> ContactShownAxes(const TPosition& active);
// "Electrode Position X [m]".
std::string ContactAxisTitle(int axis);
char AxisLetter(int axis);

// v rounded to 3 significant digits ("0.00E-0") and written in the general
// format of 15 digits
// (1234.5 gives "1230", not "1.23E3").
std::string ContactTitleNumber(double v);
// "Project - Task  (mean = 1230ohm, var.coef. = 12.3%)".
std::string ContactTestTitle(const std::string& projectName, const std::string& taskName,
                             const TElectrodeContactTestData& data);

// One electrode as the chart draws it. Resistances at or below 0 (a failed
// contact, or the instrument's -1 for out of range) cannot stand on a
// logarithmic axis: they are `Marked` and drawn at the axis floor instead.
struct TContactPoint {
    double U = 0;  // first shown axis, metres
    double V = 0;  // second shown axis (towers only)
    double Resistance = 0;
    bool Marked = false;
    int Electrode = 0;  // 1-based, in test order
};
// The electrodes with a number on every shown axis and a resistance that is
// a number (NaN ones are left out), in test order.
std::vector<TContactPoint> ContactPoints(const TElectrodeContactTestData& data, const std::vector<int>& axes);

// The lowest positive resistance of the points (1 when none): the floor of
// the logarithmic axis on which marked points stand.
double ContactLogFloor(const std::vector<TContactPoint>& points);

// The export's lines: the header, then per electrode in test order X, Y, Z,
// the resistance rounded to 5 significant digits ("0.0000E-0") and the test
// current, TAB-separated, in the general format with "." ("NAN" where the
// instrument gave no number).
std::vector<std::string> ContactTestExportLines(const TElectrodeContactTestData& data);

}  // namespace qv
