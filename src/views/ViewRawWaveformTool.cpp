/*
 * Plots one task's full-waveform recordings. The constructor lists the recordings and loads the
 * shared calibration, and every later choice goes through LoadMeasurement. LoadMeasurement reads
 * one recording into FcBinFile and m_load and rebuilds the channel list. ShowMeasurement then
 * turns that state, plus the radio buttons, channel checks and averaging controls, into the
 * chart's fifteen series and its axis ranges. The automatic ranges of a newly shown recording are
 * kept in FfAxes* and m_bottomMax, so RestoreAxes and ResetPlot can return to them after the user
 * zooms or types limits. m_busy is set while ExportAll runs, so SelectMeasurement and a second
 * ExportAll ignore requests in that time.
 */
#include "views/ViewRawWaveformTool.h"

#include <QApplication>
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
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QValueAxis>
#include <QVBoxLayout>

#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/Helpers.h"
#include "model/InternalProject.h"
#include "model/InternalTask.h"
#include "model/UserDialogs.h"
#include "model/UserNotifier.h"
#include "model/ui/QtUserInteraction.h"
#include "views/ChartPanel.h"
#include "views/GuardedCommand.h"
#include "views/MessageUI.h"
#include "views/ViewScrollers.h"

namespace fs = std::filesystem;

