/*
 * Implements the layer store and the pen-based drawing calls. Each drawing call checks that its
 * coordinates are finite, builds a flat element record in the current colour, appends it to the
 * current layer and widens the model extents. A polyline collects points in a canvas-side buffer
 * between BeginPolyLine and EndPolyLine and is copied into the pool of whichever layer is current
 * when it is ended. Texts are measured and placed by the justification when added, and their
 * element refers to them by index into the layer's text list. The current-layer pointer falls back
 * to layer 0 when a layer is deleted, and a call made with no current layer is counted as
 * rejected.
 */
#include "plotting/CadCanvas.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace qv {

namespace {

// The maximum starts at -Huge and the minimum at +Huge, so the first point included sets both;
// until something is drawn, ModelMin lies above ModelMax.
constexpr double Huge = 1e300;

// Ids are drawn from one counter for the whole process, so an id can never
// name a layer of another canvas, nor a later layer of the same one.
TCadLayerId nextLayerId()
{
    // Pre-increment from 0 makes the first id 1, so NoLayer (0) is never issued; the counter is
    // atomic so canvases in different threads still get distinct ids.
    static std::atomic<TCadLayerId> counter{0};
    return ++counter;
}

}  // namespace

// ---------------------------------------------------------------- TCadLayer

const TCadElement* TCadLayer::Elements(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return &m_elements[static_cast<std::size_t>(index)];
}

std::span<const TCadPoint> TCadLayer::PolyPoints(const TCadElement& element) const
{
    // The sum is taken in std::size_t, and the element is refused unless the whole range
    // First..First+Count-1 lies inside this layer's pool.
    if (element.Kind != TCadElementKind::ekPolyLine ||
        std::size_t(element.First) + element.Count > m_polyPoints.size())
        return {};
    return std::span<const TCadPoint>(m_polyPoints).subspan(element.First, element.Count);
}

const TCadText* TCadLayer::Text(const TCadElement& element) const
{
    if (element.Kind != TCadElementKind::ekText || element.First >= m_texts.size())
        return nullptr;
    return &m_texts[element.First];
}

// Only the contents go; id, name, colour and visibility stay.
void TCadLayer::Clear()
{
    m_elements.clear();
    m_polyPoints.clear();
    m_texts.clear();
}

void TCadLayer::Reserve(std::size_t elements)
{
    // A few to spare: a band layer gets its legend box after its pieces, and
    // that one element must not copy a list of 10^5 solids.
    m_elements.reserve(m_elements.size() + elements + 8);
}

// ---------------------------------------------------------------- TCadCanvas

TCadCanvas::TCadCanvas(const TextMeasurer* measurer)
    : m_measurer(measurer ? measurer : &DefaultTextMeasurer())
{
    Clear();
}

TCadCanvas::~TCadCanvas() = default;

void TCadCanvas::SetTextMeasurer(const TextMeasurer* measurer)
{
    m_measurer = measurer ? measurer : &DefaultTextMeasurer();
}

void TCadCanvas::Clear()
{
    m_layers.clear();
    m_current = nullptr;
    m_polyPending = false;
    m_polyPoints.clear();
    m_pen = {};
    m_textHeight = 5;
    m_currentColor = ColorByLayer;
    m_rejected = 0;
    ResetMaxMin();
    // The list was just emptied, so this layer becomes layer 0, the fallback of SetCurrentLayer
    // and DeleteLayerIndex.
    SetCurrentLayer(AddLayer("CADCANVAS"));
}

TCadLayer* TCadCanvas::Layers(int index)
{
    if (index < 0 || index >= LayerCount())
        return nullptr;
    return m_layers[static_cast<std::size_t>(index)].get();
}

const TCadLayer* TCadCanvas::Layers(int index) const
{
    // Reuses the non-const lookup, which only reads.
    return const_cast<TCadCanvas*>(this)->Layers(index);
}

int TCadCanvas::IndexOfLayer(TCadLayerId id) const
{
    if (id == NoLayer)
        return -1;
    for (std::size_t i = 0; i < m_layers.size(); ++i)
        if (m_layers[i]->Id() == id)
            return static_cast<int>(i);
    return -1;
}

