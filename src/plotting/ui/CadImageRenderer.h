#pragma once
// Draws a device's vector model onto a 32-bit image: the device's Render.
//
// Layers are drawn from the last to the first, so layer 0 lies on top; an
// invisible layer leaves no pixel. Lines and polylines are anti-aliased one-
// pixel lines through pixel centres, so axis-parallel lines stay crisp. Texts
// are drawn in the picture font with their box's top-left at the pixel of
// their position, sized from the model height as points at 96 dpi and
// fitted to their box's width (within a quarter either way). Runs of
// solids of one colour on a layer are filled as one path, so triangles of one
// band show no seams, and outlined in the same colour, so neighbouring bands
// show none either.

#include <QImage>

#include "plotting/CadG32Device.h"

namespace qv {

// Takes the image's size into the device, refits, clears to white when the
// device draws a background, then draws the device's canvas. A null image
// is left alone.
void RenderCanvas(TCadG32Device& device, QImage& image);

}  // namespace qv
