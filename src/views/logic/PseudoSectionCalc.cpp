/*
 * Computes what the pseudo-section diagram needs from a task's data: value statistics, the focus
 * points as x and negated depth, a 13-level colour scale, axis limits and ticks, the editable
 * property texts of the axes and diagram records, and a settings file for each task.
 * SectionStatistics fills the value fields of a TDiagramData, GatherSectionPoints widens its x/y
 * extents, and ComputeColorScale and AutoAxisLimits read those fields. ApplySectionProperties
 * checks every field before it writes anything back. A settings file holds the diagram's own
 * settings plus a versioned local section for each section kind.
 */
#include "views/logic/PseudoSectionCalc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "controllers/TaskDataset.h"
#include "model/IniFile.h"
#include "model/KQCommon.h"
#include "model/MMCommon.h"
#include "model/NumberFormat.h"
#include "plotting/CadDiagramRecords.h"
#include "plotting/CadSurfaceDiagram2D.h"

namespace qv {

namespace {

// Seeds for the running minimum and maximum. With no finite value they stay as they are.
constexpr double kMinSeed = 1e35;
constexpr double kMaxSeed = 1e-35;
// Beyond this a truncation to a 64-bit integer would overflow.
constexpr double kLargestWhole = 9e18;
// An axis tick this small against the distances is lost when added to them.
constexpr double kLeastTickOfMagnitude = 1e-12;

bool Whole64(double v)
{
    // Finite and within ±9e18, so truncating with T cannot overflow.
    return std::isfinite(v) && std::fabs(v) < kLargestWhole;
}

std::int64_t T(double v)
{
    // Truncates toward zero; every caller checks Whole64 first.
    return static_cast<std::int64_t>(v);
}

std::string Num(double v)
{
    return FormatGeneral(v, 15);
}

// The smallest 1, 2 or 5 times a power of ten that is at least `v` (> 0).
double NiceStepAtLeast(double v)
{
    // Starts at the power of ten at or below v and tries 1, 2 and 5 times it, then the next
    // decade. For v = 3.7, p is 1 and the result is 5. The 1e-12 slack lets a value a rounding
    // error above a nice step keep that step.
    double p = std::pow(10.0, std::floor(std::log10(v)));
    for (;;) {
        for (double m : {1.0, 2.0, 5.0})
            if (m * p >= v * (1 - 1e-12))
                return m * p;
        p *= 10;
    }
}

// 13 values from a to b (a <= b), the interior ones accumulated step by step.
// Near the ends of the doubles b - a overflows, and a step below an ulp
// rounds each addition up: the values are kept finite and in order.
std::array<double, kSectionLevels> EvenSteps(double a, double b)
{
    std::array<double, kSectionLevels> v{};
    // There are twelve intervals. When a and b lie near opposite ends of the doubles, b - a
    // overflows; dividing each of them first keeps the step finite.
    double step = (b - a) / (kSectionLevels - 1);
    if (!std::isfinite(step))
        step = b / (kSectionLevels - 1) - a / (kSectionLevels - 1);
    double h = a;
    v.front() = a;
    for (std::size_t k = 1; k + 1 < v.size(); ++k) {
        h += step;
        // The cap at b keeps the accumulated rounding from carrying an interior value past the
        // last one.
        v[k] = std::min(h, b);
    }
    v.back() = b;
    return v;
}

// A level rounded to `digits` significant digits; near the ends of the
// doubles the rounding overflows, and the level keeps its exact value (which
// keeps the levels in order: every finite rounding lies inside it).
double RoundedLevel(int digits, double v)
{
    const double r = RoundToSignificantDigits(digits, v);
    return std::isfinite(r) ? r : v;
}

std::string LocalSection(TSectionKind kind)
{
    return "LocalProperties_" + std::string(SectionKindName(kind));
}

}  // namespace

std::string_view SectionKindName(TSectionKind kind)
{
    // Any kind other than Resistivity is named Chargeability.
    return kind == TSectionKind::Resistivity ? "Resistivity" : "Chargeability";
}

// ---------------------------------------------------------------- statistics

TDiagramData SectionStatistics(std::span<const double> values)
{
    TDiagramData d;
    d.Min = kMinSeed;
    d.Max = kMaxSeed;
    std::vector<double> finite;
    finite.reserve(values.size());
    for (double v : values) {
        // Only finite values enter the statistics; NaN and infinite values are counted in Skipped.
        if (std::isfinite(v))
            finite.push_back(v);
        else
            ++d.Skipped;
    }
    d.Count = static_cast<int>(finite.size());
    if (finite.empty()) {
        // With nothing to measure, a geometric mean and spread of 1 make a logarithmic
        // standard-deviation band of exactly 1 to 1; Min and Max keep their seeds.
        d.GeometricMean = d.GeometricStdDev = 1;
        return d;
    }
    double sum = 0;
    for (double v : finite) {
        sum += v;
        if (v < d.Min)
            d.Min = v;
        if (v > d.Max)
            d.Max = v;
    }
    d.Mean = sum / double(finite.size());
    double squares = 0;
    for (double v : finite)
        squares += (v - d.Mean) * (v - d.Mean);
    // Sample variance, divided by n - 1. A single value gives 0 instead of a division by zero.
    d.Variance = finite.size() > 1 ? squares / double(finite.size() - 1) : squares;
    d.StdDev = std::pow(d.Variance, 0.5);
    GeometricMeanAndSpread(finite, d.GeometricMean, d.GeometricStdDev);
    return d;
}

int GatherSectionPoints(const TTaskDataset& dataset, const std::function<double(int row)>& value, TDiagramData& stats,
                        const std::function<void(double x, double y, double v)>& add)
{
    int skipped = 0;
    const int rows = dataset.number_of_datapoints();
    for (int i = 0; i < rows; ++i) {
        // FocusPoint is indexed by row, so it must have at least number_of_datapoints() entries.
        const TPosition& focus = dataset.FocusPoint[static_cast<std::size_t>(i)];
        const double v = value(i);
        // Depth is plotted downward as negative y: a focus point with Z = 5 lands at y = -5.
        const double x = focus.X, y = -focus.Z;
        if (!std::isfinite(v) || !std::isfinite(x) || !std::isfinite(y)) {
            ++skipped;
            continue;
        }
        // The extents are only widened, using the unrounded coordinates; starting values the
        // caller passes in stay if they lie outside the points. The point itself is added rounded
        // to 5 decimals.
        if (x < stats.xMin)
            stats.xMin = x;
        if (x > stats.xMax)
            stats.xMax = x;
        if (y < stats.yMin)
            stats.yMin = y;
        if (y > stats.yMax)
            stats.yMax = y;
        add(RoundToDecimals(5, x), RoundToDecimals(5, y), v);
    }
    return skipped;
}

// ---------------------------------------------------------------- colour scale

const std::array<std::uint32_t, kSectionLevels + 1> kSectionBandColors = {
    0xFF000080u, 0xFF0020C0u, 0xFF006470u, 0xFF00804Cu, 0xFF009834u, 0xFFAC9800u, 0xFFFFB000u,
    0xFFFF8000u, 0xFFFF4C00u, 0xFFF00000u, 0xFFC00000u, 0xFFA80000u, 0xFF900000u, 0xFF800000u,
};

TColorScale ComputeColorScale(const TDiagramData& stats, const TColorScaleRequest& request)
{
    TColorScale scale;
    // A ValueScalingOption of 1 is logarithmic. BoundsOption 1 spans the mean ± NoOfStdDev
    // spreads, 2 takes the user's texts, and any other value takes the data range (starting at 0
    // for chargeability).
    const bool logarithmic = request.ValueScalingOption == 1;
    double lo = stats.Min, hi = stats.Max;
    switch (request.BoundsOption) {
    case 1: {
        const double s = request.NoOfStdDev;
        if (logarithmic) {
            // The spread is a factor: the band is geometric around the mean.
            const double f = std::pow(std::max(stats.GeometricStdDev, 1.0), s);
            lo = stats.GeometricMean / f;
            hi = stats.GeometricMean * f;
        } else {
            lo = stats.Mean - s * stats.StdDev;
            hi = stats.Mean + s * stats.StdDev;
        }
        break;
    }
    case 2:
        // Read in order, stopping at the first that fails: an unreadable
        // minimum leaves both bounds at the data's.
        if (auto v = ParseDouble(request.UserMin)) {
            lo = *v;
            if (auto w = ParseDouble(request.UserMax))
                hi = *w;
            else
                scale.UserBoundsInvalid = true;
        } else {
            scale.UserBoundsInvalid = true;
        }
        break;
    default:
        if (request.Kind == TSectionKind::Chargeability)
            lo = 0;
        break;
    }
    // A bound that is not finite under any option, such as an infinite user entry, falls back to
    // the data range.
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        lo = stats.Min;
        hi = stats.Max;
    }
    if (lo > hi)
        std::swap(lo, hi);
    // Min and Max are recorded before the logarithmic floor below, so they can differ from the
    // first and last levels.
    scale.Min = lo;
    scale.Max = hi;

