#pragma once
// The chart of the views that plot series against a value axis (waveforms, IP
// decay curves, contact tests). Left drag zooms into a rectangle, middle drag
// moves the plot, the right button opens the view's popup menu. Line series
// given as samples are drawn through their per-pixel-column envelope, which is
// recomputed whenever the visible range or the plot's width changes.

#include <QChartView>
#include <QColor>
#include <QPoint>
#include <map>
#include <string>

#include "views/logic/SeriesEnvelope.h"

class QAbstractSeries;
class QLineSeries;
class QMenu;
class QValueAxis;

namespace qv {

// The instruction line the chart views show under their chart.
inline constexpr const char* kChartInstructions =
    "Instructions:  -Use left mouse button to zoom    -Use right mouse button for options           -Use middle "
    "mouse button to move around in chart ";
// The instructions as a label shows them: a wrapped line breaks between two
// instructions, never inside one.
QString ChartInstructionsText();

// Distinct colours for up to 12 series (receiver channels); they repeat after that.
QColor ChartSeriesColour(int index);

class TChartPanel : public QChartView {
    Q_OBJECT
public:
    explicit TChartPanel(QWidget* parent = nullptr);
    ~TChartPanel() override;

    QValueAxis* axisX() const { return m_axisX; }
    QValueAxis* axisY() const { return m_axisY; }
    // The right-hand axis; shown only while a series uses it.
    QValueAxis* axisY2() const { return m_axisY2; }

    // Adds a series of any kind, attached to the bottom axis and to the left or
    // the right axis. The chart owns it.
    void addSeries(QAbstractSeries* series, bool rightAxis = false);
    QLineSeries* addLineSeries(const QString& name, bool rightAxis = false);

    // The full samples of a line series; the series itself receives only the
    // envelope of the visible range.
    void setSamples(QLineSeries* series, TSeriesSamples samples);
    void clearSamples(QLineSeries* series);
    const TSeriesSamples* samples(QLineSeries* series) const;
    // The extent of the samples of the visible series given with setSamples.
    bool visibleExtent(TSeriesExtent& extent, bool rightAxis = false) const;

    // Shows or hides a series together with its legend entry.
    void setSeriesVisible(QAbstractSeries* series, bool visible);


    // The menu opened by the right mouse button (not owned).
    void setPopupMenu(QMenu* menu) { m_popup = menu; }
    QMenu* popupMenu() const { return m_popup; }

    // The chart as shown, on a white background, at its size on screen.
    QImage renderOnWhite();
    void copyToClipboard();
    // Writes the picture as PNG; false when the file could not be written.
    bool saveToPng(const std::string& path);
    // Asks for a PNG file name (proposing `fileName`) and saves there; shows a
    // message when the file cannot be written.
    void askAndSavePng(const std::string& fileName = {});

    // Recomputes the envelopes for the present bottom-axis range.
    void refreshEnvelopes();
    // Milliseconds the last refresh took (reduction and hand-over to the chart).
    double lastRefreshMs() const { return m_lastRefreshMs; }
    // Points handed to the chart by the last refresh, over all series.
    qsizetype lastPointCount() const { return m_lastPointCount; }

signals:
    // The user zoomed or moved the plot.
    void axesChangedByUser();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateRightAxisVisibility();
    // Keeps the minimum size at a usable plot, and beside it a legend with
    // room for every entry shown: Qt Charts cuts the entries of a legend that
    // has too little room.
    void updateMinimumSize();
    // Puts the legend where the view asked for it (by setting its alignment),
    // but a legend asked above or below the plot whose entries do not fit in
    // one row at the chart's width goes beside the plot for that while: in one
    // row Qt Charts would cut the names down to a few letters.
    void placeLegend();
    // The chart's width at which the visible legend entries fit in one row.
    int legendRowWidth() const;
    int plotColumns() const;

    QValueAxis* m_axisX = nullptr;
    QValueAxis* m_axisY = nullptr;
    QValueAxis* m_axisY2 = nullptr;
    std::map<QLineSeries*, TSeriesSamples> m_samples;
    QMenu* m_popup = nullptr;
    bool m_panning = false;
    QPoint m_lastPan;
    bool m_refreshing = false;
    double m_lastRefreshMs = 0;
    qsizetype m_lastPointCount = 0;
    int m_lastColumns = 0;
    Qt::Alignment m_legendAlignment = Qt::AlignRight;
    Qt::Alignment m_placedAlignment = Qt::AlignRight;
};

}  // namespace qv
