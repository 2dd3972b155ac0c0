/*
 * Draws contact resistances as 3-D towers on a square floor using only QPainter, and turns, zooms
 * and hit-tests that picture. setData fixes the data ranges and the tower widths once. Every paint
 * and every hover then rebuilds a Projection from the current angles, perspective, zoom and widget
 * size, so both agree on where each tower lands. Paint draws the floor, the back walls, the grid
 * and the labels, then the towers sorted far to near so that nearer faces cover farther ones.
 * Hover tips come from towerTextAt, either through the rest timer that each mouse move restarts or
 * through a tooltip event; a left drag changes rotation and elevation.
 */
#include "views/ElectrodeContactTestTowerChart.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "model/NumberFormat.h"
#include "model/ui/QtUserInteraction.h"

namespace qv {

namespace {

// A point in box coordinates or, after Rotate, in view coordinates where z is the depth.
struct Vec3 {
    double x, y, z;
};

// The smallest gap between distinct sorted values; 0 when there is none.
double SmallestGap(std::vector<double> values)
{
    // Sorts a copy and skips equal values (differences up to 1e-12), so {3, 1, 1, 2} gives the
    // differences 0, 1 and 1, and a gap of 1.
    std::sort(values.begin(), values.end());
    double gap = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const double d = values[i] - values[i - 1];
        if (d > 1e-12 && (gap == 0 || d < gap))
            gap = d;
    }
    return gap;
}

// About five round steps over [lo, hi].
std::vector<double> NiceTicks(double lo, double hi)
{
    std::vector<double> ticks;
    // An empty, reversed or NaN range yields the single tick lo.
    if (!(hi > lo))
        return {lo};
    // Aims at five intervals and rounds the step to 1, 2, 5 or 10 times a power of ten. For 0 to
    // 37, raw is 7.4 and the magnitude is 1; 7.4 < 7.5 picks 5, so the ticks are 0, 5, ..., 35.
    const double raw = (hi - lo) / 5;
    const double mag = std::pow(10, std::floor(std::log10(raw)));
    const double step = mag * (raw / mag < 1.5 ? 1 : raw / mag < 3.5 ? 2 : raw / mag < 7.5 ? 5 : 10);
    // The 1e-9 tolerances keep a tick that lies on lo or hi despite rounding, and values within
    // that tolerance of zero are stored as an exact 0 so the label shows no tiny residue.
    for (double t = std::ceil(lo / step - 1e-9) * step; t <= hi + step * 1e-9; t += step)
        ticks.push_back(std::abs(t) < step * 1e-9 ? 0 : t);
    return ticks;
}

QColor Lerp(const QColor& a, const QColor& b, double t)
{
    // t is clamped, so values outside 0..1 give a or b; only red, green and blue are mixed, so the
    // result is opaque.
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

}  // namespace

// Built by MakeProjection for one frame and one widget size; the cosines and sines come from the
// view angles, and perspective is the percent divided by 100.
struct TElectrodeContactTestTowerChart::Projection {
    double cosYaw, sinYaw, cosPitch, sinPitch, perspective;
    double scale = 1;
    QPointF offset;

    // Box coordinates: x and z from -1 to 1 on the plane, y from 0 up.
    Vec3 Rotate(const Vec3& v) const
    {
        // Turns about the vertical axis by the yaw, then tilts by the pitch; the last rotated
        // coordinate is the depth, and a larger value means farther from the viewer.
        const double x = v.x * cosYaw - v.z * sinYaw;
        const double z = v.x * sinYaw + v.z * cosYaw;
        const double y = v.y * cosPitch - z * sinPitch;
        const double depth = v.y * sinPitch + z * cosPitch;
        return {x, y, depth};
    }
    QPointF Raw(const Vec3& v) const
    {
        const Vec3 r = Rotate(v);
        // Deeper points shrink toward the origin: with perspective 0.22 and depth 1, f is 1 / (1 +
        // 0.22 * 3 / 6), about 0.90. y is negated because screen y grows downward.
        const double f = 1.0 / (1.0 + perspective * (r.z + 2) / 6);
        return {r.x * f, -r.y * f};
    }
    QPointF Map(const Vec3& v) const { return Raw(v) * scale + offset; }
    double Depth(const Vec3& v) const { return Rotate(v).z; }
};

TElectrodeContactTestTowerChart::TElectrodeContactTestTowerChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("towerChart"));
    // Mouse tracking delivers moves with no button held, which the hover timer relies on.
    setMouseTracking(true);
    setMinimumSize(300, 200);
    // The tab host lets hints show only over its tabs, so the chart times the
    // mouse's rest itself instead of waiting for a hint event.
    m_restTimer.setSingleShot(true);
    // The delay is the style's own tooltip wake-up delay, so the tip appears after the usual
    // pause.
    m_restTimer.setInterval(style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, this));
    // The tip is shown at the last resting position that mouseMoveEvent recorded.
    connect(&m_restTimer, &QTimer::timeout, this, [this] { showTowerTip(m_restPos); });
}

