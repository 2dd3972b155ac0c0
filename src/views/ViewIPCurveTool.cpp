/*
 * Draws the IP decay curves of one task measure as up to twelve chart series, one per receiver
 * channel, with a side panel of controls. A measure reaches the chart in one of three ways: picked
 * in the combo box, typed into it, or asked for by data point. Each way ends in ShowMeasure or
 * DrawIPForRow. Both clear the view with ResetView and then call DrawAllIPForMeasurement, which
 * fills the series, enables and checks the channels that have data, and sets the axes.
 * m_measureText keeps the last text acted on, so a finished edit is not redrawn or reported twice.
 * m_timeEnd keeps the time extent used later by ResetPlot.
 */
#include "views/ViewIPCurveTool.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QValueAxis>
#include <QVBoxLayout>
#include <stdexcept>

#include "controllers/TaskDataset.h"
#include "model/Errors.h"
#include "model/Helpers.h"
#include "model/InternalProject.h"
#include "model/InternalTask.h"
#include "model/NumberFormat.h"
#include "model/UserNotifier.h"
#include "model/ui/QtUserInteraction.h"
#include "model/ui/UiHelpers.h"
#include "views/ChartPanel.h"
#include "views/GuardedCommand.h"
#include "views/ViewScrollers.h"
#include "views/logic/FullWaveformData.h"
#include "views/logic/IPCurvePoints.h"