    std::array<double, kSectionLevels> exact{};
    if (logarithmic) {
        // Logarithms need positive bounds. lo is raised to 0.1 and hi to 0.2, so data lying wholly
        // between 0.05 and 0.15 is scaled from 0.1 to 0.2.
        if (lo < 0.1)
            lo = 0.1;
        if (hi < 0.2)
            hi = 0.2;
        // Even steps of the exponent: bounds of 1 and 1000 give exponent steps of 0.25, so the
        // levels run 1, about 1.778, about 3.162, and on up to 1000.
        exact = EvenSteps(std::log10(lo), std::log10(hi));
        // 10 to the log of the largest double can come out infinite.
        for (double& e : exact)
            e = std::min(std::pow(10.0, e), std::numeric_limits<double>::max());
    } else {
        exact = EvenSteps(lo, hi);
    }

    // Rounding is monotonic, so it can only make neighbours equal; where the
    // exact levels differ, take as many digits as keep them apart.
    const bool distinct = std::adjacent_find(exact.begin(), exact.end(), std::greater_equal<>()) == exact.end();
    // Clamped to the range 1 to 17, which bounds the loop below.
    int digits = std::clamp(request.SignificantDigits, 1, 17);
    for (;;) {
        for (std::size_t k = 0; k < exact.size(); ++k)
            scale.Levels[k] = RoundedLevel(digits, exact[k]);
        const bool collapsed =
            std::adjacent_find(scale.Levels.begin(), scale.Levels.end(), std::greater_equal<>()) != scale.Levels.end();
        // Adds a digit while rounding merges distinct levels. For levels from 100 to 101.2 in
        // steps of 0.1, three digits round 100.1 to 100, so the result is four digits.
        if (!distinct || !collapsed || digits >= 17)
            break;
        ++digits;
    }
    scale.Digits = digits;
    return scale;
}

