#include "views/PropertiesTool.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>
#include <QUrl>

#include "model/Errors.h"
#include "model/InternalProject.h"
#include "model/NumberFormat.h"
#include "model/UserNotifier.h"
#include "model/ui/QtUserInteraction.h"
#include "views/DockableWindowControl.h"
#include "views/ViewScrollers.h"
#include "views/logic/PropertiesToolTexts.h"

namespace qv {

namespace {

constexpr const char* kUnit = "PropertiesToolFrame";
constexpr const char* kUnknownText = "???";
// Between a caption and the text beside it.
constexpr int kCaptionGap = 10;

// Right-aligned, so the captions in column 0 end flush against their values.
QLabel* CaptionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLabel* Value(const char* name, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(kUnknownText), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setTextFormat(Qt::PlainText);  // values come from the project file
    return label;
}

// A caption and its value side by side, for the second and third value of a
// row. A layout, not a widget: a widget in between would keep the width of the
// "???" its labels had before the view was first shown.
QHBoxLayout* Pair(const QString& caption, const char* name, QWidget* parent)
{
    // No margins, so the pair lines up with the plain labels in the grid's other cells.
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new QLabel(caption, parent));
    // The value takes its pair's spare width; its caption keeps its own width.
    layout->addWidget(Value(name, parent), 1);
    return layout;
}

QLabel* AreaTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

// Rows of caption, value and further caption-value pairs.
struct PairRows {
    QGridLayout* grid;
    QWidget* parent;
    // The next free row; after the last Add it equals the number of rows, and the constructor
    // stretches that empty row.
    int row = 0;

    void Add(const QString& caption, const char* name,
             std::initializer_list<std::pair<QString, const char*>> more = {})
    {
        grid->addWidget(CaptionLabel(caption, parent), row, 0);
        // A value alone on its row (a file name, say) may run under the
        // columns beside it instead of widening its own.
        grid->addWidget(Value(name, parent), row, 1, 1, more.size() == 0 ? -1 : 1);
        // The pairs start at column 2, one column each; the instrument row, with two pairs,
        // reaches column 3.
        int column = 2;
        for (const auto& [c, n] : more)
            grid->addLayout(Pair(c, n, parent), row, column++);
        ++row;
    }
    // Min and max of one axis.
    void AddRange(const QString& caption, const char* minName, const char* maxName)
    {
        grid->addWidget(CaptionLabel(caption, parent), row, 0);
        // Min sits in the value column, so the ranges line up under the values of the rows added
        // with Add.
        grid->addLayout(Pair(QStringLiteral("Min:"), minName, parent), row, 1);
        grid->addLayout(Pair(QStringLiteral("Max:"), maxName, parent), row, 2);
        ++row;
    }
};

// A scroll box that asks for the width of all its content (a plain scroll
// area asks for a few dozen characters at most), and for its height when
// `fitHeight`, and asks again when the content changes; given less, it scrolls.
class TFittingScrollArea : public QScrollArea {
public:
    TFittingScrollArea(const char* name, QWidget* content, bool fitHeight, QWidget* parent)
        : QScrollArea(parent), m_fitHeight(fitHeight)
    {
        setObjectName(QString::fromUtf8(name));
        // The content is resized to the viewport, so it is as wide as the area.
        setWidgetResizable(true);
        setFrameShape(QFrame::StyledPanel);
        setWidget(content);
        // The area watches its content for layout requests; see eventFilter.
        content->installEventFilter(this);
    }
    QSize sizeHint() const override
    {
        // The frame is on both sides.
        const int frame = 2 * frameWidth();
        const QSize content = widget()->sizeHint();
        // Room for the vertical scroll bar too, so that it never covers a value.
        return {content.width() + frame + verticalScrollBar()->sizeHint().width(),
                m_fitHeight ? content.height() + frame : 8 * fontMetrics().height()};
    }
    // A small minimum, so the parent layout can shrink the area and leave it to scroll.
    QSize minimumSizeHint() const override { return QSize(120, 60); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt posts a LayoutRequest when the content's layout changes. updateGeometry makes the
        // parent layout ask sizeHint again.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        // The event is passed on, not consumed.
        return QScrollArea::eventFilter(watched, event);
    }

private:
    bool m_fitHeight;
};

}  // namespace

