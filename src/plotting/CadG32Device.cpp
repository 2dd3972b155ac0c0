#include "plotting/CadG32Device.h"

#include <cmath>

namespace qv {

namespace {

constexpr TColor32 OpaqueBlack = 0xFF000000u;
constexpr double PixelLimit = 16777216.0;  // 2^24

bool finite(TCadPoint p)
{
    return std::isfinite(p.X) && std::isfinite(p.Y);
}

}  // namespace

// ---------------------------------------------------------------- TCadG32Colors

TCadG32Colors::TCadG32Colors()
{
    m_colors.fill(OpaqueBlack);
    for (int i = 1; i <= 10; ++i) {
        const TColor32 g = static_cast<TColor32>(25 * i);
        m_colors[static_cast<std::size_t>(i - 1)] = OpaqueBlack | g << 16 | g << 8 | g;
    }
    SetColors(11, 0xFF00FF00u);  // green
    SetColors(12, 0xFFFFFF00u);  // yellow
    SetColors(13, 0xFF0000FFu);  // blue
    SetColors(14, 0xFFFF00FFu);  // magenta
    SetColors(15, 0xFF00FFFFu);  // cyan
    SetColors(16, OpaqueBlack);
    SetColors(17, OpaqueBlack);
    SetColors(18, 0xFFFFFFFFu);  // white
}

TColor32 TCadG32Colors::Colors(int index) const
{
    if (index < 1 || index > 256)
        return OpaqueBlack;
    return m_colors[static_cast<std::size_t>(index - 1)];
}

void TCadG32Colors::SetColors(int index, TColor32 color)
{
    if (index < 1 || index > 256)
        return;
    m_colors[static_cast<std::size_t>(index - 1)] = color;
}

// ---------------------------------------------------------------- TCadG32Device

TCadG32Device::TCadG32Device() = default;

void TCadG32Device::SetColor(int index, TColor32 color)
{
    if (index >= 1 && index <= 255)
        m_colors.SetColors(index, color);
}

void TCadG32Device::SetImageSize(int width, int height)
{
    m_imageWidth = width;
    m_imageHeight = height;
    FitWindow();
}

void TCadG32Device::SetMarginX(int margin)
{
    m_marginX = margin;
    FitWindow();
}

void TCadG32Device::SetMarginY(int margin)
{
    m_marginY = margin;
    FitWindow();
}

void TCadG32Device::SetWindow(TCadPoint minPoint, TCadPoint maxPoint)
{
    if (!finite(minPoint) || !finite(maxPoint))
        return;
    m_windowMin = minPoint;
    m_windowMax = maxPoint;
    FitWindow();
}

void TCadG32Device::ZoomExtent()
{
    if (m_canvas)
        SetWindow(m_canvas->ModelMin(), m_canvas->ModelMax());
}

void TCadG32Device::FitWindow()
{
    // Wide integers: margins and sizes come from callers and must not overflow.
    const long long imageW = m_imageWidth, imageH = m_imageHeight;
    const long long mx = m_marginX, my = m_marginY;
    const double ww = m_windowMax.X - m_windowMin.X;
    const double wh = m_windowMax.Y - m_windowMin.Y;
    if (imageH == 2 * my || wh == 0)
        return;
    const double aw = static_cast<double>(imageW - 2 * mx);
    const double ah = static_cast<double>(imageH - 2 * my);
    m_scale = ww / wh > aw / ah ? aw / ww : ah / wh;
    if (!std::isfinite(m_scale))
        m_scale = 0;

    // The lower-left corner is the bottom row of the drawing area, the row that
    // S2W and W2S treat as the window's lower edge, and the upper corner lies a
    // whole area height above it: the window then has exactly the proportions
    // the scale was chosen for, a refit reproduces it, and the picture does not
    // creep by a row on every refit.
    TCadPoint newMin, newMax;
    S2W(static_cast<int>(mx), static_cast<int>(imageH - my - 1), newMin);
    S2W(static_cast<int>(imageW - mx), static_cast<int>(my - 1), newMax);
    m_windowMin = newMin;
    m_windowMax = newMax;
}

int TCadG32Device::RoundPixel(double v)
{
    if (std::isnan(v))
        return 0;
    v = std::nearbyint(v);  // ties to even under the default rounding mode
    if (v > PixelLimit)
        return static_cast<int>(PixelLimit);
    if (v < -PixelLimit)
        return -static_cast<int>(PixelLimit);
    return static_cast<int>(v);
}

void TCadG32Device::W2S(TCadPoint point, int& sx, int& sy) const
{
    const double s = m_scale;
    double a = 0, b = 0, c = 0, d = 0;
    if (m_canvas) {
        a = m_canvas->ModelMax().X - m_canvas->ModelMin().X;
        b = m_canvas->ModelMax().Y - m_canvas->ModelMin().Y;
        c = m_windowMax.X - m_windowMin.X;
        d = m_windowMax.Y - m_windowMin.Y;
    }
    double x = double(RoundPixel((point.X - m_windowMin.X) * s)) + m_marginX;
    double y = double(m_imageHeight) - m_marginY - RoundPixel((point.Y - m_windowMin.Y) * s) - 1;
    if (m_autoCenter) {
        // A model wider than high is centred vertically, any other horizontally.
        if (a / b > 1)
            y -= RoundPixel(s * (d / 2 - b / 2));
        else
            x += RoundPixel(s * (c / 2 - a / 2));
    }
    sx = RoundPixel(x);
    sy = RoundPixel(y);
}

void TCadG32Device::S2W(int sx, int sy, TCadPoint& point) const
{
    if (!(m_scale > 0))
        return;
    point.X = (double(sx) - m_marginX) / m_scale + m_windowMin.X;
    point.Y = (double(m_imageHeight) - m_marginY - sy - 1) / m_scale + m_windowMin.Y;
}

int TCadG32Device::L2S(double length) const
{
    return RoundPixel(length * m_scale);
}

}  // namespace qv
