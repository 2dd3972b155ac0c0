#pragma once
// The helper routines that need the window system: raising one of our own
// windows, cropping a picture to its content, and fitting a text into a width.

#include <QFont>
#include <QImage>
#include <QString>
#include <string_view>

namespace qv {

// Brings the first showing top-level window of this process whose class is
// `className` to the front; false when there is none. The window manager may
// still refuse to take the focus from another program.
bool BringOwnWindowToFront(std::string_view className);

// The smallest rectangle of `image` holding every pixel that is not opaque
// white, as a new 32-bit image. A picture without such a pixel gives a 1x1
// white image.
QImage CropImageToContent(const QImage& image);

// `FitTextWithEllipsis` measured with `font`.
QString FitTextWithEllipsis(const QString& text, int maxWidth, const QFont& font);

}  // namespace qv
