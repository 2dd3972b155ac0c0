#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "plotting/CadG32Device.h"

using namespace qv;

TEST(CadG32Device, ColourTable)
{
    TCadG32Device d;
    const TCadG32Colors& t = d.Colors();
    EXPECT_EQ(t.Colors(1), 0xFF191919u);
    EXPECT_EQ(t.Colors(10), 0xFFFAFAFAu);
    EXPECT_EQ(t.Colors(11), 0xFF00FF00u);
    EXPECT_EQ(t.Colors(13), 0xFF0000FFu);
    EXPECT_EQ(t.Colors(15), 0xFF00FFFFu);
    EXPECT_EQ(t.Colors(18), 0xFFFFFFFFu);
    EXPECT_EQ(t.Colors(19), 0xFF000000u);
    EXPECT_EQ(t.Colors(256), 0xFF000000u);
    EXPECT_EQ(t.Colors(0), 0xFF000000u);
    EXPECT_EQ(t.Colors(257), 0xFF000000u);

    d.SetColor(256, 0xFF123456u);
    d.SetColor(0, 0xFF123456u);
    d.SetColor(255, 0xFF654321u);
    EXPECT_EQ(t.Colors(256), 0xFF000000u);
    EXPECT_EQ(t.Colors(255), 0xFF654321u);

    // An element of colour 256 takes its layer's colour.
    TCadCanvas c;
    c.Layers(0)->SetColor(3);
    c.Solid3(0, 0, 1, 0, 1, 1);
    c.SetCurrentColor(255);
    c.Solid3(0, 0, 1, 0, 1, 1);
    const TCadLayer& l = *c.Layers(0);
    EXPECT_EQ(d.ElementColor(l, *l.Elements(0)), 0xFF4B4B4Bu);
    EXPECT_EQ(d.ElementColor(l, *l.Elements(1)), 0xFF654321u);
}

namespace {

// A 0..100 by 0..50 model on a 940 x 440 image with 40-pixel margins.
struct WideModel {
    TCadCanvas canvas;
    TCadG32Device device;
    WideModel(int width = 940, int height = 440)
    {
        canvas.MoveTo(0, 0);
        canvas.LineTo(100, 50);
        device.SetCadCanvas(&canvas);
        device.SetMarginX(40);
        device.SetMarginY(40);
        device.SetImageSize(width, height);
        device.ZoomExtent();
    }
};

std::pair<int, int> px(const TCadG32Device& d, TCadPoint p)
{
    int x = 0, y = 0;
    d.W2S(p, x, y);
    return {x, y};
}

}  // namespace

TEST(CadG32Device, FileNameStartsAsNoname)
{
    TCadG32Device d;
    EXPECT_EQ(d.FileName(), "noname.wmf");
    d.SetFileName("section.wmf");
    EXPECT_EQ(d.FileName(), "section.wmf");
}

TEST(CadG32Device, FitsTheTighterDirectionAndDoesNotDriftOnRefit)
{
    WideModel m;
    TCadG32Device& d = m.device;
    EXPECT_DOUBLE_EQ(d.ScaleFactor(), 7.2);
    EXPECT_NEAR(d.WindowMax().X - d.WindowMin().X, 860 / 7.2, 1e-9);
    EXPECT_EQ(d.WindowMin(), (TCadPoint{0, 0}));
    // The lowest model point sits on the bottom row of the drawing area.
    EXPECT_EQ(px(d, {0, 0}), std::make_pair(40, 440 - 40 - 1));
    EXPECT_EQ(px(d, {100, 50}), std::make_pair(760, 39));

    // Renders refit again and again, and reading the window refits nothing:
    // the picture stays where it is.
    const TCadPoint min = d.WindowMin(), max = d.WindowMax();
    for (int i = 0; i < 50; ++i) {
        d.SetImageSize(940, 440);
        (void)d.WindowMin();
        d.FitWindow();
    }
    EXPECT_NEAR(d.WindowMin().Y, min.Y, 1e-9);
    EXPECT_NEAR(d.WindowMax().X, max.X, 1e-9);
    EXPECT_NEAR(d.ScaleFactor(), 7.2, 1e-12);
    EXPECT_EQ(px(d, {0, 0}), std::make_pair(40, 399));
}

