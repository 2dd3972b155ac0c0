#include "plotting/ui/CadImageRenderer.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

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

// Pixel centres: a one-pixel pen through them covers whole pixels.
QPointF centre(Pixel p)
{
    return QPointF(p.x + 0.5, p.y + 0.5);
}

// A run of solids of one colour, kept as pixel polygons. Filled one by one,
// anti-aliased triangles would let the background through along every edge
// they share; filled as one path, they show no seams, and rasterising only
// the outline of their union (the edges that two pieces share cancel out) is
// many times faster than rasterising every piece's edges.
class TSolidBatch {
public:
    void add(const Pixel* corners, int count)
    {
        // One orientation for every piece, so the edge a piece shares with
        // its neighbour runs the other way there and cancels.
        long long twiceArea = 0;
        for (int i = 0; i < count; ++i) {
            const Pixel& a = corners[i];
            const Pixel& b = corners[(i + 1) % count];
            twiceArea += static_cast<long long>(a.x) * b.y - static_cast<long long>(b.x) * a.y;
        }
        if (twiceArea == 0)
            return;  // covers nothing
        const std::size_t first = m_corners.size();
        for (int i = 0; i < count; ++i)
            m_corners.push_back(corners[twiceArea > 0 ? i : count - 1 - i]);
        m_pieces.push_back({first, static_cast<std::size_t>(count)});
    }

    void clear()
    {
        m_corners.clear();
        m_pieces.clear();
        m_path.clear();
    }

    // Every piece as a closed subpath.
    const QPainterPath& pieces()
    {
        m_path.clear();
        for (const Piece& p : m_pieces) {
            m_path.moveTo(centre(m_corners[p.first]));
            for (std::size_t i = 1; i < p.count; ++i)
                m_path.lineTo(centre(m_corners[p.first + i]));
            m_path.closeSubpath();
        }
        return m_path;
    }

    // The outline of the union of the pieces, as closed loops whose winding
    // numbers are those of the pieces themselves.
    const QPainterPath& outlines()
    {
        // Every directed edge as its undirected key and a direction sign;
        // opposite edges sum to nothing.
        m_edges.clear();
        for (const Piece& p : m_pieces)
            for (std::size_t i = 0; i < p.count; ++i) {
                const std::uint64_t a = key(m_corners[p.first + i]);
                const std::uint64_t b = key(m_corners[p.first + (i + 1) % p.count]);
                if (a != b)
                    m_edges.push_back(a < b ? Edge{a, b, 1} : Edge{b, a, -1});
            }
        std::sort(m_edges.begin(), m_edges.end(),
                  [](const Edge& l, const Edge& r) { return l.from != r.from ? l.from < r.from : l.to < r.to; });
        m_open.clear();
        for (std::size_t i = 0; i < m_edges.size();) {
            std::size_t j = i;
            int net = 0;
            for (; j < m_edges.size() && m_edges[j].from == m_edges[i].from && m_edges[j].to == m_edges[i].to; ++j)
                net += m_edges[j].sign;
            for (; net > 0; --net)
                m_open.push_back({m_edges[i].from, m_edges[i].to, 0});
            for (; net < 0; ++net)
                m_open.push_back({m_edges[i].to, m_edges[i].from, 0});
            i = j;
        }
        // Chain the remaining edges into closed loops: every vertex has as
        // many edges leaving as arriving, so a walk ends where it began.
        std::sort(m_open.begin(), m_open.end(), [](const Edge& l, const Edge& r) { return l.from < r.from; });
        m_path.clear();
        m_path.setFillRule(Qt::WindingFill);
        for (std::size_t start = 0; start < m_open.size(); ++start) {
            if (m_open[start].sign)
                continue;
            m_loop.assign(1, unkey(m_open[start].from));
            std::size_t e = start;
            for (;;) {
                m_open[e].sign = 1;  // used
                const std::uint64_t at = m_open[e].to;
                m_loop.push_back(unkey(at));
                auto it = std::lower_bound(m_open.begin(), m_open.end(), at,
                                           [](const Edge& l, std::uint64_t v) { return l.from < v; });
                while (it != m_open.end() && it->from == at && it->sign)
                    ++it;
                if (it == m_open.end() || it->from != at)
                    break;
                e = static_cast<std::size_t>(it - m_open.begin());
            }
            addLoop();
        }
        return m_path;
    }

private:
    // The loop in m_loop (closed: its last corner is its first) as a
    // subpath. Corners where the outline runs straight on are left out: the
    // stroker leaves a notch of background at every such joint, which shows
    // as a row of light dots along straight band edges.
    void addLoop()
    {
        if (m_loop.size() > 1 && m_loop.front().x == m_loop.back().x && m_loop.front().y == m_loop.back().y)
            m_loop.pop_back();
        const std::size_t n = m_loop.size();
        bool started = false;
        for (std::size_t i = 0; i < n; ++i) {
            const Pixel& a = m_loop[(i + n - 1) % n];
            const Pixel& b = m_loop[i];
            const Pixel& c = m_loop[(i + 1) % n];
            const long long abx = b.x - a.x, aby = b.y - a.y, bcx = c.x - b.x, bcy = c.y - b.y;
            if (n > 2 && abx * bcy - aby * bcx == 0 && abx * bcx + aby * bcy > 0)
                continue;
            if (started) {
                m_path.lineTo(centre(b));
            } else {
                m_path.moveTo(centre(b));
                started = true;
            }
        }
        if (started)
            m_path.closeSubpath();
    }

