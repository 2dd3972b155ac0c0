#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plotting/CadCanvas.h"

using namespace qv;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

void expectFresh(const TCadCanvas& c)
{
    ASSERT_EQ(c.LayerCount(), 1);
    EXPECT_EQ(c.Layers(0)->Name(), "CADCANVAS");
    EXPECT_EQ(c.CurrentLayer(), c.Layers(0)->Id());
    EXPECT_EQ(c.ModelMin(), (TCadPoint{1e300, 1e300}));
    EXPECT_EQ(c.ModelMax(), (TCadPoint{-1e300, -1e300}));
    EXPECT_EQ(c.CurrentColor(), ColorByLayer);
    EXPECT_EQ(c.TextHeight(), 5);
    EXPECT_EQ(c.PenPosition(), (TCadPoint{0, 0}));
}

}  // namespace

TEST(CadCanvas, FreshAndClearedCanvasHoldOnlyTheBaseLayer)
{
    TCadCanvas c;
    expectFresh(c);

    c.SetTextJustifyX(TCadTextJustify::tjCenter);
    c.SetTextJustifyY(TCadTextJustify::tjBottom);
    c.SetTextHeight(2);
    c.SetCurrentColor(7);
    c.SetCurrentLayer(c.AddLayer("A"));
    c.MoveTo(1, 1);
    c.LineTo(4, 4);
    c.BeginPolyLine();
    c.AddPoint(9, 9);
    c.Clear();

    expectFresh(c);
    // The justification survives a Clear; an unfinished polyline does not.
    EXPECT_EQ(c.TextJustifyX(), TCadTextJustify::tjCenter);
    EXPECT_EQ(c.TextJustifyY(), TCadTextJustify::tjBottom);
    c.EndPolyLine();
    EXPECT_EQ(c.Layers(0)->Count(), 0);
}

TEST(CadCanvas, PenLinesPolylinesAndSolids)
{
    TCadCanvas c;
    c.MoveTo(0, 0);
    c.SetCurrentColor(12);
    c.LineTo(10, 5);
    const TCadLayer& l = *c.Layers(0);
    ASSERT_EQ(l.Count(), 1);
    EXPECT_EQ(l.Elements(0)->Kind, TCadElementKind::ekSimpleLine);
    EXPECT_EQ(l.Elements(0)->Points[0], (TCadPoint{0, 0}));
    EXPECT_EQ(l.Elements(0)->Points[1], (TCadPoint{10, 5}));
    EXPECT_EQ(l.Elements(0)->Color, 12);
    EXPECT_EQ(c.PenPosition(), (TCadPoint{10, 5}));
    EXPECT_EQ(c.ModelMin(), (TCadPoint{0, 0}));
    EXPECT_EQ(c.ModelMax(), (TCadPoint{10, 5}));

    // Points without a pending polyline are dropped, extents untouched.
    c.AddPoint(100, 100);
    c.EndPolyLine();
    EXPECT_EQ(l.Count(), 1);
    EXPECT_EQ(c.ModelMax(), (TCadPoint{10, 5}));

    // A polyline keeps the colour it was begun with; a second Begin ends the first.
    c.BeginPolyLine();
    c.AddPoint(1, 2);
    c.AddPoint(3, -4);
    c.SetCurrentColor(3);
    c.BeginPolyLine();
    c.AddPoint(5, 6);
    c.EndPolyLine();
    ASSERT_EQ(l.Count(), 3);
    const TCadElement& first = *l.Elements(1);
    EXPECT_EQ(first.Kind, TCadElementKind::ekPolyLine);
    EXPECT_EQ(first.Color, 12);
    ASSERT_EQ(l.PolyPoints(first).size(), 2u);
    EXPECT_EQ(l.PolyPoints(first)[1], (TCadPoint{3, -4}));
    EXPECT_EQ(l.PolyPoints(*l.Elements(2)).size(), 1u);
    EXPECT_EQ(l.Elements(2)->Color, 3);
    EXPECT_EQ(c.ModelMin(), (TCadPoint{0, -4}));

    c.Solid3(0, 0, 1, 0, 1, 1);
    c.Solid4(0, 0, 1, 0, 1, 1, 0, 1);
    EXPECT_TRUE(l.Elements(3)->IsSolid3());
    EXPECT_EQ(l.Elements(3)->Points[3], (TCadPoint{1, 1}));
    EXPECT_FALSE(l.Elements(4)->IsSolid3());
    EXPECT_EQ(l.Elements(5), nullptr);
    EXPECT_EQ(l.Elements(-1), nullptr);
}

