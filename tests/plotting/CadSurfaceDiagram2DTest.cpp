#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "model/IniFile.h"
#include "plotting/BandOracle.h"
#include "plotting/CadSurfaceDiagram2D.h"
#include "plotting/SectionSurvey.h"
#include "support/CommaLocale.h"
#include "support/RecordingDiagnostics.h"

namespace qv {
namespace {

using J = TCadTextJustify;

// A section 0..200 m long and 40 m deep on a 5 m x 2 m lattice; the value
// grows along the line and with depth, from 10 to 130.
void AddGrid(TCadSurfaceDiagram2D& d)
{
    for (int i = 0; i <= 40; ++i)
        for (int j = 0; j <= 20; ++j)
            d.AddPoint(5.0 * i, -2.0 * j, 10 + 2.0 * i + 2.0 * j);
}

void AddSurvey(TCadSurfaceDiagram2D& d)
{
    for (const test::SectionPoint& p : test::DipoleDipolePoints(test::ConductorAndResistorSurvey()))
        d.AddPoint(p.x, p.y, p.value);
}

std::vector<std::string> LayerNames(const TCadCanvas& c)
{
    std::vector<std::string> names;
    for (int i = 0; i < c.LayerCount(); ++i)
        names.push_back(c.Layers(i)->Name());
    return names;
}

std::vector<const TCadText*> Texts(const TCadLayer& layer)
{
    std::vector<const TCadText*> texts;
    for (const TCadElement& e : layer.ElementList())
        if (const TCadText* t = layer.Text(e))
            texts.push_back(t);
    return texts;
}

double TriangleArea(const TTriangleElement& e)
{
    const auto& p = e.TriPoints;
    return std::fabs((p[1].X - p[0].X) * (p[2].Y - p[0].Y) - (p[1].Y - p[0].Y) * (p[2].X - p[0].X)) / 2;
}

// Every element of the canvas, as a count per layer: what another diagram's
// events must leave alone.
std::vector<int> ElementCounts(const TCadCanvas& c)
{
    std::vector<int> counts;
    for (int i = 0; i < c.LayerCount(); ++i)
        counts.push_back(c.Layers(i)->Count());
    return counts;
}

class Diagram : public ::testing::Test {
protected:
    void SetUp() override
    {
        d.SetCadCanvas(&canvas);
        d.SetDiagnostics(&diagnostics);
        d.Axes().SetTickDistanceX(10);
        d.Axes().SetTickDistanceY(10);
    }

    const TCadLayer& Notation() const { return *canvas.Layer(d.NotationLayer()); }
    const TCadLayer& Titles() const { return *canvas.Layer(d.TitleLayer()); }

    // Per band, the area of its solids (leaving out the legend box, which
    // the legend appends last) against the closed form over the clipped
    // triangles; and every piece inside the clip rectangle.
    void ExpectBandsMatchTheClippedTriangles()
    {
        const TIsoLines& scale = d.IsoLines();
        const TTriangleClipRect& r = d.Triangle().TriangleClipRect;
        const std::vector<TCadLayerId>& bands = d.CadMesh().IntervalLayers();
        ASSERT_EQ(static_cast<int>(bands.size()), scale.IntervalSize());
        double total = 0, visible = 0;
        for (int t = 0; t < d.Triangle().ElementCount(); ++t)
            visible += TriangleArea(*d.Triangle().Elements(t));
        for (int i = 0; i < scale.IntervalSize(); ++i) {
            const TCadLayer& layer = *canvas.Layer(bands[static_cast<std::size_t>(i)]);
            const auto elements = layer.ElementList();
            ASSERT_FALSE(elements.empty());
            double area = 0;
            for (std::size_t k = 0; k + 1 < elements.size(); ++k) {
                area += test::SolidArea(elements[k]);
                for (int c = 0; c < 3; ++c) {
                    const TCadPoint p = elements[k].Points[static_cast<std::size_t>(c)];
                    ASSERT_TRUE(r.Left <= p.X && p.X <= r.Right && r.Bottom <= p.Y && p.Y <= r.Top)
                        << "band " << i << " corner " << p.X << ", " << p.Y;
                }
            }
            double expected = 0;
            for (int t = 0; t < d.Triangle().ElementCount(); ++t) {
                const TTriangleElement e = *d.Triangle().Elements(t);
                expected += test::OracleBandArea(TriangleArea(e), e.TriPoints[0].Value, e.TriPoints[1].Value,
                                                 e.TriPoints[2].Value, scale.IntervalLower(i), scale.IntervalUpper(i));
            }
            EXPECT_NEAR(area, expected, 1e-9 * (1 + expected)) << "band " << i;
            total += area;
        }
        EXPECT_NEAR(total, visible, 1e-9 * visible);
    }

