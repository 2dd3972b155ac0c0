/*
 * Collects scattered (x, y, value) points and turns them into a 2D surface diagram. The points are
 * triangulated with Y multiplied by the vertical exaggeration, optionally offset, and clipped to
 * the axes rectangle. The mesh drawer then turns the triangles into outlines, iso-lines or filled
 * bands, and axes, titles and legend go onto the NOTATION and TITLES layers. Three records
 * (diagram, axes, mesh) hold the settings, and m_scaling is the working copy of scale and
 * exaggeration taken from the diagram record. Execute rebuilds everything in a fixed order, while
 * the records' change events redraw only the layers a change touches.
 */
#include "plotting/CadSurfaceDiagram2D.h"

#include <algorithm>
#include <cmath>

#include "model/IniFile.h"
#include "plotting/Delaunay.h"
#include "plotting/LabelFormat.h"

namespace qv {

namespace {

constexpr const char* Module = "CadSurfaceDiagram2D";
// The colour index for axes, titles and legend lines; the colour scale caps its levels at 253, so
// no band colour reaches it.
constexpr int NotationColor = 255;

// Ignore and replace map one to one; any other value becomes the mean.
TTriangleDuplicateProcessing duplicateProcessing(TCadMeshDuplicateProcessing d)
{
    switch (d) {
    case TCadMeshDuplicateProcessing::tdIgnore: return TTriangleDuplicateProcessing::tdIgnore;
    case TCadMeshDuplicateProcessing::tdReplace: return TTriangleDuplicateProcessing::tdReplace;
    default: return TTriangleDuplicateProcessing::tdMean;
    }
}

// The four remove variants map one to one; any other value becomes plain clipping.
TTriangleClipProcessing clipProcessing(TCadMeshClipSurfaceType t)
{
    switch (t) {
    case TCadMeshClipSurfaceType::scRemove: return TTriangleClipProcessing::tpRemove;
    case TCadMeshClipSurfaceType::scRemoveReverse: return TTriangleClipProcessing::tpRemoveReverse;
    case TCadMeshClipSurfaceType::scRemoveCrossing: return TTriangleClipProcessing::tpRemoveCrossing;
    case TCadMeshClipSurfaceType::scRemoveCrossingReverse: return TTriangleClipProcessing::tpRemoveCrossingReverse;
    default: return TTriangleClipProcessing::tpClip;
    }
}

// A frame coordinate a picture can be drawn around: the automatic limits of
// a section without triangles are +-1e300.
bool usableCoordinate(double v)
{
    // Strictly below the triangulation's coordinate limit; a NaN fails too, since every comparison
    // with it is false.
    return std::fabs(v) < MaxTriangulationCoordinate;
}

// The magnitude of the empty extents; beyond it no limit is kept.
constexpr double EmptyExtent = 1e300;

// The record holds the frame's Y unexaggerated. A small exaggeration would
// carry the empty extents (+-1e300), or a section near the end of the
// doubles, beyond every finite number, and a limit that is not finite is not
// saved: the limit stops at the empty extents' magnitude.
double unexaggerated(double y, double ve)
{
    // For example, y = 1e300 with ve = 0.5 gives 2e300, which is stored as 1e300.
    return std::clamp(y / ve, -EmptyExtent, EmptyExtent);
}

}  // namespace

const TTrianglePoint* TTrianglePointList::Points(int i) const
{
    // Out of range gives nullptr, so callers must stay below Count.
    return i >= 0 && i < Count() ? &m_points[static_cast<std::size_t>(i)] : nullptr;
}

TCadSurfaceDiagram2D::TCadSurfaceDiagram2D()
{
    // The mesh always reads this diagram's own triangulation. The record callbacks below capture
    // `this`.
    m_cadMesh.Triangle = &m_triangle;
    m_cadMesh.IsoLines().SetSize(DefaultLevels);
    m_axes2D.Scaling = &m_scaling;
    m_axes.OnChangeValue = [this] { axesValueChanged(); };
    m_axes.OnChangeAutoX = [this] { autoXChanged(); };
    m_axes.OnChangeAutoY = [this] { autoYChanged(); };
    m_diagram.OnChangeShowTriangles = [this] { showTrianglesChanged(); };
    m_diagram.SetOnChangeValue([this] { diagramValueChanged(); });
}

void TCadSurfaceDiagram2D::SetCadCanvas(TCadCanvas* canvas)
{
    m_canvas = canvas;
    m_cadMesh.CadCavnas = canvas;
    m_axes2D.CadCanvas = canvas;
    // The old layer ids belong to the previous canvas, so they are dropped before fresh layers are
    // added. With a null canvas they stay NoLayer.
    m_notationLayer = m_titleLayer = NoLayer;
    addDiagramLayers();
}

void TCadSurfaceDiagram2D::SetDiagnostics(DiagnosticsSink* sink)
{
    // A null sink becomes the null sink, so Report always has a target; it is handed on to every
    // part that reports.
    m_diagnostics = sink ? sink : &NullDiagnostics();
    m_triangle.Diagnostics = m_diagnostics;
    m_cadMesh.Diagnostics = m_diagnostics;
    m_axes2D.Diagnostics = m_diagnostics;
}

TCadLayerId TCadSurfaceDiagram2D::NotationLayer() const
{
    // An id whose layer the canvas no longer holds, for example after another diagram cleared it,
    // reads as NoLayer. The redraw paths use this as "our picture is still on the canvas".
    return m_canvas && m_canvas->Layer(m_notationLayer) ? m_notationLayer : NoLayer;
}

TCadLayerId TCadSurfaceDiagram2D::TitleLayer() const
{
    return m_canvas && m_canvas->Layer(m_titleLayer) ? m_titleLayer : NoLayer;
}

void TCadSurfaceDiagram2D::AddPoint(double x, double y, double value)
{
    m_points.AddPoint(x, y, value);
}

void TCadSurfaceDiagram2D::Clear()
{
    m_points.Clear();
    if (m_canvas)
        m_canvas->Clear();
    m_triangle.Clear();
    m_cadMesh.Clear();
    // Clearing the canvas removes every layer, so the notation and title layers are created again.
    addDiagramLayers();
}

void TCadSurfaceDiagram2D::addDiagramLayers()
{
    if (!m_canvas)
        return;
    // Called after every canvas clear, so both ids are replaced each time.
    m_notationLayer = m_canvas->AddLayer("NOTATION");
    m_titleLayer = m_canvas->AddLayer("TITLES");
}

// ---------------------------------------------------------------- settings

void TCadSurfaceDiagram2D::SaveSettings(TIniText& ini) const
{
    m_diagram.SaveToIni(ini);
    m_axes.SaveToIni(ini);
    m_mesh.SaveToIni(ini);
}

void TCadSurfaceDiagram2D::SaveSettings(TIniFile& ini) const
{
    ini.Update([&](TIniText& text) { SaveSettings(text); });
}

void TCadSurfaceDiagram2D::LoadSettings(const TIniText& ini)
{
    m_diagram.ReadFromIni(ini);
    m_axes.ReadFromIni(ini);
    m_mesh.ReadFromIni(ini);
    // The scaling is what drawing reads, so it has to follow the freshly loaded diagram record.
    syncScaling();
}

void TCadSurfaceDiagram2D::LoadSettings(const TIniFile& ini)
{
    LoadSettings(ini.Load());
}

// The diagram record is the one source of scale and exaggeration; the
// scaling is the working copy that triangulation, axes, titles and legend use.
void TCadSurfaceDiagram2D::syncScaling()
{
    m_scaling.ScaleX = m_diagram.ScaleX();
    m_scaling.VerticalExaggeration = m_diagram.VerticalExaggeration();
}

// ---------------------------------------------------------------- building

TDiagramStatus TCadSurfaceDiagram2D::Execute()
{
    if (!m_canvas)
        return TDiagramStatus::dsNoCanvas;
    // The order matters. The scaling is synced first, so the triangulation uses the current
    // exaggeration. The triangulation also sets the axes' automatic limits, which the nice scale
    // reads. The mesh creates the band layers that the legend fills.
    syncScaling();
    m_canvas->Clear();
    addDiagramLayers();
    buildTriangulation();
    buildMesh();
    if (m_diagram.AutoScale())
        selectNiceScale();
    drawAxes();
    drawTitles();
    if (m_diagram.ShowLegend())
        drawLegend();
    // The notation is still drawn when there are no triangles, but only around a usable frame.
    return m_triangle.HasTriangles() ? TDiagramStatus::dsOk : TDiagramStatus::dsNoTriangles;
}

void TCadSurfaceDiagram2D::buildTriangulation()
{
    // Only the external implementation takes an executable; every other choice runs the internal
    // one.
    const bool external = m_mesh.TriangleImplementation() == TTriangleImplementation::tiExternal;
    m_triangle.TriangleImplementation = external ? TTriangleImplementation::tiExternal : TTriangleImplementation::tiInternal;
    if (external)
        m_triangle.TriangleExecutable = m_mesh.TriangleExecutable();
    m_triangle.DuplicateProcessing = duplicateProcessing(m_mesh.DuplicateProcessing());

    const double ve = m_scaling.VerticalExaggeration;
    // The triangles live in exaggerated space while the stored points keep their raw Y. With ve =
    // 2, the point (10, 5) is triangulated at (10, 10).
    m_triangle.Clear();
    for (const TTrianglePoint& p : m_points.List())
        m_triangle.AddPoint(p.X, p.Y * ve, p.Value);
    m_triangle.ClipPolyline = m_mesh.ClipSurface();
    m_triangle.TriangleClipProcessing = clipProcessing(m_mesh.ClipSurfaceType());
    m_triangle.Execute();

    // The offset contour is scaled the same way, so it lines up with the exaggerated triangles.
    if (OffsetContour.Count() > 0) {
        m_triangle.OffsetPolyline.Clear();
        for (int i = 0; i < OffsetContour.Count(); ++i) {
            const TTrianglePoint& p = *OffsetContour.Points(i);
            m_triangle.OffsetPolyline.AddPoint(p.X, p.Y * ve);
        }
        m_triangle.Offset();
    }

    // This runs after triangulation so that automatic limits come from its extents. The clip
    // rectangle is taken from the axes limits, with Y exaggerated to match the triangles.
    applyAxesSettings();
    TTriangleClipRect& r = m_triangle.TriangleClipRect;
    r.Left = m_axes.MinX();
    r.Right = m_axes.MaxX();
    r.Top = m_axes.MaxY() * ve;
    r.Bottom = m_axes.MinY() * ve;
    m_triangle.Clip();
}

void TCadSurfaceDiagram2D::applyAxesSettings()
{
    const TCadAxesRecord& a = m_axes;
    TCadAxes2D& x = m_axes2D;
    // The limit writes below sit between LockNotify and UnlockNotify; any early return added here
    // must still unlock.
    m_axes.LockNotify();
    x.TickDistanceX = a.TickDistanceX();
    x.TickDistanceY = a.TickDistanceY();
    x.AutoTickDistanceX = a.AutoTickDistanceX();
    x.AutoTickDistanceY = a.AutoTickDistanceY();
    x.TickSize = a.TickSize();
    x.TickLabelSize = a.TickLabelSize();
    x.TickLabelDistance = a.TickLabelDistance();
    x.TickLabelFormat = a.TickLabelFormat();
    x.TicksTop = a.TicksTop();
    x.TicksBottom = a.TicksBottom();
    x.TicksLeft = a.TicksLeft();
    x.TicksRight = a.TicksRight();
    x.LabelX = a.LabelX();
    x.LabelY = a.LabelY();
    x.LabelUnitX = a.LabelUnitX();
    x.LabelUnitY = a.LabelUnitY();
    x.LabelSize = a.LabelSize();
    x.LabelUnitSize = a.LabelUnitSize();
    x.LabelDistance = a.LabelDistance();
    x.LabelDistanceX = a.LabelDistanceX();
    x.LabelDistanceY = a.LabelDistanceY();
    x.LabelUnitSpacing = a.LabelUnitSpacing();
    x.LabelXVisible = a.LabelXVisible();
    x.LabelYVisible = a.LabelYVisible();
    x.LabelUnitXVisible = a.LabelUnitXVisible();
    x.LabelXJustify = a.LabelXJustify();
    x.LabelUnitYVisible = a.LabelUnitYVisible();
    x.LabelYJustify = a.LabelYJustify();
    x.LabelXPosition = a.LabelXPosition();
    x.LabelYPosition = a.LabelYPosition();

    const double ve = m_scaling.VerticalExaggeration;
    const TTrianglePoint& lo = m_triangle.MinPoint();
    const TTrianglePoint& hi = m_triangle.MaxPoint();
    // With AutoX, both the frame and the record take the triangulation's X extents.
    if (a.AutoX()) {
        x.MinPoint.X = lo.X;
        x.MaxPoint.X = hi.X;
        m_axes.SetMinX(lo.X);
        m_axes.SetMaxX(hi.X);
    } else {
        x.MinPoint.X = a.MinX();
        x.MaxPoint.X = a.MaxX();
    }
    // The frame stays in exaggerated space while the record keeps raw values. With ve = 2, a
    // manual MinY of 5 puts the frame at 10; an automatic minimum of 10 is recorded as 5.
    if (a.AutoY()) {
        x.MinPoint.Y = lo.Y;
        x.MaxPoint.Y = hi.Y;
        m_axes.SetMinY(unexaggerated(lo.Y, ve));
        m_axes.SetMaxY(unexaggerated(hi.Y, ve));
    } else {
        x.MinPoint.Y = a.MinY() * ve;
        x.MaxPoint.Y = a.MaxY() * ve;
    }
    m_axes.UnlockNotify();
}

void TCadSurfaceDiagram2D::buildMesh()
{
    m_cadMesh.MeshType = m_mesh.MeshType();
    TIsoLines& scale = m_cadMesh.IsoLines();
    // Automatic limits follow the triangulated value range.
    if (m_mesh.AutoLimits()) {
        // Without points the value range is empty (+1e300 .. -1e300): the
        // scale keeps its levels.
        if (m_triangle.MinValue() <= m_triangle.MaxValue()) {
            scale.SetMin(m_triangle.MinValue());
            scale.SetMax(m_triangle.MaxValue());
        }
    } else {
        // Fixed limits. SetMin and SetMax respace the levels only while the scale's AutoUpdate is
        // on.
        scale.SetMin(m_mesh.MinValue());
        scale.SetMax(m_mesh.MaxValue());
    }
    m_cadMesh.Execute();
}

double TCadSurfaceDiagram2D::NiceScale(double target)
{
    // Returns the nearest table entry; on a tie the earlier one wins, because the test is strict.
    // A target of 35 lies 15 from both 20 and 50 and gives 20. A NaN target matches nothing and
    // gives 0.
    static constexpr double Table[] = {1, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000};
    double best = 1e300, scale = 0;
    for (double entry : Table) {
        const double d = std::fabs(entry - target);
        if (d < best) {
            best = d;
            scale = entry;
        }
    }
    return scale;
}

// The larger extent, unexaggerated, about 167 mm long on paper.
void TCadSurfaceDiagram2D::selectNiceScale()
{
    const double dx = m_axes.MaxX() - m_axes.MinX();
    const double dy = m_axes.MaxY() - m_axes.MinY();
    // The target is the larger extent times 6: a 400-unit frame gives 2400, and the nearest entry
    // is 2000.
    const double target = (dx > dy ? dx : dy) * 3 / 100 / 0.005;
    const double scale = NiceScale(target);
    // A NaN extent gives 0 here, which leaves the scale untouched.
    if (scale > 0) {
        m_diagram.SetScaleX(scale);
        // Also when the record's events are locked: the scaling draws.
        syncScaling();
    }
}

bool TCadSurfaceDiagram2D::frameUsable() const
{
    const TCadPoint lo = m_axes2D.MinPoint, hi = m_axes2D.MaxPoint;
    return usableCoordinate(lo.X) && usableCoordinate(lo.Y) && usableCoordinate(hi.X) && usableCoordinate(hi.Y);
}

// Axes, titles and legend are drawn only around a frame a picture can have:
// notation at 1e300 would stretch the canvas's extents, and so the zoom, to
// absurdity.
void TCadSurfaceDiagram2D::drawAxes()
{
    if (!NotationLayer())
        return;
    m_canvas->SetCurrentLayer(m_notationLayer);
    // Re-applied so that redraws after record events use the current limits and tick settings, not
    // the ones from the last Execute.
    applyAxesSettings();
    if (frameUsable())
        m_axes2D.Execute();
}

void TCadSurfaceDiagram2D::drawTitles()
{
    if (!TitleLayer() || !frameUsable())
        return;
    TCadCanvas& c = *m_canvas;
    const TCadDiagramRecord& d = m_diagram;
    c.SetCurrentLayer(m_titleLayer);
    c.SetCurrentColor(NotationColor);
    c.SetTextJustifyX(TCadTextJustify::tjCenter);
    c.SetTextJustifyY(TCadTextJustify::tjBottom);
    const TCadPoint lo = m_axes2D.MinPoint, hi = m_axes2D.MaxPoint;
    // The titles are centred over the frame and stand TitleDistance above its top,
    // bottom-justified.
    const double xm = lo.X + (hi.X - lo.X) / 2;
    const double yt = hi.Y + m_scaling.L2G(d.TitleDistance());
    // With a subtitle, the subtitle takes the base line and the title sits above it, raised by the
    // subtitle's height plus TitleSpacing.
    if (!d.SubTitle().empty()) {
        c.SetTextHeight(m_scaling.L2G(d.SubTitleSize()));
        c.TextOut(xm, yt, d.SubTitle());
        c.SetTextHeight(m_scaling.L2G(d.TitleSize()));
        c.TextOut(xm, yt + m_scaling.L2G(d.SubTitleSize()) + m_scaling.L2G(d.TitleSpacing()), d.Title());
    } else {
        c.SetTextHeight(m_scaling.L2G(d.TitleSize()));
        c.TextOut(xm, yt, d.Title());
    }
    c.ResetTextJustify();
}

// A bar of one box per band under the frame, centred on it, with the level
// values under the inner box boundaries and a label below.
void TCadSurfaceDiagram2D::drawLegend()
{
    if (!NotationLayer() || !frameUsable())
        return;
    TCadCanvas& c = *m_canvas;
    const TCadDiagramRecord& d = m_diagram;
    const TScaling& s = m_scaling;
    const TCadPoint lo = m_axes2D.MinPoint, hi = m_axes2D.MaxPoint;
    const double w = hi.X - lo.X;
    // For example, a frame 100 wide with LegendSize 0.5 and 5 levels gives 6 bands: a bar 50 wide,
    // centred on the frame, with boxes 50/6 wide.
    const double bar = w * d.LegendSize();
    const double x0 = (lo.X + hi.X) * 0.5 - w * d.LegendSize() * 0.5;
    const double y0 = lo.Y - s.L2G(d.LegendDistance());
    const double h = s.L2G(d.LegendHeight());
    const TIsoLines& scale = m_cadMesh.IsoLines();
    const int bands = scale.IntervalSize();
    const double box = bar / bands;

    // The boxes lie on the band layers, in their colours; other kinds of
    // mesh have no band layers and get no boxes.
    const std::vector<TCadLayerId>& bandLayers = m_cadMesh.IntervalLayers();
    // Every box gets its left divider; it is filled only when its band layer exists on the canvas.
    for (int i = 0; i < bands; ++i) {
        const double xa = x0 + i * box, xb = x0 + (i + 1) * box;
        if (static_cast<std::size_t>(i) < bandLayers.size() && c.Layer(bandLayers[static_cast<std::size_t>(i)])) {
            c.SetCurrentLayer(bandLayers[static_cast<std::size_t>(i)]);
            c.SetCurrentColor(ColorByLayer);
            c.Solid4(xa, y0, xb, y0, xb, y0 - h, xa, y0 - h);
        }
        c.SetCurrentLayer(m_notationLayer);
        c.SetCurrentColor(NotationColor);
        c.MoveTo(xa, y0);
        c.LineTo(xa, y0 - h);
    }

    // If the format cannot be parsed, a warning is reported and the default format takes its
    // place.
    auto format = TLabelFormat::Parse(d.LegendFormat());
    if (!format) {
        Report(*m_diagnostics, TDiagnosticSeverity::dsWarning, Module, "DrawLegend",
               "The legend format \"" + d.LegendFormat() + "\" cannot be used; \"%g\" is used instead.");
        format = TLabelFormat();
    }
    c.SetCurrentLayer(m_notationLayer);
    c.SetCurrentColor(NotationColor);
    c.SetTextHeight(s.L2G(d.LegendTextHeight()));
    // Boundaries 1..Size are the inner ones; under boundary k the value of level k-1 is written,
    // top-justified, below the bar.
    for (int k = 1; k <= scale.Size(); ++k) {
        const double x = x0 + k * box;
        c.MoveTo(x, y0);
        c.LineTo(x, y0 - h);
        c.SetTextJustifyX(TCadTextJustify::tjCenter);
        c.SetTextJustifyY(TCadTextJustify::tjTop);
        c.TextOut(x, y0 - h - s.L2G(d.LegendTextDistance()), format->Apply(scale.Values(k - 1)));
        c.ResetTextJustify();
    }

    // The outline of the whole bar, drawn last over the boxes.
    c.MoveTo(x0, y0);
    c.LineTo(x0 + bar, y0);
    c.LineTo(x0 + bar, y0 - h);
    c.LineTo(x0, y0 - h);
    c.LineTo(x0, y0);

    // The label goes below the value text: the text distance, the text height and the label
    // distance under the bar's bottom.
    const double labelY =
        y0 - h - s.L2G(d.LegendTextDistance()) - s.L2G(d.LegendTextHeight()) - s.L2G(d.LegendLabelDistance());
    c.SetTextJustifyY(TCadTextJustify::tjTop);
    c.SetTextHeight(s.L2G(d.LegendLabelSize()));
    // Position 0 puts the label left-aligned at the bar's start, position 1 right-aligned at its
    // end; any other value draws no label.
    switch (d.LegendLabelPos()) {
    case 0:
        c.SetTextJustifyX(TCadTextJustify::tjLeft);
        c.TextOut(x0, labelY, d.LegendLabel());
        break;
    case 1:
        c.SetTextJustifyX(TCadTextJustify::tjRight);
        c.TextOut(x0 + bar, labelY, d.LegendLabel());
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- redrawing

void TCadSurfaceDiagram2D::redrawNotation()
{
    if (!NotationLayer())
        return;
    // Only the axes are redrawn into the emptied layer.
    m_canvas->Layer(m_notationLayer)->Clear();
    drawAxes();
}

void TCadSurfaceDiagram2D::redrawTitles()
{
    if (!TitleLayer())
        return;
    m_canvas->Layer(m_titleLayer)->Clear();
    drawTitles();
}

// Only while this diagram's picture is on the canvas: after another diagram's
// Execute the bands would be drawn into that diagram's picture.
void TCadSurfaceDiagram2D::rebuildMesh()
{
    if (!NotationLayer())
        return;
    // The mesh is rebuilt without clearing the canvas; the outline layer is replaced inside
    // BuildTriangleOutlines.
    m_cadMesh.Clear();
    m_triangle.Clear();
    buildTriangulation();
    buildMesh();
}

// ---------------------------------------------------------------- record events

void TCadSurfaceDiagram2D::axesValueChanged()
{
    redrawNotation();
}

// The limits follow the triangulation when there is one; without triangles
// its extents (+-1e300) would only spoil the limits.
void TCadSurfaceDiagram2D::autoXChanged()
{
    // Only MaxPoint.X of the frame is set here; drawAxes re-applies the full frame from the
    // records.
    if (m_triangle.HasTriangles()) {
        m_axes.SetMaxX(m_triangle.MaxPoint().X);
        m_axes.SetMinX(m_triangle.MinPoint().X);
        m_axes2D.MaxPoint.X = m_triangle.MaxPoint().X;
    }
    redrawNotation();
}

void TCadSurfaceDiagram2D::autoYChanged()
{
    // The record takes the unexaggerated extents, while the frame stays in exaggerated space.
    if (m_axes.AutoY() && m_triangle.HasTriangles()) {
        const double ve = m_scaling.VerticalExaggeration;
        m_axes.SetMaxY(unexaggerated(m_triangle.MaxPoint().Y, ve));
        m_axes.SetMinY(unexaggerated(m_triangle.MinPoint().Y, ve));
        m_axes2D.MaxPoint.Y = m_triangle.MaxPoint().Y;
    }
    redrawNotation();
}

void TCadSurfaceDiagram2D::diagramValueChanged()
{
    m_scaling.ScaleX = m_diagram.ScaleX();
    // A change of scale alone only updates the scaling. A change of exaggeration moves the
    // triangles into a new space, so the mesh, notation and titles are all rebuilt.
    if (m_diagram.VerticalExaggeration() != m_scaling.VerticalExaggeration) {
        m_scaling.VerticalExaggeration = m_diagram.VerticalExaggeration();
        rebuildMesh();
        redrawNotation();
        redrawTitles();
    }
}

void TCadSurfaceDiagram2D::showTrianglesChanged()
{
    if (!m_canvas)
        return;
    // Applies ShowTriangles to the outline layer of the latest outline run, while the canvas still
    // holds that layer.
    if (TCadLayer* layer = m_canvas->Layer(m_cadMesh.TriangleLayer()))
        layer->SetVisible(m_diagram.ShowTriangles());
}

}  // namespace qv