namespace qv {
namespace {

// Unit name passed to RunGuarded and to every AppErrors entry, so logged failures name this view
// as their source.
constexpr const char* kUnit = "ViewRawWaveformToolFrame";

// Series colours: the current in black on its own axis, the transmitter
// voltage in dark red, the receivers in distinct hues.

}  // namespace

// m_current stays -1 until a recording loads, and ShowMeasurement and the export commands test
// that. When no recording is found, the constructor returns before the calibration file is read.
TViewRawWaveformTool::TViewRawWaveformTool(TInternalProject& project, TInternalTask& task, QWidget* parent)
    : TWindowToolBaseFrame(parent), FcTask(task), m_info(std::make_unique<TMessageUI>())
{
    // Every control gets an object name, which tests and lookups can use to find the widget.
    setObjectName("TViewRawWaveformTool");
    SetProject(&project);
    m_info->setWindowTitle("Measurement information");
    BuildControls();
    SetCaption(MakeCaption(project, task));

    FsRawDataDirectory = project.RawdataPath();
    m_entries = ListRawDataFiles(FsRawDataDirectory, task.TaskId());
    {
        // Blocks currentIndexChanged while the list is filled, so adding the first item does not
        // start SelectMeasurement before the calibration is loaded.
        const QSignalBlocker block(cbxFilenameList);
        for (const TRawDataEntry& e : m_entries)
            cbxFilenameList->addItem(QStr(e.Name));
    }
    // With no recordings the failure flag is set, and ShowMeasurement draws nothing from then on.
    // SelectMeasurement would clear the flag, but the list is empty.
    if (m_entries.empty()) {
        FbFailedToFindRawData = true;
        Notifier().Error("ERROR: Could not find any raw data files!");
        return;
    }
    m_baseCalibration = LoadCalibrationIni(FsRawDataDirectory);
    {
        // Blocked for the same reason: the first recording is loaded directly below, not through
        // SelectMeasurement.
        const QSignalBlocker block(cbxFilenameList);
        cbxFilenameList->setCurrentIndex(0);
    }
    // A failed first load leaves the view in the failed state. A later successful
    // SelectMeasurement or setMeasureID clears it.
    if (LoadMeasurement(0)) {
        ShowMeasurement(true);
        FbPlotInitiated = true;
    }
    else {
        FbFailedToFindRawData = true;
    }
}

// Defined here rather than in the header because m_info is a unique_ptr to TMessageUI, which the
// header only forward-declares; the destructor needs the complete type.
TViewRawWaveformTool::~TViewRawWaveformTool() = default;

// E.g. project "North" and task 7 give "North Task: 7 full waveform data".
std::string TViewRawWaveformTool::MakeCaption(const TInternalProject& project, const TInternalTask& task)
{
    return project.Name() + " Task: " + std::to_string(task.TaskId()) + " full waveform data";
}

void TViewRawWaveformTool::BuildControls()
{
    chtRawDataCurve = new TChartPanel(this);
    chtRawDataCurve->setObjectName("chtRawDataCurve");
    QChart* chart = chtRawDataCurve->chart();
    chart->legend()->setAlignment(Qt::AlignBottom);
    chtRawDataCurve->axisX()->setTitleText("Time[ms]");
    chtRawDataCurve->axisY()->setTitleText("Potential[mV]");
    chtRawDataCurve->axisY2()->setTitleText("Current[mA]");
    // Fixed series slots. Slot 0 is the transmitter current, the only series added with the flag
    // set, and is drawn dashed. Slot 1 is the transmitter voltage. Slots 2 to 13 are the receiver
    // channels, at c + 2 in ShowMeasurement. Slot 14 is gray and is always hidden by
    // ShowMeasurement. All slots start hidden until a recording is plotted.
    for (int i = 0; i < 15; ++i) {
        QLineSeries* s = chtRawDataCurve->addLineSeries(QString(), i == 0);
        QPen pen = s->pen();
        pen.setWidthF(1.2);
        pen.setColor(i == 0 ? QColor(Qt::black) : i == 1 ? QColor(160, 0, 0) : i < 14 ? ChartSeriesColour(i - 2) : Qt::gray);
        if (i == 0)
            pen.setStyle(Qt::DashLine);
        s->setPen(pen);
        m_series[std::size_t(i)] = s;
        chtRawDataCurve->setSeriesVisible(s, false);
    }

    Panel1 = new QLabel(ChartInstructionsText(), this);
    Panel1->setObjectName("Panel1");
    QFont small = Panel1->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    Panel1->setFont(small);
    Panel1->setWordWrap(true);

    pmChartPopup = new QMenu(this);
    pmChartPopup->setObjectName("pmChartPopup");
    // Helper that adds a context-menu action with an object name and connects it. Every command
    // except the clipboard copy runs through RunGuarded.
    const auto add = [&](const char* name, const char* text, auto slot) {
        QAction* a = pmChartPopup->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
    };
    add("miShowInfo", "Show info", [this] { RunGuarded(kUnit, "ShowInfo", [this] { ShowInfo(); }); });
    add("miCopyToClipboard", "Copy to clipboard", [this] { chtRawDataCurve->copyToClipboard(); });
    add("miSaveToPNG", "Save to PNG", [this] { RunGuarded(kUnit, "SaveToPNG", [this] { chtRawDataCurve->askAndSavePng(); }); });
    add("miExportToTxt", "Export to txt", [this] { RunGuarded(kUnit, "ExportToTxt", [this] { ExportToTxt(); }); });
    chtRawDataCurve->setPopupMenu(pmChartPopup);

    cbxFilenameList = new QComboBox(this);
    cbxFilenameList->setObjectName("cbxFilenameList");
    cbxFilenameList->setToolTip("Click here and then  use arrow keys to scroll between raw data files.");
    // Fires on the user's choice. Programmatic changes in this file are wrapped in QSignalBlocker,
    // so they do not come back here.
    connect(cbxFilenameList, &QComboBox::currentIndexChanged, this,
            [this](int index) { RunGuarded(kUnit, "cbxFilenameListChange", [&] { SelectMeasurement(index); }); });

    grpboxChannels = new QGroupBox("Channels to display", this);
    grpboxChannels->setObjectName("grpboxChannels");
    rbnOutputVoltage = new QRadioButton("Output Voltage", grpboxChannels);
    rbnOutputVoltage->setObjectName("rbnOutputVoltage");
    rbnInputVoltage = new QRadioButton("Input Voltage", grpboxChannels);
    rbnInputVoltage->setObjectName("rbnInputVoltage");
    rbnInputVoltage->setChecked(true);
    // Both plot-type buttons stay disabled until LoadMeasurement has a recording. It then enables
    // the output button only when the recording has transmitter channels.
    rbnOutputVoltage->setEnabled(false);
    rbnInputVoltage->setEnabled(false);
    cbxChannels = new QListWidget(grpboxChannels);
    cbxChannels->setObjectName("cbxChannels");
    cbxChannels->setMinimumHeight(120);
    chbAverageData = new QCheckBox("Average", grpboxChannels);
    chbAverageData->setObjectName("chbAverageData");
    sedAverageNoOfSamples = new QSpinBox(grpboxChannels);
    sedAverageNoOfSamples->setObjectName("sedAverageNoOfSamples");
    sedAverageNoOfSamples->setRange(1, 256);
    sedAverageNoOfSamples->setValue(20);
    auto* channels = new QVBoxLayout(grpboxChannels);
    channels->addWidget(rbnOutputVoltage);
    channels->addWidget(rbnInputVoltage);
    channels->addWidget(cbxChannels, 1);
    auto* average = new QHBoxLayout;
    average->addWidget(chbAverageData);
    average->addWidget(sedAverageNoOfSamples);
    channels->addLayout(average);
    // Any change of plot type, channel check or averaging redraws the current recording with
    // newMeasurement false, so the stored reset ranges stay those of the recording's first
    // drawing.
    const auto replot = [this] { RunGuarded(kUnit, "Replot", [this] { ShowMeasurement(false); }); };
    connect(rbnOutputVoltage, &QRadioButton::clicked, this, replot);
    connect(rbnInputVoltage, &QRadioButton::clicked, this, replot);
    connect(chbAverageData, &QCheckBox::clicked, this, replot);
    connect(cbxChannels, &QListWidget::itemChanged, this, replot);
    // A change of block size matters only while averaging is on; otherwise n is 1 in
    // ShowMeasurement and nothing would change.
    connect(sedAverageNoOfSamples, &QSpinBox::valueChanged, this, [this, replot] {
        if (chbAverageData->isChecked())
            replot();
    });

    grpboxAxis = new QGroupBox("Potential Axis", this);
    grpboxAxis->setObjectName("grpboxAxis");
    cbYAxisUserDefined = new QCheckBox("User defined", grpboxAxis);
    cbYAxisUserDefined->setObjectName("cbYAxisUserDefined");
    lblMinY = new QLabel("Minimum", grpboxAxis);
    lblMaxY = new QLabel("Maximum", grpboxAxis);
    edtMinY = new QLineEdit(grpboxAxis);
    edtMinY->setObjectName("edtMinY");
    edtMaxY = new QLineEdit(grpboxAxis);
    edtMaxY->setObjectName("edtMaxY");
    btnApply = new QPushButton("&Apply", grpboxAxis);
    btnApply->setObjectName("btnApply");
    auto* axis = new QGridLayout(grpboxAxis);
    axis->addWidget(cbYAxisUserDefined, 0, 0, 1, 2);
    axis->addWidget(lblMinY, 1, 0);
    axis->addWidget(edtMinY, 1, 1);
    axis->addWidget(lblMaxY, 2, 0);
    axis->addWidget(edtMaxY, 2, 1);
    axis->addWidget(btnApply, 3, 1, Qt::AlignRight);
    connect(cbYAxisUserDefined, &QCheckBox::clicked, this, [this] { UpdateAxisEditsEnabled(); });
    connect(btnApply, &QPushButton::clicked, this, [this] { RunGuarded(kUnit, "btnApplyClick", [this] { Apply(); }); });
    UpdateAxisEditsEnabled();

    btnResetPlot = new QPushButton("Reset Plot", this);
    btnResetPlot->setObjectName("btnResetPlot");
    connect(btnResetPlot, &QPushButton::clicked, this, [this] { RunGuarded(kUnit, "btnResetPlotClick", [this] { ResetPlot(); }); });
    btnExportAll = new QPushButton("Export All", this);
    btnExportAll->setObjectName("btnExportAll");
    connect(btnExportAll, &QPushButton::clicked, this, [this] { RunGuarded(kUnit, "btnExportAllClick", [this] { ExportAll(); }); });
    // After the user zooms or pans the chart, the edits show the new left-axis limits and Reset
    // Plot becomes available.
    connect(chtRawDataCurve, &TChartPanel::axesChangedByUser, this, [this] {
        WriteAxisEdits();
        btnResetPlot->setEnabled(true);
    });

    lblInfoAndInstruction = new QLabel(
        "Use arrow keys or list box to select data point / file in order to plot full waveform data. ", this);
    lblInfoAndInstruction->setObjectName("lblInfoAndInstruction");
    lblInfoAndInstruction->setWordWrap(true);

    auto* sideWidget = new QWidget;
    sideWidget->setObjectName("pnlSide");
    sideWidget->setMinimumWidth(210);
    auto* side = new QVBoxLayout(sideWidget);
    side->setContentsMargins(0, 0, 0, 0);
    side->addWidget(cbxFilenameList);
    side->addWidget(grpboxChannels, 1);
    side->addWidget(grpboxAxis);
    side->addWidget(btnResetPlot);
    side->addWidget(btnExportAll);

    auto* body = new QWidget;
    auto* diagram = new QVBoxLayout;
    diagram->addWidget(chtRawDataCurve, 1);
    diagram->addWidget(Panel1);
    auto* top = new QHBoxLayout;
    top->addLayout(diagram, 1);
    top->addWidget(new TSidePanelScroller(sideWidget, "pnlSideScroller", body));
    auto* all = new QVBoxLayout(body);
    all->setContentsMargins(4, 4, 4, 4);
    all->addLayout(top, 1);
    all->addWidget(lblInfoAndInstruction);
    ScrollWhenSmall(this, body, "RawWaveformScroller");
}

// The limit edits, their labels and Apply are usable only while the axis is user-defined. This
// also runs once at build time, so they start disabled.
void TViewRawWaveformTool::UpdateAxisEditsEnabled()
{
    const bool on = cbYAxisUserDefined->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(lblMinY), static_cast<QWidget*>(lblMaxY),
                       static_cast<QWidget*>(edtMinY), static_cast<QWidget*>(edtMaxY),
                       static_cast<QWidget*>(btnApply)})
        w->setEnabled(on);
}