std::string TPropertiesTool::MakeCaption(const TInternalProject& project, const TInternalTask& task)
{
    // For a project named North and task id 12, this gives "North Task: 12 Task summary ", with
    // the id as FormatInt writes it and a trailing space.
    return project.Name() + " Task: " + FormatInt(task.TaskId()) + " Task summary ";
}

TPropertiesTool::TPropertiesTool(TInternalProject* project, int taskIndex,
                                 TDockableWindowControl* dockableWindowController, QWidget* parent)
    : TWindowToolBaseFrame(parent), FcDockableWindowController(dockableWindowController)
{
    setObjectName(QStringLiteral("TPropertiesTool"));
    SetProject(project);
    // A null project or an out-of-range index leaves FcTask null; InitFrame, FillStations and
    // ShowSessionSettings then show nothing.
    if (project && taskIndex >= 0 && taskIndex < static_cast<int>(project->Tasks().size()))
        FcTask = project->Tasks()[std::size_t(taskIndex)].get();

    // ---- Task Properties
    auto* summary = new QWidget;
    // The summary has no parent here; the scroll area made below takes it over through setWidget.
    auto* summaryGrid = new QGridLayout(summary);
    summaryGrid->setHorizontalSpacing(kCaptionGap);
    summaryGrid->setVerticalSpacing(3);
    PairRows s{summaryGrid, summary};
    s.Add(QStringLiteral("Name:"), "lblTaskName");
    s.Add(QStringLiteral("Time Start:"), "lblStartTime", {{QStringLiteral("End:"), "lblEndtime"}});
    s.Add(QStringLiteral("Instrument Serial:"), "lblInstSerial",
          {{QStringLiteral("SW:"), "lblSWVersion"}, {QStringLiteral("TX:"), "lblTXVersion"}});
    s.Add(QStringLiteral("Array Code:"), "lblArrayCode", {{QStringLiteral("Name:"), "lblArrayName"}});
    s.Add(QStringLiteral("Protocol:"), "lblProtocol");
    s.Add(QStringLiteral("Spread:"), "lblSpread");
    s.Add(QStringLiteral("Electrode spacing X:"), "lblElectrodeSpacing");
    s.Add(QStringLiteral("No. datapoints:"), "lblNoDatapoints");
    s.AddRange(QStringLiteral("Electrode position X:"), "lblElectrodePosXMin", "lblElectrodePosXMax");
    s.AddRange(QStringLiteral("Y:"), "lblElectrodePosYMin", "lblElectrodePosYMax");
    s.AddRange(QStringLiteral("Z:"), "lblElectrodePosZMin", "lblElectrodePosZMax");
    s.AddRange(QStringLiteral("Focus position X:"), "lblFocusXMin", "lblFocusXMax");
    s.AddRange(QStringLiteral("Y:"), "lblFocusYMin", "lblFocusYMax");
    s.AddRange(QStringLiteral("Z:"), "lblFocusZMin", "lblFocusZMax");
    // The summary rows use columns 0 to 3, so the spare width goes to the empty column 4 and the
    // values keep their widths.
    summaryGrid->setColumnStretch(4, 1);
    // Stretching the empty row after the last one keeps all rows at the top.
    summaryGrid->setRowStretch(s.row, 1);
    scrbSummary = new TFittingScrollArea("scrbSummary", summary, true, this);

    // ---- Stations
    lstStations = new QTreeWidget(this);
    lstStations->setObjectName(QStringLiteral("lstStations"));
    lstStations->setRootIsDecorated(false);
    lstStations->setUniformRowHeights(true);
    lstStations->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstStations->setAllColumnsShowFocus(true);
    lstStations->header()->setSectionsClickable(false);
    lstStations->header()->setStretchLastSection(false);
    lstStations->setAlternatingRowColors(true);
    chkPosInMeter = new QCheckBox(QStringLiteral("Show Position in &meter"), this);
    chkPosInMeter->setObjectName(QStringLiteral("chkPosInMeter"));
    // The columns depend on the metre setting, so the headers are rebuilt before the rows are
    // filled again.
    connect(chkPosInMeter, &QCheckBox::toggled, this, [this] {
        BuildStationColumns();
        FillStations();
    });
    connect(lstStations, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { lstStationsClick(item ? lstStations->indexOfTopLevelItem(item) : -1); });

    // ---- Measure Settings
    cboSessions = new QComboBox(this);
    cboSessions->setObjectName(QStringLiteral("cboSessions"));
    cboSessions->setMinimumContentsLength(6);
    // During a fill, clear, addItem and setCurrentIndex each emit this signal. FbProgrammatic
    // mutes the handler, and FillTask calls ShowSessionSettings once itself.
    connect(cboSessions, &QComboBox::currentIndexChanged, this, [this] {
        if (!FbProgrammatic)
            ShowSessionSettings();
    });
    auto* settings = new QWidget;
    auto* settingsLayout = new QVBoxLayout(settings);
    auto* settingsGrid = new QGridLayout;
    settingsGrid->setHorizontalSpacing(kCaptionGap);
    settingsGrid->setVerticalSpacing(3);
    PairRows m{settingsGrid, settings};
    m.Add(QStringLiteral("Measure Mode:"), "lblMeasureMode");
    m.AddRange(QStringLiteral("Number of Stackings:"), "lblMinStackings", "lblMaxStackings");
    m.Add(QStringLiteral("Error Limit:"), "lblErrorLimit");
    m.Add(QStringLiteral("Delay Time:"), "lblDelayTime");
    m.Add(QStringLiteral("Acq. time:"), "lblAcqTime");
    m.Add(QStringLiteral("Record full Waveform:"), "lblFullWaveform");
    m.Add(QStringLiteral("Power Line Frequency:"), "lblPowerLineFreq");
    m.Add(QStringLiteral("Sample Rate:"), "lblSampleRate");
    m.AddRange(QStringLiteral("Current:"), "lblMinCurrent", "lblMaxCurrent");
    m.Add(QStringLiteral("Max Power:"), "lblMaxPower");
    m.Add(QStringLiteral("Max Output Voltage:"), "lblMaxOuputVoltage");
    m.Add(QStringLiteral("Electrode Test:"), "lblElectrodeTest");
    m.Add(QStringLiteral("Failed Electrode:"), "lblFailedElectrode");
    m.Add(QStringLiteral("Bad Electrode:"), "lblBadElectrode");
    m.Add(QStringLiteral("Electrode Test Current:"), "lblTestCurrent");
    // This row is built by hand rather than with Add, because its caption gets an object name of
    // its own.
    auto* loadCaption = CaptionLabel(QStringLiteral("Load Variation Margin:"), settings);
    loadCaption->setObjectName(QStringLiteral("lblLoadVariation"));
    settingsGrid->addWidget(loadCaption, m.row, 0);
    settingsGrid->addWidget(Value("lblLoadVariationMargin", settings), m.row, 1);
    // The settings rows use columns 0 to 2; the spare width goes to the empty column 3.
    settingsGrid->setColumnStretch(3, 1);
    settingsLayout->addLayout(settingsGrid);
    // This box holds the per-session rows that ShowSessionSettings deletes and rebuilds.
    m_extraBox = new QWidget(settings);
    m_extraBox->setObjectName(QStringLiteral("extraSettings"));
    m_extraGrid = new QGridLayout(m_extraBox);
    m_extraGrid->setContentsMargins(0, 0, 0, 0);
    // Four pixels between a window's number and its value; a caption and its
    // text stand apart as in the rows above (see kCaptionGap).
    m_extraGrid->setHorizontalSpacing(4);
    // An empty column: the grid puts its spacing beside it once.
    m_extraGrid->setColumnMinimumWidth(1, kCaptionGap - m_extraGrid->horizontalSpacing());
    m_extraGrid->setVerticalSpacing(3);
    settingsLayout->addWidget(m_extraBox);
    settingsLayout->addStretch(1);
    // This one label lives as long as the view; ShowSessionSettings puts it into the extra grid or
    // takes it out and hides it.
    lblIntTimeIPWindows = new QLabel(QStringLiteral("Integration Time (s) for IP Windows"), m_extraBox);
    lblIntTimeIPWindows->setObjectName(QStringLiteral("lblIntTimeIPWindows"));
    lblIntTimeIPWindows->hide();
    // With fitHeight off, the settings area asks for eight text lines of height and scrolls the
    // rest.
    scrbMeasureSettings = new TFittingScrollArea("scrbMeasureSettings", settings, false, this);

    // ---- Measurement Log
    logMemo = new QTextEdit(this);
    logMemo->setObjectName(QStringLiteral("logMemo"));
    logMemo->setReadOnly(true);
    logMemo->setAcceptRichText(false);
    logMemo->setLineWrapMode(QTextEdit::NoWrap);
    // A fixed-pitch font, so the tab stops that ShowLog computes from its metrics line up the
    // columns.
    logMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    // ---- the four areas: properties and stations above, settings and log
    // below; on a screen too small for them the whole view scrolls.
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("pnlSummary"));
    auto* grid = new QGridLayout(m_body);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(12);
    auto* sessionRow = new QHBoxLayout;
    sessionRow->addWidget(AreaTitle(QStringLiteral("Measure Settings"), this));
    sessionRow->addSpacing(kCaptionGap);
    sessionRow->addStretch(1);
    sessionRow->addWidget(new QLabel(QStringLiteral("Set:"), this));
    sessionRow->addWidget(cboSessions);
    auto* stationRow = new QHBoxLayout;
    stationRow->addWidget(AreaTitle(QStringLiteral("Stations"), this));
    stationRow->addSpacing(kCaptionGap);
    stationRow->addStretch(1);
    stationRow->addWidget(chkPosInMeter);
    grid->addWidget(AreaTitle(QStringLiteral("Task Properties"), this), 0, 0);
    grid->addWidget(scrbSummary, 1, 0);
    grid->addLayout(stationRow, 0, 1);
    grid->addWidget(lstStations, 1, 1);
    grid->addLayout(sessionRow, 2, 0);
    grid->addWidget(scrbMeasureSettings, 3, 0);
    grid->addWidget(AreaTitle(QStringLiteral("Measurement Log"), this), 2, 1);
    grid->addWidget(logMemo, 3, 1);
    // The properties and settings take the room their texts need, the
    // stations and the log the rest; the settings and the log get the height
    // the properties leave.
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 0);
    grid->setRowStretch(3, 1);
    ScrollWhenSmall(this, m_body, "scrbView");

    // The columns are built once here, so the list has headers before any task is filled.
    BuildStationColumns();
}