void TElectrodeContactTestTowerChart::showTowerTip(const QPoint& pos)
{
    const QString text = towerTextAt(pos);
    // An empty text hides any tip still open from another tower.
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(mapToGlobal(pos), text, this);
}

void TElectrodeContactTestTowerChart::setData(std::vector<TContactPoint> points, const QString& uTitle,
                                              const QString& vTitle)
{
    m_points = std::move(points);
    m_uTitle = uTitle;
    m_vTitle = vTitle;
    std::vector<double> us, vs;
    double maxR = 0;
    // Marked points count toward the position ranges but not toward the highest resistance.
    for (const TContactPoint& p : m_points) {
        us.push_back(p.U);
        vs.push_back(p.V);
        if (!p.Marked)
            maxR = std::max(maxR, p.Resistance);
    }
    // With no points both ranges default to 0..1.
    const auto [uLo, uHi] = us.empty() ? std::pair{0.0, 1.0} : std::pair{*std::min_element(us.begin(), us.end()), *std::max_element(us.begin(), us.end())};
    const auto [vLo, vHi] = vs.empty() ? std::pair{0.0, 1.0} : std::pair{*std::min_element(vs.begin(), vs.end()), *std::max_element(vs.begin(), vs.end())};
    const double gapU = SmallestGap(us), gapV = SmallestGap(vs);
    // The span is at least the smallest gap, or 1 when all values coincide, so a single row or
    // column still has width.
    const double spanU = std::max(uHi - uLo, gapU > 0 ? gapU : 1.0);
    const double spanV = std::max(vHi - vLo, gapV > 0 ? gapV : 1.0);
    // Towers take most of the gap to their neighbour, never less than a hair.
    const double wU = (gapU > 0 ? gapU : spanU) * 0.25, wV = (gapV > 0 ? gapV : spanV) * 0.25;
    // Margins of 1.5 half-widths on each side keep the edge towers on the floor. For U = 0, 1, 2
    // the gap is 1, wU is 0.25 and the range is -0.375 to 2.375; the half-width in floor units,
    // which span 2, is 0.25 / 2.75 * 2, about 0.18.
    m_uMin = uLo - wU * 1.5;
    m_uMax = uLo + spanU + wU * 1.5;
    m_vMin = vLo - wV * 1.5;
    m_vMax = vLo + spanV + wV * 1.5;
    m_halfWidthU = wU / (m_uMax - m_uMin) * 2;
    m_halfWidthV = wV / (m_vMax - m_vMin) * 2;
    // The lowest value is rounded down to a power of ten, and the top is at least one decade above
    // it, so the log scale never collapses.
    const double floor = ContactLogFloor(m_points);
    m_valueLo = std::pow(10, std::floor(std::log10(floor)));
    m_valueHi = std::max(maxR, m_valueLo * 10);
    update();
}

void TElectrodeContactTestTowerChart::setTitle(const QString& title)
{
    m_title = title;
    update();
}

void TElectrodeContactTestTowerChart::setLogarithmic(bool value)
{
    m_log = value;
    update();
}

void TElectrodeContactTestTowerChart::setZoomPercent(int percent)
{
    m_zoom = std::clamp(percent, 1, 1000);
    update();
}