TCadLayer* TCadCanvas::Layer(TCadLayerId id)
{
    return Layers(IndexOfLayer(id));
}

const TCadLayer* TCadCanvas::Layer(TCadLayerId id) const
{
    return Layers(IndexOfLayer(id));
}

TCadLayerId TCadCanvas::AddLayer(std::string_view name)
{
    // The constructor is private and TCadCanvas is a friend, so the layer is built with new and
    // handed straight to its unique_ptr.
    m_layers.push_back(std::unique_ptr<TCadLayer>(new TCadLayer(nextLayerId(), name)));
    return m_layers.back()->Id();
}

TCadLayerId TCadCanvas::CurrentLayer() const
{
    return m_current ? m_current->Id() : NoLayer;
}

void TCadCanvas::SetCurrentLayer(TCadLayerId id)
{
    TCadLayer* layer = Layer(id);
    // With no layers left, Layers(0) is nullptr, so drawing calls are then rejected and counted.
    m_current = layer ? layer : Layers(0);
}

void TCadCanvas::DeleteLayer(TCadLayerId id)
{
    DeleteLayerIndex(IndexOfLayer(id));
}

void TCadCanvas::DeleteLayerIndex(int index)
{
    if (index < 0 || index >= LayerCount())
        return;
    // Compared before the erase, because the erase destroys the layer m_current may point to.
    const bool wasCurrent = m_layers[static_cast<std::size_t>(index)].get() == m_current;
    m_layers.erase(m_layers.begin() + index);
    // A canvas never keeps a dangling current layer: fall back to layer 0.
    if (wasCurrent)
        m_current = Layers(0);
}

void TCadCanvas::ResetMaxMin()
{
    m_modelMax = {-Huge, -Huge};
    m_modelMin = {Huge, Huge};
}

void TCadCanvas::ResetTextJustify()
{
    m_justifyX = TCadTextJustify::tjLeft;
    m_justifyY = TCadTextJustify::tjTop;
}

void TCadCanvas::includeInExtents(const TCadPoint& p)
{
    if (p.X > m_modelMax.X)
        m_modelMax.X = p.X;
    if (p.Y > m_modelMax.Y)
        m_modelMax.Y = p.Y;
    if (p.X < m_modelMin.X)
        m_modelMin.X = p.X;
    if (p.Y < m_modelMin.Y)
        m_modelMin.Y = p.Y;
}

// One non-finite value refuses the whole element and counts it as a single rejection.
bool TCadCanvas::accept(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v)) {
            ++m_rejected;
            return false;
        }
    return true;
}

void TCadCanvas::appendElement(const TCadElement& element)
{
    if (!m_current) {
        ++m_rejected;
        return;
    }
    m_current->m_elements.push_back(element);
}

void TCadCanvas::MoveTo(double x, double y)
{
    m_pen = {x, y};
}

void TCadCanvas::LineTo(double x, double y)
{
    // The pen moves before the check, so after a non-finite target every following LineTo starts
    // from that point and is refused too, until a MoveTo.
    const TCadPoint from = m_pen;
    m_pen = {x, y};
    if (!accept({from.X, from.Y, x, y}))
        return;
    TCadElement e;
    e.Kind = TCadElementKind::ekSimpleLine;
    e.Color = m_currentColor;
    e.Points[0] = from;
    e.Points[1] = m_pen;
    appendElement(e);
    includeInExtents(from);
    includeInExtents(m_pen);
}

void TCadCanvas::BeginPolyLine()
{
    // A polyline still pending is appended first rather than lost.
    EndPolyLine();
    m_polyPending = true;
    // The colour is fixed at the start; changing the colour before EndPolyLine does not affect
    // this polyline.
    m_polyColor = m_currentColor;
    m_polyPoints.clear();
}

void TCadCanvas::AddPoint(double x, double y)
{
    // Points are refused one by one; the finite ones already collected stay in the polyline.
    if (!m_polyPending || !accept({x, y}))
        return;
    m_polyPoints.push_back({x, y});
    includeInExtents({x, y});
}

