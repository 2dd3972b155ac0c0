#pragma once
// The calculations behind the pseudosection view, free of any window system:
// statistics of the plotted values, the 13 colour levels, the automatic axis
// limits, the texts of the diagram property fields and the per-task settings
// files.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv {

class TCadAxesRecord;
class TCadDiagramRecord;
class TCadSurfaceDiagram2D;
class TIniText;
class TTaskDataset;

inline constexpr const char* kPseudoSectionUnit = "PseudoSectionToolFrame";

// Statistics and extents of one plotted quantity. The extents start empty
// (+1e300 .. -1e300) and only ever widen.
struct TDiagramData {
    double Mean = 0;
    double Variance = 0;  // sample variance
    double StdDev = 0;
    double GeometricMean = 0;
    double GeometricStdDev = 0;  // a factor, at least 1
    double Min = 0;
    double Max = 0;
    double xMin = 1e300;
    double xMax = -1e300;
    double yMin = 1e300;
    double yMax = -1e300;
    int Count = 0;    // finite values the statistics cover
    int Skipped = 0;  // values left out because they are not finite
};

// What the user chose for one quantity.
struct TLocalDiagramSettings {
    bool DoSumIP = false;
    int IPWindowIndex = 0;       // 1-based
    int ValueScalingOption = 0;  // 0 linear, 1 logarithmic
    int BoundsOption = 0;        // 0 data max/min, 1 mean +/- std devs, 2 user defined
    int NoOfStdDev = 0;
    double UserDefMin = 0;
    double UserDefMax = 0;
    int SignificantDigits = 0;

    friend bool operator==(const TLocalDiagramSettings&, const TLocalDiagramSettings&) = default;
};

enum class TSectionKind { Resistivity, Chargeability };
// "Resistivity" or "Chargeability": the kind's part of file and section names.
std::string_view SectionKindName(TSectionKind kind);

// ---- statistics

// Mean, sample variance (the plain sum of squares for one value), geometric
// mean and spread, min (from 1e35 down) and max (from 1e-35 up) of the finite
// values; the others are counted in `Skipped`. The extents are left alone.
// Without finite values: mean 0, variance 0, geometric mean and spread 1.
TDiagramData SectionStatistics(std::span<const double> values);

// Feeds every data point with a finite value to `add` at (focus X, -focus Z)
// rounded to 5 decimals, widening `stats`' extents by the unrounded position;
// returns the number of points left out.
int GatherSectionPoints(const TTaskDataset& dataset, const std::function<double(int row)>& value,
                        TDiagramData& stats, const std::function<void(double x, double y, double v)>& add);

// ---- colour scale

inline constexpr int kSectionLevels = 13;

struct TColorScaleRequest {
    TSectionKind Kind = TSectionKind::Resistivity;
    int ValueScalingOption = 1;
    int BoundsOption = 0;
    int NoOfStdDev = 1;
    std::string UserMin;  // the user's bounds as typed
    std::string UserMax;
    int SignificantDigits = 2;
};

struct TColorScale {
    double Min = 0;  // the bounds chosen, before the logarithmic scale's floor
    double Max = 0;
    std::array<double, kSectionLevels> Levels{};
    int Digits = 2;                  // significant digits the levels were rounded to
    bool UserBoundsInvalid = false;  // a user bound was not a number
};

// Bounds by the option, then 13 levels spaced evenly (in log10 for the
// logarithmic scale, which starts at 0.1 at the least and ends at 0.2 at the
// least), interior levels accumulated step by step, each rounded to the
// significant digits. Where that rounding would make two levels of a narrow
// range equal, more digits are used. The logarithmic standard-deviation band
// is geometric: mean / spread^s .. mean * spread^s. Bounds given the wrong
// way round are swapped.
TColorScale ComputeColorScale(const TDiagramData& stats, const TColorScaleRequest& request);

// The band colours (opaque 0xAARRGGBB), band i drawn in device entry i + 1.
extern const std::array<std::uint32_t, kSectionLevels + 1> kSectionBandColors;

// ---- axis limits

struct TAxisLimits {
    bool HasX = false;  // false: the X extent is empty or absurd, leave X alone
    double MinX = 0, MaxX = 0, TickDistanceX = 0;
    bool HasY = false;
    double MinY = 0, MaxY = 0, TickDistanceY = 0;
};