void TElectrodeContactTestTowerChart::setView(double rotation, double elevation, double perspective)
{
    m_rotation = rotation;
    m_elevation = elevation;
    m_perspective = perspective;
    update();
}

void TElectrodeContactTestTowerChart::setBackgroundColor(const QColor& color)
{
    m_background = color;
    update();
}

double TElectrodeContactTestTowerChart::Height(double r) const
{
    // Log mode counts decades from m_valueLo up to the power of ten at or above m_valueHi. With 1
    // and 370 the top is 3 decades, so 100 stands at 2/3. Zero, negative or NaN resistances get
    // height 0.
    if (m_log) {
        if (!(r > 0))
            return 0;
        const double top = std::log10(std::pow(10, std::ceil(std::log10(m_valueHi))));
        const double lo = std::log10(m_valueLo);
        return std::clamp((std::log10(r) - lo) / std::max(top - lo, 1e-9), 0.0, 1.0);
    }
    // Linear mode scales to the larger of the last nice tick and the maximum. For a maximum of 37
    // the last tick is 35, so 37 reaches full height and no tower overshoots the box.
    const std::vector<double> ticks = NiceTicks(0, m_valueHi);
    const double top = std::max(ticks.back(), m_valueHi);
    return std::clamp(r / top, 0.0, 1.0);
}

TElectrodeContactTestTowerChart::Projection TElectrodeContactTestTowerChart::MakeProjection(const QSize& size) const
{
    constexpr double deg = std::numbers::pi / 180;
    // Subtracting 360 leaves sine and cosine unchanged, so elevation 336 tilts by -24 degrees.
    Projection pr{std::cos((m_rotation - 360) * deg), std::sin((m_rotation - 360) * deg),
                  std::cos((m_elevation - 360) * deg), std::sin((m_elevation - 360) * deg), m_perspective / 100};
    QRectF box;
    // Projects the eight corners of the box (the floor plus unit height) to find the unscaled
    // extent of the picture. Each corner is a tiny rectangle because a zero-size QRectF is null,
    // and united ignores null rectangles.
    for (double x : {-1.0, 1.0})
        for (double y : {0.0, 1.0})
            for (double z : {-1.0, 1.0}) {
                const QPointF q = pr.Raw({x, y, z});
                box = box.isNull() ? QRectF(q, QSizeF(1e-9, 1e-9)) : box.united(QRectF(q, QSizeF(1e-9, 1e-9)));
            }
    // The drawing area leaves 90 pixels on each side for value labels, 50 at the top for the title
    // and 70 at the bottom for position labels, and never shrinks below 10 pixels.
    const QRectF area(90, 50, std::max(10, size.width() - 180), std::max(10, size.height() - 120));
    // The box is fitted to the area, zoom then scales it (100 fits exactly), and the offset
    // centres it.
    pr.scale = std::min(area.width() / box.width(), area.height() / box.height()) * m_zoom / 100.0;
    pr.offset = area.center() - box.center() * pr.scale;
    return pr;
}

void TElectrodeContactTestTowerChart::render(QImage& image) const
{
    QPainter p(&image);
    // The image and the widget share Paint, so an exported picture matches the screen at the
    // image's size.
    Paint(p, image.size());
}

void TElectrodeContactTestTowerChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Paint(p, size());
}

