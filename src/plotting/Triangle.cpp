/*
 * Turns scattered (x, y, value) points into triangles and reworks them. AddPoint merges points
 * with exactly equal coordinates through a hash index into m_points, keeping running sums in the
 * parallel m_merged. Execute then triangulates either with TDelaunay, renumbering the points in
 * its order, or by writing a node file into a private temporary folder, running the outside
 * generator there through Runner and parsing its element file. Triangles are kept as index triples
 * into m_points, so Offset, which moves the points, moves them too. Clip instead copies corners
 * into m_visible, which ElementCount and Elements serve while ClipActive is set.
 */
#include "plotting/Triangle.h"

#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>

#include "model/Folders.h"
#include "model/NumberFormat.h"
#include "plotting/ConvexPieces.h"
#include "plotting/Delaunay.h"

namespace qv {

namespace {

// The module name under which every diagnostic of this file is reported.
constexpr const char* kModule = "Triangle";

// Keeps a name inside its folder: empty, "." and ".." fail, as does any name containing '/' or a
// NUL byte. The two-character string_view puts the NUL into the search set; a plain literal would
// end at it.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

std::string Int(long long v)
{
    // 24 characters hold any long long; the longest text, that of the minimum, takes 20.
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

// A real in scientific notation with every digit needed to read it back
// exactly, right-aligned in 23 characters.
std::string Scientific23(double v)
{
    char buffer[40];
    // Sixteen digits after the point give 17 significant digits, enough to read any double back
    // exactly. 1.0 becomes "1.0000000000000000e+00", 22 characters, padded with one blank; a
    // negative value with a three-digit exponent needs 24 and is left unpadded.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific, 16);
    std::string text(buffer, r.ptr);
    if (text.size() < 23) text.insert(0, 23 - text.size(), ' ');
    return text;
}

// A fresh private folder for one run of the outside generator, removed with
// everything in it when the run is over.
class ExchangeFolder {
public:
    ExchangeFolder()
    {
        std::error_code ec;
        // mkdtemp replaces the XXXXXX in place, so the pattern is kept in a writable string. On
        // any failure m_path stays empty, which ExecuteExternal checks before using the folder.
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "qv-mesh-XXXXXX").string();
        if (ec) return;
        if (mkdtemp(pattern.data())) m_path = pattern;
    }
    ~ExchangeFolder()
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    ExchangeFolder(const ExchangeFolder&) = delete;
    ExchangeFolder& operator=(const ExchangeFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The whitespace-separated fields of the meaningful lines of a file in the
// mesh generator's formats: "#" starts a comment, blank lines are skipped.
std::vector<std::vector<std::string_view>> FieldLines(std::string_view text)
{
    std::vector<std::vector<std::string_view>> lines;
    std::size_t start = 0;
    // The fields of the last line count even when the text does not end in a newline; start then
    // lands past the end, which stops the loop.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        std::vector<std::string_view> fields;
        std::size_t i = 0;
        // Blanks, tabs, carriage returns and commas all separate fields, so both "1 2" and "1,2\r"
        // give the two fields "1" and "2".
        while (i < line.size()) {
            while (i < line.size() && std::strchr(" \t\r\v\f,", line[i])) ++i;
            const std::size_t from = i;
            while (i < line.size() && !std::strchr(" \t\r\v\f,", line[i])) ++i;
            if (i > from) fields.push_back(line.substr(from, i - from));
        }
        // Lines left empty once the comment is cut are dropped, so entry i of the result is the
        // i-th meaningful line, not line i of the file.
        if (!fields.empty()) lines.push_back(std::move(fields));
    }
    return lines;
}

bool ParseLong(std::string_view field, long long& out)
{
    const auto r = std::from_chars(field.data(), field.data() + field.size(), out);
    // The whole field must be an integer: "12abc", "1.0" and values beyond long long all fail.
    return r.ec == std::errc() && r.ptr == field.data() + field.size();
}

// The crossing of edge p-q with the line where coordinate `axis`
// (&TTrianglePoint::X or ::Y) equals `at`.
TTrianglePoint Crossing(const TTrianglePoint& p, const TTrianglePoint& q, double TTrianglePoint::*axis,
                        double at)
{
    // The fraction given to EdgePoint is how far along p-q the coordinate reaches `at`. Afterwards
    // the coordinate is set to `at` itself, so rounding in that fraction cannot leave the point
    // off the cut line.
    TTrianglePoint r = EdgePoint(p, q, [&](const TTrianglePoint& a, const TTrianglePoint& b) {
        return (at - a.*axis) / (b.*axis - a.*axis);
    });
    r.*axis = at;
    return r;
}

}  // namespace

// --- elements -------------------------------------------------------------

bool TTriangleElement::GetIntersectionPoints(double value, TTrianglePoint& p1,
                                             TTrianglePoint& p2) const
{
    static constexpr int kEdges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    TTrianglePoint found[2];
    int count = 0;
    for (const auto& edge : kEdges) {
        const TTrianglePoint& a = TriPoints[edge[0]];
        const TTrianglePoint& b = TriPoints[edge[1]];
        if (a.Value == b.Value) continue;
        // The half-open test stops a level equal to a corner value from being counted on both
        // edges that meet at that corner. Corner values 0, 10, 5 at level 5: edge (1,2) gives t =
        // 0.5, its midpoint; edge (1,3) fails because 5 < 5 is false; edge (2,3) gives t = (5 -
        // 10) / (5 - 10) = 1, which is corner 3 itself.
        if (!(std::min(a.Value, b.Value) <= value && value < std::max(a.Value, b.Value))) continue;
        const double t = (value - a.Value) / (b.Value - a.Value);
        found[count++] = {(1 - t) * a.X + t * b.X, (1 - t) * a.Y + t * b.Y, value};
        if (count == 2) break;
    }
    if (count < 2) return false;
    p1.AssignFrom(found[0]);
    p2.AssignFrom(found[1]);
    return true;
}

// The height at x on the segment a-b (a.X <= x < b.X). The plain formula is
// kept wherever it cannot overflow, so ordinary sections drape as they always
// have; steep or far-flung segments go through the fraction of the way along,
// which stays finite for any finite corners.
double TTrianglePolyline::Between(const TTrianglePoint& a, const TTrianglePoint& b, double x)
{
    const double width = b.X - a.X;
    const double rise = b.Y - a.Y;
    // In the fallback, a.X = -1e308 and b.X = 1e308 make the width infinite, so t is taken from
    // the halved coordinates, which stay finite.
    if (std::isfinite(width) && std::isfinite(rise)) {
        const double y = a.Y + rise * (x - a.X) / width;
        if (std::isfinite(y)) return y;
    }
    // Halving is exact here: the halves of numbers this large are normal.
    const double t = std::isfinite(width) ? (x - a.X) / width : (x / 2 - a.X / 2) / (b.X / 2 - a.X / 2);
    if (std::isfinite(rise)) return a.Y + rise * t;
    return a.Y * (1 - t) + b.Y * t;
}

const TTrianglePoint* TTrianglePolyline::Points(int i) const
{
    return i >= 0 && i < Count() ? &m_points[static_cast<std::size_t>(i)] : nullptr;
}

double TTrianglePolyline::Interpolate(double x) const
{
    if (m_points.empty()) return 0;
    // An x outside the polyline's span takes the height of the nearest end, so the height is flat
    // beyond both ends.
    if (x <= m_points.front().X) return m_points.front().Y;
    if (x >= m_points.back().X) return m_points.back().Y;
    // A linear scan on every call, so draping n points over a polyline of m points costs up to n
    // times m steps.
    for (std::size_t i = 0; i + 1 < m_points.size(); ++i) {
        const TTrianglePoint& a = m_points[i];
        const TTrianglePoint& b = m_points[i + 1];
        if (a.X <= x && x < b.X) return Between(a, b, x);
    }
    // Reached when no pair brackets x, as with points not ascending in x, or with a NaN x.
    return m_points.back().Y;
}

// --- the component --------------------------------------------------------

std::size_t TTriangle::PointKeyHash::operator()(const PointKey& k) const
{
    // Multiplying the x hash by a large odd constant before the xor means (x, y) and (y, x) do not
    // always hash alike, and points with x equal to y do not all hash to 0.
    return std::hash<double>()(k.x) * 0x9E3779B97F4A7C15ull ^ std::hash<double>()(k.y);
}

TTriangle::TTriangle() { ResetExtents(); }

void TTriangle::Report(TDiagnosticSeverity severity, const std::string& procedure,
                       const std::string& text) const
{
    qv::Report(*Diagnostics, severity, kModule, procedure, text);
}

void TTriangle::ResetExtents()
{
    // Starting inverted lets the first Widen set both corners; if nothing widens them, they stay
    // at +-1e300.
    FMaxPoint = {-1e300, -1e300, 0};
    FMinPoint = {1e300, 1e300, 0};
}

void TTriangle::Widen(const TTrianglePoint& p)
{
    if (p.X > FMaxPoint.X) FMaxPoint.X = p.X;
    if (p.Y > FMaxPoint.Y) FMaxPoint.Y = p.Y;
    if (p.X < FMinPoint.X) FMinPoint.X = p.X;
    if (p.Y < FMinPoint.Y) FMinPoint.Y = p.Y;
}

void TTriangle::Clear()
{
    // Extents and m_visible are left as they are: the next Execute resets the extents, and the
    // next Clip or UnClip resets the visible triangles.
    m_points.clear();
    m_merged.clear();
    m_index.clear();
    m_elements.clear();
    FMaxValue = -1e300;
    FMinValue = 1e300;
    m_leftOut = 0;
    m_flushed = 0;
}

void TTriangle::AppendPoint(const TTrianglePoint& p)
{
    // The index recorded is the slot the point is about to take, so m_index, m_points and m_merged
    // stay aligned by position.
    m_index.emplace(PointKey{p.X, p.Y}, static_cast<int>(m_points.size()));
    m_points.push_back(p);
    m_merged.push_back({p.Value, 1});
    if (p.Value > FMaxValue) FMaxValue = p.Value;
    if (p.Value < FMinValue) FMinValue = p.Value;
}

void TTriangle::AddPoint(double x, double y, double value)
{
    // Written as !(a < b), so a NaN coordinate, which fails every comparison, is left out as well.
    if (!(std::fabs(x) < MaxTriangulationCoordinate) ||
        !(std::fabs(y) < MaxTriangulationCoordinate) || !std::isfinite(value)) {
        ++m_leftOut;
        return;
    }
    // 0.0 + v turns -0.0 into 0.0: both zeros are one coordinate.
    const double flushedX = 0.0 + TriangulationCoordinate(x), flushedY = 0.0 + TriangulationCoordinate(y);
    // Counts each coordinate that TriangulationCoordinate changed; a -0.0 is not counted, because
    // 0.0 != -0.0 is false.
    m_flushed += (flushedX != x) + (flushedY != y);
    x = flushedX;
    y = flushedY;
    const auto found = m_index.find(PointKey{x, y});
    if (found == m_index.end()) {
        AppendPoint({x, y, value});
        return;
    }
    TTrianglePoint& p = m_points[static_cast<std::size_t>(found->second)];
    Merged& merged = m_merged[static_cast<std::size_t>(found->second)];
    // The sum and count grow under every mode, so tdMean always averages every value merged so
    // far. Values 2 then 4 give 3; a later 7 under tdReplace gives 7; then a 1 under tdMean gives
    // (2 + 4 + 7 + 1) / 4 = 3.5.
    merged.sum += value;
    merged.count += 1;
    switch (DuplicateProcessing) {
    case TTriangleDuplicateProcessing::tdIgnore:
        break;
    case TTriangleDuplicateProcessing::tdReplace:
        p.Value = value;
        break;
    case TTriangleDuplicateProcessing::tdMean:
        p.Value = merged.sum / static_cast<double>(merged.count);
        break;
    }
}

const TTrianglePoint* TTriangle::Points(int i) const
{
    return i >= 0 && i < PointCount() ? &m_points[static_cast<std::size_t>(i)] : nullptr;
}

int TTriangle::ElementCount() const
{
    // The count follows whichever list Elements reads from.
    return static_cast<int>(ClipActive ? m_visible.size() : m_elements.size());
}

std::optional<TTriangleElement> TTriangle::Elements(int i) const
{
    if (i < 0 || i >= ElementCount()) return std::nullopt;
    if (ClipActive) return m_visible[static_cast<std::size_t>(i)];
    const auto& corners = m_elements[static_cast<std::size_t>(i)];
    TTriangleElement e;
    // Corners are copied out of m_points on each call, so the result reflects any Offset done
    // since Execute.
    for (int k = 0; k < 3; ++k) e.TriPoints[k] = m_points[static_cast<std::size_t>(corners[k])];
    return e;
}

void TTriangle::Execute()
{
    ResetExtents();
    // Each counter is reported at most once and then reset, so points left out before one Execute
    // are not reported again by the next.
    if (m_leftOut > 0) {
        Report(TDiagnosticSeverity::dsWarning, "Execute",
               Int(m_leftOut) +
                   " points were left out: their coordinates or values are not finite numbers, "
                   "or their coordinates lie beyond 1E15.");
        m_leftOut = 0;
    }
    if (m_flushed > 0) {
        Report(TDiagnosticSeverity::dsWarning, "Execute",
               Int(m_flushed) + " coordinates closer to 0 than 1E-50 were taken as 0.");
        m_flushed = 0;
    }
    if (TriangleImplementation == TTriangleImplementation::tiExternal)
        ExecuteExternal();
    else
        ExecuteInternal();
}

void TTriangle::ExecuteInternal()
{
    m_elements.clear();
    TDelaunay delaunay;
    // Duplicates are already merged, so the triangulator receives each coordinate once, with its
    // merged value.
    for (const TTrianglePoint& p : m_points) delaunay.AddPoint(p.X, p.Y, p.Value);
    delaunay.Execute();

    // Renumber the points in the triangulator's (ascending x) order.
    m_points.clear();
    m_merged.clear();
    m_index.clear();
    FMaxValue = -1e300;
    FMinValue = 1e300;
    // Merge sums restart from each point's current value with a count of 1, so a later duplicate
    // averages with that value only.
    for (const dVertex& v : delaunay.VertexList()) AppendPoint({v.x, v.y, v.v});

    m_elements.reserve(delaunay.TriangleList().size());
    for (const dTriangle& t : delaunay.TriangleList()) {
        // The triangulator's vertex numbers are 1-based positions in VertexList, which was just
        // copied into m_points in the same order.
        const std::array<int, 3> corners{t.vv0 - 1, t.vv1 - 1, t.vv2 - 1};
        // Only triangle corners widen the extents, so points that belong to no triangle do not
        // count.
        for (int c : corners) Widen(m_points[static_cast<std::size_t>(c)]);
        m_elements.push_back(corners);
    }
}

void TTriangle::ExecuteExternal()
{
    static const char* kProc = "Execute";
    std::filesystem::path executable(TriangleExecutable);
    // A relative name is accepted only as a plain file name inside the program folder. Anything
    // else, such as "bin/gen", clears the path and is reported as not found.
    if (!executable.is_absolute()) {
        const std::filesystem::path folder = ProgramFolder.empty() ? Folders().ProgramFolder : ProgramFolder;
        executable = IsPlainFileName(TriangleExecutable) ? folder / TriangleExecutable : std::filesystem::path();
    }
    std::error_code ec;
    if (executable.empty() || !std::filesystem::is_regular_file(executable, ec)) {
        Report(TDiagnosticSeverity::dsError, kProc, TriangleExecutable + " could not be found.");
        return;
    }

    m_elements.clear();
    if (!IsPlainFileName(Modelname)) {
        Report(TDiagnosticSeverity::dsError, kProc,
               "The model name \"" + Modelname + "\" is not a plain file name.");
        return;
    }
    ExchangeFolder folder;
    if (folder.Path().empty()) {
        Report(TDiagnosticSeverity::dsError, kProc,
               "No temporary folder could be made for " + TriangleExecutable + ".");
        return;
    }
    const std::filesystem::path nodeFile = folder.Path() / (Modelname + ".node");
    {
        // Points are numbered from 1 in m_points order, and ParseElementFile uses that numbering
        // to map the generator's point numbers back to indices.
        std::string text = Int(PointCount()) + " 2 1 0\n";
        for (int i = 0; i < PointCount(); ++i) {
            const TTrianglePoint& p = m_points[static_cast<std::size_t>(i)];
            text += Int(i + 1) + ' ' + Scientific23(p.X) + ' ' + Scientific23(p.Y) + ' ' +
                    Scientific23(p.Value) + '\n';
        }
        std::ofstream out(nodeFile, std::ios::binary);
        out << text;
        out.close();
        // Checked after close, so a failure while flushing the buffered text is caught too.
        if (!out) {
            Report(TDiagnosticSeverity::dsError, kProc,
                   "The node file \"" + nodeFile.string() + "\" could not be written.");
            return;
        }
    }

    TProcessRequest request;
    request.Executable = executable;
    if (QualityMesh) {
        std::string switches = "-q";
        if (MinAngle > 0) {
            char buffer[40];
            // Up to six significant digits are appended straight to the switch: MinAngle 20 gives
            // "-q20" and 28.5 gives "-q28.5"; zero or less gives "-q" alone.
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, MinAngle, std::chars_format::general, 6);
            switches.append(buffer, r.ptr);
        }
        request.Arguments.push_back(switches);
    }
    request.Arguments.push_back(nodeFile.string());
    // The generator runs inside the exchange folder, so whatever it writes next to the node file
    // is removed along with the folder.
    request.WorkingFolder = folder.Path();
    request.Timeout = GeneratorTimeout;
    const TProcessResult result = Runner->Run(request);

