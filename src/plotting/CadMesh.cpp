#include "plotting/CadMesh.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "plotting/ConvexPieces.h"

namespace qv {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Cuts polygon `in` to the part where the value is >= level (above) or
// <= level (below).
int ClipByValue(const TTrianglePoint* in, int n, TTrianglePoint* out, double level, bool above)
{
    return ClipPolygon(
        in, n, out, [&](const TTrianglePoint& p) { return above ? p.Value >= level : p.Value <= level; },
        [&](const TTrianglePoint& p, const TTrianglePoint& q) {
            TTrianglePoint r = EdgePoint(p, q, [&](const TTrianglePoint& a, const TTrianglePoint& b) {
                return (level - a.Value) / (b.Value - a.Value);
            });
            r.Value = level;
            return r;
        });
}

}  // namespace

// --- colour scale -----------------------------------------------------------

void TIsoLines::Clear()
{
    m_levels.clear();
    m_intervals.clear();
}

void TIsoLines::SetSize(int n)
{
    n = std::clamp(n, 0, MaxSize);
    Clear();
    for (int k = 0; k < n; ++k) m_levels.push_back({0, k + 1});
    for (int i = 0; i <= n; ++i) m_intervals.push_back({i + 1});
}

void TIsoLines::SetMin(double v)
{
    m_min = v;
    if (m_autoUpdate) SpaceLevelsEvenly();
}

void TIsoLines::SetMax(double v)
{
    m_max = v;
    if (m_autoUpdate) SpaceLevelsEvenly();
}

// The step is accumulated, so the last level may differ from the upper bound
// in the last digits. Bounds given the wrong way round are spaced from the
// lower to the higher one: the levels always ascend.
void TIsoLines::SpaceLevelsEvenly()
{
    const int n = Size();
    const double lower = std::min(m_min, m_max), upper = std::max(m_min, m_max);
    if (n < 2 || !std::isfinite(lower) || !std::isfinite(upper)) return;
    const double gaps = n - 1;
    double step = (upper - lower) / gaps;
    if (!std::isfinite(step)) step = upper / gaps - lower / gaps;  // a range beyond the doubles
    double level = lower;
    for (TIsoLine& l : m_levels) {
        l.Value = level;
        level += step;
    }
}

double TIsoLines::Values(int k) const { return k >= 0 && k < Size() ? m_levels[static_cast<std::size_t>(k)].Value : 0; }

void TIsoLines::SetValues(int k, double value)
{
    if (k >= 0 && k < Size()) m_levels[static_cast<std::size_t>(k)].Value = value;
}

int TIsoLines::Colors(int k) const
{
    return k >= 0 && k < Size() ? m_levels[static_cast<std::size_t>(k)].Color : ColorByLayer;
}

int TIsoLines::IntervalColors(int i) const
{
    return i >= 0 && i < static_cast<int>(m_intervals.size()) ? m_intervals[static_cast<std::size_t>(i)].Color
                                                             : ColorByLayer;
}

double TIsoLines::IntervalLower(int idx) const { return idx > 0 ? Values(idx - 1) : -kInfinity; }

double TIsoLines::IntervalUpper(int idx) const { return idx < Size() ? Values(idx) : kInfinity; }

bool TIsoLines::InsideInterval(int idx, const TTrianglePoint& p) const
{
    if (idx < 0 || idx > Size()) return false;
    return IntervalLower(idx) <= p.Value && p.Value <= IntervalUpper(idx);
}

// --- mesh -------------------------------------------------------------------

TCadLayerId TCadMesh::TriangleLayer() const
{
    return CadCavnas && CadCavnas->Layer(m_triangleLayer) ? m_triangleLayer : NoLayer;
}

void TCadMesh::Clear()
{
    if (CadCavnas) {
        for (TCadLayerId id : m_intervalLayers) CadCavnas->DeleteLayer(id);
        for (TCadLayerId id : m_isoLayers) CadCavnas->DeleteLayer(id);
    }
    m_intervalLayers.clear();
    m_isoLayers.clear();
}

void TCadMesh::Execute()
{
    if (!CadCavnas || !Triangle) return;
    Clear();
    switch (MeshType) {
    case TMeshType::mtTriangles:
        BuildTriangleOutlines();
        break;
    case TMeshType::mtIsolines:
        BuildIsoLines();
        break;
    case TMeshType::mtFilled:
        BuildFilledIntervals();
        break;
    }
}

TCadLayerId TCadMesh::AddColouredLayer(const char* prefix, int number, int color)
{
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, number);
    const TCadLayerId id = CadCavnas->AddLayer(std::string(prefix) + std::string(digits, r.ptr));
    CadCavnas->Layer(id)->SetColor(color);
    return id;
}

bool TCadMesh::LevelsAscend() const
{
    for (int k = 1; k < m_isoLines.Size(); ++k)
        if (!(m_isoLines.Values(k - 1) <= m_isoLines.Values(k))) {
            Report(*Diagnostics, TDiagnosticSeverity::dsWarning, "CadMesh", "Execute",
                   "The levels of the colour scale do not ascend; bands between descending "
                   "levels stay empty.");
            return false;
        }
    return true;
}

