#pragma once
// The bitmap device's geometry and colours: it keeps a model-space window and
// a scale, fits the window into an image inside fixed pixel margins, converts
// model points to pixels and back, and holds the 256-entry colour table that
// the vector model's colour indices point into. The drawing itself lives in
// the Qt shell (plotting/ui/CadImageRenderer.h), which asks this class for
// every pixel position.

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "plotting/CadCanvas.h"

namespace qv {

// Alpha, red, green, blue, most significant byte first (the packing of QRgb).
using TColor32 = std::uint32_t;

class TCadG32Colors {
public:
    TCadG32Colors();
    // Entry 1..256; any other index reads as opaque black.
    TColor32 Colors(int index) const;
    // Writes outside 1..256 are ignored.
    void SetColors(int index, TColor32 color);

private:
    std::array<TColor32, 256> m_colors{};
};

class TCadG32Device {
public:
    TCadG32Device();

    // The model to draw (not owned; nullptr: none).
    void SetCadCanvas(const TCadCanvas* canvas) { m_canvas = canvas; }
    const TCadCanvas* CadCanvas() const { return m_canvas; }

    // ---- colours
    // Sets table entry 1..255; 256 stands for "the layer's colour" and cannot
    // be set, other indices are ignored.
    void SetColor(int index, TColor32 color);
    const TCadG32Colors& Colors() const { return m_colors; }
    // The colour an element is drawn in: its own index, or the layer's for 256.
    TColor32 ElementColor(const TCadLayer& layer, const TCadElement& element) const
    {
        return m_colors.Colors(element.IsColorByLayer() ? layer.Color() : element.Color);
    }

    // ---- image and margins (setting either refits)
    // The size of the image the picture is drawn on.
    void SetImageSize(int width, int height);
    int ImageWidth() const { return m_imageWidth; }
    int ImageHeight() const { return m_imageHeight; }
    int MarginX() const { return m_marginX; }
    int MarginY() const { return m_marginY; }
    void SetMarginX(int margin);
    void SetMarginY(int margin);

    // ---- options
    bool AutoCenter() const { return m_autoCenter; }
    void SetAutoCenter(bool on) { m_autoCenter = on; }
    bool DrawBackground() const { return m_drawBackground; }
    void SetDrawBackground(bool on) { m_drawBackground = on; }
    bool SolidOutlines() const { return m_solidOutlines; }
    void SetSolidOutlines(bool on) { m_solidOutlines = on; }
    bool Antialias() const { return m_antialias; }
    void SetAntialias(bool on) { m_antialias = on; }
    // Kept for the picture's owner; the device itself never writes a file.
    const std::string& FileName() const { return m_fileName; }
    void SetFileName(std::string name) { m_fileName = std::move(name); }

    // ---- window and scale
    double ScaleFactor() const { return m_scale; }  // pixels per model unit
    void SetScaleFactor(double scale) { m_scale = scale; }
    // Reading the window has no side effects (the picture never drifts).
    TCadPoint WindowMin() const { return m_windowMin; }
    TCadPoint WindowMax() const { return m_windowMax; }
    // Copies the window and refits; a corner that is not finite is refused.
    void SetWindow(TCadPoint minPoint, TCadPoint maxPoint);
    // The window := the canvas's model extents.
    void ZoomExtent();
    // Fits the window into the drawing area inside the margins, keeping its
    // lower-left corner; refitting twice changes nothing.
    void FitWindow();

    // ---- mapping
    // Model point to pixel, with the centring terms; pixel coordinates are
    // clamped to ±2^24 so absurd windows never overflow.
    void W2S(TCadPoint point, int& sx, int& sy) const;
    // Pixel to model point; with a scale of 0 or below `point` is left alone.
    void S2W(int sx, int sy, TCadPoint& point) const;
    // A model length in whole pixels.
    int L2S(double length) const;

    // The nearest integer, ties to even, clamped to ±2^24 (0 for NaN).
    static int RoundPixel(double v);

private:
    const TCadCanvas* m_canvas = nullptr;
    TCadG32Colors m_colors;
    TCadPoint m_windowMin{0, 0};
    TCadPoint m_windowMax{100, 100};
    double m_scale = 20;
    int m_imageWidth = 100;
    int m_imageHeight = 100;
    int m_marginX = 3;
    int m_marginY = 3;
    bool m_autoCenter = true;
    bool m_drawBackground = false;
    bool m_solidOutlines = false;
    bool m_antialias = true;
    std::string m_fileName = "noname.wmf";
};

}  // namespace qv
