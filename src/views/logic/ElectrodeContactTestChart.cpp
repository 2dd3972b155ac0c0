/*
 * Turns contact-test data into what the chart and the export use. The number of dimensions and the
 * nonzero extents choose the axis entries, an entry string maps back to 0/1 axis flags, the flags
 * become axis indices, and those indices pick each plotted point's coordinates. Title numbers and
 * exported resistances are rounded by formatting them with a pattern and parsing the text back.
 */
#include "views/logic/ElectrodeContactTestChart.h"

#include <cmath>

#include "model/ContactTestData.h"
#include "model/NumberFormat.h"

namespace qv {

namespace {

// Index 0 is X, 1 is Y, and any other value is Z.
double Axis(const TPosition& p, int axis)
{
    return axis == 0 ? p.X : axis == 1 ? p.Y : p.Z;
}

// Rounds through a pattern's text, as the number would be read back from it.
double RoundedThrough(double v, const char* pattern)
{
    // NaN and infinities are returned unchanged without being formatted.
    if (!std::isfinite(v))
        return v;
    // If the formatted text does not parse, the unrounded value is kept. For example, 1234.5 with
    // "0.00E-0" reads back as 1230.
    return ParseDoubleOr(FormatPattern(v, pattern), v);
}

}  // namespace

char AxisLetter(int axis)
{
    return axis == 0 ? 'X' : axis == 1 ? 'Y' : 'Z';
}

TContactAxisChoice ContactAxisChoice(const TElectrodeContactTestData& data)
{
    TContactAxisChoice c;
    const TPosition d = data.getDimensions();
    c.Dimensions = data.getNumberDimension();
    // An extent counts only when it is exactly nonzero.
    const bool x = d.X != 0, y = d.Y != 0, z = d.Z != 0;
    switch (c.Dimensions) {
    case 1:
        // The first nonzero axis wins, and Z is used when none is nonzero.
        c.Entries = {x ? "X" : y ? "Y" : "Z"};
        break;
    case 2:
        c.Entries = {x && y ? "X + Y" : x && z ? "X + Z" : "Y + Z"};
        break;
    case 3:
        // Only three dimensions give a choice the user may change.
        c.Entries = {"X + Y", "X + Z", "Y + Z"};
        c.Enabled = true;
        break;
    // Any other count leaves Entries empty, Enabled false and Active all zero.
    default:
        break;
    }
    // Active is the first entry's axes, so "X + Y" gives (1, 1, 0).
    if (!c.Entries.empty())
        c.Active = ContactAxesOfEntry(c.Entries.front());
    return c;
}

TPosition ContactAxesOfEntry(const std::string& entry)
{
    TPosition p;
    if (entry.size() != 1 && entry.size() != 5)
        return p;
    // A five-character entry needs " + " in the middle. Repeated letters are not rejected, so "X +
    // X" gives (1, 0, 0).
    if (entry.size() == 5 && entry.substr(1, 3) != " + ")
        return p;
    for (const char c : entry) {
        if (c == 'X')
            p.X = 1;
        else if (c == 'Y')
            p.Y = 1;
        else if (c == 'Z')
            p.Z = 1;
        else if (c != ' ' && c != '+')
            return {};
    }
    return p;
}

std::vector<int> ContactShownAxes(const TPosition& active)
{
    std::vector<int> axes;
    for (int a = 0; a < 3; ++a) {
        if (Axis(active, a) != 0)
            axes.push_back(a);
    }
    return axes;
}

std::string ContactAxisTitle(int axis)
{
    return std::string("Electrode Position ") + AxisLetter(axis) + " [m]";
}

std::string ContactTitleNumber(double v)
{
    return FormatGeneral(RoundedThrough(v, "0.00E-0"));
}

std::string ContactTestTitle(const std::string& projectName, const std::string& taskName,
                             const TElectrodeContactTestData& data)
{
    return projectName + " - " + taskName + "  (mean = " + ContactTitleNumber(data.averageResistance()) +
           "ohm, var.coef. = " + ContactTitleNumber(data.variationCoefficient()) + "%)";
}

std::vector<TContactPoint> ContactPoints(const TElectrodeContactTestData& data, const std::vector<int>& axes)
{
    std::vector<TContactPoint> points;
    const int n = data.nDataValues();
    for (int i = 0; i < n; ++i) {
        const TPosition p = data.getElectrodePosition(i);
        const double r = data.getResistanceValue(i);
        TContactPoint point;
        // Axes that are not shown give 0, so with one axis every V is 0.
        point.U = axes.empty() ? 0 : Axis(p, axes[0]);
        point.V = axes.size() < 2 ? 0 : Axis(p, axes[1]);
        // Infinite resistances are kept here, unlike NaN ones, and are marked below.
        if (std::isnan(r) || !std::isfinite(point.U) || !std::isfinite(point.V))
            continue;
        point.Resistance = r;
        // Values such as -1, 0 or +inf are marked.
        point.Marked = !(r > 0) || std::isinf(r);
        // Numbers count skipped electrodes too, so a left-out electrode leaves a gap.
        point.Electrode = i + 1;
        points.push_back(point);
    }
    return points;
}

double ContactLogFloor(const std::vector<TContactPoint>& points)
{
    double floor = 0;
    for (const TContactPoint& p : points) {
        // A floor of 0 means none found yet. Only unmarked points count, so the floor is positive
        // and finite.
        if (!p.Marked && (floor == 0 || p.Resistance < floor))
            floor = p.Resistance;
    }
    return floor > 0 ? floor : 1;
}

std::vector<std::string> ContactTestExportLines(const TElectrodeContactTestData& data)
{
    // Every electrode is exported, including those ContactPoints leaves out.
    std::vector<std::string> lines{"X[m]\tY[m]\tZ[m]\tRc[ohm]\tItest[A]"};
    const int n = data.nDataValues();
    for (int i = 0; i < n; ++i) {
        const TPosition p = data.getElectrodePosition(i);
        lines.push_back(FormatGeneral(p.X) + "\t" + FormatGeneral(p.Y) + "\t" + FormatGeneral(p.Z) + "\t" +
                        FormatGeneral(RoundedThrough(data.getResistanceValue(i), "0.0000E-0")) + "\t" +
                        FormatGeneral(data.getCurrentValue(i)));
    }
    return lines;
}

}  // namespace qv