void TCadCanvas::EndPolyLine()
{
    if (!m_polyPending)
        return;
    m_polyPending = false;
    if (!m_current) {
        ++m_rejected;
        return;
    }
    TCadElement e;
    e.Kind = TCadElementKind::ekPolyLine;
    e.Color = m_polyColor;
    // Worked case: a pool holding 10 points plus a 3-point polyline gives First 10, Count 3, i.e.
    // pool entries 10 to 12. A polyline without points is still appended, with Count 0.
    e.First = static_cast<std::uint32_t>(m_current->m_polyPoints.size());
    e.Count = static_cast<std::uint32_t>(m_polyPoints.size());
    m_current->m_polyPoints.insert(m_current->m_polyPoints.end(), m_polyPoints.begin(), m_polyPoints.end());
    m_current->m_elements.push_back(e);
    m_polyPoints.clear();
}

void TCadCanvas::Solid3(double x1, double y1, double x2, double y2, double x3, double y3)
{
    // The repeated third corner is what IsSolid3 tests for.
    Solid4(x1, y1, x2, y2, x3, y3, x3, y3);
}

void TCadCanvas::Solid4(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    if (!accept({x1, y1, x2, y2, x3, y3, x4, y4}))
        return;
    TCadElement e;
    e.Kind = TCadElementKind::ekSolid;
    e.Color = m_currentColor;
    e.Points = {TCadPoint{x1, y1}, TCadPoint{x2, y2}, TCadPoint{x3, y3}, TCadPoint{x4, y4}};
    appendElement(e);
    for (const TCadPoint& p : e.Points)
        includeInExtents(p);
}

double TCadCanvas::TextSizeX(std::string_view text) const
{
    // A height that is not a positive number gives an empty box.
    if (!(m_textHeight > 0) || !std::isfinite(m_textHeight))
        return 0;
    // Width = height × measured width / (measured height × tweak factor). Example: height 5,
    // measured 30 by 10, factor 0.6 gives k 6 and a width of 5 × 30 / 6 = 25.
    const TTextExtent extent = m_measurer->Measure(text);
    const double k = extent.Height * m_textTweakFactor;
    if (!(k > 0) || !std::isfinite(extent.Width))
        return m_textHeight;
    return m_textHeight * extent.Width / k;
}

double TCadCanvas::TextSizeY(std::string_view) const
{
    // The height does not depend on the text.
    if (!(m_textHeight > 0) || !std::isfinite(m_textHeight))
        return 0;
    return m_textHeight;
}

void TCadCanvas::TextOut(double x, double y, std::string_view text)
{
    if (!accept({x, y}))
        return;
    const double w = TextSizeX(text);
    const double h = TextSizeY(text);
    TCadPoint pos{x, y};
    // Any value other than left or centre, including tjTop and tjBottom, shifts by the full width.
    // Example: width 25 at x 100 gives 87.5 centred and 75 right-aligned.
    switch (m_justifyX) {
    case TCadTextJustify::tjLeft: break;
    case TCadTextJustify::tjCenter: pos.X = x - w / 2; break;
    default: pos.X = x - w; break;
    }
    // Y runs upwards: centring and bottom alignment move the box's top up.
    switch (m_justifyY) {
    case TCadTextJustify::tjTop: break;
    // With height 5 at y 20, centring puts the top at 22.5; bottom, or any other value, puts it at
    // 25.
    case TCadTextJustify::tjCenter: pos.Y = y + h / 2; break;
    default: pos.Y = y + h; break;
    }
    if (!m_current) {
        ++m_rejected;
        return;
    }
    TCadElement e;
    e.Kind = TCadElementKind::ekText;
    e.Color = m_currentColor;
    e.Points[0] = pos;
    e.First = static_cast<std::uint32_t>(m_current->m_texts.size());
    // The width measured now is stored, so later changes to the text height or measurer do not
    // alter this box.
    m_current->m_texts.push_back({pos, std::string(text), m_textHeight, m_textRotation, w});
    m_current->m_elements.push_back(e);
    includeInExtents(pos);
    // The lower-right corner is below pos, since Y runs upwards.
    includeInExtents({pos.X + w, pos.Y - h});
}

}  // namespace qv
