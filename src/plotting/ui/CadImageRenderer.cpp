#include "plotting/ui/CadImageRenderer.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <optional>

#include "plotting/ui/QtTextMeasurer.h"

namespace qv {

namespace {

// Glyphs beyond this size are not drawn: a text cannot be read at that size
// anyway, and the font engine would be asked for absurd bitmaps.
constexpr int LargestTextPixels = 4096;

struct Pixel {
    int x = 0;
    int y = 0;
};

class Painter {
public:
    Painter(const TCadG32Device& device, QImage& image)
        : m_device(device), m_painter(&image), m_width(image.width()), m_height(image.height())
    {
        m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    }

    void drawLayer(const TCadLayer& layer)
    {
        for (const TCadElement& e : layer.ElementList()) {
            const TColor32 color = m_device.ElementColor(layer, e);
            if (e.Kind == TCadElementKind::ekSolid) {
                addSolid(e, color);
                continue;
            }
            flushSolids();
            switch (e.Kind) {
            case TCadElementKind::ekSimpleLine: drawLine(e, color); break;
            case TCadElementKind::ekPolyLine: drawPolyLine(layer.PolyPoints(e), color); break;
            case TCadElementKind::ekText:
                if (const TCadText* t = layer.Text(e))
                    drawText(*t, color);
                break;
            case TCadElementKind::ekSolid: break;
            }
        }
        // Batches never span layers: the layer order is the stacking order.
        flushSolids();
    }

private:
    Pixel pixel(TCadPoint p) const
    {
        Pixel px;
        m_device.W2S(p, px.x, px.y);
        return px;
    }

    // Pixel centres: a one-pixel pen through them covers whole pixels.
    static QPointF centre(Pixel p) { return QPointF(p.x + 0.5, p.y + 0.5); }

    bool missesImage(int x0, int y0, int x1, int y1) const
    {
        return x1 < 0 || y1 < 0 || x0 >= m_width || y0 >= m_height;
    }

    void useLinePen(TColor32 color)
    {
        QPen pen{QColor::fromRgba(color)};
        pen.setWidth(1);
        pen.setCapStyle(Qt::SquareCap);  // the end pixel belongs to the line
        pen.setJoinStyle(Qt::MiterJoin);
        m_painter.setPen(pen);
        m_painter.setBrush(Qt::NoBrush);
        m_painter.setRenderHint(QPainter::Antialiasing, true);
    }

    void drawLine(const TCadElement& e, TColor32 color)
    {
        const Pixel a = pixel(e.Points[0]);
        const Pixel b = pixel(e.Points[1]);
        if (missesImage(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)))
            return;
        useLinePen(color);
        m_painter.drawLine(centre(a), centre(b));
    }

    void drawPolyLine(std::span<const TCadPoint> points, TColor32 color)
    {
        if (points.empty())
            return;
        QPolygonF polygon;
        polygon.reserve(static_cast<qsizetype>(points.size()));
        int x0 = m_width, y0 = m_height, x1 = -1, y1 = -1;
        for (const TCadPoint& p : points) {
            const Pixel px = pixel(p);
            x0 = std::min(x0, px.x);
            y0 = std::min(y0, px.y);
            x1 = std::max(x1, px.x);
            y1 = std::max(y1, px.y);
            polygon.append(centre(px));
        }
        if (missesImage(x0, y0, x1, y1))
            return;
        useLinePen(color);
        m_painter.drawPolyline(polygon);
    }