// A text of four characters at height 5 is 20 wide with the fixed-width measurer.
TEST(CadCanvas, TextPlacementFollowsJustification)
{
    using J = TCadTextJustify;
    struct Case {
        J x, y;
        TCadPoint pos;
    };
    const Case cases[] = {
        {J::tjLeft, J::tjTop, {100, 50}},     {J::tjCenter, J::tjTop, {90, 50}},
        {J::tjRight, J::tjTop, {80, 50}},     {J::tjLeft, J::tjCenter, {100, 52.5}},
        {J::tjCenter, J::tjCenter, {90, 52.5}}, {J::tjRight, J::tjCenter, {80, 52.5}},
        {J::tjLeft, J::tjBottom, {100, 55}},  {J::tjCenter, J::tjBottom, {90, 55}},
        {J::tjRight, J::tjBottom, {80, 55}},
    };
    for (const Case& k : cases) {
        TCadCanvas c;
        c.SetTextJustifyX(k.x);
        c.SetTextJustifyY(k.y);
        ASSERT_DOUBLE_EQ(c.TextSizeX("abcd"), 20);
        c.TextOut(100, 50, "abcd");
        const TCadLayer& l = *c.Layers(0);
        ASSERT_EQ(l.Count(), 1);
        const TCadText* t = l.Text(*l.Elements(0));
        ASSERT_NE(t, nullptr);
        SCOPED_TRACE(testing::Message() << int(k.x) << "/" << int(k.y));
        EXPECT_EQ(t->Position, k.pos);
        EXPECT_EQ(t->TextString, "abcd");
        EXPECT_EQ(t->Height, 5);
        // The extents hold the box: upper-left to lower-right.
        EXPECT_EQ(c.ModelMin(), (TCadPoint{k.pos.X, k.pos.Y - 5}));
        EXPECT_EQ(c.ModelMax(), (TCadPoint{k.pos.X + 20, k.pos.Y}));
    }
}

TEST(CadCanvas, TextBoxOfAnUnusableHeightIsEmpty)
{
    TCadCanvas c;
    for (double h : {0.0, -3.0, NaN}) {
        c.SetTextHeight(h);
        EXPECT_EQ(c.TextSizeX("abc"), 0);
        EXPECT_EQ(c.TextSizeY("abc"), 0);
    }
    c.SetTextHeight(-3);
    c.SetTextJustifyX(TCadTextJustify::tjRight);
    c.TextOut(7, 8, "abc");
    EXPECT_EQ(c.ModelMin(), (TCadPoint{7, 8}));
    EXPECT_EQ(c.ModelMax(), (TCadPoint{7, 8}));
    // Texts count code points: "Ωm" is two characters, not three bytes.
    c.SetTextHeight(1);
    EXPECT_DOUBLE_EQ(c.TextSizeX("\u03A9m"), 2);
}

TEST(CadCanvas, NonFiniteCoordinatesAreRefusedAndLeaveTheExtents)
{
    TCadCanvas c;
    c.MoveTo(0, 0);
    c.LineTo(1, 1);
    c.LineTo(NaN, 2);
    c.LineTo(3, 3);  // from a NaN pen: refused too
    c.Solid3(0, 0, INFINITY, 0, 1, 1);
    c.TextOut(NaN, 0, "x");
    c.BeginPolyLine();
    c.AddPoint(2, 2);
    c.AddPoint(2, NaN);
    c.EndPolyLine();
    const TCadLayer& l = *c.Layers(0);
    ASSERT_EQ(l.Count(), 2);
    EXPECT_EQ(l.PolyPoints(*l.Elements(1)).size(), 1u);
    EXPECT_EQ(c.RejectedCount(), 5u);
    EXPECT_EQ(c.ModelMin(), (TCadPoint{0, 0}));
    EXPECT_EQ(c.ModelMax(), (TCadPoint{2, 2}));
}

TEST(CadCanvas, LayerIdsAreNeverReused)
{
    TCadCanvas c;
    TCadCanvas other;
    const TCadLayerId a = c.AddLayer("A");
    const TCadLayerId b = c.AddLayer("B");
    EXPECT_EQ(c.CurrentLayer(), c.Layers(0)->Id());  // adding does not select
    EXPECT_EQ(c.IndexOfLayer(b), 2);

    // A layer of another canvas selects layer 0.
    c.SetCurrentLayer(b);
    c.SetCurrentLayer(other.AddLayer("foreign"));
    EXPECT_EQ(c.CurrentLayer(), c.Layers(0)->Id());

    // After a Clear, old ids find nothing even though new layers exist at the
    // same positions with the same names.
    c.Clear();
    const TCadLayerId a2 = c.AddLayer("A");
    c.AddLayer("B");
    EXPECT_NE(a2, a);
    EXPECT_EQ(c.Layer(a), nullptr);
    c.DeleteLayer(a);
    c.DeleteLayer(b);
    c.DeleteLayerIndex(3);
    c.DeleteLayerIndex(-1);
    EXPECT_EQ(c.LayerCount(), 3);

    // Deleting the current layer falls back to layer 0, never to a freed one.
    c.SetCurrentLayer(a2);
    c.DeleteLayer(a2);
    EXPECT_EQ(c.CurrentLayer(), c.Layers(0)->Id());
    c.MoveTo(0, 0);
    c.LineTo(1, 1);
    EXPECT_EQ(c.Layers(0)->Count(), 1);

    // With every layer gone, drawing is refused rather than written anywhere.
    c.DeleteLayerIndex(0);
    c.DeleteLayerIndex(0);
    EXPECT_EQ(c.CurrentLayer(), NoLayer);
    c.LineTo(2, 2);
    c.TextOut(0, 0, "x");
    EXPECT_EQ(c.RejectedCount(), 2u);
}