// X: the extent snapped outwards to whole multiples of 20 electrode spacings,
// ticks at that distance; when that is below 1 m (or lost in the magnitude of
// the distances), a 1-2-5 tick giving at most 10 ticks over the extent. Y:
// from the surface (0) down to the next whole metre below the deepest point,
// about four ticks. Limits given always span a non-empty range.
TAxisLimits AutoAxisLimits(const TDiagramData& stats, double electrodeSpacingX);
// The X part alone, on the extent xMin .. xMax.
TAxisLimits AutoXLimits(double xMin, double xMax, double electrodeSpacingX);
// The settings dialog's Y rule: MinY to the next whole metre below, MaxY 0,
// TickDistanceY a quarter of the depth. A MinY at or above the surface gives
// -1 .. 0, so that the limits are always in order.
TAxisLimits DialogYLimits(double minY);

// ---- diagram property fields ("Basic info", "Geometrical limits" and the
// settings dialog): numbers as general-format texts

struct TSectionPropertyFields {
    std::string Title;
    std::string SubTitle;
    bool DirectionsVisible = true;
    std::string DirectionLeft;
    std::string DirectionRight;
    std::string DirectionTextSize;
    std::string XMin, XMax, YMin, YMax;
    std::string LabelIntervalX, LabelIntervalY;
    std::string VerticalExaggeration;
    std::string LabelSize;
    // The settings dialog's axis unit captions.
    bool LabelUnitXVisible = true;
    bool LabelUnitYVisible = true;
    std::string LabelUnitX;
    std::string LabelUnitY;
};

TSectionPropertyFields ReadSectionProperties(const TCadAxesRecord& axes, const TCadDiagramRecord& diagram);

// Why a set of fields cannot be applied.
struct TPropertyProblem {
    enum class TKind { NotANumber, NotPositive, EmptyRange };
    TKind Kind = TKind::NotANumber;
    std::string Text;  // the message for the user
};

// Checks every field first and applies all of them or none: a number field
// that does not read, a label interval or exaggeration of 0 or less, or
// limits whose minimum is not below their maximum are refused. Texts lose
// their line breaks. With `withLabelUnits` the unit captions are applied
// too.
std::optional<TPropertyProblem> ApplySectionProperties(const TSectionPropertyFields& fields, TCadAxesRecord& axes,
                                                       TCadDiagramRecord& diagram, bool withLabelUnits);

// The text without CR and LF (each replaced by a blank), for values written
// to settings files.
std::string WithoutLineBreaks(std::string_view text);

// ---- per-task settings files

// `folder`/<task name>_<kind>.ini; of the task name only the characters a
// file name cannot hold (\ / : * ? " < > | and control characters) are
// replaced by "_", so that names written before still match.
std::filesystem::path SectionSettingsFile(const std::filesystem::path& folder, std::string_view taskName,
                                          TSectionKind kind);

// The "LocalProperties_<kind>" section with "SettingsVersion" 1.0.
void WriteLocalOptions(TIniText& ini, TSectionKind kind, const TLocalDiagramSettings& options);
// Reads the section into `options` (each key defaulting to its current
// value, out-of-range values clamped to what the controls allow, the window
// to 1 .. `ipWindows`) when its "SettingsVersion" is exactly "1.0"; false,
// with nothing read, otherwise.
bool ReadLocalOptions(const TIniText& ini, TSectionKind kind, TLocalDiagramSettings& options, int ipWindows);

// Writes the diagram's sections and the options into the file in one atomic
// replacement; other lines of an existing file stay. Throws EFileError.
void SaveSectionSettings(const std::filesystem::path& file, TSectionKind kind, const TCadSurfaceDiagram2D& diagram,
                         const TLocalDiagramSettings& options);
// Reads options and diagram sections when the file exists and has version
// "1.0"; false, with nothing read, otherwise. Throws EFileError for a file
// that exists but cannot be read.
bool LoadSectionSettings(const std::filesystem::path& file, TSectionKind kind, TCadSurfaceDiagram2D& diagram,
                         TLocalDiagramSettings& options, int ipWindows);

}  // namespace qv