// ---------------------------------------------------------------- axis limits

TAxisLimits AutoXLimits(double xMin, double xMax, double electrodeSpacingX)
{
    TAxisLimits l;
    // HasX stays false for reversed limits, NaN, or limits beyond ±9e18; the negated <= also
    // rejects NaN.
    if (!(xMin <= xMax) || !Whole64(xMin) || !Whole64(xMax))
        return l;
    l.HasX = true;
    const double s = 20 * electrodeSpacingX;
    const double magnitude = std::max(std::fabs(xMin), std::fabs(xMax));
    // Ticks based on the spacing need a whole span of at least 1 that is not negligible against
    // the coordinates.
    if (Whole64(s) && s >= 1 && s > magnitude * kLeastTickOfMagnitude) {
        // Whole multiples of 20 spacings, worked in whole metres.
        const std::int64_t k = T(s);
        // The C++ % operator keeps the dividend's sign, hence the branches below. With k = 20 and
        // xMin = -35, rMin is -15 and MinX is -40. With xMax = 47, rMax is 7 and MaxX is 60.
        const std::int64_t tMin = T(xMin), rMin = tMin % k;
        const std::int64_t tMax = T(xMax), rMax = tMax % k;
        if (xMin > 0)
            l.MinX = double(tMin - rMin);
        else
            l.MinX = rMin != 0 ? double(tMin - rMin) - s : double(tMin);
        l.MaxX = rMax > 0 ? double(tMax - rMax) + s : double(tMax - rMax);
        l.TickDistanceX = s;
        // Equal limits, such as every point at x = 40, get one tick of width: 40 to 60.
        if (!(l.MaxX > l.MinX))
            l.MaxX = l.MinX + l.TickDistanceX;
        // At huge magnitudes MinX + s can round back to MinX; the round-tick fallback below then
        // takes over.
        if (l.MaxX > l.MinX)
            return l;
    }
    // No usable spacing: a round tick that gives at most ten ticks, and is
    // not lost in the magnitude of the distances (nor below the normal doubles).
    const double extent = xMax - xMin > 0 ? xMax - xMin : 1;
    const double tick = NiceStepAtLeast(
        std::max({extent / 10, magnitude * kLeastTickOfMagnitude, std::numeric_limits<double>::min()}));
    l.MinX = std::floor(xMin / tick) * tick;
    l.MaxX = std::ceil(xMax / tick) * tick;
    l.TickDistanceX = tick;
    if (!(l.MaxX > l.MinX))
        l.MaxX = l.MinX + l.TickDistanceX;
    return l;
}

