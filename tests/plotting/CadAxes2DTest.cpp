#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "plotting/CadAxes2D.h"
#include "support/RecordingDiagnostics.h"

using namespace qv;

namespace {

struct Label {
    std::string text;
    TCadPoint position;
    double height;
};

// Axes on a canvas of their own, with every side's ticks off and no captions.
struct Axes {
    TCadCanvas canvas;
    TScaling scaling;
    TCadAxes2D axes;
    test::RecordingDiagnostics diagnostics;

    Axes()
    {
        axes.CadCanvas = &canvas;
        axes.Scaling = &scaling;
        axes.Diagnostics = &diagnostics;
        axes.LabelXVisible = false;
        axes.LabelYVisible = false;
        axes.TickLabelFormat = "%g";
    }

    std::vector<Label> labels()
    {
        axes.Execute();
        std::vector<Label> out;
        const TCadLayer& l = *canvas.Layers(0);
        for (const TCadElement& e : l.ElementList())
            if (const TCadText* t = l.Text(e))
                out.push_back({t->TextString, t->Position, t->Height});
        return out;
    }
    // Tick lines: every line but the frame's four, drawn afresh.
    std::size_t ticks()
    {
        canvas.Clear();
        labels();
        std::size_t lines = 0;
        for (const TCadElement& e : canvas.Layers(0)->ElementList())
            lines += e.Kind == TCadElementKind::ekSimpleLine ? 1 : 0;
        return lines - 4;
    }
    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for (const Label& l : labels())
            out.push_back(l.text);
        return out;
    }
};

using Texts = std::vector<std::string>;

}  // namespace

TEST(CadAxes2D, ScalingConvertsPaperToModelUnits)
{
    TScaling s;
    s.ScaleX = 2000;
    EXPECT_DOUBLE_EQ(s.L2G(5), 10);
    EXPECT_DOUBLE_EQ(s.G2L(10), 5);
    s.ScaleX = 0;
    EXPECT_EQ(s.G2L(10), 0);
}

