#include "model/ui/UiHelpers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <cstdint>

#include "model/Helpers.h"

namespace qv {
namespace {

constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// Index of the first pixel in [from, to) that is not opaque white, or `to`.
// Blocks of pixels are tested together, which the compiler turns into wide
// compares.
int FirstContent(const std::uint32_t* row, int from, int to)
{
    constexpr int kBlock = 16;
    int x = from;
    for (; x + kBlock <= to; x += kBlock) {
        std::uint32_t all = kOpaqueWhite;
        for (int k = 0; k < kBlock; ++k)
            all &= row[x + k];
        if (all != kOpaqueWhite)
            break;
    }
    for (; x < to; ++x) {
        if (row[x] != kOpaqueWhite)
            return x;
    }
    return to;
}

// Index of the last pixel in [from, to) that is not opaque white, or from - 1.
int LastContent(const std::uint32_t* row, int from, int to)
{
    for (int x = to - 1; x >= from; --x) {
        if (row[x] != kOpaqueWhite)
            return x;
    }
    return from - 1;
}

}  // namespace

bool BringOwnWindowToFront(std::string_view className)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || className != w->metaObject()->className())
            continue;
        if (w->isMinimized())
            w->showNormal();
        w->raise();
        w->activateWindow();
        return true;
    }
    return false;
}

QImage CropImageToContent(const QImage& source)
{
    const QImage image = source.format() == QImage::Format_ARGB32 || source.format() == QImage::Format_RGB32
                             ? source
                             : source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    int top = -1, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        const int first = FirstContent(row, 0, width);
        if (first >= width)
            continue;  // no content in this row
        if (top < 0)
            top = y;
        bottom = y;
        left = std::min(left, first);
        // Only pixels right of the known right edge can move it.
        const int last = LastContent(row, std::max(first, right + 1), width);
        right = std::max(right, last);
    }
    if (top < 0) {
        QImage white(1, 1, QImage::Format_ARGB32);
        white.fill(kOpaqueWhite);
        return white;
    }
    return image.copy(left, top, right - left + 1, bottom - top + 1);
}

QString FitTextWithEllipsis(const QString& text, int maxWidth, const QFont& font)
{
    const QFontMetrics metrics(font);
    const std::string fitted = FitTextWithEllipsis(
        text.toStdString(), maxWidth, [&metrics](std::string_view part) {
            return metrics.horizontalAdvance(QString::fromUtf8(part.data(), qsizetype(part.size())));
        });
    return QString::fromStdString(fitted);
}

QString PlainChartTitle(const QString& text)
{
    return text.toHtmlEscaped();
}

QString PlainToolTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

}  // namespace qv
