/*
 * Shows one task's electrode contact test either as a 2-D bar chart or as the 3-D tower chart,
 * with a stacked widget switching between the two. The constructor builds the controls, the menu
 * and the layout. When the task index is valid, it calls SetUpView to read the axis choice, then
 * ShowChart, which resets scale and zoom and hands over to ShowBars for one dimension or to
 * ShowTowers otherwise. The combo box and the scale buttons re-enter ShowChart and SetLogarithmic,
 * reading the shared m_choice, _activeDimension and m_log. Export and copy work from ChartImage,
 * which captures whichever chart is current.
 */
#include "views/ElectrodeContactTestViewerTool.h"

#include <QApplication>
#include <QAreaSeries>
#include <QBuffer>
#include <QChart>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScatterSeries>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "model/ContactTestData.h"
#include "model/Errors.h"
#include "model/InternalProject.h"
#include "model/NumberFormat.h"
#include "model/TextFile.h"
#include "model/UserDialogs.h"
#include "model/UserNotifier.h"
#include "model/ui/QtUserInteraction.h"
#include "model/ui/UiHelpers.h"
#include "views/ChartPanel.h"
#include "views/ViewScrollers.h"
#include "views/ElectrodeContactTestTowerChart.h"

namespace qv {

namespace {
// The unit name recorded with each error that Failed logs.
constexpr const char* kUnit = "ElectrodeContactTestViewerToolFrame";
}

std::string TElectrodeContactTestViewerTool::MakeCaption(const TInternalProject& project, const TInternalTask& task)
{
    // For project P and a task whose id formats as 7, this gives "P Task: 7 Electrode Contact".
    return project.Name() + " Task: " + FormatInt(task.TaskId()) + " " + "Electrode Contact";
}

TElectrodeContactTestViewerTool::TElectrodeContactTestViewerTool(TInternalProject* project, int taskIndex,
                                                                 QWidget* parent)
    : TWindowToolBaseFrame(parent)
{
    setObjectName(QStringLiteral("TElectrodeContactTestViewerTool"));
    SetProject(project);
    // Only an index inside the project's task list picks a task.
    if (project && taskIndex >= 0 && taskIndex < static_cast<int>(project->Tasks().size()))
        _task = project->Tasks()[std::size_t(taskIndex)].get();

    Chart1 = new TChartPanel(this);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    // The bar chart's own y axis stays hidden; ShowBars attaches a left axis of its own.
    Chart1->chart()->legend()->hide();
    Chart1->axisY()->setVisible(false);
    Towers = new TElectrodeContactTestTowerChart(this);
    m_stack = new QStackedWidget(this);
    // Chart1 and Towers share one slot, and ShowBars and ShowTowers choose which of them is
    // visible.
    m_stack->addWidget(Chart1);
    m_stack->addWidget(Towers);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumContentsLength(6);
    // activated fires only on a user's choice, so filling the box in SetUpView does not redraw.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    lblZoom = new QLabel(QStringLiteral("Zoom"), this);
    lblZoom->setObjectName(QStringLiteral("lblZoom"));
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setRange(0, 200);
    TrackBar1->setTickInterval(25);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setValue(100);
    TrackBar1->setFixedWidth(200);
    // Slider position 0 is passed as 1, the smallest zoom the tower chart accepts.
    connect(TrackBar1, &QSlider::valueChanged, this, [this](int v) { Towers->setZoomPercent(std::max(v, 1)); });
    RadioButton1 = new QRadioButton(QStringLiteral("Logarithmic"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("Linear"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    // Both buttons report toggling, but only the one turned on acts, so one change calls
    // SetLogarithmic once.
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            SetLogarithmic(true);
    });
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            SetLogarithmic(false);
    });