TPropertiesTool::~TPropertiesTool() = default;

QLabel* TPropertiesTool::valueLabel(const char* name) const
{
    // Searches all descendants by object name. Callers use the result without a check, so every
    // name passed must be one made in the constructor.
    return findChild<QLabel*>(QString::fromUtf8(name));
}

void TPropertiesTool::InitFrame()
{
    if (!Project() || !FcTask)
        return;
    SetCaption(MakeCaption(*Project(), *FcTask));
    setHint(FcTask->Name());
    // The flag is reset after the catch as well, so a failed fill does not leave the session combo
    // muted.
    FbProgrammatic = true;
    try {
        FillTask();
    } catch (const std::exception& e) {
        AppErrors().Add(eErrorUnknown, eErrSevWarning, e.what(), kUnit, "InitFrame", e);
        // After a failure, the labels filled before it keep their new text and the rest keep their
        // old text.
        Notifier().Error(std::string("The task summary could not be read: ") + e.what());
    }
    FbProgrammatic = false;
}

void TPropertiesTool::FillTask()
{
    TInternalTask& task = *FcTask;
    const TTaskPropertyTexts t = TaskPropertyTexts(task);
    const std::pair<const char*, const std::string*> texts[] = {
        {"lblTaskName", &t.TaskName},       {"lblStartTime", &t.StartTime},
        {"lblEndtime", &t.EndTime},         {"lblInstSerial", &t.InstSerial},
        {"lblSWVersion", &t.SWVersion},     {"lblTXVersion", &t.TXVersion},
        {"lblArrayCode", &t.ArrayCode},     {"lblArrayName", &t.ArrayName},
        {"lblProtocol", &t.Protocol},       {"lblSpread", &t.Spread},
        {"lblElectrodeSpacing", &t.ElectrodeSpacing}, {"lblNoDatapoints", &t.NoDatapoints},
    };
    for (const auto& [name, text] : texts)
        valueLabel(name)->setText(QStr(*text));
    // The i-th name of each row takes the i-th text of ElectrodeExtents or FocusExtents: X min, X
    // max, Y min, Y max, Z min, Z max.
    static constexpr const char* kExtentNames[2][6] = {
        {"lblElectrodePosXMin", "lblElectrodePosXMax", "lblElectrodePosYMin", "lblElectrodePosYMax",
         "lblElectrodePosZMin", "lblElectrodePosZMax"},
        {"lblFocusXMin", "lblFocusXMax", "lblFocusYMin", "lblFocusYMax", "lblFocusZMin", "lblFocusZMax"},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        valueLabel(kExtentNames[0][i])->setText(QStr(t.ElectrodeExtents[i]));
        valueLabel(kExtentNames[1][i])->setText(QStr(t.FocusExtents[i]));
    }

    FillStations();

    cboSessions->clear();
    const bool sessions = task.NoOfSessions() > 0;
    for (const int id : task.Sessions())
        cboSessions->addItem(QStr(FormatInt(id)));
    // With no sessions, index -1 leaves the combo blank; ShowSessionSettings then finds no
    // settings.
    cboSessions->setCurrentIndex(sessions ? 0 : -1);
    // When all sessions share the same acquisition settings, choosing another set would show the
    // same values, so the combo stays disabled.
    cboSessions->setEnabled(sessions && !task.AcqSettingsEqual());
    scrbMeasureSettings->setEnabled(sessions);
    // Called directly, because the combo's signals are muted during the fill.
    ShowSessionSettings();

    ShowLog(MeasurementLog(task.getTaskMeasurementLog()));
    if (cboSessions->isEnabled())
        cboSessions->setFocus();
    // Runs after every text is set, so the areas are sized for the final text.
    FitAreas();
}