    TCadCanvas canvas;
    test::RecordingDiagnostics diagnostics;
    TCadSurfaceDiagram2D d;
};

TEST_F(Diagram, ExecuteBandsTheClippedSectionUnderItsNotation)
{
    AddSurvey(d);
    ASSERT_EQ(d.Execute(), TDiagramStatus::dsOk);

    std::vector<std::string> names = {"CADCANVAS", "NOTATION", "TITLES"};
    for (int i = 0; i <= 12; ++i)
        names.push_back("ZMINTERVAL_" + std::to_string(i));
    EXPECT_EQ(LayerNames(canvas), names);
    // Automatic limits and scale: the frame is the triangulation's extent.
    EXPECT_EQ(d.Axes2D().MinPoint.X, d.Triangle().MinPoint().X);
    EXPECT_EQ(d.Axes2D().MaxPoint.Y, d.Triangle().MaxPoint().Y);
    EXPECT_EQ(d.IsoLines().Values(0), d.Triangle().MinValue());
    ExpectBandsMatchTheClippedTriangles();

    // Limits that cut into the data: the bands fill exactly the clipped part.
    d.Axes().SetAutoX(false);
    d.Axes().SetAutoY(false);
    d.Axes().SetMinX(60.5);
    d.Axes().SetMaxX(250.25);
    d.Axes().SetMinY(-20);
    d.Axes().SetMaxY(-4.5);
    ASSERT_EQ(d.Execute(), TDiagramStatus::dsOk);
    EXPECT_EQ(d.Axes2D().MinPoint.X, 60.5);
    EXPECT_EQ(d.Axes2D().MinPoint.Y, -20);
    ExpectBandsMatchTheClippedTriangles();
    EXPECT_TRUE(diagnostics.Reports.empty());
}

TEST_F(Diagram, ScaleTitlesAndLegendFollowTheFrame)
{
    AddGrid(d);
    ASSERT_EQ(d.Execute(), TDiagramStatus::dsOk);
    // 200 m by 40 m: a target of 1200 gives 1:1000, so 1 mm is 1 m.
    EXPECT_EQ(d.Diagram().ScaleX(), 1000);
    EXPECT_EQ(d.Scaling().ScaleX, 1000);
    EXPECT_EQ(d.Axes2D().MinPoint, (TCadPoint{0, -40}));
    EXPECT_EQ(d.Axes2D().MaxPoint, (TCadPoint{200, 0}));
    EXPECT_EQ(d.Axes().MinY(), -40);

    // The frame comes first on the notation layer.
    const TCadElement* frame = Notation().Elements(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Points[0], (TCadPoint{0, -40}));
    EXPECT_EQ(frame->Points[1], (TCadPoint{200, -40}));
    EXPECT_EQ(frame->Color, 255);

    // Subtitle 20 mm over the frame, the title 2 mm over the subtitle, both
    // centred on it.
    auto titles = Texts(Titles());
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0]->TextString, "Subtitle");
    EXPECT_DOUBLE_EQ(titles[0]->Position.Y - titles[0]->Height, 20);
    EXPECT_DOUBLE_EQ(titles[0]->Height, 3.5);
    EXPECT_EQ(titles[1]->TextString, "Title");
    EXPECT_DOUBLE_EQ(titles[1]->Position.Y - titles[1]->Height, 25.5);
    for (const TCadText* t : titles)
        EXPECT_DOUBLE_EQ(t->Position.X + t->Width / 2, 100);

