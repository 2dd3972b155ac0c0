#include <gtest/gtest.h>

#include <QColor>
#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>

#include "plotting/ui/SectionPicture.h"

using namespace qv;

namespace {

constexpr QRgb White = 0xFFFFFFFFu;

int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

bool dark(QRgb c)
{
    return qGray(c) < 60;
}

// The value of the clipped section at a model point, or nothing outside it.
std::optional<double> SectionValue(const TTriangle& t, double x, double y)
{
    for (int i = 0; i < t.ElementCount(); ++i) {
        const TTriangleElement e = *t.Elements(i);
        const auto& p = e.TriPoints;
        const double d = (p[1].Y - p[2].Y) * (p[0].X - p[2].X) + (p[2].X - p[1].X) * (p[0].Y - p[2].Y);
        if (d == 0)
            continue;
        const double a = ((p[1].Y - p[2].Y) * (x - p[2].X) + (p[2].X - p[1].X) * (y - p[2].Y)) / d;
        const double b = ((p[2].Y - p[0].Y) * (x - p[2].X) + (p[0].X - p[2].X) * (y - p[2].Y)) / d;
        const double c = 1 - a - b;
        if (a >= 0 && b >= 0 && c >= 0)
            return a * p[0].Value + b * p[1].Value + c * p[2].Value;
    }
    return std::nullopt;
}

// The band holding `v` strictly inside, or -1 on a level.
int Band(const TIsoLines& scale, double v)
{
    for (int i = 0; i < scale.IntervalSize(); ++i)
        if (scale.IntervalLower(i) < v && v < scale.IntervalUpper(i))
            return i;
    return -1;
}

// The section at the view's size, unexaggerated and at a vertical
// exaggeration of 3.
class SectionPictureTest : public ::testing::TestWithParam<int> {
protected:
    SectionPictureTest() : picture(test::DipoleDipolePoints(test::ConductorAndResistorSurvey()), 5, 1800, 1000)
    {
        picture.diagram.Diagram().SetVerticalExaggeration(GetParam());
        EXPECT_EQ(picture.build(), TDiagramStatus::dsOk);
        picture.render();
        // To look at them: QV_SECTION_PNG_DIR=/tmp gives /tmp/section-ve1.png ...
        if (const char* folder = std::getenv("QV_SECTION_PNG_DIR"))
            picture.image.save(QString::fromLocal8Bit(folder) + QStringLiteral("/section-ve%1.png").arg(GetParam()));
    }

    QRgb at(TCadPoint model) const
    {
        int x = 0, y = 0;
        picture.device.W2S(model, x, y);
        return picture.image.pixel(x, y);
    }
    void pixelOf(TCadPoint model, int& x, int& y) const { picture.device.W2S(model, x, y); }

    std::vector<const TCadText*> TextsOn(TCadLayerId id) const
    {
        std::vector<const TCadText*> texts;
        const TCadLayer* layer = picture.canvas.Layer(id);
        for (const TCadElement& e : layer->ElementList())
            if (const TCadText* t = layer->Text(e))
                texts.push_back(t);
        return texts;
    }

    // The dark pixels of a text, searched from its box's top to a third of
    // its height below the box (glyphs hang from the box's top at the font's
    // ascent, so their baseline lies a little below it), widened sideways.
    struct Ink {
        int boxLeft = 0, boxTop = 0, boxRight = 0;
        int left = -1, right = -1, top = -1, bottom = -1;
    };
    Ink InkIn(const TCadText& t) const
    {
        Ink ink;
        int boxBottom = 0;
        pixelOf(t.Position, ink.boxLeft, ink.boxTop);
        pixelOf({t.Position.X + t.Width, t.Position.Y - t.Height}, ink.boxRight, boxBottom);
        const int h = boxBottom - ink.boxTop;
        const QImage& img = picture.image;
        for (int y = std::max(0, ink.boxTop); y <= std::min(img.height() - 1, boxBottom + h / 3); ++y)
            for (int x = std::max(0, ink.boxLeft - h); x <= std::min(img.width() - 1, ink.boxRight + h); ++x)
                if (dark(img.pixel(x, y))) {
                    ink.left = ink.left < 0 ? x : std::min(ink.left, x);
                    ink.right = std::max(ink.right, x);
                    ink.top = ink.top < 0 ? y : ink.top;
                    ink.bottom = y;
                }
        return ink;
    }