void TElectrodeContactTestTowerChart::Paint(QPainter& p, const QSize& size) const
{
    // The background is filled first, which also covers every pixel of an image that was never
    // initialised.
    p.fillRect(QRect(QPoint(0, 0), size), m_background);
    // Antialiasing is used only below 400 points.
    p.setRenderHint(QPainter::Antialiasing, m_points.size() < 400);
    const QFontMetrics fm(p.font());
    p.setPen(Qt::black);
    p.drawText(QRect(0, 8, size.width(), fm.height() + 4), Qt::AlignHCenter, m_title);
    // With no data only the title is drawn.
    if (m_points.empty())
        return;
    const Projection pr = MakeProjection(size);
    // Maps data values into floor coordinates -1..1 across the padded ranges set by setData.
    auto U = [&](double u) { return (u - m_uMin) / (m_uMax - m_uMin) * 2 - 1; };
    auto V = [&](double v) { return (v - m_vMin) / (m_vMax - m_vMin) * 2 - 1; };
    // The farther of each pair of walls carries the grid; the nearer floor edges the labels.
    const double backZ = pr.Depth({0, 0, 1}) > pr.Depth({0, 0, -1}) ? 1 : -1;
    const double backX = pr.Depth({1, 0, 0}) > pr.Depth({-1, 0, 0}) ? 1 : -1;

    auto poly = [&](std::initializer_list<Vec3> pts) {
        QPolygonF q;
        for (const Vec3& v : pts)
            q << pr.Map(v);
        return q;
    };
    // Floor and the two back walls.
    p.setPen(QPen(QColor(160, 160, 160), 1));
    p.setBrush(QColor(246, 246, 246));
    p.drawPolygon(poly({{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}));
    p.setBrush(QColor(236, 236, 240));
    p.drawPolygon(poly({{-1, 0, backZ}, {1, 0, backZ}, {1, 1, backZ}, {-1, 1, backZ}}));
    p.drawPolygon(poly({{backX, 0, -1}, {backX, 0, 1}, {backX, 1, 1}, {backX, 1, -1}}));

    // Value ticks on the back walls, labelled at the front-left vertical edge.
    std::vector<std::pair<double, QString>> valueTicks;
    if (m_log) {
        // Log ticks fall on every decade from m_valueLo to the top decade; the factor 1.0001 keeps
        // the last one despite rounding. For 1 to 370 they are 1, 10, 100 and 1000.
        for (double v = m_valueLo; v <= std::pow(10, std::ceil(std::log10(m_valueHi))) * 1.0001; v *= 10)
            valueTicks.emplace_back(Height(v), QStr(FormatGeneral(v, 6)));
    } else {
        for (double v : NiceTicks(0, m_valueHi))
            valueTicks.emplace_back(Height(v), QStr(FormatGeneral(v, 6)));
    }
    // The labels sit on the vertical edge where the back z wall meets the front x side.
    const double edgeX = -backX;
    p.setPen(QPen(QColor(200, 200, 205), 1, Qt::DotLine));
    for (const auto& [h, text] : valueTicks) {
        p.drawLine(pr.Map({-1, h, backZ}), pr.Map({1, h, backZ}));
        p.drawLine(pr.Map({backX, h, -1}), pr.Map({backX, h, 1}));
    }
    p.setPen(Qt::black);
    const QPointF valueAnchor = pr.Map({edgeX, 0, backZ});
    // The labels go on whichever side of that edge faces out of the picture, judged by where its
    // foot lies on screen.
    const bool labelsLeft = valueAnchor.x() < size.width() / 2.0;
    for (const auto& [h, text] : valueTicks) {
        const QPointF at = pr.Map({edgeX, h, backZ});
        const QRectF r = labelsLeft ? QRectF(at.x() - 86, at.y() - 8, 80, 16) : QRectF(at.x() + 6, at.y() - 8, 80, 16);
        p.drawText(r, (labelsLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
    }
    {
        const QPointF top = pr.Map({edgeX, 1, backZ});
        p.save();
        // The rotated axis title sits 70 pixels outside the edge, at least 14 pixels inside the
        // widget, halfway up the edge.
        p.translate(labelsLeft ? std::max(14.0, top.x() - 70) : std::min(size.width() - 14.0, top.x() + 70),
                    (top.y() + valueAnchor.y()) / 2);
        p.rotate(-90);
        p.drawText(QRectF(-120, -10, 240, 20), Qt::AlignCenter, QStringLiteral("Resistance [Ohm]"));
        p.restore();
    }
    // Position ticks along the front edges of the floor.
    auto axisLabels = [&](double lo, double hi, auto place, auto placeTitle, const QString& title) {
        // place gives the screen point for a tick label, and placeTitle gives the one for the axis
        // title.
        const std::vector<double> ticks = NiceTicks(lo, hi);
        for (double t : ticks) {
            const QPointF at = place(t);
            p.drawText(QRectF(at.x() - 40, at.y() + 2, 80, 16), Qt::AlignHCenter | Qt::AlignTop, QStr(FormatGeneral(t, 6)));
        }
        const QPointF mid = placeTitle((lo + hi) / 2);
        p.drawText(QRectF(mid.x() - 150, mid.y() + 4, 300, 18), Qt::AlignCenter, title);
    };

    // Towers far to near. From above only the top and the two sides that
    // face the viewer show; which sides those are is the same for all.
    struct Tower {
        double depth;
        const TContactPoint* point;
    };
    std::vector<Tower> towers;
    towers.reserve(m_points.size());
    // Depth is taken at the centre of each tower's foot.
    for (const TContactPoint& t : m_points)
        towers.push_back({pr.Depth({U(t.U), 0, V(t.V)}), &t});
    std::sort(towers.begin(), towers.end(), [](const Tower& a, const Tower& b) { return a.depth > b.depth; });
    const double sideX = pr.Depth({-1, 0.5, 0}) < pr.Depth({1, 0.5, 0}) ? -1 : 1;
    const double sideZ = pr.Depth({0, 0.5, -1}) < pr.Depth({0, 0.5, 1}) ? -1 : 1;
    // Shades of the colour scale, made once per frame rather than per face.
    constexpr int kLevels = 64;
    // Entry i holds the top (lighter), the z side and the x side (darker) for height i / 64,
    // blending from QColor(0, 0, 255) at the floor to QColor(0, 64, 128) at full height.
    std::array<std::array<QColor, 3>, kLevels + 1> shades;
    for (int i = 0; i <= kLevels; ++i) {
        const QColor base = Lerp(QColor(0, 0, 255), QColor(0, 64, 128), double(i) / kLevels);
        shades[std::size_t(i)] = {base.lighter(125), base.darker(105), base.darker(133)};
    }
    const QColor marked(220, 30, 30);
    const std::array<QColor, 3> markedShades = {marked.lighter(125), marked.darker(105), marked.darker(133)};
    // A width of 0 gives Qt's cosmetic one-pixel pen.
    p.setPen(QPen(QColor(0, 0, 80), 0));
    const double a = m_halfWidthU, b = m_halfWidthV;
    for (const Tower& tw : towers) {
        const TContactPoint& t = *tw.point;
        // A marked tower is a flat slab of height 0.01; the others keep at least 0.005 so a zero
        // reading still shows. Height lies in 0..1, so lround(h * 64) always indexes one of the 65
        // shades.
        const double x = U(t.U), z = V(t.V), h = t.Marked ? 0.01 : std::max(Height(t.Resistance), 0.005);
        const auto& c = t.Marked ? markedShades : shades[std::size_t(std::lround(h * kLevels))];
        // fx and fz are the x and z faces toward the viewer; the tower itself hides the other two
        // sides. The top is drawn last so that it covers the upper edges of the sides.
        const double fx = x + sideX * a, fz = z + sideZ * b;
        const QPointF sideZFace[4] = {pr.Map({x - a, 0, fz}), pr.Map({x + a, 0, fz}), pr.Map({x + a, h, fz}),
                                      pr.Map({x - a, h, fz})};
        const QPointF sideXFace[4] = {pr.Map({fx, 0, z - b}), pr.Map({fx, 0, z + b}), pr.Map({fx, h, z + b}),
                                      pr.Map({fx, h, z - b})};
        const QPointF top[4] = {pr.Map({x - a, h, z - b}), pr.Map({x + a, h, z - b}), pr.Map({x + a, h, z + b}),
                                pr.Map({x - a, h, z + b})};
        p.setBrush(c[1]);
        p.drawPolygon(sideZFace, 4);
        p.setBrush(c[2]);
        p.drawPolygon(sideXFace, 4);
        p.setBrush(c[0]);
        p.drawPolygon(top, 4);
    }
    // Position labels last, just outside the front edges of the floor, so
    // that no tower hides them.
    p.setPen(Qt::black);
    // U labels run along the front z edge and V labels along the front x edge: labels 8% beyond
    // the floor, titles 30% beyond it.
    axisLabels(
        m_uMin, m_uMax, [&](double u) { return pr.Map({U(u), 0, -backZ * 1.08}); },
        [&](double u) { return pr.Map({U(u), 0, -backZ * 1.3}); }, m_uTitle);
    axisLabels(
        m_vMin, m_vMax, [&](double v) { return pr.Map({-backX * 1.08, 0, V(v)}); },
        [&](double v) { return pr.Map({-backX * 1.3, 0, V(v)}); }, m_vTitle);
}

QString TElectrodeContactTestTowerChart::towerTextAt(const QPoint& pos) const
{
    if (m_points.empty())
        return {};
    // Uses the same projection as Paint at the widget's size, so hit-testing matches what is on
    // screen.
    const Projection pr = MakeProjection(size());
    auto U = [&](double u) { return (u - m_uMin) / (m_uMax - m_uMin) * 2 - 1; };
    auto V = [&](double v) { return (v - m_vMin) / (m_vMax - m_vMin) * 2 - 1; };
    const TContactPoint* best = nullptr;
    double bestDepth = 0;
    for (const TContactPoint& t : m_points) {
        const double x = U(t.U), z = V(t.V), h = t.Marked ? 0.01 : std::max(Height(t.Resistance), 0.005);
        const double a = m_halfWidthU, b = m_halfWidthV;
        // The hit area is the screen rectangle around the tower's eight corners, so it is a little
        // larger than the drawn outline.
        QPolygonF hull;
        for (double dx : {-a, a})
            for (double dz : {-b, b})
                for (double y : {0.0, h})
                    hull << pr.Map({x + dx, y, z + dz});
        const QRectF bounds = hull.boundingRect();
        if (!bounds.contains(pos))
            continue;
        // Where rectangles overlap, the tower whose middle is nearest the viewer wins, since it is
        // drawn on top.
        const double depth = pr.Depth({x, h / 2, z});
        if (!best || depth < bestDepth) {
            best = &t;
            bestDepth = depth;
        }
    }
    if (!best)
        return {};
    // Marked points still show their measured value, inside the no-contact note.
    const QString value = best->Marked ? QStringLiteral("no contact (") + QStr(FormatGeneral(best->Resistance, 6)) +
                                             QStringLiteral(" ohm)")
                                       : QStr(FormatGeneral(best->Resistance, 6)) + QStringLiteral(" ohm");
    return QStringLiteral("Electrode %1: %2").arg(best->Electrode).arg(value);
}

void TElectrodeContactTestTowerChart::mousePressEvent(QMouseEvent* event)
{
    // A left press starts turning the view and hides any tip; other buttons go to QWidget.
    if (event->button() == Qt::LeftButton) {
        m_restTimer.stop();
        QToolTip::hideText();
        m_dragging = true;
        m_lastDrag = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    QWidget::mousePressEvent(event);
}

void TElectrodeContactTestTowerChart::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        m_restPos = event->position().toPoint();
        // A tip stays while the mouse stays on its tower.
        if (QToolTip::isVisible() && QToolTip::text() != towerTextAt(m_restPos))
            QToolTip::hideText();
        // Every move restarts the timer, so the tip appears only after a rest.
        m_restTimer.start();
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint d = event->position().toPoint() - m_lastDrag;
    m_lastDrag = event->position().toPoint();
    // Half a degree per pixel; adding 360 keeps the result of fmod non-negative for steps under
    // 720 pixels.
    m_rotation = std::fmod(m_rotation + d.x() * 0.5 + 360, 360);
    // Between looking along the floor and looking straight down.
    m_elevation = std::clamp(m_elevation - d.y() * 0.5, 270.0, 360.0);
    update();
}

void TElectrodeContactTestTowerChart::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release that ends a drag is consumed.
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        unsetCursor();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TElectrodeContactTestTowerChart::leaveEvent(QEvent* event)
{
    // Leaving stops a pending tip from appearing after the mouse has gone.
    m_restTimer.stop();
    QWidget::leaveEvent(event);
}

bool TElectrodeContactTestTowerChart::event(QEvent* event)
{
    // Where hint events do arrive they show the same tip.
    if (event->type() == QEvent::ToolTip) {
        // Returning true marks the event as handled, so the base class shows no tip of its own.
        showTowerTip(static_cast<QHelpEvent*>(event)->pos());
        return true;
    }
    return QWidget::event(event);
}

}  // namespace qv