    // The legend: 13 boxes of 200/13 m, 20 mm under the frame and 5 mm high,
    // each on its band's layer; 12 level values under the inner boundaries.
    const double s = 200.0 / 13;
    const auto& bands = d.CadMesh().IntervalLayers();
    for (int i = 0; i < 13; ++i) {
        const TCadLayer& layer = *canvas.Layer(bands[static_cast<std::size_t>(i)]);
        const TCadElement& box = layer.ElementList().back();
        EXPECT_FALSE(box.IsSolid3());
        EXPECT_EQ(box.Color, ColorByLayer);
        EXPECT_NEAR(box.Points[0].X, i * s, 1e-9);
        EXPECT_NEAR(box.Points[2].X, (i + 1) * s, 1e-9);
        EXPECT_DOUBLE_EQ(box.Points[0].Y, -60);
        EXPECT_DOUBLE_EQ(box.Points[2].Y, -65);
    }
    std::vector<const TCadText*> levels;
    const TCadText* label = nullptr;
    for (const TCadText* t : Texts(Notation())) {
        if (std::fabs(t->Position.Y - (-67)) < 1e-9)
            levels.push_back(t);
        if (t->TextString == "LegendLabel")
            label = t;
    }
    ASSERT_EQ(levels.size(), 12u);
    for (int k = 1; k <= 12; ++k) {
        const TCadText& t = *levels[static_cast<std::size_t>(k - 1)];
        EXPECT_NEAR(t.Position.X + t.Width / 2, k * s, 1e-9);
        EXPECT_DOUBLE_EQ(t.Height, 2.5);
    }
    EXPECT_EQ(levels[0]->TextString, "10");
    EXPECT_EQ(levels[11]->TextString, "130");
    // The label right-aligned under the bar's right end.
    ASSERT_NE(label, nullptr);
    EXPECT_DOUBLE_EQ(label->Position.X + label->Width, 200);
    EXPECT_DOUBLE_EQ(label->Position.Y, -60 - 5 - 2 - 2.5 - 2);

    // Left-aligned at the bar's start, or not at all.
    d.Diagram().SetLegendLabelPos(0);
    d.Diagram().SetLegendSize(0.5);
    d.Execute();
    int labels = 0;
    for (const TCadText* t : Texts(Notation()))
        if (t->TextString == "LegendLabel") {
            ++labels;
            EXPECT_DOUBLE_EQ(t->Position.X, 50);
        }
    EXPECT_EQ(labels, 1);
    d.Diagram().SetLegendLabelPos(2);
    d.Diagram().SetSubTitle("");
    d.Execute();
    for (const TCadText* t : Texts(Notation()))
        EXPECT_NE(t->TextString, "LegendLabel");
    // Without a subtitle the title stands where the subtitle stood.
    titles = Texts(Titles());
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_DOUBLE_EQ(titles[0]->Position.Y - titles[0]->Height, 20);
}

TEST_F(Diagram, LegendValuesAreFormattedWithoutThePlatformLocale)
{
    test::CommaLocale locale;
    QV_REQUIRE_COMMA_LOCALE(locale);
    AddGrid(d);
    d.Mesh().SetAutoLimits(false);
    d.Mesh().SetMinValue(0.5);
    d.Mesh().SetMaxValue(11.5);
    d.Diagram().SetLegendFormat("%d");  // unusable: "%g" and one warning
    d.Execute();
    std::vector<std::string> values;
    for (const TCadText* t : Texts(Notation()))
        if (std::fabs(t->Position.Y - (-67)) < 1e-9)
            values.push_back(t->TextString);
    ASSERT_EQ(values.size(), 12u);
    EXPECT_EQ(values[0], "0.5");
    EXPECT_EQ(values[11], "11.5");
    EXPECT_EQ(diagnostics.Count(TDiagnosticSeverity::dsWarning), 1u);
}