    test::SectionPicture picture;
};

// Pixels well inside a band (2 px from any level line and from the section's
// edge) have exactly that band's colour: no seams between the triangles, no
// piece painted into a neighbouring band.
TEST_P(SectionPictureTest, BandsHaveTheirColoursAtSamplePoints)
{
    const TCadSurfaceDiagram2D& d = picture.diagram;
    const double reach = 2 / picture.device.ScaleFactor();
    const TCadPoint lo = d.Axes2D().MinPoint, hi = d.Axes2D().MaxPoint;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> ux(lo.X, hi.X), uy(lo.Y, hi.Y);
    int checked = 0, wrong = 0;

    std::vector<int> bandsSeen(14);
    for (int n = 0; n < 4000 && checked < 1000; ++n) {
        const double x = ux(rng), y = uy(rng);
        std::optional<double> v = SectionValue(d.Triangle(), x, y);
        if (!v)
            continue;
        const int band = Band(d.IsoLines(), *v);
        bool clear = band >= 0;
        for (int dx = -1; clear && dx <= 1; ++dx)
            for (int dy = -1; clear && dy <= 1; ++dy) {
                const std::optional<double> w = SectionValue(d.Triangle(), x + dx * reach, y + dy * reach);
                clear = w && Band(d.IsoLines(), *w) == band;
            }
        if (!clear)
            continue;
        ++checked;
        ++bandsSeen[static_cast<std::size_t>(band)];
        const QRgb pixel = at({x, y});
        if (channelDistance(pixel, test::SectionBandColours[band]) > 2) {
            ++wrong;
            ADD_FAILURE() << "at " << x << ", " << y << " value " << *v << " band " << band << ": pixel "
                          << std::hex << pixel;
        }
        if (wrong > 5)
            break;
    }
    EXPECT_GE(checked, 500);
    EXPECT_EQ(wrong, 0);
    // The survey reaches well across the scale.
    EXPECT_GE(std::count_if(bandsSeen.begin(), bandsSeen.end(), [](int c) { return c > 0; }), 6);
}

// The frame is a crisp one-pixel line; the top ticks stand on it at every
// tick distance from the left end.
TEST_P(SectionPictureTest, FrameAndTicksSitOnTheirPixels)
{
    const TCadSurfaceDiagram2D& d = picture.diagram;
    const QImage& img = picture.image;
    int left = 0, bottom = 0, right = 0, top = 0;
    pixelOf(d.Axes2D().MinPoint, left, bottom);
    pixelOf(d.Axes2D().MaxPoint, right, top);
    ASSERT_GT(right - left, 1500);
    ASSERT_GT(bottom - top, 50);
    for (int x = left; x <= right; ++x) {
        ASSERT_TRUE(dark(img.pixel(x, bottom))) << x;
        ASSERT_TRUE(dark(img.pixel(x, top))) << x;
        // Below the frame's bottom edge lies background (no bottom ticks).
        if (x > left && x < right) {
            ASSERT_EQ(img.pixel(x, bottom + 1), White) << x;
        }
    }
    for (int y = top; y <= bottom; ++y) {
        ASSERT_TRUE(dark(img.pixel(left, y))) << y;
        ASSERT_TRUE(dark(img.pixel(right, y))) << y;
    }

    const double step = d.Axes().TickDistanceX();
    const int tickPixels = picture.device.L2S(d.Scaling().L2G(d.Axes().TickSize()));
    ASSERT_GE(tickPixels, 5);
    int ticks = 0;
    for (double x = d.Axes2D().MinPoint.X; x < d.Axes2D().MaxPoint.X; x += step, ++ticks) {
        int tx = 0, ty = 0;
        pixelOf({x, d.Axes2D().MaxPoint.Y}, tx, ty);
        for (int k = 1; k < tickPixels; ++k)
            EXPECT_TRUE(dark(img.pixel(tx, top - k))) << "tick at " << x << ", " << k << " px up";
        EXPECT_EQ(img.pixel(tx - 3, top - 2), White) << x;
        EXPECT_EQ(img.pixel(tx + 3, top - 2), White) << x;
    }
    EXPECT_GE(ticks, 4);
}

// The legend bar under the frame: each box in its band's colour, separated by
// dark lines, with a level value under every inner boundary and the label
// right-aligned under the bar's end.
TEST_P(SectionPictureTest, LegendBoxesValuesAndLabel)
{
    const TCadSurfaceDiagram2D& d = picture.diagram;
    const QImage& img = picture.image;
    const TCadPoint lo = d.Axes2D().MinPoint, hi = d.Axes2D().MaxPoint;
    const TScaling& s = d.Scaling();
    const double y0 = lo.Y - s.L2G(d.Diagram().LegendDistance());
    const double h = s.L2G(d.Diagram().LegendHeight());
    const double box = (hi.X - lo.X) / 14;
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(at({lo.X + (i + 0.5) * box, y0 - h / 2}), test::SectionBandColours[i]) << "box " << i;
        EXPECT_TRUE(dark(at({lo.X + i * box, y0 - h / 2}))) << "boundary " << i;
    }
    // Dark text pixels under each inner boundary, none between two of them
    // just under the bar (the values are short).
    const double textTop = y0 - h - s.L2G(d.Diagram().LegendTextDistance());
    const double textHeight = s.L2G(d.Diagram().LegendTextHeight());
    for (int k = 1; k <= 13; ++k) {
        int x0 = 0, y0px = 0, x1 = 0, y1px = 0;
        pixelOf({lo.X + k * box - box / 3, textTop}, x0, y0px);
        pixelOf({lo.X + k * box + box / 3, textTop - textHeight}, x1, y1px);
        int inkAtValue = 0;
        for (int y = y0px; y <= y1px; ++y)
            for (int x = x0; x <= x1; ++x)
                inkAtValue += dark(img.pixel(x, y)) ? 1 : 0;
        EXPECT_GT(inkAtValue, 10) << "level " << k;
    }
    // The label, right-aligned, ends at the bar's right end.
    int labels = 0;
    for (const TCadText* t : TextsOn(d.NotationLayer()))
        if (t->TextString == d.Diagram().LegendLabel()) {
            ++labels;
            const Ink ink = InkIn(*t);
            int right = 0, unused = 0;
            pixelOf({hi.X, 0}, right, unused);
            EXPECT_LE(ink.right, right);
            EXPECT_GE(ink.right, right - 4);
        }
    EXPECT_EQ(labels, 1);
}

