#include <gtest/gtest.h>

#include <QColor>
#include <QFontMetricsF>
#include <QImage>
#include <cmath>
#include <cstdlib>
#include <random>

#include "plotting/ui/CadImageRenderer.h"
#include "plotting/ui/QtTextMeasurer.h"

using namespace qv;

namespace {

constexpr TColor32 Black = 0xFF000000u;
constexpr TColor32 White = 0xFFFFFFFFu;

// A device that maps model units one to one onto the pixels of a width x height
// image, Y upwards: model (x, y) is pixel (x, height - 1 - y).
struct Scene {
    TCadCanvas canvas;
    TCadG32Device device;
    QImage image;

    Scene(int width, int height) : image(width, height, QImage::Format_ARGB32_Premultiplied)
    {
        device.SetCadCanvas(&canvas);
        device.SetMarginX(0);
        device.SetMarginY(0);
        device.SetAutoCenter(false);
        device.SetDrawBackground(true);
        device.SetImageSize(width, height);
        device.SetWindow({0, 0}, {double(width), double(height)});
    }

    void render() { RenderCanvas(device, image); }
    QRgb at(int modelX, int modelY) const { return image.pixel(modelX, image.height() - 1 - modelY); }
};

int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

void square(TCadCanvas& c, double x0, double y0, double x1, double y1)
{
    c.Solid4(x0, y0, x1, y0, x1, y1, x0, y1);
}

}  // namespace

TEST(CadImageRenderer, LayerOrderColoursAndVisibility)
{
    Scene s(300, 200);
    TCadCanvas& c = s.canvas;
    const TCadLayerId a = c.AddLayer("A");
    const TCadLayerId b = c.AddLayer("B");
    const TCadLayerId hidden = c.AddLayer("hidden");
    c.Layer(a)->SetColor(11);  // green
    c.Layer(b)->SetColor(13);  // blue
    c.Layer(hidden)->SetColor(14);
    c.Layer(hidden)->SetVisible(false);

    c.SetCurrentLayer(a);
    square(c, 20, 20, 120, 120);
    c.SetCurrentLayer(b);
    square(c, 80, 80, 180, 180);
    c.SetCurrentColor(3);  // an element's own colour beats its layer's
    square(c, 200, 20, 260, 60);
    c.SetCurrentLayer(hidden);
    c.SetCurrentColor(ColorByLayer);
    square(c, 200, 100, 260, 180);
    s.render();

    EXPECT_EQ(s.at(50, 50), 0xFF00FF00u);
    EXPECT_EQ(s.at(150, 150), 0xFF0000FFu);
    EXPECT_EQ(s.at(100, 100), 0xFF00FF00u);  // the earlier layer lies on top
    EXPECT_EQ(s.at(230, 40), 0xFF4B4B4Bu);
    EXPECT_EQ(s.at(230, 140), White);        // invisible: no pixel at all
    EXPECT_EQ(s.at(5, 195), White);

    // A drawing area smaller than the margins leaves only the background.
    s.device.SetMarginX(200);
    s.render();
    EXPECT_EQ(s.at(50, 50), White);
}

// 2 000 triangles of a jittered grid tile a 400 x 300 region in one colour:
// inside the region every pixel has exactly that colour, no seam shows.
TEST(CadImageRenderer, TrianglesOfOneColourShowNoSeams)
{
    Scene s(440, 340);
    const TColor32 fill = 0xFF1E5AC8u;
    s.device.SetColor(20, fill);
    s.canvas.SetCurrentColor(20);

    const int nx = 40, ny = 25;
    const double x0 = 20, y0 = 20, dx = 400.0 / nx, dy = 300.0 / ny;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-0.4, 0.4);
    std::vector<TCadPoint> grid((nx + 1) * (ny + 1));
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            TCadPoint p{x0 + i * dx, y0 + j * dy};
            if (i > 0 && i < nx)
                p.X += jitter(rng) * dx;
            if (j > 0 && j < ny)
                p.Y += jitter(rng) * dy;
            grid[j * (nx + 1) + i] = p;
        }
    auto g = [&](int i, int j) { return grid[j * (nx + 1) + i]; };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const TCadPoint p = g(i, j), q = g(i + 1, j), r = g(i + 1, j + 1), t = g(i, j + 1);
            s.canvas.Solid3(p.X, p.Y, q.X, q.Y, r.X, r.Y);
            s.canvas.Solid3(p.X, p.Y, r.X, r.Y, t.X, t.Y);
        }
    ASSERT_EQ(s.canvas.Layers(0)->Count(), 2000);
    s.render();

    int worst = 0;
    for (int y = 22; y <= 318; ++y)
        for (int x = 22; x <= 418; ++x)
            worst = std::max(worst, channelDistance(s.at(x, y), fill));
    EXPECT_LE(worst, 2);
}