void TPropertiesTool::ShowLog(const std::vector<TLogLine>& lines)
{
    // FsMemo keeps each line's text, in the same order as the text shown.
    FsMemo.clear();
    std::string text;
    for (const TLogLine& line : lines) {
        FsMemo.push_back(line.Text());
        text += FsMemo.back();
        text += '\n';
    }
    // Drops the last newline, so the document has exactly one block per log line.
    if (!text.empty())
        text.pop_back();
    logMemo->setPlainText(QStr(text));

    // The lines keep their TABs for copying; each line gets tab stops of its
    // own, since the header and the entries write different numbers of TABs
    // between the same two columns.
    const QFontMetricsF metrics(logMemo->font());
    const auto width = [&](std::string_view field) { return metrics.horizontalAdvance(QStr(field)); };
    // The gap between columns is three spaces wide; LogTabStops returns one list of stop positions
    // per line.
    const auto stops = LogTabStops(lines, width, 3 * metrics.horizontalAdvance(QLatin1Char(' ')));
    QTextCursor cursor(logMemo->document());
    // All the block format changes make one edit.
    cursor.beginEditBlock();
    QTextBlock block = logMemo->document()->begin();
    // Walks the blocks and the stop lists together and stops at the end of the shorter one.
    for (std::size_t i = 0; i < stops.size() && block.isValid(); ++i, block = block.next()) {
        QList<QTextOption::Tab> tabs;
        for (const double x : stops[i])
            tabs.append(QTextOption::Tab(x, QTextOption::LeftTab));
        QTextBlockFormat format = block.blockFormat();
        format.setTabPositions(tabs);
        // Puts the cursor inside this block, so setBlockFormat changes this block only.
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
}

void TPropertiesTool::showEvent(QShowEvent* event)
{
    TWindowToolBaseFrame::showEvent(event);
    // Labels measure their text properly only once they are polished.
    FitAreas();
}

void TPropertiesTool::FitAreas()
{
    // Labels filled before the view was first shown do not tell their
    // layouts that their text changed.
    for (QScrollArea* area : {scrbSummary, scrbMeasureSettings}) {
        // Every nested layout of the content is invalidated, since the labels sit in grids inside
        // boxes.
        for (QLayout* layout : area->widget()->findChildren<QLayout*>())
            layout->invalidate();
        area->updateGeometry();
    }
    // The body grid is invalidated last, so it reads the areas' new size hints.
    m_body->layout()->invalidate();
}

void TPropertiesTool::ClearExtraLabels()
{
    // Deleting a label also takes it out of the extra grid.
    for (QLabel* label : FcLabels)
        delete label;
    FcLabels.clear();
    // removeWidget keeps the shared IP-window label alive, still a child of m_extraBox, for the
    // next rebuild.
    m_extraGrid->removeWidget(lblIntTimeIPWindows);
    lblIntTimeIPWindows->hide();
}

void TPropertiesTool::ShowSessionSettings()
{
    ClearExtraLabels();
    // The old rows are cleared first, so a null task leaves no stale labels.
    if (!FcTask)
        return;
    const int index = cboSessions->currentIndex();
    const TSessionsAcqSettings& all = FcTask->SessionsAcqSettings();
    // An index of -1 or one past the settings list gives null settings.
    const TAcqSettings* settings = index >= 0 && index < static_cast<int>(all.size()) ? &all[std::size_t(index)]
                                                                                        : nullptr;
    TSessionSettingTexts texts;
    try {
        texts = SessionSettingTexts(settings, FcTask->ArrayCode(), FcTask->ElectrodeSpacing().Z);
    } catch (const std::exception& e) {
        AppErrors().Add(eErrorUnknown, eErrSevWarning, e.what(), kUnit, "ShowSessionSettings", e);
        // After a failure, the texts are made again for no settings, with array code 0 and spacing
        // 0.
        texts = SessionSettingTexts(nullptr, 0, 0);
    }
    for (std::size_t i = 0; i < kSessionValueLabels.size(); ++i)
        valueLabel(kSessionValueLabels[i])->setText(QStr(texts.Values[i]));
    // The last value belongs to the hand-built load variation row; Values must hold at least one
    // value for each name in kSessionValueLabels, plus this last one.
    valueLabel("lblLoadVariationMargin")->setText(QStr(texts.Values.back()));

    int row = 0;
    for (const TSettingRow& r : texts.ExtraRows) {
        int column = 0;
        for (const TSettingCell& cell : r.Cells) {
            // The column advances for skipped cells too, so the cells after them keep their
            // places.
            const int at = column++;
            if (cell.Name == "lblIntTimeIPWindows") {
                // The IP-window label always goes to column 0 of its row, whatever its cell
                // position.
                m_extraGrid->addWidget(lblIntTimeIPWindows, row, 0);
                lblIntTimeIPWindows->setVisible(texts.ShowIPWindows);
                continue;
            }
            // A cell with no name leaves its place empty.
            if (cell.Name.empty())
                continue;
            auto* label = new QLabel(QStr(cell.Text), m_extraBox);
            label->setTextFormat(Qt::PlainText);
            label->setObjectName(QStr(cell.Name));
            if (cell.Emphasised) {
                QFont f = label->font();
                f.setBold(true);
                f.setItalic(true);
                label->setFont(f);
            }
            // Column 0 always holds a caption; elsewhere a cell is a value only if its name ends
            // with "Value". So the captions are right-aligned and the values left-aligned. For
            // example, "lblWin1" at position 1 goes right-aligned into column 2, and
            // "lblWin1Value" at position 2 goes left-aligned into column 3.
            const bool caption = at == 0 || !cell.Name.ends_with("Value");
            label->setAlignment((caption && at > 0) || at == 0 ? Qt::AlignRight | Qt::AlignVCenter
                                                               : Qt::AlignLeft | Qt::AlignVCenter);
            // Column 1 is the gap after the captions.
            m_extraGrid->addWidget(label, row, at == 0 ? 0 : at + 1);
            // The box is already visible, and a child added to a visible parent stays hidden until
            // it is shown.
            label->show();
            FcLabels.push_back(label);
        }
        ++row;
    }
    // Spare width goes to column 10, right of the rows, so the cells keep their text widths.
    m_extraGrid->setColumnStretch(10, 1);
    FitAreas();
}

void TPropertiesTool::BuildStationColumns()
{
    // The metre setting chooses which columns and headers the list gets.
    const auto columns = StationColumns(chkPosInMeter->isChecked());
    QStringList headers;
    for (const TStationColumn& c : columns)
        headers << QString::fromUtf8(c.Header);
    lstStations->setColumnCount(static_cast<int>(columns.size()));
    lstStations->setHeaderLabels(headers);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        lstStations->setColumnWidth(static_cast<int>(i), columns[i].Width);
        lstStations->headerItem()->setTextAlignment(static_cast<int>(i), Qt::AlignCenter);
    }
}

