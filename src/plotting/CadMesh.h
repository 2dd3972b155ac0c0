#pragma once
// Turns the (clipped) triangles of a section into drawing elements: triangle
// outlines, iso-lines at the level values, or filled colour bands between
// them. Each level and each band gets a layer of its own, coloured with its
// colour index, and its elements are drawn "by layer" (colour 256), so the
// device's colour table decides the picture's colours.

#include <array>
#include <vector>

#include "plotting/CadCanvas.h"
#include "plotting/Diagnostics.h"
#include "plotting/Triangle.h"

namespace qv {

enum class TMeshType { mtTriangles, mtIsolines, mtFilled };

struct TIsoLine {
    double Value = 0;
    int Color = ColorByLayer;
};

struct TInterval {
    int Color = ColorByLayer;
};

// The colour scale: n levels L0 <= L1 <= ... <= L(n-1) and the n + 1 bands
// between them. Band 0 holds values <= L0, band i values from L(i-1) to L(i),
// band n values >= L(n-1); both ends are closed, so a value on a level belongs
// to the two bands that meet there.
class TIsoLines {
public:
    // More levels than this would give the last band index 255, the
    // notation's colour.
    static constexpr int MaxSize = 253;

    void Clear();

    int Size() const { return static_cast<int>(m_levels.size()); }
    // n levels of value 0 with colours 1..n, and n + 1 bands with colours
    // 1..n+1; the values are not respaced. n is clamped to 0..MaxSize.
    void SetSize(int n);
    int IntervalSize() const { return Size() + 1; }

    // With `AutoUpdate`, setting either bound spaces the levels evenly from
    // the lower to the higher bound (needs at least two levels).
    double Min() const { return m_min; }
    void SetMin(double v);
    double Max() const { return m_max; }
    void SetMax(double v);
    bool AutoUpdate() const { return m_autoUpdate; }
    void SetAutoUpdate(bool on) { m_autoUpdate = on; }

    // Level k's value; 0 out of range, where writes are ignored.
    double Values(int k) const;
    void SetValues(int k, double value);
    // Level k's colour index; 256 out of range.
    int Colors(int k) const;
    // Band i's colour index; 256 out of range.
    int IntervalColors(int i) const;
    // Does p's value lie in band idx?
    bool InsideInterval(int idx, const TTrianglePoint& p) const;
    // The bounds of band idx, -inf and +inf for the open ends.
    double IntervalLower(int idx) const;
    double IntervalUpper(int idx) const;

private:
    void SpaceLevelsEvenly();

    std::vector<TIsoLine> m_levels;
    std::vector<TInterval> m_intervals;
    double m_max = 1;
    double m_min = -1;
    bool m_autoUpdate = true;
};

class TCadMesh {
public:
    TCadCanvas* CadCavnas = nullptr;  // the canvas drawn on (spelled so)
    TTriangle* Triangle = nullptr;    // the triangles read
    TMeshType MeshType = TMeshType::mtTriangles;
    DiagnosticsSink* Diagnostics = &NullDiagnostics();

    TIsoLines& IsoLines() { return m_isoLines; }
    const TIsoLines& IsoLines() const { return m_isoLines; }
    // The outline layer of the latest outline run, while the canvas has it.
    TCadLayerId TriangleLayer() const;
    // The band layers of the latest filled run, band 0 first.
    const std::vector<TCadLayerId>& IntervalLayers() const { return m_intervalLayers; }

    // Draws the triangles by `MeshType`; nothing without a canvas and a
    // triangulation.
    void Execute();
    // Deletes the band and level layers of the latest run (not the outline
    // layer).
    void Clear();

private:
    void BuildTriangleOutlines();
    void BuildIsoLines();
    void BuildFilledIntervals();
    TCadLayerId AddColouredLayer(const char* prefix, int number, int color);
    bool LevelsAscend() const;

    TIsoLines m_isoLines;
    TCadLayerId m_triangleLayer = NoLayer;
    std::vector<TCadLayerId> m_intervalLayers;
    std::vector<TCadLayerId> m_isoLayers;
    std::vector<std::vector<std::array<TCadPoint, 3>>> m_bandSolids;
};

}  // namespace qv