namespace qv {
namespace {

// Unit name given to RunGuarded and to error reports, so failures raised here are tagged with this
// tool.
constexpr const char* kUnit = "ViewIPCurveToolFrame";


}  // namespace

TViewIPCurveTool::TViewIPCurveTool(TInternalProject& project, TInternalTask& task, QWidget* parent)
    : TWindowToolBaseFrame(parent), _task(task)
{
    setObjectName("TViewIPCurveTool");
    SetProject(&project);
    // The controls must exist before the measure ids are loaded into cboMeasurementID below.
    BuildControls();
    _measures = IPMeasureList(task.Dataset());
    {
        // Adding the first item would make it current and fire currentIndexChanged, which would
        // draw that measure; the blocker keeps the tool empty until the user chooses.
        const QSignalBlocker block(cboMeasurementID);
        for (const std::string& m : _measures)
            cboMeasurementID->addItem(QStr(m));
        // Index -1 leaves the placeholder text showing instead of the first id.
        cboMeasurementID->setCurrentIndex(-1);
    }
    // Sets the caption and leaves every channel cleared, unchecked and disabled until a measure is
    // drawn.
    ResetView();
}

TViewIPCurveTool::~TViewIPCurveTool() = default;

std::string TViewIPCurveTool::MakeCaption(const TInternalProject& project, const TInternalTask& task)
{
    return project.Name() + " Task: " + std::to_string(task.TaskId()) + " IP decay";
}

void TViewIPCurveTool::BuildControls()
{
    chtIPCurve = new TChartPanel(this);
    chtIPCurve->setObjectName("chtIPCurve");
    chtIPCurve->axisX()->setTitleText("Time (ms)");
    chtIPCurve->axisY()->setTitleText("IP values (mV/V)");
    chtIPCurve->chart()->legend()->setVisible(true);
    // One series per channel, created once and only refilled afterwards; m_series[i] belongs to
    // channel i + 1, and its colour depends on the index alone.
    for (int i = 0; i < 12; ++i) {
        QLineSeries* s = chtIPCurve->addLineSeries("Channel " + QString::number(i + 1));
        QPen pen = s->pen();
        pen.setWidthF(2);
        pen.setColor(ChartSeriesColour(i));
        s->setPen(pen);
        m_series[std::size_t(i)] = s;
    }

    pmChartPopup = new QMenu(this);
    pmChartPopup->setObjectName("pmChartPopup");
    QAction* copy = pmChartPopup->addAction("Copy to clipboard");
    copy->setObjectName("miCopyToClipboard");
    connect(copy, &QAction::triggered, this, [this] { chtIPCurve->copyToClipboard(); });
    QAction* png = pmChartPopup->addAction("Save as PNG");
    png->setObjectName("miSaveAsPNG");
    // Saving goes through RunGuarded, so a failed write is reported under kUnit instead of
    // escaping the slot.
    connect(png, &QAction::triggered, this, [this] { RunGuarded(kUnit, "SaveAsPNG", [this] { chtIPCurve->askAndSavePng(); }); });
    chtIPCurve->setPopupMenu(pmChartPopup);

    Panel2 = new QLabel(ChartInstructionsText(), this);
    Panel2->setObjectName("Panel2");
    QFont small = Panel2->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    Panel2->setFont(small);
    Panel2->setWordWrap(true);

    auto* channels = new QGroupBox("Channels to display", this);
    channels->setObjectName("GroupBox1");
    auto* label = new QLabel("Channels", channels);
    label->setObjectName("Label1");
    cbxChannels = new QListWidget(channels);
    cbxChannels->setObjectName("cbxChannels");
    for (int i = 0; i < 12; ++i) {
        auto* item = new QListWidgetItem(QString::number(i + 1), cbxChannels);
        // Items are checkable here; ResetView then removes ItemIsEnabled until the measure has
        // data on that channel.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // itemChanged also fires on flag and check changes made in code, which is why those changes
    // happen under a QSignalBlocker.
    connect(cbxChannels, &QListWidget::itemChanged, this, [this] { ChannelClicked(); });
    auto* channelsLayout = new QVBoxLayout(channels);
    channelsLayout->addWidget(label);
    channelsLayout->addWidget(cbxChannels, 1);

    cboMeasurementID = new QComboBox(this);
    cboMeasurementID->setObjectName("cboMeasurementID");
    // A measure id can be typed as well as picked; a typed one is drawn when
    // the typing ends (Enter or leaving the box).
    cboMeasurementID->setEditable(true);
    // Typed text is never added to the list, so list indexes stay aligned with _measures and with
    // ReadTypedMeasure's ListIndex.
    cboMeasurementID->setInsertPolicy(QComboBox::NoInsert);
    cboMeasurementID->setPlaceholderText("Select measurement ID");
    cboMeasurementID->lineEdit()->setPlaceholderText("Select measurement ID");
    connect(cboMeasurementID, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        RunGuarded(kUnit, "cboMeasurementIDChange", [&] {
            const QString text = cboMeasurementID->itemText(index);
            // An entry that does not parse as an integer is skipped without a message.
            const auto id = ParseInt(StdStr(text));
            if (!id)
                return;
            ShowMeasure(int(*id), text);
        });
    });
    connect(cboMeasurementID->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // An entry picked from the list has been drawn already, and a text
        // is acted on once however the typing ends.
        if (cboMeasurementID->currentText() == m_measureText)
            return;
        RunGuarded(kUnit, "cboMeasurementIDChange", [this] { MeasureTyped(cboMeasurementID->currentText()); });
    });

    btnReset = new QPushButton("&Reset plot", this);
    btnReset->setObjectName("btnReset");
    connect(btnReset, &QPushButton::clicked, this, [this] { RunGuarded(kUnit, "btnResetClick", [this] { ResetPlot(); }); });