    std::string failure;
    // The checks run in this order, so a run stopped at the time-limit is reported as a time-out,
    // not as the signal that stopped it.
    if (!result.Started) {
        failure = " could not be started: " + result.StartError;
    } else if (result.TimedOut) {
        failure = " did not finish within " +
                  FormatGeneral(static_cast<double>(GeneratorTimeout.count()) / 1000) +
                  " s and was stopped.";
    } else if (result.Signal != 0) {
        failure = " was ended by signal " + Int(result.Signal) + ".";
    } else if (result.ExitStatus != 0) {
        failure = " ended with exit status " + Int(result.ExitStatus) + ".";
    }
    if (!failure.empty()) {
        if (!result.Output.empty()) failure += " Its output ended with: " + result.Output;
        Report(TDiagnosticSeverity::dsError, kProc, TriangleExecutable + failure);
        return;
    }
    // The result is expected as <model>.1.ele next to the node file. It is read here, while the
    // exchange folder still exists; the folder is removed when it goes out of scope.
    ReadElementFile(folder.Path() / (Modelname + ".1.ele"));
}

// Reads the triangles the outside generator wrote. The whole file is refused
// (no triangles) when it is missing, malformed, or names a point that is not
// one of ours.
TElementFile ParseElementFile(std::string_view text, int pointCount)
{
    TElementFile result;
    // Every refusal empties Elements, so a partly read file never yields triangles.
    auto refuse = [&](std::string why) {
        result.Elements.clear();
        result.Problem = std::move(why);
        return result;
    };
    const auto lines = FieldLines(text);
    long long count = 0, corners = 0;
    if (lines.empty() || lines[0].size() < 2 || !ParseLong(lines[0][0], count) ||
        !ParseLong(lines[0][1], corners))
        return refuse("has no valid first line.");
    // The count must fit within the meaningful lines after the first, which also keeps lines[i]
    // below in range; lines past the count are ignored.
    if (count < 0 || corners < 3 || count > static_cast<long long>(lines.size()) - 1)
        return refuse("announces " + Int(count) + " triangles but does not hold them.");

    result.Elements.reserve(static_cast<std::size_t>(count));
    for (long long i = 1; i <= count; ++i) {
        const auto& fields = lines[static_cast<std::size_t>(i)];
        std::array<int, 3> triangle{};
        long long number = 0;
        // Only the first three point numbers are read; further columns are ignored. The triangle's
        // own number must be an integer but is not checked against i.
        bool valid = fields.size() >= 4 && ParseLong(fields[0], number);
        for (int k = 0; valid && k < 3; ++k) {
            long long point = 0;
            valid = ParseLong(fields[static_cast<std::size_t>(k) + 1], point) && point >= 1 &&
                    point <= pointCount;
            // 1-based point numbers become 0-based indices, so point 1 maps to m_points[0].
            triangle[static_cast<std::size_t>(k)] = static_cast<int>(point - 1);
        }
        if (!valid)
            return refuse("has an invalid triangle (line " + Int(i + 1) +
                          " of its data): its point numbers must lie between 1 and " +
                          Int(pointCount) + ".");
        result.Elements.push_back(triangle);
    }
    return result;
}

bool TTriangle::ReadElementFile(const std::filesystem::path& file)
{
    const std::string name = file.filename().string();
    auto refuse = [&](const std::string& why) {
        Report(TDiagnosticSeverity::dsError, "ReadElementFile",
               "The element file \"" + name + "\" of " + TriangleExecutable + " " + why);
        m_elements.clear();
        return false;
    };
    std::ifstream in(file, std::ios::binary);
    if (!in) return refuse("was not written.");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TElementFile read = ParseElementFile(text, PointCount());
    if (!read.Problem.empty()) return refuse(read.Problem);
    // The extents widen only after the whole file has passed, so a refused file leaves them reset.
    for (const auto& triangle : read.Elements)
        for (int c : triangle) Widen(m_points[static_cast<std::size_t>(c)]);
    m_elements = std::move(read.Elements);
    return true;
}

void TTriangle::UnClip()
{
    m_visible.clear();
    ClipActive = true;
}

void TTriangle::Clip()
{
    const TTriangleClipRect& r = TriangleClipRect;
    // Sorting the edges means a rectangle given with Left > Right or Bottom > Top clips the same
    // area.
    const double left = std::min(r.Left, r.Right), right = std::max(r.Left, r.Right);
    const double bottom = std::min(r.Bottom, r.Top), top = std::max(r.Bottom, r.Top);
    UnClip();
    m_visible.reserve(m_elements.size());

    // A triangle and four cuts give at most seven corners; room to spare.
    TTrianglePoint a[12], b[12];
    for (const auto& corners : m_elements) {
        TTriangleElement e;
        double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
        for (int k = 0; k < 3; ++k) {
            const TTrianglePoint& p = m_points[static_cast<std::size_t>(corners[k])];
            e.TriPoints[k] = p;
            minX = std::min(minX, p.X);
            maxX = std::max(maxX, p.X);
            minY = std::min(minY, p.Y);
            maxY = std::max(maxY, p.Y);
        }
        if (left <= minX && maxX <= right && bottom <= minY && maxY <= top) {
            m_visible.push_back(e);
            continue;
        }
        // A triangle whose bounding box misses the rectangle is dropped. One whose box overlaps it
        // goes through the four cuts, which may still leave nothing.
        if (maxX < left || minX > right || maxY < bottom || minY > top) continue;

        std::copy(e.TriPoints.begin(), e.TriPoints.end(), a);
        int n = 3;
        // Each cut keeps the side inside one border and writes into the other buffer. After four
        // cuts (a to b, b to a, a to b, b to a) the piece is back in a.
        n = ClipPolygon(a, n, b, [&](const TTrianglePoint& p) { return p.X >= left; },
                        [&](const auto& p, const auto& q) { return Crossing(p, q, &TTrianglePoint::X, left); });
        n = ClipPolygon(b, n, a, [&](const TTrianglePoint& p) { return p.X <= right; },
                        [&](const auto& p, const auto& q) { return Crossing(p, q, &TTrianglePoint::X, right); });
        n = ClipPolygon(a, n, b, [&](const TTrianglePoint& p) { return p.Y >= bottom; },
                        [&](const auto& p, const auto& q) { return Crossing(p, q, &TTrianglePoint::Y, bottom); });
        n = ClipPolygon(b, n, a, [&](const TTrianglePoint& p) { return p.Y <= top; },
                        [&](const auto& p, const auto& q) { return Crossing(p, q, &TTrianglePoint::Y, top); });

        // The clipped convex piece is fanned into triangles. These are copies holding interpolated
        // values, not indices, so a later Offset does not move them.
        FanConvexPolygon(a, n, [&](const TTrianglePoint& p0, const TTrianglePoint& p1, const TTrianglePoint& p2) {
            m_visible.push_back({{p0, p1, p2}});
        });
    }
}

void TTriangle::Offset()
{
    ResetExtents();
    for (TTrianglePoint& p : m_points) {
        // Y changes in place, so calling Offset twice adds the height twice; the triangles follow
        // because they hold indices.
        p.Y += OffsetPolyline.Interpolate(p.X);
        // Unlike Execute, every point widens the extents here, not only triangle corners.
        Widen(p);
    }
}

}  // namespace qv