    pmElectrodeTestMenu = new QMenu(this);
    pmElectrodeTestMenu->setObjectName(QStringLiteral("pmElectrodeTestMenu"));
    auto item = [this](const char* name, const char* text, void (TElectrodeContactTestViewerTool::*slot)()) {
        QAction* a = pmElectrodeTestMenu->addAction(QString::fromUtf8(text));
        a->setObjectName(QString::fromUtf8(name));
        connect(a, &QAction::triggered, this, slot);
    };
    item("miExportAsTXT", "Export as text", &TElectrodeContactTestViewerTool::ExportAsText);
    item("miExportAsPNG", "Export as PNG", &TElectrodeContactTestViewerTool::ExportAsPng);
    item("miCopyToClipboard", "Copy to Clipboard (image)", &TElectrodeContactTestViewerTool::CopyToClipboard);
    Chart1->setPopupMenu(pmElectrodeTestMenu);
    Towers->setContextMenuPolicy(Qt::CustomContextMenu);
    // The tower chart has no menu of its own; a right click opens the same popup at the click.
    connect(Towers, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmElectrodeTestMenu->popup(Towers->mapToGlobal(pos)); });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Display"), this));
    bottom->addWidget(ComboBox1);
    bottom->addSpacing(16);
    bottom->addWidget(lblZoom);
    bottom->addWidget(TrackBar1);
    bottom->addSpacing(16);
    bottom->addWidget(RadioButton1);
    bottom->addWidget(RadioButton2);
    bottom->addStretch(1);
    // Kept for keyboard users of the old form; the popup menu does the same.
    auto hidden = [this, bottom](const char* name, const char* text, void (TElectrodeContactTestViewerTool::*slot)()) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromUtf8(name));
        b->hide();
        connect(b, &QPushButton::clicked, this, slot);
        bottom->addWidget(b);
    };
    hidden("btnSaveTXT", "Save TXT", &TElectrodeContactTestViewerTool::ExportAsText);
    hidden("btnSavePNG", "Save PNG", &TElectrodeContactTestViewerTool::ExportAsPng);
    hidden("btnCopyToClipboard", "To Clipboard", &TElectrodeContactTestViewerTool::CopyToClipboard);
    // On a screen too small for the chart and its row of controls the view scrolls.
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_stack, 1);
    layout->addLayout(bottom);
    ScrollWhenSmall(this, body, "ContactTestScroller");

    // Without a task the view stays empty.
    if (_task) {
        SetUpView();
        ShowChart();
    }
}

TElectrodeContactTestViewerTool::~TElectrodeContactTestViewerTool() = default;

void TElectrodeContactTestViewerTool::SetUpView()
{
    SetCaption(MakeCaption(*Project(), *_task));
    setHint(_task->Name());
    // Points into the task's own data rather than holding a copy.
    _electrodeData = &_task->ElectrodeContactTestData();
    Chart1->chart()->setTitle(PlainChartTitle(QStr(_task->Name())));
    ComboBox1->clear();
    // The choice supplies the entries, whether the box is usable, the number of dimensions and the
    // axes shown first.
    m_choice = ContactAxisChoice(*_electrodeData);
    for (const std::string& e : m_choice.Entries)
        ComboBox1->addItem(QStr(e));
    // With no entries the box has no current item.
    ComboBox1->setCurrentIndex(m_choice.Entries.empty() ? -1 : 0);
    ComboBox1->setEnabled(m_choice.Enabled);
    _activeDimension = m_choice.Active;
}

void TElectrodeContactTestViewerTool::ComboBox1Change()
{
    // Only with three dimensions does the entry pick the axes; otherwise the chart is redrawn with
    // the current ones.
    if (m_choice.Dimensions == 3)
        _activeDimension = ContactAxesOfEntry(StdStr(ComboBox1->currentText()));
    ShowChart();
}

void TElectrodeContactTestViewerTool::ShowChart()
{
    QChart* chart = Chart1->chart();
    chart->removeAllSeries();
    // removeAxis hands the axis back to the caller, so it is deleted here.
    if (m_leftAxis) {
        chart->removeAxis(m_leftAxis);
        delete m_leftAxis;
        m_leftAxis = nullptr;
    }
    Chart1->axisX()->setTitleText(QString());
    chart->legend()->hide();
    m_log = true;
    {
        // Signals are blocked so that resetting the controls calls neither SetLogarithmic nor the
        // zoom handler; the tower chart is reset directly below instead.
        const QSignalBlocker b1(RadioButton1), b2(RadioButton2), b3(TrackBar1);
        RadioButton1->setChecked(true);
        TrackBar1->setValue(100);
    }
    Towers->setZoomPercent(100);
    Towers->setLogarithmic(true);
    // Without data, or with no dimensions, an empty bar chart is shown.
    if (!_electrodeData || m_choice.Dimensions == 0) {
        m_stack->setCurrentWidget(Chart1);
        return;
    }
    if (m_choice.Dimensions == 1)
        ShowBars();
    else
        ShowTowers();
    // Both charts get the title, so either one can be shown or exported.
    const std::string title = ContactTestTitle(Project()->Name(), _task->Name(), *_electrodeData);
    chart->setTitle(PlainChartTitle(QStr(title)));
    Towers->setTitle(QStr(title));
}

