#pragma once
// The section diagram: scattered section points (distance along the line,
// depth, value) in, a complete picture on a vector model out. The points are
// triangulated with their depths multiplied by the vertical exaggeration,
// clipped to the axes rectangle, cut into colour bands, and framed with axes,
// ticks, captions, a title and subtitle, and a colour legend.
//
// Settings live in three records (axes, diagram, mesh); changing one redraws
// the part of the picture it concerns. Two diagrams may share one canvas:
// each `Execute` clears it, and a diagram whose layers went with another's
// `Execute` finds nothing to redraw.
//
// Texts, distances and the legend are sized in paper millimetres at the
// diagram's scale 1:ScaleX. The diagram record is the one source of the scale
// and the vertical exaggeration: `Execute` and `LoadSettings` hand both to the
// scaling before anything is drawn.

#include <span>
#include <vector>

#include "plotting/CadAxes2D.h"
#include "plotting/CadCanvas.h"
#include "plotting/CadDiagramRecords.h"
#include "plotting/CadMesh.h"
#include "plotting/Diagnostics.h"
#include "plotting/Triangle.h"

namespace qv {

class TIniFile;
class TIniText;

// The input points of a diagram, unexaggerated, in the order given.
class TTrianglePointList {
public:
    int Count() const { return static_cast<int>(m_points.size()); }
    void AddPoint(double x, double y, double value) { m_points.push_back({x, y, value}); }
    void Clear() { m_points.clear(); }
    void Reserve(std::size_t count) { m_points.reserve(count); }
    // Point i (0-based), or nullptr outside the range.
    const TTrianglePoint* Points(int i) const;
    std::span<const TTrianglePoint> List() const { return m_points; }

private:
    std::vector<TTrianglePoint> m_points;
};

enum class TDiagramStatus {
    dsOk,
    dsNoTriangles,  // fewer than three distinct usable points: no bands
    dsNoCanvas,     // nothing to draw on
};

class TCadSurfaceDiagram2D {
public:
    // The number of levels of a new diagram's colour scale.
    static constexpr int DefaultLevels = 12;

    TCadSurfaceDiagram2D();
    TCadSurfaceDiagram2D(const TCadSurfaceDiagram2D&) = delete;
    TCadSurfaceDiagram2D& operator=(const TCadSurfaceDiagram2D&) = delete;

    // The canvas drawn on (not owned; nullptr: none). Setting a canvas adds
    // the diagram's layers "NOTATION" and "TITLES" to it.
    TCadCanvas* CadCanvas() const { return m_canvas; }
    void SetCadCanvas(TCadCanvas* canvas);

    // Where the diagram and its parts report problems.
    DiagnosticsSink& Diagnostics() const { return *m_diagnostics; }
    void SetDiagnostics(DiagnosticsSink* sink);

    // ---- settings; the setters copy a record's values (no events fire)
    TCadAxesRecord& Axes() { return m_axes; }
    const TCadAxesRecord& Axes() const { return m_axes; }
    void SetAxes(const TCadAxesRecord& axes) { m_axes.Assign(axes); }
    TCadDiagramRecord& Diagram() { return m_diagram; }
    const TCadDiagramRecord& Diagram() const { return m_diagram; }
    void SetDiagram(const TCadDiagramRecord& diagram) { m_diagram.Assign(diagram); }
    TCadMeshRecord& Mesh() { return m_mesh; }
    const TCadMeshRecord& Mesh() const { return m_mesh; }
    void SetMesh(const TCadMeshRecord& mesh) { m_mesh.Assign(mesh); }

    // ---- parts
    TCadAxes2D& Axes2D() { return m_axes2D; }
    const TCadAxes2D& Axes2D() const { return m_axes2D; }
    const TScaling& Scaling() const { return m_scaling; }
    TIsoLines& IsoLines() { return m_cadMesh.IsoLines(); }
    const TIsoLines& IsoLines() const { return m_cadMesh.IsoLines(); }
    const TCadMesh& CadMesh() const { return m_cadMesh; }
    const TTriangle& Triangle() const { return m_triangle; }
    // A polyline (x, y unexaggerated) the section is draped onto: each
    // point's depth is added to the height of the polyline at its x. Empty:
    // no draping.
    TTrianglePolyline OffsetContour;

    // The diagram's layers on the canvas, NoLayer when they are gone.
    TCadLayerId NotationLayer() const;
    TCadLayerId TitleLayer() const;

    // ---- points
    // One input point, unexaggerated (Y upwards: depths are negative).
    void AddPoint(double x, double y, double value);
    const TTrianglePointList& PointList() const { return m_points; }
    // Empties the points, clears the canvas, the triangulation and the mesh,
    // and adds the diagram's layers again.
    void Clear();

    // Builds the whole picture from the points and the settings: clears the
    // canvas, triangulates, cuts the bands, chooses a scale (with
    // `Diagram.AutoScale`), draws axes, titles and legend. These three are
    // drawn only around a usable frame, never around the automatic limits
    // (+-1e300) of a section without triangles.
    TDiagramStatus Execute();

    // The records in the order diagram, axes, mesh, each in its INI section;
    // to a file in one write.
    void SaveSettings(TIniText& ini) const;
    void SaveSettings(TIniFile& ini) const;
    // Reads the records (no events fire) and hands scale and exaggeration to
    // the scaling.
    void LoadSettings(const TIniText& ini);
    void LoadSettings(const TIniFile& ini);

    // The entry of the scale table 1, 5, 10, 20, 50, ..., 100000 nearest to
    // `target`, the smaller of two equally near ones; 0 when no entry is
    // nearer than 1e300 (a target that is no number, or absurd).
    static double NiceScale(double target);

private:
    void syncScaling();
    void addDiagramLayers();
    void buildTriangulation();
    void applyAxesSettings();
    void buildMesh();
    void selectNiceScale();
    bool frameUsable() const;
    void drawAxes();
    void drawTitles();
    void drawLegend();

    void redrawNotation();
    void redrawTitles();
    void rebuildMesh();

    void axesValueChanged();
    void autoXChanged();
    void autoYChanged();
    void diagramValueChanged();
    void showTrianglesChanged();

    TCadCanvas* m_canvas = nullptr;
    DiagnosticsSink* m_diagnostics = &NullDiagnostics();
    TTriangle m_triangle;
    TCadMesh m_cadMesh;
    TScaling m_scaling;
    TCadAxes2D m_axes2D;
    TCadAxesRecord m_axes;
    TCadDiagramRecord m_diagram;
    TCadMeshRecord m_mesh;
    TTrianglePointList m_points;
    TCadLayerId m_notationLayer = NoLayer;
    TCadLayerId m_titleLayer = NoLayer;
};

}  // namespace qv
