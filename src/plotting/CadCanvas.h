#pragma once
// The device-independent drawing model: an ordered list of named layers, each
// an ordered list of elements (lines, polylines, filled three- or four-cornered
// solids, texts) in model coordinates (metres, Y upwards). Diagram, mesh and
// axes draw into it through a pen-and-layer interface; the bitmap device walks
// it and maps it to pixels.
//
// Layers are referred to by ids that are unique in the whole process and never
// reused. A holder of an id of a layer that was deleted, or that went with a
// Clear of the canvas, simply finds nothing: every operation on a gone id is a
// no-op. Two diagrams can therefore share one canvas safely.
//
// Elements are flat records without per-element allocation: a polyline's
// points live in its layer's point pool, a text's string in its layer's text
// list. Colours are indices into the device's colour table; 256 means "the
// layer's colour".

#include <array>
#include <initializer_list>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plotting/Diagnostics.h"
#include "plotting/TextMeasurer.h"

namespace qv {

enum class TCadTextJustify { tjLeft, tjRight, tjCenter, tjTop, tjBottom };

struct TCadPoint {
    double X = 0;
    double Y = 0;
    friend bool operator==(const TCadPoint&, const TCadPoint&) = default;
};

using TCadLayerId = std::uint64_t;  // 0 is never a layer
inline constexpr TCadLayerId NoLayer = 0;

// The colour index that stands for the layer's own colour.
inline constexpr int ColorByLayer = 256;

enum class TCadElementKind : std::uint8_t { ekSimpleLine, ekPolyLine, ekSolid, ekText };

struct TCadElement {
    TCadElementKind Kind = TCadElementKind::ekSimpleLine;
    int Color = ColorByLayer;
    // Simple line: start and end in 0 and 1. Solid: the four corners (a
    // triangle repeats its third corner). Text: the upper-left corner of its
    // box in 0. Polyline: unused.
    std::array<TCadPoint, 4> Points{};
    // Polyline: first point in the layer's point pool. Text: index into the
    // layer's texts.
    std::uint32_t First = 0;
    // Polyline: number of points.
    std::uint32_t Count = 0;

    bool IsColorByLayer() const { return Color == ColorByLayer; }
    // A solid whose corners 2 and 3 coincide is a triangle.
    bool IsSolid3() const { return Points[2] == Points[3]; }
};

struct TCadText {
    TCadPoint Position;  // upper-left corner of the text box
    std::string TextString;
    double Height = 5;         // model units
    double RotationAngle = 0;  // kept, never applied
    double Width = 0;          // of the box, model units, as measured when added
};

class TCadLayer {
public:
    TCadLayerId Id() const { return m_id; }
    const std::string& Name() const { return m_name; }
    void SetName(std::string_view name) { m_name = name; }
    int Color() const { return m_color; }
    void SetColor(int color) { m_color = color; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }

    int Count() const { return static_cast<int>(m_elements.size()); }
    // Element `index`, or nullptr outside the range.
    const TCadElement* Elements(int index) const;
    std::span<const TCadElement> ElementList() const { return m_elements; }
    // The points of a polyline element of this layer.
    std::span<const TCadPoint> PolyPoints(const TCadElement& element) const;
    // The text of a text element of this layer, or nullptr for other kinds.
    const TCadText* Text(const TCadElement& element) const;

    // Frees every element.
    void Clear();
    // Room for `elements` more elements (and a few besides), so large meshes
    // append without regrowth.
    void Reserve(std::size_t elements);

private:
    friend class TCadCanvas;
    TCadLayer(TCadLayerId id, std::string_view name) : m_id(id), m_name(name) {}

    TCadLayerId m_id;
    std::string m_name;
    int m_color = 1;
    bool m_visible = true;
    std::vector<TCadElement> m_elements;
    std::vector<TCadPoint> m_polyPoints;
    std::vector<TCadText> m_texts;
};

class TCadCanvas {
public:
    // `measurer` sizes the text boxes; nullptr takes the fixed-width default.
    // It must outlive the canvas.
    explicit TCadCanvas(const TextMeasurer* measurer = nullptr);
    ~TCadCanvas();
    TCadCanvas(const TCadCanvas&) = delete;
    TCadCanvas& operator=(const TCadCanvas&) = delete;

    void SetTextMeasurer(const TextMeasurer* measurer);
    const TextMeasurer& Measurer() const { return *m_measurer; }