    struct Piece {
        std::size_t first;
        std::size_t count;
    };
    struct Edge {
        std::uint64_t from;
        std::uint64_t to;
        int sign;
    };

    static std::uint64_t key(Pixel p)
    {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.x)) << 32 | static_cast<std::uint32_t>(p.y);
    }
    static Pixel unkey(std::uint64_t k)
    {
        return {static_cast<int>(static_cast<std::uint32_t>(k >> 32)), static_cast<int>(static_cast<std::uint32_t>(k))};
    }

    std::vector<Pixel> m_corners;
    std::vector<Piece> m_pieces;
    std::vector<Edge> m_edges;
    std::vector<Edge> m_open;
    std::vector<Pixel> m_loop;
    QPainterPath m_path;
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
            m_metrics.emplace(m_font);
            m_fontPixels = pixels;
        }
        const QString string = QString::fromStdString(text.TextString);
        // The font size comes in whole points, a few percent off the box's
        // height; the text is fitted to its box's width so that centred and
        // right-justified texts end where their box does.
        const double advance = m_metrics->horizontalAdvance(string);
        const double fit = advance > 0 ? std::clamp(text.Width * m_device.ScaleFactor() / advance, 0.8, 1.25) : 1.0;
        m_painter.setFont(m_font);
        m_painter.setPen(QColor::fromRgba(color));
        m_painter.save();
        m_painter.translate(topLeft.x, topLeft.y + m_metrics->ascent());
        m_painter.scale(fit, 1);
        m_painter.drawText(QPointF(0, 0), string);
        m_painter.restore();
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
        m_batchColor = color;
        m_batch.add(px, corners);
    }

    void flushSolids()
    {
        if (!m_batchColor)
            return;
        const QColor color = QColor::fromRgba(*m_batchColor);
        m_batchColor.reset();
        QPen outline(color);
        outline.setWidth(1);
        outline.setJoinStyle(Qt::MiterJoin);
        m_painter.setRenderHint(QPainter::Antialiasing, m_device.Antialias());
        if (m_device.SolidOutlines()) {
            m_painter.strokePath(m_batch.pieces(), outline);
        } else {
            const QPainterPath& outlines = m_batch.outlines();
            m_painter.fillPath(outlines, color);
            // The outline closes the hairline where two bands meet, which
            // anti-aliased edges alone would leave half covered.
            if (m_device.Antialias())
                m_painter.strokePath(outlines, outline);
        }
        m_batch.clear();
    }

    const TCadG32Device& m_device;
    QPainter m_painter;
    int m_width;
    int m_height;
    TSolidBatch m_batch;
    std::optional<TColor32> m_batchColor;
    QFont m_font;
    std::optional<QFontMetricsF> m_metrics;
    int m_fontPixels = 0;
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
