#pragma once
// The triangulation of a section: scattered (x, y, value) points in, triangles
// out. Points with equal coordinates are merged as they arrive; the points are
// triangulated with the built-in triangulator (or an outside mesh generator);
// the triangles can be draped onto a polyline and clipped to the axes
// rectangle; each triangle answers where a level value crosses it.
//
// Triangles refer to their corners by index, so draping the points moves the
// triangles with them. The clipped (visible) triangles are copies, built anew
// by every `Clip`.

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plotting/Diagnostics.h"
#include "plotting/ProcessRunner.h"

namespace qv {

enum class TTriangleImplementation { tiInternal, tiExternal };
enum class TTriangleDuplicateProcessing { tdIgnore, tdReplace, tdMean };
// Stored and passed on only; no operation depends on them.
enum class TTriangleClipProcessing {
    tpDoNothing,
    tpClip,
    tpRemove,
    tpRemoveReverse,
    tpRemoveCrossing,
    tpRemoveCrossingReverse
};
enum class TTriangleType { ttInside, ttCrossing, ttOutside };

struct TTrianglePoint {
    double X = 0;
    double Y = 0;
    double Value = 0;

    void AssignFrom(const TTrianglePoint& p) { *this = p; }
};

struct TTriangleElement {
    // Corners 1, 2 and 3.
    std::array<TTrianglePoint, 3> TriPoints;

    // Where does the level `value` cross this triangle? Each edge, in the order
    // (1, 2), (1, 3), (2, 3), is crossed when min <= value < max of its corner
    // values (never when they are equal); p1 and p2 become the first two
    // crossings, linearly interpolated, with `value` as their value. False,
    // with p1 and p2 untouched, when no edge is crossed.
    bool GetIntersectionPoints(double value, TTrianglePoint& p1, TTrianglePoint& p2) const;
};

// A polyline of (x, y) points that sections can be draped onto.
class TTrianglePolyline {
public:
    int Count() const { return static_cast<int>(m_points.size()); }
    // Point i (0-based), or nothing outside the range.
    const TTrianglePoint* Points(int i) const;
    void Clear() { m_points.clear(); }
    void AddPoint(double x, double y) { m_points.push_back({x, y, 0}); }

    // The height at x: the first y at or before the first point, the last y at
    // or after the last one, otherwise interpolated between the first pair of
    // points with x(i) <= x < x(i+1); the last y when no pair brackets x
    // (points not ascending in x). 0 for an empty polyline.
    double Interpolate(double x) const;

private:
    static double Between(const TTrianglePoint& a, const TTrianglePoint& b, double x);

    std::vector<TTrianglePoint> m_points;
};

struct TTriangleClipRect {
    double Left = -1;
    double Right = 1;
    double Top = 1;
    double Bottom = -1;
};

// The triangles of an element file of the outside mesh generator (a count
// line, then one line per triangle: its number and three 1-based point
// numbers, "#" starting a comment), as 0-based point indices below
// `pointCount`; or, in `Problem`, why the file cannot be used.
struct TElementFile {
    std::vector<std::array<int, 3>> Elements;
    std::string Problem;
};
TElementFile ParseElementFile(std::string_view text, int pointCount);

class TTriangle {
public:
    // Settings.
    TTriangleImplementation TriangleImplementation = TTriangleImplementation::tiInternal;
    // The outside mesh generator: a plain file name in `ProgramFolder`, or an
    // absolute path.
    std::string TriangleExecutable;
    // Base name of the exchange files; a plain file name.
    std::string Modelname = "temp";
    bool QualityMesh = false;
    double MinAngle = -1;
    TTriangleDuplicateProcessing DuplicateProcessing = TTriangleDuplicateProcessing::tdMean;
    bool ClipPolyline = false;
    TTriangleClipProcessing TriangleClipProcessing = TTriangleClipProcessing::tpClip;
    TTriangleClipRect TriangleClipRect;
    // While set, `ElementCount` and `Elements` serve the clipped triangles.
    bool ClipActive = false;
    TTrianglePolyline OffsetPolyline;

    // Where problems are reported.
    DiagnosticsSink* Diagnostics = &NullDiagnostics();
    // How the outside generator is run, where it is looked for (empty: the
    // folder of the running program), and how long it may take.
    ProcessRunner* Runner = &DefaultProcessRunner();
    std::filesystem::path ProgramFolder;
    std::chrono::milliseconds GeneratorTimeout{120000};

    TTriangle();

    // Empties points and triangles; the value range starts again at
    // -1e300 / +1e300. The clipped triangles stay until the next `Clip`.
    void Clear();

    // Adds a point, or merges it into the point with exactly the same
    // coordinates by `DuplicateProcessing` (a merge leaves `MaxValue` and
    // `MinValue` alone). Points whose coordinates or value are not finite, or
    // whose coordinates reach 1e15 in magnitude, are left out and reported
    // once by the next `Execute`.
    void AddPoint(double x, double y, double value);

    // Triangulates the points. The extents (`MinPoint`, `MaxPoint`) become
    // those of the triangles' corners; with the built-in triangulator the
    // points are then in ascending x and the value range is recomputed.
    // Fewer than three distinct points give no triangles and extents of
    // +-1e300, which callers must not use as a picture area.
    void Execute();

    // Clips the triangles to `TriangleClipRect`: triangles inside are kept as
    // they are, triangles crossing the border are cut exactly to it (values
    // interpolated linearly) and fanned into pieces. Sets `ClipActive`.
    void Clip();
    // Forgets the clipped triangles and sets `ClipActive`.
    void UnClip();

    // Adds the offset polyline's height at each point's x to its y; the
    // extents become those of all points.
    void Offset();

    // Did the latest `Execute` give triangles (whatever a clip left of them)?
    bool HasTriangles() const { return !m_elements.empty(); }

    int PointCount() const { return static_cast<int>(m_points.size()); }
    const TTrianglePoint* Points(int i) const;
    int ElementCount() const;
    // Triangle i (0-based) of the clipped triangles while `ClipActive`, else
    // of the triangulation; nothing outside the range.
    std::optional<TTriangleElement> Elements(int i) const;

    double MaxValue() const { return FMaxValue; }
    double MinValue() const { return FMinValue; }
    const TTrianglePoint& MaxPoint() const { return FMaxPoint; }
    const TTrianglePoint& MinPoint() const { return FMinPoint; }

private:
    struct PointKey {
        double x, y;
        bool operator==(const PointKey&) const = default;
    };
    struct PointKeyHash {
        std::size_t operator()(const PointKey& k) const;
    };
    struct Merged {
        double sum;
        long long count;
    };

    void AppendPoint(const TTrianglePoint& p);
    void ResetExtents();
    void Widen(const TTrianglePoint& p);
    void ExecuteInternal();
    void ExecuteExternal();
    bool ReadElementFile(const std::filesystem::path& file);
    void Report(TDiagnosticSeverity severity, const std::string& procedure,
                const std::string& text) const;

    std::vector<TTrianglePoint> m_points;
    std::vector<Merged> m_merged;
    std::unordered_map<PointKey, int, PointKeyHash> m_index;
    std::vector<std::array<int, 3>> m_elements;
    std::vector<TTriangleElement> m_visible;
    double FMaxValue = 0;
    double FMinValue = 0;
    TTrianglePoint FMaxPoint;
    TTrianglePoint FMinPoint;
    long long m_leftOut = 0;
    long long m_flushed = 0;
};

}  // namespace qv