TAxisLimits AutoAxisLimits(const TDiagramData& stats, double electrodeSpacingX)
{
    TAxisLimits l = AutoXLimits(stats.xMin, stats.xMax, electrodeSpacingX);
    const double yMin = stats.yMin;
    // A finite yMin no greater than yMax is required; otherwise HasY stays false.
    if (Whole64(yMin) && yMin <= stats.yMax) {
        l.HasY = true;
        l.MaxY = 0;
        // MaxY is the surface at 0, and MinY is yMin rounded toward greater depth: -3.2 truncates
        // to -3 and becomes -4.
        l.MinY = yMin != std::trunc(yMin) ? double(T(yMin) - 1) : double(T(yMin));
        // A section at the surface still needs a frame.
        if (!(l.MinY < l.MaxY))
            l.MinY = l.MaxY - 1;
        // The tick is a truncated quarter of the depth read from yMin: a yMin of -10 gives 2; a
        // depth of 4 or less gives 1.
        l.TickDistanceY = -yMin > 4 ? double(T(-yMin / 4)) : 1;
    }
    return l;
}

TAxisLimits DialogYLimits(double minY)
{
    TAxisLimits l;
    if (!Whole64(minY))
        return l;
    l.HasY = true;
    l.MaxY = 0;
    l.MinY = minY != std::trunc(minY) ? double(T(minY) - 1) : double(T(minY));
    // Points at or above the surface still need a frame below it.
    if (!(l.MinY < l.MaxY))
        l.MinY = l.MaxY - 1;
    // Unlike AutoAxisLimits, the tick here is an exact quarter of MinY, not truncated: a MinY of
    // -10 gives 2.5.
    l.TickDistanceY = -l.MinY / 4;
    return l;
}

// ---------------------------------------------------------------- property fields

std::string WithoutLineBreaks(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n')
            c = ' ';
    return out;
}