// Distinct parent folders of all listed recordings, in first-seen order, e.g. entries in a/ and b/
// give {a, b}. The export commands refuse to write into any of them.
std::vector<fs::path> TViewRawWaveformTool::MeasurementFolders() const
{
    std::vector<fs::path> folders;
    for (const TRawDataEntry& e : m_entries)
        if (std::find(folders.begin(), folders.end(), e.Base.parent_path()) == folders.end())
            folders.push_back(e.Base.parent_path());
    return folders;
}

// Returns a lookup that the waveform loader calls with a measure number and the tables of that
// load. The lambda keeps only the project pointer, so it stays usable for the whole ExportAll
// loop.
TMeasureRangeLookup TViewRawWaveformTool::DatabaseRanges()
{
    TInternalProject* project = Project();
    return [project](int measure, TADCalibration& calibration) {
        // The database's ranges are read into this load's own tables.
        ScopedADCalibration scoped(calibration);
        // A database failure is only logged as a notice. The tables are still copied back below,
        // so the load goes on with whatever they hold.
        try {
            project->GetMeasureRangeFromDatabase(measure);
        } catch (const std::exception& e) {
            AppErrors().Add(eErrorSQLNoResult, eErrSevNotice, e.what(), kUnit, "GetMeasureRangeFromDatabase");
        }
        calibration = scoped.Tables();
    };
}

