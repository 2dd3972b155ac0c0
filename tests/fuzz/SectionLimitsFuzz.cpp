// The pseudosection's colour levels and automatic axis limits, for values,
// bounds, extents and spacings from anywhere in the doubles: the levels are
// finite and never fall (and are distinct where the range leaves room), the
// limits are finite, in order and have a positive tick.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "model/NumberFormat.h"
#include "views/logic/PseudoSectionCalc.h"

using namespace qv;

namespace {

constexpr double Max = std::numeric_limits<double>::max();

// Mostly numbers near the ends and the middle of the doubles or small halves,
// sometimes eight raw bytes.
double Number(fuzz::Input& input)
{
    static const double specials[] = {
        0.0, -0.0, 0.1, 0.2, 1, -1, 13, 1 + 0x1p-52, 1 + 7 * 0x1p-52, 5e-324, -5e-324, 2.2250738585072014e-308,
        1e-300, 1e15, 0x1p53, -0x1p53, 0x1p53 + 2, 9e18, -9e18, 8.9e18, 1e300, -1e300, 5.8e299, -1.7e308, Max, -Max,
        Max / 2, std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY};
    const std::uint8_t b = input.Byte();
    if (b < std::size(specials)) return specials[b];
    if (b < 200) return (static_cast<int>(b) - 115) / 2.0;
    return input.Double();
}

// The size of one step of the doubles at the magnitude of a and b.
double Ulp(double a, double b)
{
    const double m = std::max(std::fabs(a), std::fabs(b));
    return std::nextafter(m, INFINITY) - m;
}

void CheckLevels(const TDiagramData& stats, const TColorScaleRequest& request)
{
    const TColorScale s = ComputeColorScale(stats, request);
    for (double v : s.Levels) QV_FUZZ_CHECK(std::isfinite(v));
    QV_FUZZ_CHECK(std::is_sorted(s.Levels.begin(), s.Levels.end()));
    QV_FUZZ_CHECK(std::isfinite(s.Min) && std::isfinite(s.Max) && s.Min <= s.Max);
    // A linear range of many steps of the doubles per level keeps its levels apart.
    if (request.ValueScalingOption == 0 && s.Max / 12 - s.Min / 12 > 64 * Ulp(s.Min, s.Max))
        for (std::size_t k = 1; k < s.Levels.size(); ++k) QV_FUZZ_CHECK(s.Levels[k - 1] < s.Levels[k]);
}

void CheckX(const TAxisLimits& l)
{
    if (!l.HasX) return;
    QV_FUZZ_CHECK(std::isfinite(l.MinX) && std::isfinite(l.MaxX) && std::isfinite(l.TickDistanceX));
    QV_FUZZ_CHECK(l.MinX < l.MaxX);
    QV_FUZZ_CHECK(l.TickDistanceX > 0);
}

void CheckY(const TAxisLimits& l)
{
    if (!l.HasY) return;
    QV_FUZZ_CHECK(std::isfinite(l.MinY) && std::isfinite(l.MaxY) && std::isfinite(l.TickDistanceY));
    QV_FUZZ_CHECK(l.MinY < l.MaxY);
    QV_FUZZ_CHECK(l.TickDistanceY > 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::uint8_t options = input.Byte();

    // Levels from the statistics of a few values, with the user's bounds as
    // typed or as numbers written out.
    std::vector<double> values(input.Byte() % 8);
    for (double& v : values) v = Number(input);
    const TDiagramData stats = SectionStatistics(values);
    TColorScaleRequest request;
    request.Kind = options & 1 ? TSectionKind::Chargeability : TSectionKind::Resistivity;
    request.ValueScalingOption = options >> 1 & 1;
    request.BoundsOption = (options >> 2 & 3) % 3;
    request.NoOfStdDev = 1 + input.Byte() % 10;
    request.SignificantDigits = 1 + input.Byte() % 10;
    if (options & 16) {
        request.UserMin = input.Text();
        request.UserMax = input.Text();
    } else {
        request.UserMin = FormatGeneral(Number(input), 17);
        request.UserMax = FormatGeneral(Number(input), 17);
    }
    CheckLevels(stats, request);

    // Limits from extents and a spacing.
    TDiagramData extents;
    extents.xMin = Number(input);
    extents.xMax = Number(input);
    extents.yMin = Number(input);
    extents.yMax = Number(input);
    const double spacing = Number(input);
    CheckX(AutoXLimits(extents.xMin, extents.xMax, spacing));
    const TAxisLimits both = AutoAxisLimits(extents, spacing);
    CheckX(both);
    CheckY(both);
    CheckY(DialogYLimits(extents.yMin));
    return 0;
}