// Titles over the frame, the title above the subtitle, each drawn where its
// box is: capitals from the box's top, ink from its left edge across most of
// its width.
TEST_P(SectionPictureTest, TitlesStandInTheirBoxesOverTheFrame)
{
    const TCadSurfaceDiagram2D& d = picture.diagram;
    int frameTop = 0, frameLeft = 0, frameRight = 0, unused = 0;
    pixelOf(d.Axes2D().MaxPoint, frameRight, frameTop);
    pixelOf(d.Axes2D().MinPoint, frameLeft, unused);
    const auto titles = TextsOn(d.TitleLayer());
    ASSERT_EQ(titles.size(), 2u);
    int previousTop = frameTop;
    for (const TCadText* t : titles) {
        const Ink ink = InkIn(*t);
        ASSERT_GE(ink.right, 0) << t->TextString;
        const QFontMetricsF fm(PlotFont(PointsToPixels(picture.device.L2S(t->Height))));
        EXPECT_NEAR(ink.top, ink.boxTop + fm.ascent() - fm.capHeight(), 2) << t->TextString;
        EXPECT_NEAR(ink.left, ink.boxLeft + fm.leftBearing(QChar(t->TextString.front())), 2) << t->TextString;
        EXPECT_GE(ink.right - ink.left, 0.85 * (ink.boxRight - ink.boxLeft)) << t->TextString;
        EXPECT_LE(ink.right, ink.boxRight) << t->TextString;
        // Centred over the frame, not shifted by a box wider than the text.
        EXPECT_NEAR(ink.left + ink.right, frameLeft + frameRight, 6) << t->TextString;
        EXPECT_LT(ink.bottom, previousTop) << t->TextString;  // stacked upwards, clear of each other
        previousTop = ink.top;
    }
}