// Returns false for an index outside the list or a failed read.
bool TViewRawWaveformTool::LoadMeasurement(int index)
{
    if (index < 0 || index >= int(m_entries.size()))
        return false;
    const TMeasureRangeLookup ranges = DatabaseRanges();
    KQBin reader;
    TWaveformLoad load;
    std::string error;
    {
        BusyCursor busy;
        // The recording is read into locals first, so on failure the members still hold the
        // previously shown recording and the chart stays consistent with them.
        if (!LoadWaveformMeasurement(m_entries[std::size_t(index)], m_baseCalibration, ranges, reader, load, error)) {
            AppErrors().Add(eErrorDirFile, eErrSevWarning, error, kUnit, "LoadMeasurement");
            Notifier().Error(error);
            return false;
        }
    }
    FcBinFile = std::move(reader);
    m_load = std::move(load);
    m_current = index;

    rbnInputVoltage->setEnabled(true);
    rbnOutputVoltage->setEnabled(FcBinFile.nbrTXChannels() > 0);
    // Without transmitter channels the output plot cannot be chosen, so the input plot is forced.
    if (FcBinFile.nbrTXChannels() == 0)
        rbnInputVoltage->setChecked(true);

    // Blocks itemChanged while the list is rebuilt; otherwise each added or checked item would
    // start a redraw of a half-built list.
    const QSignalBlocker block(cbxChannels);
    cbxChannels->clear();
    for (int c = 0; c < kWaveformReceiverChannels; ++c) {
        if (!FcBinFile.IsChannelThere(c))
            continue;
        // Only receiver 0 is checked against the task. isChannelUsed takes the 1-based number 1.
        // If the lookup fails the channel counts as used; if it is unused it is hidden in the
        // reader and left out of the list.
        if (c == 0) {
            bool used = true;
            try {
                used = FcTask.isChannelUsed(1, m_load.MeasureID);
            } catch (const std::exception& e) {
                AppErrors().Add(eErrorSQLNoResult, eErrSevNotice, e.what(), kUnit, "isChannelUsed");
            }
            if (!used) {
                FcBinFile.SetChannelVisible(0, false);
                continue;
            }
        }
        // The item stores the 0-based channel in UserRole. ShowMeasurement and setMeasureID use it
        // to map checks back to channels, because absent channels make list rows and channel
        // numbers differ.
        auto* item = new QListWidgetItem("Ch " + QString::number(c + 1), cbxChannels);
        item->setData(Qt::UserRole, c);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    return true;
}

void TViewRawWaveformTool::SelectMeasurement(int index)
{
    // Ignored while ExportAll runs, for an invalid index, and for the recording already shown, so
    // an unchanged choice does not reload.
    if (m_busy || index < 0 || index >= int(m_entries.size()) || index == m_current)
        return;
    {
        // Keeps the combo in step when the call does not come from the combo. Blocking avoids
        // re-entering through currentIndexChanged.
        const QSignalBlocker block(cbxFilenameList);
        cbxFilenameList->setCurrentIndex(index);
    }
    if (!LoadMeasurement(index))
        return;
    // A recording that loads makes the view work again, also after a first failure.
    FbFailedToFindRawData = false;
    // The true flag stores the new automatic ranges. RestoreAxes then re-applies user-defined
    // limits when that box is checked and sets the time axis to the new length.
    ShowMeasurement(true);
    FbPlotInitiated = true;
    RestoreAxes();
}

void TViewRawWaveformTool::ShowMeasurement(bool newMeasurement)
{
    // Nothing is drawn in the failed state or before any recording has loaded.
    if (FbFailedToFindRawData || m_current < 0)
        return;
    FiPlotType = rbnOutputVoltage->isChecked() ? kPlotTxVoltage : kPlotReceivers;
    QChart* chart = chtRawDataCurve->chart();
    chart->setTitle(QStr(m_entries[std::size_t(m_current)].Name));
    m_series[0]->setName("Tx Current");
    m_series[1]->setName("Tx Voltage");
    for (int c = 0; c < kWaveformReceiverChannels; ++c)
        m_series[std::size_t(c + 2)]->setName("Channel " + QString::number(c + 1));
    chtRawDataCurve->axisY()->setTitleText(FiPlotType == kPlotReceivers ? "Potential[mV]" : "Potential[V]");
    chtRawDataCurve->axisY2()->setTitleText("Current[mA]");
    cbxChannels->setEnabled(FiPlotType == kPlotReceivers);

    // Channels missing from the list, or unchecked, stay false and are not plotted.
    std::array<bool, kWaveformReceiverChannels> chosen{};
    for (int i = 0; i < cbxChannels->count(); ++i) {
        const QListWidgetItem* item = cbxChannels->item(i);
        chosen[std::size_t(item->data(Qt::UserRole).toInt())] = item->checkState() == Qt::Checked;
    }
    int rate = 0;
    // A failed sample-rate lookup leaves rate 0.
    try {
        rate = FcTask.getSampleRate(m_load.MeasureID);
    } catch (const std::exception& e) {
        AppErrors().Add(eErrorSQLNoResult, eErrSevNotice, e.what(), kUnit, "getSampleRate");
    }
    // A block size of 1 means no averaging.
    const int n = chbAverageData->isChecked() ? sedAverageNoOfSamples->value() : 1;
    const TWaveformPlot plot = BuildWaveformPlot(FcBinFile, m_load.Calibration, FiPlotType, chosen, n, rate);
    // The note is logged only when a recording is first shown, not on every redraw of the same
    // one.
    if (plot.IndexAxis && newMeasurement)
        AppErrors().Add(eErrorNormal, eErrSevNotice,
                        "No sample rate for measure " + std::to_string(m_load.MeasureID) + ": plotted against the sample",
                        kUnit, "ShowMeasurement");
    chtRawDataCurve->axisX()->setTitleText(plot.IndexAxis ? "Sample" : "Time[ms]");

    // All series are emptied first, so a hidden series never keeps samples from an earlier
    // recording or plot type.
    for (QLineSeries* s : m_series)
        chtRawDataCurve->clearSamples(s);
    const auto show = [&](int index, const TSeriesSamples& samples, bool visible) {
        QLineSeries* s = m_series[std::size_t(index)];
        if (visible)
            chtRawDataCurve->setSamples(s, samples);
        chtRawDataCurve->setSeriesVisible(s, visible);
    };
    // The current is drawn in both plot types. The transmitter voltage and the receivers exclude
    // each other by plot type.
    show(0, plot.Current, true);
    show(1, plot.TxVoltage, FiPlotType == kPlotTxVoltage);
    for (int c = 0; c < kWaveformReceiverChannels; ++c)
        show(c + 2, plot.Receivers[std::size_t(c)], FiPlotType == kPlotReceivers && plot.ReceiverShown[std::size_t(c)]);
    chtRawDataCurve->setSeriesVisible(m_series[14], false);

    const TAxisRange left = DrawableRange(PotentialAxisRange(plot.PotMin, plot.PotMax));
    const TAxisRange right = DrawableRange(CurrentAxisRange(plot.CurMin, plot.CurMax));
    // Length of the time axis. It is at least one sample step, so a recording with no values still
    // gets a non-empty range, e.g. Dt 0.5 and 0 values give 0.5.
    m_bottomMax = std::max(plot.Dt * double(FcBinFile.nbrValues()), plot.Dt);
    chtRawDataCurve->axisX()->setRange(0, m_bottomMax);
    chtRawDataCurve->axisY()->setRange(left.Min, left.Max);
    chtRawDataCurve->axisY2()->setRange(right.Min, right.Max);
    // Only a new recording replaces the stored ranges that RestoreAxes and Reset Plot return to.
    if (newMeasurement) {
        FfAxesLeftMin = left.Min;
        FfAxesLeftMax = left.Max;
        FfAxesRightMin = right.Min;
        FfAxesRightMax = right.Max;
    }
    // User-defined limits win over the automatic range just set. Otherwise the edits show the
    // automatic limits, ready for the user to edit.
    if (cbYAxisUserDefined->isChecked())
        Apply();
    else
        WriteAxisEdits();
}

void TViewRawWaveformTool::WriteAxisEdits()
{
    edtMinY->setText(QStr(AxisLimitText(chtRawDataCurve->axisY()->min())));
    edtMaxY->setText(QStr(AxisLimitText(chtRawDataCurve->axisY()->max())));
}

void TViewRawWaveformTool::SetLeftAxis(double min, double max)
{
    // Goes through DrawableRange, like the automatic ranges.
    const TAxisRange r = DrawableRange({min, max});
    chtRawDataCurve->axisY()->setRange(r.Min, r.Max);
}

void TViewRawWaveformTool::Apply()
{
    double min = 0, max = 0;
    std::string cleanMin, cleanMax;
    // The edits are rewritten with the cleaned text, so the user sees the numbers that were
    // actually used.
    ParseFloatLenient(StdStr(edtMinY->text()), min, cleanMin);
    ParseFloatLenient(StdStr(edtMaxY->text()), max, cleanMax);
    edtMinY->setText(QStr(cleanMin));
    edtMaxY->setText(QStr(cleanMax));
    // Equal limits are accepted. A reversed pair only warns and leaves the axis as it was.
    if (min <= max)
        SetLeftAxis(min, max);
    else
        Notifier().Warning("The Minimum value must be smaller or equal to the Maximum value.\nNothing has been changed.");
}

void TViewRawWaveformTool::RestoreAxes()
{
    // Unlike Apply, unreadable or reversed limits are skipped silently and the left axis keeps its
    // current range. The right and time axes are always reset below.
    if (cbYAxisUserDefined->isChecked()) {
        double min = 0, max = 0;
        std::string cleaned;
        ParseFloatLenient(StdStr(edtMinY->text()), min, cleaned);
        ParseFloatLenient(StdStr(edtMaxY->text()), max, cleaned);
        if (min <= max)
            SetLeftAxis(min, max);
    }
    else {
        SetLeftAxis(FfAxesLeftMin, FfAxesLeftMax);
    }
    const TAxisRange right = DrawableRange({FfAxesRightMin, FfAxesRightMax});
    chtRawDataCurve->axisY2()->setRange(right.Min, right.Max);
    chtRawDataCurve->axisX()->setRange(0, m_bottomMax);
}

void TViewRawWaveformTool::ResetPlot()
{
    // setChecked does not emit clicked, so the edits' enabled state is updated by hand.
    cbYAxisUserDefined->setChecked(false);
    UpdateAxisEditsEnabled();
    RestoreAxes();
    WriteAxisEdits();
}

void TViewRawWaveformTool::ShowInfo()
{
    // Nothing is shown before a recording has loaded.
    if (m_current < 0)
        return;
    for (const std::string& line : Project()->GetMeasurementInformation(m_load.MeasureID, FcTask.TaskId()))
        m_info->AddText(line);
    m_info->show();
    m_info->raise();
}

void TViewRawWaveformTool::ExportToTxt()
{
    if (m_current < 0)
        return;
    const TRawDataEntry& entry = m_entries[std::size_t(m_current)];
    TFileDialogRequest request;
    request.Filter = "Raw data samples as textfile|*.txt";
    request.DefaultExt = "txt";
    request.FileName =
        SanitizeFileName(Project()->Name() + "_" + FcTask.Name() + "_" + "RawData_" + entry.Name) + ".txt";
    if (HasAppIni())
        request.InitialDir = AppIni().LastExportDir();
    const std::optional<std::string> chosen = Dialogs().SaveFile(request);
    if (!chosen)
        return;
    const fs::path file = *chosen;
    // A file inside the raw-data folder or any recording's folder is refused, so exports never
    // land among the recordings.
    if (IsRawDataFolder(file.parent_path(), FsRawDataDirectory, MeasurementFolders())) {
        Notifier().Error(RawDataRefusalText(FsRawDataDirectory));
        return;
    }
    BusyCursor busy;
    // Writes the recording currently held in FcBinFile and m_load.
    WriteWaveformText(file, FcBinFile, m_load.Calibration);
}

void TViewRawWaveformTool::ExportAll()
{
    if (m_entries.empty() || m_busy)
        return;
    const std::string start = HasAppIni() ? AppIni().LastExportDir() : std::string();
    const std::optional<std::string> chosen = Dialogs().ChooseFolder("Select Output-directory", start);
    if (!chosen)
        return;
    const fs::path folder = *chosen;
    if (IsRawDataFolder(folder, FsRawDataDirectory, MeasurementFolders())) {
        Notifier().Error(RawDataRefusalText(FsRawDataDirectory));
        return;
    }
    std::vector<std::string> failures;
    {
        m_busy = true;
        BusyCursor busy;
        // These guards keep the controls disabled for the whole loop, together with m_busy.
        DisabledWhile a(grpboxAxis), b(grpboxChannels), c(btnResetPlot), d(btnExportAll), e(cbxFilenameList);
        const TMeasureRangeLookup ranges = DatabaseRanges();
        // Each recording is read and written on its own; the one shown stays as it is.
        for (const TRawDataEntry& entry : m_entries) {
            // Lets the window repaint between recordings while user input is held back.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            KQBin reader;
            TWaveformLoad load;
            std::string error;
            try {
                // A false return leaves its message in error. A thrown exception puts its text
                // there instead. Either way it is recorded below.
                if (LoadWaveformMeasurement(entry, m_baseCalibration, ranges, reader, load, error))
                    WriteWaveformText(folder / (entry.Name + ".txt"), reader, load.Calibration);
            } catch (const std::exception& ex) {
                error = ex.what();
            }
            if (!error.empty()) {
                AppErrors().Add(eErrorDirFile, eErrSevWarning, error, kUnit, "btnExportAllClick");
                failures.push_back(entry.Name + ": " + error);
            }
        }
        m_busy = false;
    }
    // The folder is remembered even when some recordings failed.
    if (HasAppIni())
        AppIni().SetLastExportDir(folder.string());
    if (!failures.empty()) {
        // E.g. 2 failures out of 10 give "2 of 10 recordings could not be exported:" followed by
        // one "name: error" line each.
        std::string text = std::to_string(failures.size()) + " of " + std::to_string(m_entries.size()) +
                           " recordings could not be exported:";
        for (const std::string& f : failures)
            text += "\n" + f;
        Notifier().Error(text);
    }
}

void TViewRawWaveformTool::setMeasureID(int DPID, int MeasureID, int Channel)
{
    // The recording is found by exact match with the base name built from task and measure.
    const std::string name = MeasurementBaseName(FcTask.TaskId(), MeasureID);
    int index = -1;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].Name == name) {
            index = int(i);
            break;
        }
    if (index < 0) {
        Notifier().Error("No full-waveform recording for measure " + std::to_string(MeasureID));
        return;
    }
    {
        const QSignalBlocker block(cbxFilenameList);
        cbxFilenameList->setCurrentIndex(index);
    }
    // Unlike SelectMeasurement, this reloads even when the recording is already shown and ignores
    // m_busy. LoadMeasurement checks every present channel again.
    if (!LoadMeasurement(index))
        return;
    // Channel is 1-based and compared with the 0-based UserRole value. Outside 1 to 12 all
    // channels stay checked as LoadMeasurement left them.
    if (Channel >= 1 && Channel <= kWaveformReceiverChannels) {
        const QSignalBlocker block(cbxChannels);
        for (int i = 0; i < cbxChannels->count(); ++i) {
            QListWidgetItem* item = cbxChannels->item(i);
            item->setCheckState(item->data(Qt::UserRole).toInt() == Channel - 1 ? Qt::Checked : Qt::Unchecked);
        }
    }
    // The first drawing, or one after a failed state, stores the reset ranges. RestoreAxes is not
    // called here.
    const bool first = !FbPlotInitiated || FbFailedToFindRawData;
    FbFailedToFindRawData = false;
    ShowMeasurement(first);
    FbPlotInitiated = true;
    char title[160];
    // Replaces the file-name title set by ShowMeasurement. The %.4d and %.6d formats pad with
    // zeros, e.g. task 7 and measure 42 give "Task: 0007, Measure ID: 000042". snprintf cuts the
    // title at 159 characters.
    std::snprintf(title, sizeof title, "Full waveform for Task: %.4d, Measure ID: %.6d, Datapoint ID: %d",
                  FcTask.TaskId(), MeasureID, DPID);
    chtRawDataCurve->chart()->setTitle(title);
}

}  // namespace qv