void TElectrodeContactTestViewerTool::ShowBars()
{
    m_stack->setCurrentWidget(Chart1);
    // Zoom applies only to the towers.
    lblZoom->setEnabled(false);
    TrackBar1->setEnabled(false);
    const std::vector<int> axes = ContactShownAxes(_activeDimension);
    std::vector<TContactPoint> points = ContactPoints(*_electrodeData, axes);
    // Sorting by U lets the first and last points set the x range below.
    std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.U < b.U; });
    QChart* chart = Chart1->chart();
    chart->removeAllSeries();
    // SetLogarithmic also calls ShowBars on its own, so it clears the chart itself.
    if (m_leftAxis) {
        chart->removeAxis(m_leftAxis);
        delete m_leftAxis;
        m_leftAxis = nullptr;
    }

    double maxR = 0;
    for (const TContactPoint& p : points)
        if (!p.Marked)
            maxR = std::max(maxR, p.Resistance);
    // Linear: from 0 to 10% above the highest reading, with a top of at least 1.
    double lo = 0, hi = std::max(maxR * 1.1, 1.0);
    if (m_log) {
        // Log: from the power of ten at or below the lowest value to the one at or above the top,
        // at least one decade apart. A floor of 3.2 and a maximum of 370 give 1 to 1000.
        lo = std::pow(10, std::floor(std::log10(ContactLogFloor(points))));
        hi = std::pow(10, std::ceil(std::log10(std::max(maxR, lo * 10))));
        auto* axis = new QLogValueAxis;
        axis->setBase(10);
        axis->setLabelFormat(QStringLiteral("%g"));
        axis->setMinorTickCount(8);
        axis->setRange(lo, hi);
        m_leftAxis = axis;
    } else {
        auto* axis = new QValueAxis;
        axis->setRange(0, hi);
        axis->applyNiceNumbers();
        axis->setLabelFormat(QStringLiteral("%g"));
        m_leftAxis = axis;
    }
    m_leftAxis->setTitleText(QStringLiteral("Resistance [Ohm]"));
    chart->addAxis(m_leftAxis, Qt::AlignLeft);

    // One area series draws every bar: its upper line steps up and down
    // around each electrode, its lower line lies on the axis floor.
    std::vector<double> us;
    for (const TContactPoint& p : points)
        us.push_back(p.U);
    double gap = 0;
    for (std::size_t i = 1; i < us.size(); ++i)
        if (us[i] - us[i - 1] > 1e-12 && (gap == 0 || us[i] - us[i - 1] < gap))
            gap = us[i] - us[i - 1];
    // Each bar is 60% of the smallest spacing wide: for U = 1, 2, 3 the gap is 1, so the bar
    // around 2 runs from 1.7 to 2.3. Duplicate positions do not shrink the gap, and with no gap
    // the width is based on 1.
    const double half = (gap > 0 ? gap : 1.0) * 0.3;
    auto* upper = new QLineSeries;
    auto* lower = new QLineSeries;
    auto* marked = new QScatterSeries;
    marked->setName(QStringLiteral("no contact (R <= 0)"));
    marked->setColor(QColor(220, 30, 30));
    marked->setMarkerSize(9);
    marked->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    for (const TContactPoint& p : points) {
        if (p.Marked) {
            // Marked points are drawn as squares on the axis floor instead of bars.
            marked->append(p.U, lo);
            continue;
        }
        upper->append(p.U - half, lo);
        upper->append(p.U - half, p.Resistance);
        upper->append(p.U + half, p.Resistance);
        upper->append(p.U + half, lo);
    }
    // The floor line and the x range reach one bar width beyond the outermost points.
    const double left = points.empty() ? 0 : points.front().U - 2 * half;
    const double right = points.empty() ? 1 : points.back().U + 2 * half;
    lower->append(left, lo);
    lower->append(right, lo);
    auto* bars = new QAreaSeries(upper, lower);
    // The area series does not own its lines: they go with it.
    upper->setParent(bars);
    lower->setParent(bars);
    bars->setName(QStringLiteral("Rc"));
    bars->setColor(QColor(40, 80, 200));
    bars->setBorderColor(QColor(20, 40, 120));
    // Both series use the shared x axis and the left axis made in this call.
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(bars), static_cast<QAbstractSeries*>(marked)}) {
        chart->addSeries(s);
        s->attachAxis(Chart1->axisX());
        s->attachAxis(m_leftAxis);
    }
    Chart1->axisX()->setRange(left, right);
    Chart1->axisX()->applyNiceNumbers();
    Chart1->axisX()->setTitleText(QStr(ContactAxisTitle(axes.empty() ? 0 : axes[0])));
    // Only the marks need explaining.
    if (marked->count() > 0) {
        chart->legend()->show();
        chart->legend()->setAlignment(Qt::AlignBottom);
        // The bar series' marker is hidden, so the legend explains only the marks.
        for (QLegendMarker* m : chart->legend()->markers(bars))
            m->setVisible(false);
    } else {
        chart->legend()->hide();
    }
}