TSectionPropertyFields ReadSectionProperties(const TCadAxesRecord& axes, const TCadDiagramRecord& diagram)
{
    TSectionPropertyFields f;
    f.Title = diagram.Title();
    f.SubTitle = diagram.SubTitle();
    // The one visibility flag is read from the X label; ApplySectionProperties writes it to both
    // labels.
    f.DirectionsVisible = axes.LabelXVisible();
    // The left direction text lives in LabelX and the right one in LabelY.
    f.DirectionLeft = axes.LabelX();
    f.DirectionRight = axes.LabelY();
    f.DirectionTextSize = Num(axes.LabelSize());
    f.XMax = Num(axes.MaxX());
    f.XMin = Num(axes.MinX());
    f.YMax = Num(axes.MaxY());
    f.YMin = Num(axes.MinY());
    f.LabelIntervalX = Num(axes.TickDistanceX());
    f.LabelIntervalY = Num(axes.TickDistanceY());
    f.VerticalExaggeration = Num(diagram.VerticalExaggeration());
    f.LabelSize = Num(axes.TickLabelSize());
    f.LabelUnitXVisible = axes.LabelUnitXVisible();
    f.LabelUnitYVisible = axes.LabelUnitYVisible();
    f.LabelUnitX = axes.LabelUnitX();
    f.LabelUnitY = axes.LabelUnitY();
    return f;
}

std::optional<TPropertyProblem> ApplySectionProperties(const TSectionPropertyFields& f, TCadAxesRecord& axes,
                                                       TCadDiagramRecord& diagram, bool withLabelUnits)
{
    using K = TPropertyProblem::TKind;
    // Every number is read before anything is applied.
    const std::string* texts[] = {&f.DirectionTextSize, &f.XMin, &f.YMin, &f.XMax, &f.YMax,
                                  &f.LabelIntervalX, &f.LabelIntervalY, &f.VerticalExaggeration, &f.LabelSize};
    double v[std::size(texts)];
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        const auto parsed = ParseDouble(*texts[i]);
        // The first unreadable field ends the check, and its text is quoted in the message;
        // neither record has been changed at that point.
        if (!parsed)
            return TPropertyProblem{K::NotANumber, "'" + *texts[i] + "' is not a valid floating point value"};
        v[i] = *parsed;
    }
    const double labelSize = v[0], minX = v[1], minY = v[2], maxX = v[3], maxY = v[4];
    const double tickX = v[5], tickY = v[6], ve = v[7], tickLabelSize = v[8];
    // Written as negations, so that a NaN also fails each test.
    if (!(tickX > 0) || !(tickY > 0))
        return TPropertyProblem{K::NotPositive, "The label interval must be greater than 0"};
    if (!(ve > 0))
        return TPropertyProblem{K::NotPositive, "The vertical exaggeration must be greater than 0"};
    if (!(minX < maxX))
        return TPropertyProblem{K::EmptyRange, "The X limits need a minimum below the maximum"};
    if (!(minY < maxY))
        return TPropertyProblem{K::EmptyRange, "The Y limits need a minimum below the maximum"};

    // Reached only after every check has passed, so a refused edit leaves the axes and diagram as
    // they were. Line breaks are turned into blanks, because the texts are single-line.
    diagram.SetTitle(WithoutLineBreaks(f.Title));
    diagram.SetSubTitle(WithoutLineBreaks(f.SubTitle));
    axes.SetLabelXVisible(f.DirectionsVisible);
    axes.SetLabelYVisible(f.DirectionsVisible);
    axes.SetLabelX(WithoutLineBreaks(f.DirectionLeft));
    axes.SetLabelY(WithoutLineBreaks(f.DirectionRight));
    axes.SetLabelSize(labelSize);
    axes.SetMinX(minX);
    axes.SetMinY(minY);
    axes.SetMaxX(maxX);
    axes.SetMaxY(maxY);
    axes.SetTickDistanceX(tickX);
    axes.SetTickDistanceY(tickY);
    diagram.SetVerticalExaggeration(ve);
    axes.SetTickLabelSize(tickLabelSize);
    // Without withLabelUnits the unit fields are ignored, and the records keep their units.
    if (withLabelUnits) {
        axes.SetLabelUnitXVisible(f.LabelUnitXVisible);
        axes.SetLabelUnitYVisible(f.LabelUnitYVisible);
        axes.SetLabelUnitX(WithoutLineBreaks(f.LabelUnitX));
        axes.SetLabelUnitY(WithoutLineBreaks(f.LabelUnitY));
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- settings files

std::filesystem::path SectionSettingsFile(const std::filesystem::path& folder, std::string_view taskName,
                                          TSectionKind kind)
{
    // Control characters, DEL and the characters Windows forbids in file names become "_". A task
    // named "a/b" of kind Resistivity gives "a_b_Resistivity.ini".
    std::string name(taskName);
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            c = '_';
    }
    return folder / (name + "_" + std::string(SectionKindName(kind)) + ".ini");
}

