#include "views/ChartPanel.h"

#include <QApplication>
#include <QClipboard>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QValueAxis>
#include <QGraphicsLayout>
#include <chrono>
#include <cmath>

#include "model/UserDialogs.h"
#include "model/UserNotifier.h"
#include "model/ui/QtUserInteraction.h"
#include "views/ViewScrollers.h"

namespace qv {
namespace {

// Ticks at round values (1, 2 or 5 times a power of ten), about six of them,
// so the labels read like numbers a person would write.
void SetRoundTicks(QValueAxis* axis, double min, double max)
{
    const double span = max - min;
    if (!(span > 0) || !std::isfinite(span))
        return;
    const double raw = span / 6;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double f : {1.0, 2.0, 5.0, 10.0})
        if (f * power >= raw) {
            step = f * power;
            break;
        }
    axis->setTickInterval(step);
}

}  // namespace

QColor ChartSeriesColour(int index)
{
    static const QColor colours[12] = {
        QColor(31, 119, 180), QColor(255, 127, 14), QColor(44, 160, 44),  QColor(214, 39, 40),
        QColor(148, 103, 189), QColor(140, 86, 75), QColor(227, 119, 194), QColor(127, 127, 127),
        QColor(188, 189, 34),  QColor(23, 190, 207), QColor(0, 0, 128),    QColor(0, 128, 128),
    };
    return colours[((index % 12) + 12) % 12];
}

QString ChartInstructionsText()
{
    // The instructions are set apart by runs of spaces; a lone space lies
    // inside one and must not break.
    QString text = QString::fromUtf8(kChartInstructions);
    for (qsizetype i = 1; i + 1 < text.size(); ++i)
        if (text[i] == u' ' && text[i - 1] != u' ' && text[i + 1] != u' ')
            text[i] = QChar::Nbsp;
    // Nor may a line break after an instruction's leading dash.
    text.replace(QStringLiteral("-Use"), QStringLiteral("-\u2060Use"));
    return text;
}

TChartPanel::TChartPanel(QWidget* parent)
    : QChartView(new QChart, parent)
{
    setRenderHint(QPainter::Antialiasing, false);
    setRubberBand(QChartView::RectangleRubberBand);
    setContextMenuPolicy(Qt::NoContextMenu);
    chart()->setBackgroundBrush(Qt::white);
    chart()->setBackgroundRoundness(0);
    chart()->legend()->setAlignment(m_legendAlignment);
    m_axisX = new QValueAxis(this);
    m_axisY = new QValueAxis(this);
    m_axisY2 = new QValueAxis(this);
    m_axisX->setLabelFormat("%g");
    m_axisY->setLabelFormat("%g");
    m_axisY2->setLabelFormat("%g");
    chart()->addAxis(m_axisX, Qt::AlignBottom);
    chart()->addAxis(m_axisY, Qt::AlignLeft);
    chart()->addAxis(m_axisY2, Qt::AlignRight);
    m_axisY2->setVisible(false);
    m_axisY2->setGridLineVisible(false);
    for (QValueAxis* axis : {m_axisX, m_axisY, m_axisY2}) {
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(0);
        // On each end's own signal, which comes before the chart lays out the new range:
        // a tick step left from a much narrower range would make it draw thousands of ticks.
        const auto ticks = [this, axis] {
            SetRoundTicks(axis, axis->min(), axis->max());
            // The room for the labels follows their new width.
            chart()->layout()->invalidate();
        };
        connect(axis, &QValueAxis::minChanged, this, ticks);
        connect(axis, &QValueAxis::maxChanged, this, ticks);
    }
    connect(m_axisX, &QValueAxis::rangeChanged, this, [this] { refreshEnvelopes(); });
    connect(chart(), &QChart::plotAreaChanged, this, [this] {
        if (plotColumns() != m_lastColumns)
            refreshEnvelopes();
    });
    updateMinimumSize();
}

TChartPanel::~TChartPanel() = default;