void TPropertiesTool::FillStations()
{
    lstStations->clear();
    if (!FcTask)
        return;
    const bool metres = chkPosInMeter->isChecked();
    // Positions are divided by nothing, a spacing of 1 on every axis, unless metres are chosen and
    // the spacing can be read.
    TPosition spacing{1, 1, 1};
    if (metres) {
        try {
            spacing = FcTask->ElectrodeSpacing();
        } catch (const std::exception& e) {
            // The spacing stays 1, so the rows are still filled, with positions in electrode
            // units.
            AppErrors().Add(eErrorUnknown, eErrSevWarning, e.what(), kUnit, "FillStations", e);
        }
    }
    const TStations& stations = FcTask->Stations();
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < stations.Count(); ++i) {
        const auto texts = StationRowTexts(*stations.Item(i), metres, spacing);
        auto* item = new QTreeWidgetItem;
        for (std::size_t c = 0; c < texts.size(); ++c) {
            item->setText(static_cast<int>(c), QStr(texts[c]));
            item->setTextAlignment(static_cast<int>(c), Qt::AlignCenter);
        }
        // Each row keeps the index of its station, and lstStationsClick looks the station up by
        // that index.
        item->setData(0, Qt::UserRole, i);
        items.push_back(item);
    }
    // All rows are added in one call.
    lstStations->addTopLevelItems(items);
    // Positions in the general format can be long: never narrower than their text.
    const auto columns = StationColumns(metres);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // Each column first fits its text, then widens back to its listed Width if the text needs
        // less.
        lstStations->resizeColumnToContents(static_cast<int>(c));
        lstStations->setColumnWidth(static_cast<int>(c),
                                    std::max(lstStations->columnWidth(static_cast<int>(c)), columns[c].Width));
    }
}