// Two bands meet along a slanted edge: the anti-aliased pixels along it mix
// the two colours and let almost no white background through.
TEST(CadImageRenderer, NeighbouringBandsLeaveNoLightSeam)
{
    Scene s(300, 200);
    TCadCanvas& c = s.canvas;
    const TCadLayerId red = c.AddLayer("red");
    const TCadLayerId blue = c.AddLayer("blue");
    s.device.SetColor(21, 0xFFC80000u);
    s.device.SetColor(22, 0xFF0000C8u);
    c.Layer(red)->SetColor(21);
    c.Layer(blue)->SetColor(22);
    c.SetCurrentLayer(red);
    c.Solid4(10, 10, 140.3, 10, 170.7, 190, 10, 190);
    c.SetCurrentLayer(blue);
    c.Solid4(140.3, 10, 290, 10, 290, 190, 170.7, 190);
    s.render();

    // Both colours have no green: green in a pixel is background showing through.
    int worstGreen = 0;
    for (int y = 12; y <= 188; ++y)
        for (int x = 12; x <= 288; ++x)
            worstGreen = std::max(worstGreen, qGreen(s.at(x, y)));
    EXPECT_LE(worstGreen, 24);
}

TEST(CadImageRenderer, OnePixelLinesAreCrisp)
{
    Scene s(200, 100);
    TCadCanvas& c = s.canvas;
    c.SetCurrentColor(16);
    c.MoveTo(20, 30);
    c.LineTo(180, 30);  // both end pixels included
    c.BeginPolyLine();
    c.AddPoint(50, 10);
    c.AddPoint(50, 90);
    c.EndPolyLine();
    s.render();

    for (int x = 20; x <= 180; ++x) {
        ASSERT_EQ(s.at(x, 30), Black) << x;
        ASSERT_EQ(s.at(x, 29), x == 50 ? Black : White) << x;
        ASSERT_EQ(s.at(x, 31), x == 50 ? Black : White) << x;
    }
    EXPECT_EQ(s.at(19, 30), White);
    EXPECT_EQ(s.at(181, 30), White);
    for (int y = 10; y <= 90; ++y) {
        ASSERT_EQ(s.at(50, y), Black) << y;
        ASSERT_EQ(s.at(49, y), y == 30 ? Black : White) << y;
    }
}

// A text's size is its model height in pixels taken as points at 96 dpi, and
// its box's top-left corner sits at the pixel of its position.
TEST(CadImageRenderer, TextHangsFromItsPositionAtItsSize)
{
    Scene s(300, 200);
    TCadCanvas& c = s.canvas;
    c.SetCurrentColor(16);
    c.SetTextHeight(30);
    c.TextOut(40, 150, "HHH");
    s.render();

    int top = -1, bottom = -1, left = -1;
    for (int y = 0; y < s.image.height(); ++y)
        for (int x = 0; x < s.image.width(); ++x)
            if (qGray(s.image.pixel(x, y)) < 128) {
                if (top < 0)
                    top = y;
                bottom = y;
                if (left < 0 || x < left)
                    left = x;
            }
    ASSERT_GE(top, 0);
    const QFontMetricsF fm(PlotFont(PointsToPixels(30)));
    ASSERT_EQ(PointsToPixels(30), 40);
    const double rowOfPosition = 200 - 1 - 150;
    EXPECT_NEAR(top, rowOfPosition + fm.ascent() - fm.capHeight(), 1.5);
    EXPECT_NEAR(bottom + 1, rowOfPosition + fm.ascent(), 1.5);
    EXPECT_NEAR(left, 40 + fm.leftBearing(QChar('H')), 2.5);
}

TEST(CadImageRenderer, TextBoxesMatchTheDrawnFont)
{
    // Boxes measured with the picture font are as wide as the text drawn in
    // it, so centred and right-justified captions land where they should.
    QtTextMeasurer measurer;
    TCadCanvas c(&measurer);
    c.SetTextHeight(30);
    const double box = c.TextSizeX("Focus depth [m]");
    const QFontMetricsF fm(PlotFont(PointsToPixels(30)));
    const double drawn = fm.horizontalAdvance(QStringLiteral("Focus depth [m]"));
    EXPECT_NEAR(box / drawn, 1.0, 0.02);
}

// Triangles standing on one straight line: along that edge of the band every
// pixel between the two end corners has the band's colour, also where the
// pieces meet (a stroked outline would leave a light dot at every joint).
TEST(CadImageRenderer, StraightBandEdgesShowNoDotsWherePiecesMeet)
{
    Scene s(200, 60);
    const TColor32 fill = 0xFF900000u;
    s.device.SetColor(20, fill);
    s.canvas.SetCurrentColor(20);
    for (int i = 0; i < 8; ++i) {
        const double x0 = 10 + 20 * i, x1 = x0 + 20;
        s.canvas.Solid3(x0, 10, x1, 10, x0 + 10, 40);
        if (i < 7)
            s.canvas.Solid3(x1, 10, x1 + 10, 40, x0 + 10, 40);
    }
    s.render();
    for (int x = 11; x < 170; ++x)
        ASSERT_LE(channelDistance(s.at(x, 10), fill), 2) << x;
}