    auto* axis = new QGroupBox("Y-axis Axis", this);
    axis->setObjectName("GroupBox4");
    cbYAxisUserDefined = new QCheckBox("User defined", axis);
    cbYAxisUserDefined->setObjectName("cbYAxisUserDefined");
    lblMin = new QLabel("Min", axis);
    lblMax = new QLabel("Max", axis);
    edtMinY = new QLineEdit(axis);
    edtMinY->setObjectName("edtMinY");
    edtMaxY = new QLineEdit(axis);
    edtMaxY->setObjectName("edtMaxY");
    auto* axisLayout = new QGridLayout(axis);
    axisLayout->addWidget(cbYAxisUserDefined, 0, 0, 1, 2);
    axisLayout->addWidget(lblMin, 1, 0);
    axisLayout->addWidget(edtMinY, 1, 1);
    axisLayout->addWidget(lblMax, 2, 0);
    axisLayout->addWidget(edtMaxY, 2, 1);
    // The min and max edits are enabled only while "User defined" is checked; the call below
    // applies the unchecked starting state.
    const auto enableEdits = [this] {
        const bool on = cbYAxisUserDefined->isChecked();
        for (QWidget* w : {static_cast<QWidget*>(lblMin), static_cast<QWidget*>(lblMax),
                           static_cast<QWidget*>(edtMinY), static_cast<QWidget*>(edtMaxY)})
            w->setEnabled(on);
    };
    connect(cbYAxisUserDefined, &QCheckBox::toggled, this, enableEdits);
    enableEdits();

    auto* panel = new QWidget;
    panel->setObjectName("Panel1");
    panel->setMinimumWidth(170);
    auto* side = new QVBoxLayout(panel);
    side->setContentsMargins(0, 0, 0, 0);
    side->addWidget(cboMeasurementID);
    side->addWidget(channels, 1);
    side->addWidget(axis);
    side->addWidget(btnReset);

    auto* body = new QWidget;
    auto* diagram = new QVBoxLayout;
    diagram->addWidget(chtIPCurve, 1);
    diagram->addWidget(Panel2);
    auto* all = new QHBoxLayout(body);
    all->setContentsMargins(4, 4, 4, 4);
    all->addWidget(new TSidePanelScroller(panel, "Panel1Scroller", body));
    all->addLayout(diagram, 1);
    ScrollWhenSmall(this, body, "IPCurveScroller");
}

// Empty text does nothing. Text that reads as no id is remembered before the throw, so the same
// bad text is reported only once by RunGuarded.
void TViewIPCurveTool::MeasureTyped(const QString& text)
{
    const TTypedMeasure typed = ReadTypedMeasure(StdStr(text), _measures);
    if (typed.Empty)
        return;
    if (!typed.Id) {
        m_measureText = text;
        throw std::runtime_error(typed.Problem);
    }
    // A listed id at another index is drawn through currentIndexChanged. When it matches the
    // current index, for example "12 " with entry "12" current, the index does not change and no
    // signal fires, so it is redrawn below.
    if (typed.ListIndex >= 0 && typed.ListIndex != cboMeasurementID->currentIndex()) {
        cboMeasurementID->setCurrentIndex(typed.ListIndex);  // drawn by the change of entry
        return;
    }
    {
        // The box shows the list's entry for a listed id and keeps a number
        // the task has no measure for.
        const QSignalBlocker block(cboMeasurementID);
        if (typed.ListIndex < 0)
            cboMeasurementID->setCurrentIndex(-1);
        // Example: an unlisted " 7 " leaves no entry selected, shows "7" and draws measure 7.
        cboMeasurementID->setEditText(typed.ListIndex >= 0 ? cboMeasurementID->itemText(typed.ListIndex) : text.trimmed());
    }
    ShowMeasure(*typed.Id, cboMeasurementID->currentText());
}

void TViewIPCurveTool::ShowMeasure(int measureId, const QString& text)
{
    // Recorded before drawing, so a drawing that throws still counts as acted on.
    m_measureText = text;
    ResetView();
    DrawAllIPForMeasurement(measureId);
}