void TPropertiesTool::lstStationsClick(int row)
{
    try {
        if (row < 0) {
            Trace().Trace("lstStations: No hit");
            return;
        }
        QTreeWidgetItem* item = lstStations->topLevelItem(row);
        if (!item) {
            Trace().Trace("lstStations: No nodeitem");
            return;
        }
        // A null task, or an index that matches no station, gives a null station.
        const TStation* station = FcTask ? FcTask->Stations().Item(item->data(0, Qt::UserRole).toInt()) : nullptr;
        if (!station) {
            Trace().Trace("lstStations: No station");
            return;
        }
        Trace().Trace("lstStations: row: " + FormatInt(row) + " " + FormatInt(station->Id));
        // No URL means the station has no GPS position; the user is told and nothing opens.
        const std::optional<std::string> url = StationMapUrl(*station);
        if (!url) {
            Notifier().Information("The station has no GPS position");
            return;
        }
        // A failure to open the map throws into the catch below. There it becomes an error-list
        // entry only, and the user sees no message.
        if (!QDesktopServices::openUrl(QUrl(QStr(*url))))
            throw std::runtime_error("No browser opened the map " + *url);
    } catch (const std::exception& e) {
        AppErrors().Add(eErrorUnknown, eErrSevWarning, e.what(), kUnit, "lstStationsClick");
    }
}

}  // namespace qv