void TCadMesh::BuildTriangleOutlines()
{
    TCadCanvas& canvas = *CadCavnas;
    // A rebuild without a canvas clear (a new exaggeration) replaces the
    // outlines instead of piling new ones over the old.
    canvas.DeleteLayer(m_triangleLayer);
    m_triangleLayer = canvas.AddLayer("ZMTRIANGLES");
    canvas.SetCurrentLayer(m_triangleLayer);
    canvas.SetCurrentColor(ColorByLayer);
    for (int i = 0; i < Triangle->ElementCount(); ++i) {
        const TTriangleElement e = *Triangle->Elements(i);
        canvas.BeginPolyLine();
        for (int k = 0; k <= 3; ++k) canvas.AddPoint(e.TriPoints[k % 3].X, e.TriPoints[k % 3].Y);
        canvas.EndPolyLine();
    }
}

void TCadMesh::BuildIsoLines()
{
    TCadCanvas& canvas = *CadCavnas;
    const int levels = m_isoLines.Size();
    for (int k = 0; k < levels; ++k) m_isoLayers.push_back(AddColouredLayer("ZMISO_", k, m_isoLines.Colors(k)));
    LevelsAscend();

    // Segments per level, in triangle order: first the edges lying on the
    // level, then the level's crossing.
    std::vector<std::vector<std::array<TTrianglePoint, 2>>> segments(static_cast<std::size_t>(levels));
    static constexpr int kEdges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int i = 0; i < Triangle->ElementCount(); ++i) {
        const TTriangleElement e = *Triangle->Elements(i);
        for (int k = 0; k < levels; ++k) {
            const double level = m_isoLines.Values(k);
            auto& out = segments[static_cast<std::size_t>(k)];
            for (const auto& edge : kEdges) {
                const TTrianglePoint& a = e.TriPoints[edge[0]];
                const TTrianglePoint& b = e.TriPoints[edge[1]];
                if (a.Value == b.Value && a.Value == level) out.push_back({a, b});
            }
            TTrianglePoint p1, p2;
            if (e.GetIntersectionPoints(level, p1, p2)) out.push_back({p1, p2});
        }
    }
    for (int k = 0; k < levels; ++k) {
        canvas.SetCurrentLayer(m_isoLayers[static_cast<std::size_t>(k)]);
        canvas.SetCurrentColor(ColorByLayer);
        for (const auto& s : segments[static_cast<std::size_t>(k)]) {
            canvas.MoveTo(s[0].X, s[0].Y);
            canvas.LineTo(s[1].X, s[1].Y);
        }
    }
}

// Each triangle is cut exactly to each band it reaches: its corners, in order,
// are clipped to value >= the band's lower level and value <= its upper
// level, and the convex piece is fanned into solids. Corners lying on a level
// therefore give neither holes nor pieces in a wrong band.
void TCadMesh::BuildFilledIntervals()
{
    TCadCanvas& canvas = *CadCavnas;
    const int bands = m_isoLines.IntervalSize();
    for (int i = 0; i < bands; ++i)
        m_intervalLayers.push_back(AddColouredLayer("ZMINTERVAL_", i, m_isoLines.IntervalColors(i)));
    LevelsAscend();

    std::vector<double> lower(static_cast<std::size_t>(bands)), upper(static_cast<std::size_t>(bands));
    for (int i = 0; i < bands; ++i) {
        lower[static_cast<std::size_t>(i)] = m_isoLines.IntervalLower(i);
        upper[static_cast<std::size_t>(i)] = m_isoLines.IntervalUpper(i);
    }
    // The pieces of each band, kept from run to run: a section is redrawn on
    // every change of a setting, and its buffers then need no regrowth.
    std::vector<std::vector<std::array<TCadPoint, 3>>>& solids = m_bandSolids;
    solids.resize(static_cast<std::size_t>(bands));
    for (auto& list : solids) list.clear();
    // A triangle cut by two levels has at most five corners; room to spare.
    TTrianglePoint a[12], b[12];
    for (int t = 0; t < Triangle->ElementCount(); ++t) {
        const TTriangleElement e = *Triangle->Elements(t);
        const double vMin = std::min({e.TriPoints[0].Value, e.TriPoints[1].Value, e.TriPoints[2].Value});
        const double vMax = std::max({e.TriPoints[0].Value, e.TriPoints[1].Value, e.TriPoints[2].Value});
        for (int i = 0; i < bands; ++i) {
            const double lo = lower[static_cast<std::size_t>(i)], hi = upper[static_cast<std::size_t>(i)];
            if (hi < vMin || lo > vMax) continue;
            std::copy(e.TriPoints.begin(), e.TriPoints.end(), a);
            int n = 3;
            if (lo > vMin) {
                n = ClipByValue(a, n, b, lo, true);
                std::copy(b, b + n, a);
            }
            if (hi < vMax && n > 0) {
                n = ClipByValue(a, n, b, hi, false);
                std::copy(b, b + n, a);
            }
            auto& out = solids[static_cast<std::size_t>(i)];
            FanConvexPolygon(a, n, [&](const TTrianglePoint& p0, const TTrianglePoint& p1, const TTrianglePoint& p2) {
                out.push_back({TCadPoint{p0.X, p0.Y}, TCadPoint{p1.X, p1.Y}, TCadPoint{p2.X, p2.Y}});
            });
        }
    }
    for (int i = 0; i < bands; ++i) {
        const TCadLayerId id = m_intervalLayers[static_cast<std::size_t>(i)];
        const auto& list = solids[static_cast<std::size_t>(i)];
        canvas.SetCurrentLayer(id);
        canvas.SetCurrentColor(ColorByLayer);
        canvas.Layer(id)->Reserve(list.size());
        for (const auto& s : list) canvas.Solid3(s[0].X, s[0].Y, s[1].X, s[1].Y, s[2].X, s[2].Y);
    }
}

}  // namespace qv