void TChartPanel::addSeries(QAbstractSeries* series, bool rightAxis)
{
    chart()->addSeries(series);
    series->attachAxis(m_axisX);
    series->attachAxis(rightAxis ? m_axisY2 : m_axisY);
    updateRightAxisVisibility();
    updateMinimumSize();
}

QLineSeries* TChartPanel::addLineSeries(const QString& name, bool rightAxis)
{
    auto* series = new QLineSeries;
    series->setName(name);
    addSeries(series, rightAxis);
    return series;
}

void TChartPanel::setSamples(QLineSeries* series, TSeriesSamples samples)
{
    m_samples[series] = std::move(samples);
    refreshEnvelopes();
}

void TChartPanel::clearSamples(QLineSeries* series)
{
    m_samples.erase(series);
    series->clear();
}

const TSeriesSamples* TChartPanel::samples(QLineSeries* series) const
{
    auto it = m_samples.find(series);
    return it == m_samples.end() ? nullptr : &it->second;
}

bool TChartPanel::visibleExtent(TSeriesExtent& extent, bool rightAxis) const
{
    bool any = false;
    for (const auto& [series, data] : m_samples) {
        if (!series->isVisible() || series->attachedAxes().contains(m_axisY2) != rightAxis)
            continue;
        TSeriesExtent one;
        if (!SeriesExtent(data, one))
            continue;
        if (!any) {
            extent = one;
            any = true;
            continue;
        }
        extent.XMin = std::min(extent.XMin, one.XMin);
        extent.XMax = std::max(extent.XMax, one.XMax);
        extent.YMin = std::min(extent.YMin, one.YMin);
        extent.YMax = std::max(extent.YMax, one.YMax);
    }
    return any;
}

void TChartPanel::setSeriesVisible(QAbstractSeries* series, bool visible)
{
    series->setVisible(visible);
    for (QLegendMarker* marker : chart()->legend()->markers(series))
        marker->setVisible(visible);
    // The legend does not lay itself out again when a marker changes its visibility.
    chart()->legend()->layout()->invalidate();
    chart()->legend()->layout()->activate();
    updateRightAxisVisibility();
    placeLegend();
}

int TChartPanel::legendRowWidth() const
{
    const QLegend* legend = chart()->legend();
    const QFontMetrics metrics(legend->font());
    // An entry: its text with the text item's margins, the colour mark (at
    // most a line high) and the spacing around them; the row keeps the
    // chart's margins on both sides.
    int width = chart()->margins().left() + chart()->margins().right() + 24;
    for (QLegendMarker* marker : legend->markers())
        if (marker->isVisible())
            width += metrics.horizontalAdvance(marker->label()) + metrics.height() + 28;
    return width;
}

void TChartPanel::placeLegend()
{
    QLegend* legend = chart()->legend();
    if (legend->alignment() != m_placedAlignment)
        m_legendAlignment = legend->alignment();
    Qt::Alignment place = m_legendAlignment;
    if (!(m_legendAlignment & (Qt::AlignLeft | Qt::AlignRight)) && width() < legendRowWidth())
        place = Qt::AlignRight;
    if (legend->alignment() != place)
        legend->setAlignment(place);
    m_placedAlignment = place;
    updateMinimumSize();
}

void TChartPanel::updateMinimumSize()
{
    QSize size = kUsablePictureSize;
    const QLegend* legend = chart()->legend();
    const QFontMetrics metrics(legend->font());
    // An entry is its text with a margin of 4 above and below.
    const int entryHeight = metrics.height() + 8;
    int entries = 0, widest = 0;
    for (QLegendMarker* marker : legend->markers())
        if (marker->isVisible()) {
            ++entries;
            widest = std::max(widest, metrics.horizontalAdvance(marker->label()));
        }
    const bool beside = legend->alignment() & (Qt::AlignLeft | Qt::AlignRight);
    if (legend->isVisible() && entries > 0 && !beside) {
        // In one row above or below: placeLegend keeps it there only while
        // the row fits.
        size.rheight() += entryHeight;
        // Room for the row, or for the column beside the plot where that is
        // narrower and the row would not fit.
        size.setWidth(std::max(size.width(), std::min(legendRowWidth(), size.width() + widest + 30)));
    } else if (legend->isVisible() && entries > 0) {
        // Beside the plot: the entries' column, their marks and margins (30)
        // next to the plot, and their height in the chart's height less what
        // its title, margins and axes take.
        size.rwidth() += widest + 30;
        const qreal laidOut = legend->geometry().height();
        const int around = laidOut > 0 ? int(std::ceil(chart()->size().height() - laidOut)) : 80;
        // The legend keeps a margin of about half an entry above and below them.
        size.setHeight(std::max(size.height(), (entries + 1) * entryHeight + around));
    }
    // The view itself raises its minimum to what the chart's own layout needs.
    size = size.expandedTo(chart()->minimumSize().toSize());
    if (minimumSize() != size)
        setMinimumSize(size);
}