INSTANTIATE_TEST_SUITE_P(VerticalExaggeration, SectionPictureTest, ::testing::Values(1, 3));

}  // namespace

namespace {

// Dipoles of one and two spacings, n up to 6, over a small conductor: a short
// line of 12 m (13 electrodes 1 m apart) or a long, shallow one of 94 m by 7 m
// (48 electrodes 2 m apart).
test::DipoleDipoleSurvey Line(int electrodes, double spacing)
{
    test::DipoleDipoleSurvey s;
    s.electrodes = electrodes;
    s.spacing = spacing;
    s.dipoles = {1, 2};
    s.maxN = 6;
    const double middle = (electrodes - 1) * spacing / 2;
    s.spheres = {{middle, 1.5 * spacing, 0.8 * spacing, 10}};
    return s;
}
const test::DipoleDipoleSurvey ShortLine = Line(13, 1), LongShallowLine = Line(48, 2);

struct TickLabel {
    double at;  // model position along the axis
    const TCadText* text;
};

}  // namespace

// The tick labels of each side of the frame, as the picture draws them: no two
// overlap, in the model or in pixels, at any size of view and exaggeration,
// and the surface is labelled on both depth sides. A tick distance the user
// typed keeps every tick and only leaves labels out.
TEST(SectionTickLabels, NeverOverlapAndTheSurfaceIsLabelled)
{
    struct Case {
        const char* line;
        test::DipoleDipoleSurvey survey;
        int width, height;
        double ve;
        double typedX = 0, typedY = 0;  // a distance the user typed, 0: automatic
    };
    const Case cases[] = {
        {"long", LongShallowLine, 1800, 1000, 1},  {"long", LongShallowLine, 800, 450, 1},
        {"long", LongShallowLine, 400, 260, 1},    {"long", LongShallowLine, 1800, 1000, 3},
        {"long", LongShallowLine, 900, 700, 0.5},  {"long", LongShallowLine, 1800, 1000, 1, 2, 1},
        {"short", ShortLine, 1800, 1000, 1},       {"short", ShortLine, 600, 400, 1},
        {"short", ShortLine, 1200, 900, 5},        {"short", ShortLine, 1200, 900, 1, 0.5, 0.1},
        {"wide", test::ConductorAndResistorSurvey(), 1800, 1000, 1},
        {"wide", test::ConductorAndResistorSurvey(), 700, 500, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.line << " line, " << k.width << "x" << k.height << ", VE " << k.ve
                                        << ", typed " << k.typedX << "/" << k.typedY);
        test::SectionPicture picture(test::DipoleDipolePoints(k.survey), k.survey.spacing, k.width, k.height);
        TCadAxesRecord& axes = picture.diagram.Axes();
        if (k.typedX > 0)
            axes.SetTickDistanceX(k.typedX);
        if (k.typedY > 0)
            axes.SetTickDistanceY(k.typedY);
        picture.diagram.Diagram().SetVerticalExaggeration(k.ve);
        ASSERT_EQ(picture.build(), TDiagramStatus::dsOk);
        picture.render();
        if (const char* folder = std::getenv("QV_SECTION_PNG_DIR"))
            picture.image.save(QString::fromLocal8Bit(folder) +
                               QStringLiteral("/ticks-%1-%2x%3-ve%4-%5.png")
                                   .arg(k.line)
                                   .arg(k.width)
                                   .arg(k.height)
                                   .arg(k.ve)
                                   .arg(k.typedY > 0 ? "typed" : "auto"));

        const TCadSurfaceDiagram2D& d = picture.diagram;
        const TCadPoint lo = d.Axes2D().MinPoint, hi = d.Axes2D().MaxPoint;
        const TScaling& s = d.Scaling();
        const double gap = s.L2G(axes.TickSize()) + s.L2G(axes.TickLabelDistance());
        const double near = 1e-6 * (hi.X - lo.X);
        // Tick labels by where their boxes sit: over the frame, left and right of it.
        std::vector<TickLabel> top, left, right;
        const TCadLayer& layer = *picture.canvas.Layer(d.NotationLayer());
        int tickLines = 0;
        for (const TCadElement& e : layer.ElementList()) {
            if (e.Kind == TCadElementKind::ekSimpleLine && e.Points[0].X == e.Points[1].X && e.Points[0].Y == hi.Y &&
                e.Points[1].Y > hi.Y)
                ++tickLines;
            const TCadText* t = layer.Text(e);
            if (!t)
                continue;
            if (std::abs(t->Position.Y - t->Height - (hi.Y + gap)) < near)
                top.push_back({t->Position.X + t->Width / 2, t});
            else if (std::abs(t->Position.X + t->Width - (lo.X - gap)) < near)
                left.push_back({t->Position.Y - t->Height / 2, t});
            else if (std::abs(t->Position.X - (hi.X + gap)) < near)
                right.push_back({t->Position.Y - t->Height / 2, t});
        }
        ASSERT_GE(top.size(), 2u);
        if (k.typedX > 0) {
            // Every typed tick is drawn, labelled or not.
            EXPECT_EQ(tickLines, int(std::floor((hi.X - lo.X) / k.typedX + 1e-9)) + 1);
            EXPECT_LT(top.size(), std::size_t(tickLines));
        }
        for (auto* side : {&top, &left, &right}) {
            const bool along = side == &top;
            std::sort(side->begin(), side->end(), [](const TickLabel& a, const TickLabel& b) { return a.at < b.at; });
            for (std::size_t i = 1; i < side->size(); ++i) {
                const TCadText& a = *(*side)[i - 1].text;
                const TCadText& b = *(*side)[i].text;
                int ax0 = 0, ay0 = 0, ax1 = 0, ay1 = 0, bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
                picture.device.W2S(a.Position, ax0, ay0);
                picture.device.W2S({a.Position.X + a.Width, a.Position.Y - a.Height}, ax1, ay1);
                picture.device.W2S(b.Position, bx0, by0);
                picture.device.W2S({b.Position.X + b.Width, b.Position.Y - b.Height}, bx1, by1);
                // Y runs up in the model and down in pixels.
                const double apart = along ? b.Position.X - (a.Position.X + a.Width) : b.Position.Y - b.Height - a.Position.Y;
                EXPECT_GE(apart, 0) << a.TextString << " " << b.TextString;
                EXPECT_GE(along ? bx0 - ax1 : ay1 - by0, -2) << a.TextString << " " << b.TextString;
                // Automatic distances keep labels a label apart, the ends' labels too.
                if ((along ? k.typedX : k.typedY) == 0) {
                    EXPECT_GE(apart, 0.99 * a.Height) << a.TextString << " " << b.TextString;
                }
            }
        }
        for (auto* side : {&left, &right}) {
            ASSERT_FALSE(side->empty());
            const TCadText& surface = *side->back().text;
            EXPECT_EQ(surface.TextString, "0");
            EXPECT_NEAR(side->back().at, hi.Y, near);
            // Drawn: ink inside its box (faint at the smallest sizes).
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0, ink = 0;
            picture.device.W2S(surface.Position, x0, y0);
            picture.device.W2S({surface.Position.X + surface.Width, surface.Position.Y - surface.Height}, x1, y1);
            for (int y = std::max(0, y0); y <= std::min(picture.image.height() - 1, y1); ++y)
                for (int x = std::max(0, x0); x <= std::min(picture.image.width() - 1, x1); ++x)
                    ink += picture.image.pixel(x, y) != White ? 1 : 0;
            EXPECT_GT(ink, 0);
        }
    }
}