void WriteLocalOptions(TIniText& ini, TSectionKind kind, const TLocalDiagramSettings& o)
{
    const std::string s = LocalSection(kind);
    // ReadLocalOptions accepts only the exact version "1.0".
    ini.WriteString(s, "SettingsVersion", "1.0");
    ini.WriteInteger(s, "ScalingOption", o.ValueScalingOption);
    ini.WriteInteger(s, "IPWindowIndex", o.IPWindowIndex);
    ini.WriteInteger(s, "BoundsOption", o.BoundsOption);
    ini.WriteInteger(s, "NoOfStdDev", o.NoOfStdDev);
    ini.WriteInteger(s, "SignificantDigits", o.SignificantDigits);
    ini.WriteBool(s, "DoSumIP", o.DoSumIP);
    ini.WriteFloat(s, "UserDefMin", o.UserDefMin);
    ini.WriteFloat(s, "UserDefMax", o.UserDefMax);
}

bool ReadLocalOptions(const TIniText& ini, TSectionKind kind, TLocalDiagramSettings& o, int ipWindows)
{
    const std::string s = LocalSection(kind);
    // A missing or different version rejects the whole section before anything is read, so `o` is
    // left unchanged.
    if (ini.ReadString(s, "SettingsVersion", "0.0") != "1.0")
        return false;
    // Each value is clamped into its range, with the current value in `o` as the default for a
    // missing key; a stored NoOfStdDev of 25 becomes 10.
    o.ValueScalingOption = std::clamp(ini.ReadInteger(s, "ScalingOption", o.ValueScalingOption), 0, 1);
    // IPWindowIndex counts from 1 and is bounded by ipWindows; with no windows the only value is
    // 1.
    o.IPWindowIndex = std::clamp(ini.ReadInteger(s, "IPWindowIndex", o.IPWindowIndex), 1, std::max(ipWindows, 1));
    o.BoundsOption = std::clamp(ini.ReadInteger(s, "BoundsOption", o.BoundsOption), 0, 2);
    o.NoOfStdDev = std::clamp(ini.ReadInteger(s, "NoOfStdDev", o.NoOfStdDev), 1, 10);
    o.SignificantDigits = std::clamp(ini.ReadInteger(s, "SignificantDigits", o.SignificantDigits), 1, 10);
    o.DoSumIP = ini.ReadBool(s, "DoSumIP", o.DoSumIP);
    o.UserDefMin = ini.ReadFloat(s, "UserDefMin", o.UserDefMin);
    o.UserDefMax = ini.ReadFloat(s, "UserDefMax", o.UserDefMax);
    return true;
}

void SaveSectionSettings(const std::filesystem::path& file, TSectionKind kind, const TCadSurfaceDiagram2D& diagram,
                         const TLocalDiagramSettings& options)
{
    // The diagram's settings and the local section are written inside one Update call on the same
    // text.
    TIniFile(file).Update([&](TIniText& text) {
        diagram.SaveSettings(text);
        WriteLocalOptions(text, kind, options);
    });
}

bool LoadSectionSettings(const std::filesystem::path& file, TSectionKind kind, TCadSurfaceDiagram2D& diagram,
                         TLocalDiagramSettings& options, int ipWindows)
{
    std::error_code ec;
    // A missing file, or an error while checking it (reported through ec rather than thrown),
    // gives false.
    if (!std::filesystem::is_regular_file(file, ec))
        return false;
    const TIniText text = TIniFile(file).Load();
    // The local options are checked before the diagram is touched, so a file with the wrong
    // version changes neither the diagram nor `options`.
    if (!ReadLocalOptions(text, kind, options, ipWindows))
        return false;
    diagram.LoadSettings(text);
    return true;
}

}  // namespace qv