    // Frees every layer and rebuilds the initial state: one layer "CADCANVAS",
    // current; pen at (0, 0); text height 5; current colour 256; extents reset.
    // Text rotation, width correction and justification keep their values.
    void Clear();

    // ---- layers
    int LayerCount() const { return static_cast<int>(m_layers.size()); }
    // Layer `index`, or nullptr outside the range.
    TCadLayer* Layers(int index);
    const TCadLayer* Layers(int index) const;
    // The layer with this id, or nullptr when it is gone or never was ours.
    TCadLayer* Layer(TCadLayerId id);
    const TCadLayer* Layer(TCadLayerId id) const;
    int IndexOfLayer(TCadLayerId id) const;  // -1 when not found
    // Appends a layer (colour 1, visible); it does not become current. Names
    // need not be unique.
    TCadLayerId AddLayer(std::string_view name);
    // The layer that receives new elements (NoLayer only when every layer was
    // deleted).
    TCadLayerId CurrentLayer() const;
    // Makes the layer current; an id that is not one of this canvas's layers
    // selects layer 0.
    void SetCurrentLayer(TCadLayerId id);
    // Frees the layer with its elements; an unknown id is ignored. When the
    // current layer goes, layer 0 becomes current.
    void DeleteLayer(TCadLayerId id);
    void DeleteLayerIndex(int index);

    // ---- pen state
    int CurrentColor() const { return m_currentColor; }
    void SetCurrentColor(int color) { m_currentColor = color; }
    TCadPoint PenPosition() const { return m_pen; }

    // ---- extents of everything drawn since the last reset
    TCadPoint ModelMin() const { return m_modelMin; }
    TCadPoint ModelMax() const { return m_modelMax; }
    void ResetMaxMin();

    // ---- text settings
    double TextHeight() const { return m_textHeight; }
    void SetTextHeight(double height) { m_textHeight = height; }
    double TextRotation() const { return m_textRotation; }
    void SetTextRotation(double angle) { m_textRotation = angle; }
    double TextTweakFactor() const { return m_textTweakFactor; }
    void SetTextTweakFactor(double factor) { m_textTweakFactor = factor; }
    TCadTextJustify TextJustifyX() const { return m_justifyX; }
    void SetTextJustifyX(TCadTextJustify justify) { m_justifyX = justify; }
    TCadTextJustify TextJustifyY() const { return m_justifyY; }
    void SetTextJustifyY(TCadTextJustify justify) { m_justifyY = justify; }
    void ResetTextJustify();

    // ---- drawing (always onto the current layer, in the current colour)
    void MoveTo(double x, double y);
    // A line from the pen to (x, y); the pen moves there.
    void LineTo(double x, double y);
    // Ends a pending polyline, then starts a new one.
    void BeginPolyLine();
    // Adds a point to the pending polyline; without one nothing happens.
    void AddPoint(double x, double y);
    // Appends the pending polyline to the current layer.
    void EndPolyLine();
    void Solid3(double x1, double y1, double x2, double y2, double x3, double y3);
    void Solid4(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
    // A text placed by the current justification relative to (x, y).
    void TextOut(double x, double y, std::string_view text);
    // Width and height of a text's box at the current text height, model units.
    double TextSizeX(std::string_view text) const;
    double TextSizeY(std::string_view text) const;

    // Elements refused since the last Clear because a coordinate was not a
    // finite number (they would poison the extents and so the whole picture).
    std::size_t RejectedCount() const { return m_rejected; }

private:
    void includeInExtents(const TCadPoint& p);
    bool accept(std::initializer_list<double> values);
    void appendElement(const TCadElement& element);

    const TextMeasurer* m_measurer;
    std::vector<std::unique_ptr<TCadLayer>> m_layers;
    TCadLayer* m_current = nullptr;

    bool m_polyPending = false;
    int m_polyColor = ColorByLayer;
    std::vector<TCadPoint> m_polyPoints;

    int m_currentColor = ColorByLayer;
    TCadPoint m_pen;
    TCadPoint m_modelMax;
    TCadPoint m_modelMin;
    double m_textHeight = 5;
    double m_textRotation = 0;
    double m_textTweakFactor = 0.6;
    TCadTextJustify m_justifyX = TCadTextJustify::tjLeft;
    TCadTextJustify m_justifyY = TCadTextJustify::tjTop;
    std::size_t m_rejected = 0;
};

}  // namespace qv