TEST(CadG32Device, PixelToModelInvertsModelToPixel)
{
    WideModel m;
    TCadG32Device& d = m.device;
    d.SetAutoCenter(false);
    for (TCadPoint p : {TCadPoint{0, 0}, TCadPoint{12.5, 3.25}, TCadPoint{99, 49}, TCadPoint{-3, 60}}) {
        auto [x, y] = px(d, p);
        TCadPoint back;
        d.S2W(x, y, back);
        EXPECT_NEAR(back.X, p.X, 0.5 / d.ScaleFactor());
        EXPECT_NEAR(back.Y, p.Y, 0.5 / d.ScaleFactor());
    }
    EXPECT_EQ(d.L2S(10), 72);
    d.SetScaleFactor(1);
    EXPECT_EQ(d.L2S(2.5), 2);  // ties to even
    EXPECT_EQ(d.L2S(3.5), 4);
}

TEST(CadG32Device, CentresAWideModelVerticallyOnly)
{
    // A tall image: the width is the tighter direction, so the window grows
    // in height and the wide model is centred vertically.
    WideModel tall(340, 880);
    TCadG32Device& d = tall.device;
    EXPECT_DOUBLE_EQ(d.ScaleFactor(), 260.0 / 100);
    auto [x0, y0] = px(d, {0, 0});
    auto [x1, y1] = px(d, {100, 50});
    EXPECT_EQ(x0, 40);
    EXPECT_EQ(x1, 300);
    const int top = 40, bottom = 880 - 40 - 1;
    EXPECT_NEAR((y0 - bottom) + (y1 - top), 0, 2);  // equal gaps above and below

    // A wide image: no horizontal centring for a wide model, it hugs the left margin.
    WideModel wide(1800, 440);
    EXPECT_EQ(px(wide.device, {0, 0}).first, 40);

    // A tall model in a wide image is centred horizontally.
    TCadCanvas c;
    c.MoveTo(0, 0);
    c.LineTo(10, 100);
    TCadG32Device dt;
    dt.SetCadCanvas(&c);
    dt.SetMarginX(40);
    dt.SetMarginY(40);
    dt.SetImageSize(940, 440);
    dt.ZoomExtent();
    const int left = px(dt, {0, 0}).first;
    const int right = px(dt, {10, 100}).first;
    EXPECT_NEAR(left - 40, 900 - right, 1);
}

TEST(CadG32Device, DegenerateAreasAndWindows)
{
    // No drawing height: the refit leaves scale and window alone.
    WideModel m;
    TCadG32Device& d = m.device;
    const TCadPoint min = d.WindowMin(), max = d.WindowMax();
    d.SetImageSize(940, 80);
    EXPECT_EQ(d.WindowMin(), min);
    EXPECT_EQ(d.WindowMax(), max);
    EXPECT_DOUBLE_EQ(d.ScaleFactor(), 7.2);

    // An image smaller than its margins: the window collapses.
    d.SetImageSize(60, 60);
    EXPECT_LE(d.ScaleFactor(), 0);
    EXPECT_EQ(d.WindowMin(), (TCadPoint{0, 0}));
    EXPECT_EQ(d.WindowMax(), (TCadPoint{0, 0}));

    // Windows that are not finite are refused.
    d.SetWindow({0, 0}, {INFINITY, 1});
    EXPECT_EQ(d.WindowMax(), (TCadPoint{0, 0}));

    // An empty canvas's extents (+-1e300, inverted) and absurd points never
    // give an out-of-range pixel.
    TCadCanvas empty;
    TCadG32Device e;
    e.SetCadCanvas(&empty);
    e.SetImageSize(300, 200);
    e.ZoomExtent();
    e.SetWindow({-1e300, -1e300}, {1e300, 1e300});
    for (double scale : {e.ScaleFactor(), 1.0, 1e300}) {
        e.SetScaleFactor(scale);
        for (TCadPoint p : {TCadPoint{1e300, -1e300}, TCadPoint{-1e300, 1e300}}) {
            auto [x, y] = px(e, p);
            EXPECT_LE(std::abs(x), 1 << 24);
            EXPECT_LE(std::abs(y), 1 << 24);
        }
    }
    EXPECT_EQ(TCadG32Device::RoundPixel(1e300), 1 << 24);
    EXPECT_EQ(TCadG32Device::RoundPixel(-INFINITY), -(1 << 24));
    EXPECT_EQ(TCadG32Device::RoundPixel(NAN), 0);
}