    void drawText(const TCadText& text, TColor32 color)
    {
        const int points = m_device.L2S(text.Height);
        const int pixels = PointsToPixels(points);
        if (pixels < 1 || pixels > LargestTextPixels || text.TextString.empty())
            return;
        const Pixel topLeft = pixel(text.Position);
        const int width = std::max(m_device.L2S(text.Width), pixels * static_cast<int>(text.TextString.size()));
        if (missesImage(topLeft.x, topLeft.y, topLeft.x + width, topLeft.y + 2 * pixels))
            return;
        if (m_fontPixels != pixels) {
            m_font = PlotFont(pixels);
            m_ascent = QFontMetricsF(m_font).ascent();
            m_fontPixels = pixels;
        }
        m_painter.setFont(m_font);
        m_painter.setPen(QColor::fromRgba(color));
        m_painter.drawText(QPointF(topLeft.x, topLeft.y + m_ascent), QString::fromStdString(text.TextString));
    }

    void addSolid(const TCadElement& e, TColor32 color)
    {
        if (m_batchColor && *m_batchColor != color)
            flushSolids();
        const int corners = e.IsSolid3() ? 3 : 4;
        Pixel px[4];
        int x0 = m_width, y0 = m_height, x1 = -1, y1 = -1;
        for (int i = 0; i < corners; ++i) {
            px[i] = pixel(e.Points[static_cast<std::size_t>(i)]);
            x0 = std::min(x0, px[i].x);
            y0 = std::min(y0, px[i].y);
            x1 = std::max(x1, px[i].x);
            y1 = std::max(y1, px[i].y);
        }
        if (missesImage(x0, y0, x1, y1))
            return;
        // One orientation for every piece, so pieces that overlap add up under
        // the winding rule instead of cancelling each other.
        long long twiceArea = 0;
        for (int i = 0; i < corners; ++i) {
            const Pixel& a = px[i];
            const Pixel& b = px[(i + 1) % corners];
            twiceArea += static_cast<long long>(a.x) * b.y - static_cast<long long>(b.x) * a.y;
        }
        m_batchColor = color;
        if (twiceArea >= 0) {
            m_batch.moveTo(centre(px[0]));
            for (int i = 1; i < corners; ++i)
                m_batch.lineTo(centre(px[i]));
        } else {
            m_batch.moveTo(centre(px[corners - 1]));
            for (int i = corners - 2; i >= 0; --i)
                m_batch.lineTo(centre(px[i]));
        }
        m_batch.closeSubpath();
    }

    void flushSolids()
    {
        if (!m_batchColor)
            return;
        const QColor color = QColor::fromRgba(*m_batchColor);
        m_batchColor.reset();
        m_batch.setFillRule(Qt::WindingFill);
        QPen outline(color);
        outline.setWidth(1);
        outline.setJoinStyle(Qt::MiterJoin);
        m_painter.setRenderHint(QPainter::Antialiasing, m_device.Antialias());
        if (m_device.SolidOutlines()) {
            m_painter.strokePath(m_batch, outline);
        } else {
            m_painter.fillPath(m_batch, color);
            // The outline closes the hairline where two bands meet, which
            // anti-aliased edges alone would leave half covered.
            if (m_device.Antialias())
                m_painter.strokePath(m_batch, outline);
        }
        m_batch.clear();
    }

    const TCadG32Device& m_device;
    QPainter m_painter;
    int m_width;
    int m_height;
    QPainterPath m_batch;
    std::optional<TColor32> m_batchColor;
    QFont m_font;
    int m_fontPixels = 0;
    double m_ascent = 0;
};

}  // namespace

void RenderCanvas(TCadG32Device& device, QImage& image)
{
    if (image.isNull())
        return;
    device.SetImageSize(image.width(), image.height());
    if (device.DrawBackground())
        image.fill(QColor(Qt::white));
    const TCadCanvas* canvas = device.CadCanvas();
    // A collapsed window (drawing area smaller than the margins, or nothing to
    // show) leaves only the background.
    if (!canvas || !(device.ScaleFactor() > 0))
        return;
    Painter painter(device, image);
    for (int i = canvas->LayerCount() - 1; i >= 0; --i) {
        const TCadLayer* layer = canvas->Layers(i);
        if (layer->Visible())
            painter.drawLayer(*layer);
    }
}

}  // namespace qv