void TElectrodeContactTestViewerTool::ShowTowers()
{
    m_stack->setCurrentWidget(Towers);
    lblZoom->setEnabled(true);
    TrackBar1->setEnabled(true);
    const std::vector<int> axes = ContactShownAxes(_activeDimension);
    // With fewer than two axes the tower chart keeps what it showed before.
    if (axes.size() < 2)
        return;
    // Each new choice starts again from the default view.
    Towers->setView(330, 336, 22);
    Towers->setData(ContactPoints(*_electrodeData, axes), QStr(ContactAxisTitle(axes[0])),
                    QStr(ContactAxisTitle(axes[1])));
}

void TElectrodeContactTestViewerTool::SetLogarithmic(bool value)
{
    // A call that does not change the scale does nothing.
    if (value == m_log)
        return;
    m_log = value;
    // The towers rescale themselves; the bars are rebuilt only when one dimension is shown, and
    // with none only the flag changes.
    if (m_stack->currentWidget() == Towers)
        Towers->setLogarithmic(value);
    else if (m_choice.Dimensions == 1)
        ShowBars();
}

QWidget* TElectrodeContactTestViewerTool::ShownChart() const
{
    return m_stack->currentWidget();
}

std::string TElectrodeContactTestViewerTool::BottomAxisTitle() const
{
    const std::vector<int> axes = ContactShownAxes(_activeDimension);
    // Empty when nothing is charted.
    return axes.empty() || m_choice.Dimensions == 0 ? std::string() : ContactAxisTitle(axes[0]);
}

std::string TElectrodeContactTestViewerTool::DepthAxisTitle() const
{
    const std::vector<int> axes = ContactShownAxes(_activeDimension);
    return axes.size() < 2 ? std::string() : ContactAxisTitle(axes[1]);
}

std::string TElectrodeContactTestViewerTool::ChartTitle() const
{
    return StdStr(m_stack->currentWidget() == Towers ? Towers->title() : Chart1->chart()->title());
}

QImage TElectrodeContactTestViewerTool::ChartImage()
{
    if (m_stack->currentWidget() == Chart1)
        return Chart1->renderOnWhite();
    // The towers are drawn on white at the widget's size, and their previous background is
    // restored afterwards.
    const QColor previous = Towers->backgroundColor();
    Towers->setBackgroundColor(Qt::white);
    QImage image(Towers->size(), QImage::Format_RGB32);
    Towers->render(image);
    Towers->setBackgroundColor(previous);
    return image;
}

void TElectrodeContactTestViewerTool::Failed(const char* proc, const std::exception& e, const std::string& message)
{
    // Logs the failure under this unit and procedure, then shows the user the message followed by
    // the exception's text.
    AppErrors().Add(eErrorDirFile, eErrSevWarning, e.what(), kUnit, proc, e);
    Notifier().Error(message + e.what());
}

void TElectrodeContactTestViewerTool::ExportAsText()
{
    if (!_electrodeData)
        return;
    TFileDialogRequest request;
    request.Filter = "Electrode Test Data in Text File|*.txt";
    request.DefaultExt = "txt";
    // A cancelled dialog gives no file, and nothing is written.
    const std::optional<std::string> file = Dialogs().SaveFile(request);
    if (!file)
        return;
    try {
        // The lines are written atomically, and any exception is reported instead of leaving the
        // slot.
        WriteTextLinesAtomic(*file, ContactTestExportLines(*_electrodeData));
    } catch (const std::exception& e) {
        Failed("ExportAsText", e, "The contact test was not exported: ");
    }
}

void TElectrodeContactTestViewerTool::ExportAsPng()
{
    TFileDialogRequest request;
    request.Filter = "Portable Network Graphics file|*.png";
    request.DefaultExt = "png";
    const std::optional<std::string> file = Dialogs().SaveFile(request);
    if (!file)
        return;
    try {
        // The PNG is encoded in memory first, so a failed encoding writes no file; it then goes
        // through the same atomic write and error report.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // A failed save becomes an exception so that it takes the same error path.
        if (!ChartImage().save(&buffer, "PNG"))
            throw std::runtime_error("the picture could not be made");
        WriteFileAtomic(*file, std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const std::exception& e) {
        Failed("ExportAsPng", e, "The chart was not saved: ");
    }
}

void TElectrodeContactTestViewerTool::CopyToClipboard()
{
    // Copies the picture of whichever chart is showing.
    QApplication::clipboard()->setImage(ChartImage());
}

}  // namespace qv
