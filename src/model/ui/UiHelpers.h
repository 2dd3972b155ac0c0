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

// `text` as a chart title that shows it as written: Qt Charts draws titles
// as markup.
QString PlainChartTitle(const QString& text);

// `text` as a tooltip that shows it as written. Qt takes a tooltip that looks
// like markup for rich text, which a name from a project file may well do.
QString PlainToolTip(const QString& text);

}  // namespace qv