TEST(CadAxes2D, TicksStartAtTheFrameAndCloseAtItsEnd)
{
    {
        Axes a;
        a.axes.MaxPoint = {100, 1};
        a.axes.TickDistanceX = 10;
        a.axes.TicksBottom = true;
        a.scaling.ScaleX = 1000;  // closing gap L(10) = 10
        EXPECT_EQ(a.texts(), (Texts{"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}));
    }
    {
        Axes a;
        a.axes.MaxPoint = {100, 1};
        a.axes.TickDistanceX = 10;
        a.axes.TicksTop = true;
        a.scaling.ScaleX = 2000;  // L(10) = 20 > 10: no closing tick
        EXPECT_EQ(a.texts().back(), "90");
    }
    {
        Axes a;
        a.axes.MaxPoint = {95, 1};
        a.axes.TickDistanceX = 10;
        a.axes.TicksBottom = true;
        a.scaling.ScaleX = 500;
        EXPECT_EQ(a.texts().back(), "95");
    }
    {
        // Y ticks step through the exaggerated frame and show unexaggerated depths.
        Axes a;
        a.axes.MinPoint = {0, -40};
        a.axes.MaxPoint = {10, 0};
        a.axes.TickDistanceY = 5;
        a.axes.TicksLeft = true;
        a.scaling.ScaleX = 1000;
        a.scaling.VerticalExaggeration = 2;
        const auto labels = a.labels();
        ASSERT_EQ(labels.size(), 5u);
        EXPECT_EQ(labels[0].text, "-20");
        EXPECT_EQ(labels[3].text, "-5");
        EXPECT_EQ(labels[4].text, "0");
        // Right-justified and centred beside the tick: ending at x0 - tick - gap.
        const double w = labels[1].height * labels[1].text.size();
        EXPECT_NEAR(labels[1].position.X + w, 0 - 1 - 0.5, 1e-12);
        EXPECT_NEAR(labels[1].position.Y, -30 + labels[1].height / 2, 1e-12);
    }
}

TEST(CadAxes2D, TickLoopsAlwaysEnd)
{
    struct Case {
        double distance, ve, lower, upper;
        std::size_t mostX, mostY;
    };
    const Case cases[] = {
        {0, 1, 0, 100, 0, 0},
        {-1, 1, 0, 100, 0, 0},
        {NAN, 1, 0, 100, 0, 0},
        {INFINITY, 1, 0, 100, 0, 0},
        {10, 0, 0, 100, 11, 0},        // no exaggeration: no Y step
        {10, -2, 0, 100, 11, 0},
        {10, 1, -1e20, 1e20, 2, 2},    // the step vanishes next to the values
        {1e-9, 1, 0, 100, 10000, 10000},  // far too many: capped, one warning per axis
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.distance << " " << k.ve << " " << k.lower);
        for (bool xAxis : {true, false}) {
            Axes a;
            a.axes.MinPoint = {k.lower, k.lower};
            a.axes.MaxPoint = {k.upper, k.upper};
            a.axes.TickDistanceX = k.distance;
            a.axes.TickDistanceY = k.distance;
            a.scaling.VerticalExaggeration = k.ve;
            (xAxis ? a.axes.TicksBottom : a.axes.TicksLeft) = true;
            const std::size_t most = xAxis ? k.mostX : k.mostY;
            EXPECT_EQ(a.ticks(), most);
            EXPECT_EQ(a.diagnostics.Reports.size(), most == 10000 ? 1u : 0u);
        }
    }
}

TEST(CadAxes2D, CaptionPlacement)
{
    struct Case {
        int xPos, yPos;
        bool units;
        Texts texts;
    };
    const Case cases[] = {
        {0, 0, false, {"X", "Y"}},
        {0, 1, true, {"mx", "X", "my", "Y"}},
        {1, 2, true, {"mx", "X"}},
        {2, 2, false, {"X", "mx"}},  // beside the frame the unit is always drawn
        {3, 0, false, {"Y"}},
    };
    for (const Case& k : cases) {
        Axes a;
        a.axes.MinPoint = {0, -20};
        a.axes.MaxPoint = {100, 0};
        a.axes.LabelX = "X";
        a.axes.LabelY = "Y";
        a.axes.LabelUnitX = "mx";
        a.axes.LabelUnitY = "my";
        a.axes.LabelXVisible = a.axes.LabelYVisible = true;
        a.axes.LabelUnitXVisible = a.axes.LabelUnitYVisible = k.units;
        a.axes.LabelXPosition = k.xPos;
        a.axes.LabelYPosition = k.yPos;
        a.axes.LabelXJustify = TCadTextJustify::tjRight;
        a.scaling.ScaleX = 1000;  // 1 mm = 1 m
        const auto labels = a.labels();
        Texts texts;
        for (const Label& l : labels)
            texts.push_back(l.text);
        EXPECT_EQ(texts, k.texts) << k.xPos << "/" << k.yPos;
        for (const Label& l : labels) {
            SCOPED_TRACE(l.text);
            if (l.text == "X" && k.xPos == 0) {  // bottom-justified above the stacked unit
                EXPECT_NEAR(l.position.Y, 0 + 2 + (k.units ? 2.5 + 2 : 0) + 2.5, 1e-12);
            }
            if (l.text == "X" && k.xPos == 1) {  // right-justified at the frame's right end
                EXPECT_NEAR(l.position.X, 100 - 2.5, 1e-12);
            }
            if (l.text == "my" && k.yPos == 1) {  // top-justified below the frame
                EXPECT_NEAR(l.position.Y, -20 - 2, 1e-12);
            }
            if (l.text == "mx" && k.xPos == 2) {
                EXPECT_NEAR(l.position.X, 100 + 2 + 5 + 2 - 5, 1e-12);
            }
        }
    }
}

TEST(CadAxes2D, UnusableTickFormatFallsBackToGeneral)
{
    Axes a;
    a.axes.MaxPoint = {1000000, 1};
    a.axes.TickDistanceX = 1234567;
    a.axes.TicksBottom = true;
    a.axes.TickLabelFormat = "%s";
    a.scaling.ScaleX = 1e9;
    EXPECT_EQ(a.texts(), (Texts{"0"}));
    a.axes.MinPoint = {1234567, 0};
    a.axes.MaxPoint = {1234568, 1};
    a.canvas.Clear();
    EXPECT_EQ(a.texts(), (Texts{"1234567"}));
    EXPECT_EQ(a.diagnostics.Reports.size(), 2u);
}

namespace {

// Depth labels of a frame 100 m wide from `bottom` to the surface at 1:1000
// (labels 2.5 m high).
struct DepthAxis : Axes {
    DepthAxis(double bottom, double distance, bool automatic, double ve)
    {
        axes.MinPoint = {0, bottom * ve};
        axes.MaxPoint = {100, 0};
        axes.TickDistanceY = distance;
        axes.AutoTickDistanceY = automatic;
        axes.TicksLeft = true;
        scaling.ScaleX = 1000;
        scaling.VerticalExaggeration = ve;
    }
};

}  // namespace

TEST(CadAxes2D, NiceStepsGoOneTwoFive)
{
    const std::pair<double, double> steps[] = {{1, 2}, {2, 5}, {5, 10}, {3, 5}, {0.3, 0.5}, {50, 100}, {7.5, 10}, {0.001, 0.002}};
    for (auto [from, to] : steps)
        EXPECT_DOUBLE_EQ(TCadAxes2D::NextNiceStep(from), to) << from;
    EXPECT_EQ(TCadAxes2D::NextNiceStep(0), 0);
}

// Labels 2.5 m high need 5 m between ticks to stand a label apart. An
// automatic distance grows to that; a typed one keeps its ticks and leaves
// out the labels that would overlap. The surface is always labelled.
TEST(CadAxes2D, DepthLabelsKeepClearOfEachOther)
{
    struct Case {
        double bottom, distance;
        bool automatic;
        double ve;
        std::size_t ticks;
        Texts labels;
    };
    const Case cases[] = {
        {-7, 1, true, 1, 3, {"-7", "0"}},                  // 1, 2, 5: -7, -2 and the surface; "-2" is too close to it
        {-7, 1, true, 3, 5, {"-7", "-5", "-3", "0"}},      // 2 m at 3 times is 6 m
        {-7, 1, false, 1, 8, {"-4", "0"}},                 // every metre ticked, labels from the surface down
        {-40, 10, true, 1, 5, {"-40", "-30", "-20", "-10", "0"}},  // far enough apart already
        {-2, 1, true, 1, 2, {"0"}},                        // a frame lower than two labels
        {-13, 3.25, false, 1, 5, {"-13", "-9.75", "-6.5", "-3.25", "0"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.bottom << " by " << k.distance << (k.automatic ? " auto" : " typed")
                                        << " VE " << k.ve);
        DepthAxis a(k.bottom, k.distance, k.automatic, k.ve);
        const auto labels = a.labels();
        Texts texts;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            texts.push_back(labels[i].text);
            if (i > 0) {
                EXPECT_GE(labels[i].position.Y - labels[i].height - labels[i - 1].position.Y, 0);
            }
        }
        EXPECT_EQ(texts, k.labels);
        EXPECT_EQ(a.ticks(), k.ticks);
    }
}

// Along the line the labels' widths count: at 1:2000 "80" is 10 m wide and
// 5 m high, so 10 m ticks grow to 20 m; typed 10 m ticks keep every tick and
// leave out the labels that would touch the one before.
TEST(CadAxes2D, DistanceLabelsKeepClearOfEachOther)
{
    const auto axis = [](bool automatic, double scale) {
        auto a = std::make_unique<Axes>();
        a->axes.MaxPoint = {100, 1};
        a->axes.TickDistanceX = 10;
        a->axes.AutoTickDistanceX = automatic;
        a->axes.TicksTop = true;
        a->scaling.ScaleX = scale;
        return a;
    };
    EXPECT_EQ(axis(true, 2000)->texts(), (Texts{"0", "20", "40", "60", "80"}));
    EXPECT_EQ(axis(true, 2000)->ticks(), 5u);
    EXPECT_EQ(axis(false, 2000)->texts(), (Texts{"0", "10", "30", "50", "70", "90"}));
    EXPECT_EQ(axis(false, 2000)->ticks(), 10u);
    // At 1:1000 the 10 m ticks are far enough apart.
    EXPECT_EQ(axis(true, 1000)->texts().size(), 11u);
}
