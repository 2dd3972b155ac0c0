#pragma once
// A small 3-D chart of towers standing on a plane: one tower per electrode of
// a contact test, its height the contact resistance on a logarithmic or
// linear scale. Drag with the left button to turn it; hovering a tower shows
// its electrode and value. Drawn with QPainter (painter's algorithm), so it
// needs no OpenGL and renders the same into an image.

#include <QColor>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "views/logic/ElectrodeContactTestChart.h"

class QPainter;

namespace qv {

class TElectrodeContactTestTowerChart : public QWidget {
    Q_OBJECT
public:
    explicit TElectrodeContactTestTowerChart(QWidget* parent = nullptr);

    // U runs along the bottom axis, V into the depth.
    void setData(std::vector<TContactPoint> points, const QString& uTitle, const QString& vTitle);
    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setLogarithmic(bool value);
    bool logarithmic() const { return m_log; }
    // 100 fills the widget; larger values magnify.
    void setZoomPercent(int percent);
    int zoomPercent() const { return m_zoom; }
    // Degrees, as a chart's 3-D view gives them: rotation 330 and elevation
    // 336 look from the front left, slightly from above.
    void setView(double rotation, double elevation, double perspective);
    double rotation() const { return m_rotation; }
    double elevation() const { return m_elevation; }
    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return m_background; }

    // Paints the chart over the whole image.
    void render(QImage& image) const;
    // The text shown when hovering `pos`; empty over no tower.
    QString towerTextAt(const QPoint& pos) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Projection;
    void Paint(QPainter& p, const QSize& size) const;
    Projection MakeProjection(const QSize& size) const;
    double Height(double resistance) const;
    // The hint for `pos`, or none off the towers.
    void showTowerTip(const QPoint& pos);

    std::vector<TContactPoint> m_points;
    QString m_title, m_uTitle, m_vTitle;
    bool m_log = true;
    int m_zoom = 100;
    double m_rotation = 330, m_elevation = 336, m_perspective = 22;
    QColor m_background = Qt::white;
    double m_uMin = 0, m_uMax = 1, m_vMin = 0, m_vMax = 1;
    double m_valueLo = 1, m_valueHi = 10;
    double m_halfWidthU = 0.05, m_halfWidthV = 0.05;
    bool m_dragging = false;
    QPoint m_lastDrag;
    QTimer m_restTimer;
    QPoint m_restPos;
};

}  // namespace qv