void TViewIPCurveTool::ResetView()
{
    SetCaption(MakeCaption(*Project(), _task));
    const QSignalBlocker block(cbxChannels);
    for (int i = 0; i < 12; ++i) {
        chtIPCurve->clearSamples(m_series[std::size_t(i)]);
        chtIPCurve->setSeriesVisible(m_series[std::size_t(i)], false);
        QListWidgetItem* item = cbxChannels->item(i);
        item->setCheckState(Qt::Unchecked);
        item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
    // Placeholder ranges for an empty chart; DrawAllIPForMeasurement replaces them.
    chtIPCurve->axisX()->setRange(0, 1);
    chtIPCurve->axisY()->setRange(-1, 1);
}

void TViewIPCurveTool::DrawIP()
{
    if (_measures.empty())
        return;
    // setCurrentIndex(0) emits nothing when 0 is already current, so that case draws directly; a
    // first entry that is not a number draws measure 0.
    if (cboMeasurementID->currentIndex() == 0)
        ShowMeasure(int(ParseInt(_measures.front()).value_or(0)), cboMeasurementID->itemText(0));
    else {
        cboMeasurementID->setCurrentIndex(0);
    }
}

void TViewIPCurveTool::DrawAllIPForMeasurement(int MeasureID)
{
    chtIPCurve->chart()->setTitle(PlainChartTitle(QStr("IP decay curves for " + Project()->Name() + " " + _task.Name() +
                                                       " Measure ID: " + std::to_string(MeasureID) +
                                                       " (IP window values plotted at centre time of each window)")));
    // The window list is read once for the whole drawing, so a bad list is reported once.
    const std::vector<double> windows = _task.getTimeWindows();
    // Channels above 12 are counted rather than drawn and are reported as one notice.
    const TIPCurves curves = BuildIPCurves(_task.Dataset(), MeasureID, windows);
    if (curves.SkippedChannels > 0)
        AppErrors().Add(eErrorNormal, eErrSevNotice,
                        std::to_string(curves.SkippedChannels) + " data points of measure " + std::to_string(MeasureID) +
                            " on a channel above 12 are not drawn",
                        kUnit, "DrawAllIPForMeasurement");
    const QSignalBlocker block(cbxChannels);
    // Channels without data are left untouched; after ResetView that means empty, unchecked and
    // disabled.
    for (int c = 0; c < kIPCurveChannels; ++c) {
        if (!curves.Used[std::size_t(c)])
            continue;
        TSeriesSamples samples;
        for (const TXYPoint& p : curves.Series[std::size_t(c)]) {
            samples.X.push_back(p.X);
            samples.Y.push_back(p.Y);
        }
        chtIPCurve->setSamples(m_series[std::size_t(c)], std::move(samples));
        chtIPCurve->setSeriesVisible(m_series[std::size_t(c)], true);
        QListWidgetItem* item = cbxChannels->item(c);
        item->setFlags(item->flags() | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Checked);
    }
    // Kept so ResetPlot can rebuild the time axis without the curves.
    m_timeEnd = curves.TimeEnd;
    SetAxes(curves.TimeEnd, curves.ValueMin, curves.ValueMax);
    // A hand-set value axis replaces the fitted one; otherwise the edits show the fitted limits.
    if (cbYAxisUserDefined->isChecked())
        ResetPlot();
    else
        WriteAxisEdits();
}

void TViewIPCurveTool::SetAxes(double timeEnd, double min, double max)
{
    const TAxisRange bottom = DrawableRange({0, timeEnd});
    // The value axis always includes 0: min 2 and max 5 give 0..5 before DrawableRange.
    const TAxisRange left = DrawableRange({std::min(min, 0.0), std::max(max, 0.0)});
    // The time axis never starts below 0, whatever DrawableRange widens it to.
    chtIPCurve->axisX()->setRange(std::max(bottom.Min, 0.0), bottom.Max);
    chtIPCurve->axisY()->setRange(left.Min, left.Max);
}

void TViewIPCurveTool::DrawIP(int DPID)
{
    TTaskDataset& ds = _task.Dataset();
    // The id map gives the row directly; the scan below is the fallback when the map has no entry.
    std::optional<int> row = ds.tryGetIndexOfDataPointID(DPID);
    if (!row) {
        // Tasks whose channels share a data-point id have no id map: the first row with the id.
        for (int i = 0; i < ds.number_of_datapoints(); ++i)
            if (ds.DPID[std::size_t(i)] == DPID) {
                row = i;
                break;
            }
    }
    if (!row) {
        // An unknown id leaves the chart as it was.
        Notifier().Error("Data point " + std::to_string(DPID) + " is not in the task");
        return;
    }
    DrawIPForRow(*row);
}

void TViewIPCurveTool::DrawIPForRow(int index)
{
    TTaskDataset& ds = _task.Dataset();
    // Out-of-range rows are ignored without a message.
    if (index < 0 || index >= ds.number_of_datapoints())
        return;
    ResetView();
    // The whole measure is drawn first, then this row's channel series is replaced with the row's
    // own curve.
    DrawAllIPForMeasurement(ds.MeasID[std::size_t(index)]);
    const int channel = ds.Channel[std::size_t(index)];
    // The curve of this very data point, also when another one shares its channel.
    if (channel >= 1 && channel <= kIPCurveChannels) {
        TSeriesSamples samples;
        for (const TXYPoint& p : IPCurveOfRow(ds, index, _task.getTimeWindows())) {
            samples.X.push_back(p.X);
            samples.Y.push_back(p.Y);
        }
        chtIPCurve->setSamples(m_series[std::size_t(channel - 1)], std::move(samples));
    }
    const QSignalBlocker block(cbxChannels);
    // Only the row's channel is checked and shown; the other channels with data stay enabled, so
    // the user can add them back.
    for (int i = 0; i < kIPCurveChannels; ++i) {
        const bool on = i + 1 == channel;
        cbxChannels->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        chtIPCurve->setSeriesVisible(m_series[std::size_t(i)], on);
    }
}

void TViewIPCurveTool::ChannelClicked()
{
    for (int i = 0; i < kIPCurveChannels; ++i)
        chtIPCurve->setSeriesVisible(m_series[std::size_t(i)], cbxChannels->item(i)->checkState() == Qt::Checked);
}

void TViewIPCurveTool::WriteAxisEdits()
{
    // The edits mirror the axis as it is drawn, after DrawableRange has adjusted it.
    edtMinY->setText(QStr(AxisLimitText(chtIPCurve->axisY()->min())));
    edtMaxY->setText(QStr(AxisLimitText(chtIPCurve->axisY()->max())));
}

void TViewIPCurveTool::ResetPlot()
{
    if (cbYAxisUserDefined->isChecked()) {
        double min = 0, max = 0;
        std::string cleanMin, cleanMax;
        // The cleaned texts are written back, so the edits show what was actually read.
        ParseFloatLenient(StdStr(edtMinY->text()), min, cleanMin);
        ParseFloatLenient(StdStr(edtMaxY->text()), max, cleanMax);
        edtMinY->setText(QStr(cleanMin));
        edtMaxY->setText(QStr(cleanMax));
        // Example: min 5 and max 2 produce the warning and leave both axes unchanged.
        if (min > max) {
            Notifier().Warning(
                "The Minimum value must be smaller or equal to the Maximum value.\nNothing has been changed.");
            return;
        }
        // The time axis stays where it is.
        const TAxisRange left = DrawableRange({min, max});
        chtIPCurve->axisY()->setRange(left.Min, left.Max);
        return;
    }
    // Automatic: the windows drawn and the values of the curves shown, with 0.
    TSeriesExtent e;
    // Fits the value axis to the series now visible; with none visible the value axis is built
    // from 0..0 alone.
    if (chtIPCurve->visibleExtent(e))
        SetAxes(m_timeEnd, e.YMin, e.YMax);
    else
        SetAxes(m_timeEnd, 0, 0);
    WriteAxisEdits();
}

}  // namespace qv