void TChartPanel::updateRightAxisVisibility()
{
    bool used = false;
    for (QAbstractSeries* series : chart()->series())
        if (series->attachedAxes().contains(m_axisY2) && series->isVisible())
            used = true;
    m_axisY2->setVisible(used);
}

int TChartPanel::plotColumns() const
{
    const int width = static_cast<int>(chart()->plotArea().width());
    return std::max(width > 0 ? width : this->width(), 16);
}

void TChartPanel::refreshEnvelopes()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    const auto start = std::chrono::steady_clock::now();
    m_lastColumns = plotColumns();
    m_lastPointCount = 0;
    const double xMin = m_axisX->min(), xMax = m_axisX->max();
    for (const auto& [series, data] : m_samples) {
        const std::vector<TXYPoint> points = ReduceToEnvelope(data, xMin, xMax, m_lastColumns);
        QList<QPointF> list;
        list.reserve(static_cast<qsizetype>(points.size()));
        for (const TXYPoint& p : points)
            list.append(QPointF(p.X, p.Y));
        m_lastPointCount += list.size();
        series->replace(list);
    }
    m_lastRefreshMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    m_refreshing = false;
}

QImage TChartPanel::renderOnWhite()
{
    const QBrush chartBrush = chart()->backgroundBrush();
    const QBrush viewBrush = backgroundBrush();
    chart()->setBackgroundBrush(Qt::white);
    setBackgroundBrush(Qt::white);
    QImage image = grab().toImage();
    chart()->setBackgroundBrush(chartBrush);
    setBackgroundBrush(viewBrush);
    // Saved at its size on screen, whatever the display's pixel ratio.
    if (image.size() != size())
        image = image.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(1);
    return image;
}

void TChartPanel::copyToClipboard()
{
    QApplication::clipboard()->setImage(renderOnWhite());
}

bool TChartPanel::saveToPng(const std::string& path)
{
    return renderOnWhite().save(QStr(path), "PNG");
}

void TChartPanel::askAndSavePng(const std::string& fileName)
{
    TFileDialogRequest request;
    request.Filter = "Portable Network Graphics File|*.png";
    request.DefaultExt = "png";
    request.FileName = fileName;
    const std::optional<std::string> path = Dialogs().SaveFile(request);
    if (!path)
        return;
    if (!saveToPng(*path))
        Notifier().Error("Could not write the file " + *path);
}

void TChartPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton) {
        m_panning = true;
        m_lastPan = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    // The base class would zoom out on a right click; the right button belongs to the menu.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void TChartPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_panning) {
        const QPoint now = event->position().toPoint();
        const QPoint delta = now - m_lastPan;
        m_lastPan = now;
        chart()->scroll(-delta.x(), delta.y());
        event->accept();
        return;
    }
    QChartView::mouseMoveEvent(event);
}

void TChartPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton && m_panning) {
        m_panning = false;
        unsetCursor();
        event->accept();
        emit axesChangedByUser();
        return;
    }
    if (event->button() == Qt::RightButton) {
        event->accept();
        if (m_popup)
            m_popup->popup(event->globalPosition().toPoint());
        return;
    }
    QChartView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit axesChangedByUser();
}

void TChartPanel::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    placeLegend();
    if (plotColumns() != m_lastColumns)
        refreshEnvelopes();
}

}  // namespace qv