TEST(DiagramScale, NearestTableEntryAndUnusableTargets)
{
    const struct {
        double target;
        double scale;
    } table[] = {
        {1200, 1000}, {15, 10}, {14.9, 10}, {15.1, 20}, {0, 1}, {-5, 1}, {3e6, 100000},
        {5e7, 100000}, {1e300, 0}, {1.2e301, 0}, {-1.2e301, 0}, {NAN, 0}, {INFINITY, 0},
    };
    for (const auto& row : table)
        EXPECT_EQ(TCadSurfaceDiagram2D::NiceScale(row.target), row.scale) << row.target;
}

TEST_F(Diagram, WithoutTrianglesOnlyAUsableFrameIsDrawn)
{
    // Two points and automatic limits: the extents are +-1e300, the scale is
    // kept, and nothing is drawn around them.
    d.AddPoint(0, 0, 1);
    d.AddPoint(10, -5, 2);
    d.Diagram().SetScaleX(2000);
    EXPECT_EQ(d.Execute(), TDiagramStatus::dsNoTriangles);
    EXPECT_EQ(d.Diagram().ScaleX(), 2000);
    EXPECT_EQ(Notation().Count(), 0);
    EXPECT_EQ(Titles().Count(), 0);
    EXPECT_EQ(canvas.ModelMin().X, 1e300);  // nothing drawn at all

    // Limits of the user's: an empty frame with its notation.
    d.Axes().SetAutoX(false);
    d.Axes().SetAutoY(false);
    d.Axes().SetMinX(0);
    d.Axes().SetMaxX(100);
    d.Axes().SetMinY(-20);
    d.Axes().SetMaxY(0);
    EXPECT_EQ(d.Execute(), TDiagramStatus::dsNoTriangles);
    EXPECT_EQ(d.Diagram().ScaleX(), 500);
    EXPECT_GT(Notation().Count(), 0);
    EXPECT_EQ(Texts(Titles()).size(), 2u);

    TCadSurfaceDiagram2D unbound;
    unbound.AddPoint(0, 0, 1);
    EXPECT_EQ(unbound.Execute(), TDiagramStatus::dsNoCanvas);
}

TEST_F(Diagram, AutomaticLimitsStayFiniteAndSurviveTheirSettings)
{
    // The record holds the extents divided by the exaggeration: a small one
    // took the empty extents (+-1e300, no triangles among huge points that
    // are left out and tiny ones that merge) or a coordinate near the end of
    // the doubles beyond them.
    constexpr double Max = std::numeric_limits<double>::max();
    struct Case {
        const char* name;
        double exaggeration;
        std::vector<std::array<double, 2>> points;
    } cases[] = {
        {"huge and tiny, no triangles", 1e-5, {{1e16, -1e20}, {1e-60, 1e-70}, {-1e-60, 0}, {3e300, 5}}},
        {"no points at all", 1e-10, {}},
        {"a section at the end of the doubles", 1e-294, {{0, -Max}, {10, -Max}, {5, 1e-300}, {7, -Max / 2}}},
        {"an ordinary section", 1, {{0, 0}, {10, 0}, {5, -4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCadSurfaceDiagram2D diagram;
        diagram.SetCadCanvas(&canvas);
        diagram.Diagram().SetVerticalExaggeration(c.exaggeration);
        for (const auto& p : c.points)
            diagram.AddPoint(p[0], p[1], 1 + p[0]);
        (void)diagram.Execute();
        const TCadAxesRecord& a = diagram.Axes();
        for (double v : {a.MinX(), a.MaxX(), a.MinY(), a.MaxY()})
            EXPECT_TRUE(std::isfinite(v)) << a.MinX() << " " << a.MaxX() << " " << a.MinY() << " " << a.MaxY();

        // What was shown is what is saved and loaded again.
        TIniText ini;
        diagram.SaveSettings(ini);
        TCadSurfaceDiagram2D reloaded;
        reloaded.LoadSettings(ini);
        EXPECT_EQ(reloaded.Axes().MinY(), a.MinY());
        EXPECT_EQ(reloaded.Axes().MaxY(), a.MaxY());
        EXPECT_EQ(reloaded.Axes().MinX(), a.MinX());
        EXPECT_EQ(reloaded.Axes().MaxX(), a.MaxX());
    }
}

TEST_F(Diagram, VerticalExaggerationStretchesTheModelNotTheNumbers)
{
    AddGrid(d);
    d.Diagram().SetVerticalExaggeration(2);
    d.Diagram().SetAutoScale(false);
    d.Diagram().SetScaleX(1000);
    d.Axes().SetTicksRight(false);
    ASSERT_EQ(d.Execute(), TDiagramStatus::dsOk);
    EXPECT_EQ(d.Triangle().MinPoint().Y, -80);
    EXPECT_EQ(d.Triangle().TriangleClipRect.Bottom, -80);
    EXPECT_EQ(d.Axes2D().MinPoint.Y, -80);
    EXPECT_EQ(d.Axes().MinY(), -40);  // the record holds metres of depth

    // Y ticks every 10 m of depth, 20 model units apart, labelled in metres.
    const double labelRight = -d.Scaling().L2G(d.Axes().TickSize()) - d.Scaling().L2G(d.Axes().TickLabelDistance());
    std::set<std::string> yLabels;
    for (const TCadText* t : Texts(Notation()))
        if (std::fabs(t->Position.X + t->Width - labelRight) < 1e-9)
            yLabels.insert(t->TextString);
    EXPECT_EQ(yLabels, (std::set<std::string>{"-40", "-30", "-20", "-10", "0"}));

    // Changing the exaggeration rebuilds the section at once.
    d.Diagram().SetVerticalExaggeration(3);
    EXPECT_EQ(d.Triangle().MinPoint().Y, -120);
    EXPECT_EQ(d.Axes2D().MinPoint.Y, -120);
}

// The outlines of a section rebuilt for a new exaggeration replace the old
// ones: a second layer of outlines at the old depths would draw two meshes.
TEST_F(Diagram, ANewExaggerationReplacesTheTriangleOutlines)
{
    AddGrid(d);
    d.Mesh().SetMeshType(TMeshType::mtTriangles);
    ASSERT_EQ(d.Execute(), TDiagramStatus::dsOk);
    d.Diagram().SetVerticalExaggeration(2);
    const std::vector<std::string> names = LayerNames(canvas);
    ASSERT_EQ(std::count(names.begin(), names.end(), "ZMTRIANGLES"), 1);
    const TCadLayer* outlines = canvas.Layer(d.CadMesh().TriangleLayer());
    ASSERT_NE(outlines, nullptr);
    double lowest = 0;
    for (const TCadElement& e : outlines->ElementList())
        for (const TCadPoint& p : outlines->PolyPoints(e))
            lowest = std::min(lowest, p.Y);
    EXPECT_EQ(lowest, -80);
}

// Saved settings with an exaggeration and a fixed scale come back as one
// consistent picture: the triangulation, the frame and the text sizes all use
// the file's values.
TEST_F(Diagram, LoadedSettingsDriveTheWholePicture)
{
    TCadSurfaceDiagram2D source;
    source.Diagram().SetVerticalExaggeration(2);
    source.Diagram().SetAutoScale(false);
    source.Diagram().SetScaleX(2000);
    source.Mesh().SetAutoLimits(false);
    source.Mesh().SetMinValue(0);
    source.Mesh().SetMaxValue(110);
    TIniText ini;
    source.SaveSettings(ini);
    std::vector<std::string> sections;
    for (const std::string& line : ini.Lines())
        if (!line.empty() && line.front() == '[')
            sections.push_back(line);
    EXPECT_EQ(sections, (std::vector<std::string>{"[Diagram]", "[Axes]", "[Mesh]"}));
    EXPECT_EQ(ini.ReadSection("Mesh"), (std::vector<std::string>{"AutoLimits", "MaxValue", "MinValue"}));

    AddGrid(d);
    d.LoadSettings(ini);
    EXPECT_EQ(d.Scaling().VerticalExaggeration, 2);
    ASSERT_EQ(d.Execute(), TDiagramStatus::dsOk);
    EXPECT_EQ(d.Triangle().MinPoint().Y, -80);
    EXPECT_EQ(d.Axes2D().MinPoint.Y, -80);
    EXPECT_EQ(d.IsoLines().Values(0), 0);
    EXPECT_NEAR(d.IsoLines().Values(11), 110, 1e-9);
    const auto titles = Texts(Titles());
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_DOUBLE_EQ(titles[1]->Height, 10);  // 5 mm at 1:2000
}

TEST_F(Diagram, RecordEventsRedrawTheirPart)
{
    AddGrid(d);
    d.Execute();

    // Switching automatic X off takes the triangulation's extent; switching
    // automatic Y off keeps the limits as they are.
    d.Axes().LockNotify();
    d.Axes().SetMinX(50);
    d.Axes().SetMaxX(60);
    d.Axes().UnlockNotify();
    d.Axes().SetAutoX(false);
    EXPECT_EQ(d.Axes().MinX(), 0);
    EXPECT_EQ(d.Axes().MaxX(), 200);
    d.Axes().LockNotify();
    d.Axes().SetMinY(-5);
    d.Axes().UnlockNotify();
    d.Axes().SetAutoY(false);
    EXPECT_EQ(d.Axes().MinY(), -5);

    // A new limit moves the frame at once; an absurd one leaves no notation
    // that would stretch the canvas's extents.
    d.Axes().SetMinX(20);
    EXPECT_EQ(Notation().Elements(0)->Points[0], (TCadPoint{20, -5}));
    d.Axes().SetMinX(1e300);
    EXPECT_EQ(Notation().Count(), 0);
    EXPECT_LT(canvas.ModelMax().X, 1e15);
    EXPECT_GT(canvas.ModelMin().X, -1e15);
    d.Axes().SetMinX(20);

    // Outlines follow ShowTriangles.
    d.Mesh().SetMeshType(TMeshType::mtTriangles);
    d.Execute();
    const TCadLayer* outlines = nullptr;
    for (int i = 0; i < canvas.LayerCount(); ++i)
        if (canvas.Layers(i)->Name() == "ZMTRIANGLES")
            outlines = canvas.Layers(i);
    ASSERT_NE(outlines, nullptr);
    d.Diagram().SetShowTriangles(false);
    EXPECT_FALSE(outlines->Visible());
    d.Diagram().SetShowTriangles(true);
    EXPECT_TRUE(outlines->Visible());
}

// Two diagrams on one canvas: only the one executed last is on it, and the
// other one's events must neither crash nor touch that picture.
TEST_F(Diagram, TwoDiagramsShareACanvasSafely)
{
    TCadSurfaceDiagram2D other;
    other.SetCadCanvas(&canvas);
    AddGrid(d);
    AddSurvey(other);
    d.Execute();
    other.Diagram().SetShowTriangles(true);
    other.Mesh().SetMeshType(TMeshType::mtTriangles);
    ASSERT_EQ(other.Execute(), TDiagramStatus::dsOk);
    const std::vector<std::string> names = LayerNames(canvas);
    const std::vector<int> counts = ElementCounts(canvas);
    EXPECT_EQ(d.NotationLayer(), NoLayer);

    d.Axes().SetAutoX(false);
    d.Axes().SetMinX(10);
    d.Axes().SetAutoY(true);
    d.Diagram().SetVerticalExaggeration(3);
    d.Diagram().SetShowTriangles(false);
    d.Diagram().SetTitle("another");
    EXPECT_EQ(LayerNames(canvas), names);
    EXPECT_EQ(ElementCounts(canvas), counts);

    // The other diagram's own events still reach its picture.
    other.Axes().SetAutoX(false);
    other.Axes().SetMinX(100);
    EXPECT_EQ(canvas.Layer(other.NotationLayer())->Elements(0)->Points[0].X, 100);

    ASSERT_EQ(d.Execute(), TDiagramStatus::dsOk);
    EXPECT_EQ(other.NotationLayer(), NoLayer);
    EXPECT_EQ(d.Axes2D().MinPoint.X, 10);
}

}  // namespace
}  // namespace qv
