/*
 * Tests the task properties tab. A pole-pole task with two equal sessions fills the value labels,
 * the session combo, the IP window labels, the measurement log and the station list. A task with
 * long texts checks the layout at main-window sizes. WritePolePoleTask and WriteLongTextsTask
 * build the databases, and the fixtures open the project once per test and dock the view;
 * InitFrame must run before any label is read. Further tests cover texts with markup and a task
 * with no data or sessions.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTreeWidget>

#include "views/PropertiesTool.h"
#include "support/ShownText.h"
#include "views/DockableWindow.h"
#include "views/ProjectSummaryFixtures.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ProjectDbBuilder;

// A pole-pole line of three data points (B and N remote), measured in two
// sessions with the same settings, two stations (one without a GPS fix) and
// a measurement log.
fs::path WritePolePoleTask()
{
    // Returns the folder; Close at the end finishes the builder before the caller opens project.db
    // in it.
    const fs::path folder = test::makeTempFolder("summary");
    ProjectDbBuilder b(folder / "project.db");
    constexpr int task = 5;
    // The start and end labels do not show the task time 09:30:00; those labels come from the
    // measurement times below.
    b.task(task, "Line A", "2026-05-14 09:30:00", {2.5, 0, 0}, 2);
    // Both sessions carry the same settings, which is why the session combo lists two entries but
    // stays disabled.
    for (int session : {1, 2}) {
        b.session(session, task, "2026-05-14 09:30:00", "KQ1042", "2.4.1", "1.3.0");
        b.acq(task, session, "MeasureMode", "1");
        b.acq(task, session, "ErrorLimit", "0.05");
        b.acq(task, session, "IP_OffTimeSec", "0.5");
        // Eleven values: the first is shown as the IP delay time and the other ten as windows 1 to
        // 10, so 0.02 is window 1 and 0.11 is window 10.
        b.acq(task, session, "IP_WindowSecList", "0.01 0.02 0.03 0.04 0.05 0.06 0.07 0.08 0.09 0.1 0.11");
    }
    // Only the file names reach the labels, whether the path uses backslashes or slashes.
    b.taskSetting(task, "protocolfile", "C:\\Protocols\\GRAD_64.xml");
    b.taskSetting(task, "SpreadFile", "/spreads/line64.xml");
    b.station(1, task, 1, {0, 0, 0}, "2026-05-14 09:30:00");
    b.station(2, task, 2, {4, 1, 0}, "2026-05-14 09:50:00");
    // The times are not sorted: the start label must show the earliest, 09:59:59, and the end
    // label the latest, 10:20:00.
    const char* times[] = {"2026-05-14 10:00:05", "2026-05-14 09:59:59", "2026-05-14 10:20:00"};
    for (int i = 0; i < 3; ++i) {
        ProjectDbBuilder::Measure m;
        m.id = 100 + i;
        // Sessions alternate 1, 2, 1. Every measure is at station 1, whose latitude 59.5 the
        // station list shows; station 2 has no measure and reads No GPS Pos.
        m.session = 1 + i % 2;
        m.station = 1;
        m.time = times[i];
        m.latitude = 59.5;
        m.longitude = 17.25;
        m.quality = 2;
        b.measure(m);
        b.dpMeasure(m.id);
        const double x = i;
        // Electrodes B and N sit at 1e38, the remote marker. Focus X runs 1.25, 3.75, 6.25 and
        // focus Z runs -0.5, -1.5, -2.5, which gives the expected min and max labels. With X
        // spacing 2.5, the marker shows as 2.5E38.
        b.point({10 + i, task, {x, 0, 0}, {1e38, 0, 0}, {x + 1, 0, 0}, {1e38, 0, 0}, {2.5 * x + 1.25, 0, -0.5 - i},
                 "R1R2", 1});
        b.value(10 + i, task, m.id, test::dtRho, 0, 1, 100 + i);
        b.value(10 + i, task, m.id, test::dtResistance, 0, 1, 10 + i);
    }
    // Log rows name their source by the sixth argument of log(): 4 shows as Operator and 1 as
    // Instrument.
    b.eventSource(4, "Operator");
    b.eventSource(1, "Instrument");
    b.log(task, "2026-05-14 09:30:00", 0, 0, 0, 4, 0, "Task started");
    b.log(task, "2026-05-14 10:00:05", 59.5, 17.25, 2, 1, 100, "Measurement done");
    b.Close();
    return folder;
}

// Each test gets its own project, written and opened by the member initializer before the test
// body runs.
struct PropertiesToolTest : ::testing::Test, test::ViewFixture {
    std::unique_ptr<TInternalProject> project = test::OpenProject(WritePolePoleTask(), "Survey");
    // The views go before the project they show, as in the main window.
    void TearDown() override { host.closeAllWindows(); }

    // Docks the view as the first tab, then fills it with InitFrame.
    TPropertiesTool* Open()
    {
        auto* view = Dock(new TPropertiesTool(project.get(), 0, &host));
        view->InitFrame();
        return view;
    }
    // A missing label records a failure but still returns an empty string, so the remaining checks
    // of the test still run.
    static std::string Text(TPropertiesTool* v, const char* name)
    {
        QLabel* label = v->valueLabel(name);
        EXPECT_NE(label, nullptr) << name;
        return label ? label->text().toStdString() : std::string();
    }
};

TEST_F(PropertiesToolTest, InitFrameFillsTheTaskProperties)
{
    TPropertiesTool* v = Open();
    // The caption ends with a space, and the tab shows the same text.
    EXPECT_EQ(v->Caption(), "Survey Task: 5 Task summary ");
    EXPECT_EQ(host.tabText(0).toStdString(), "Survey Task: 5 Task summary ");
    EXPECT_EQ(v->getHint(), "Line A");
    const std::pair<const char*, const char*> expected[] = {
        {"lblTaskName", "Line A"},
        {"lblStartTime", "2026-05-14 09:59:59"},
        {"lblEndtime", "2026-05-14 10:20:00"},
        {"lblInstSerial", "KQ1042"},
        {"lblSWVersion", "2.4.1"},
        {"lblTXVersion", "1.3.0"},
        {"lblArrayCode", "2"},
        {"lblArrayName", "Pole-pole"},
        {"lblProtocol", "GRAD_64.xml"},
        {"lblSpread", "line64.xml"},
        {"lblElectrodeSpacing", " 2.5      Y: 0      Z: 0"},
        {"lblNoDatapoints", "3"},
        {"lblElectrodePosXMin", "0"},
        {"lblElectrodePosXMax", "2.5E38"},  // the remote electrodes' marker, in metres
        {"lblElectrodePosZMax", "0"},
        {"lblFocusXMin", "1.25"},
        {"lblFocusXMax", "6.25"},
        {"lblFocusZMin", "-2.5"},
        {"lblFocusZMax", "-0.5"},
    };
    for (const auto& [name, text] : expected)
        EXPECT_EQ(Text(v, name), text) << name;
    // Any notifier message or application error raised while filling the frame fails the test, one
    // failure per entry.
    for (const auto& m : notifier.Messages) ADD_FAILURE() << m.Text;
    for (int i = 0; i < errors.Count(); ++i) ADD_FAILURE() << errors.Item(i)->Text;
}

TEST_F(PropertiesToolTest, EqualSessionsAreListedWithTheChoiceDisabled)
{
    TPropertiesTool* v = Open();
    // Two sessions with equal settings: both are listed, the first is chosen and the choice is
    // disabled.
    ASSERT_EQ(v->cboSessions->count(), 2);
    EXPECT_EQ(v->cboSessions->itemText(1).toStdString(), "2");
    EXPECT_EQ(v->cboSessions->currentIndex(), 0);
    EXPECT_FALSE(v->cboSessions->isEnabled());
    EXPECT_EQ(Text(v, "lblMeasureMode"), "RES/IP50");
    // ErrorLimit 0.05 is shown as a percentage, 5 %. No MinCurrent setting is written, so that
    // label shows the dash placeholder.
    EXPECT_EQ(Text(v, "lblErrorLimit"), "5 %");
    EXPECT_EQ(Text(v, "lblMinCurrent"), "--");
    // Ten IP windows: four to a row.
    EXPECT_FALSE(v->lblIntTimeIPWindows->isHidden());
    EXPECT_EQ(Text(v, "lblWindow1Value"), "0.02");
    EXPECT_EQ(Text(v, "lblWindow10Value"), "0.11");
    EXPECT_EQ(Text(v, "lblIPDelayTimeValue"), "0.01 s");
    // Only ten window labels are made, so there is no eleventh.
    EXPECT_EQ(v->findChild<QLabel*>(QStringLiteral("lblWindow11")), nullptr);
    // Showing the session again replaces the extra labels, never adds to them.
    v->ShowSessionSettings();
    EXPECT_EQ(v->findChildren<QLabel*>(QStringLiteral("lblWindow4")).size(), 1);
    Screenshot("task-summary-fixture");
}

// A caption must not read as one phrase with the text beside it: every such
// pair stands as far apart as a setting's caption and its value, in a wide tab
// and in the tab of the smallest main window.
TEST_F(PropertiesToolTest, CaptionsStandApartFromTheTextsBesideThem)
{
    // A control by its name, or a label by its text.
    const auto find = [](TPropertiesTool* v, const char* key) -> QWidget* {
        // Returns the first visible widget whose object name equals the key, or whose text does if
        // it is a label. Otherwise it records a failure and returns null.
        for (QWidget* w : v->findChildren<QWidget*>()) {
            auto* label = qobject_cast<QLabel*>(w);
            const bool named = w->objectName() == QLatin1String(key) || (label && label->text() == QLatin1String(key));
            if (w->isVisible() && named)
                return w;
        }
        ADD_FAILURE() << "nothing shown is called " << key;
        return nullptr;
    };
    const auto gap = [&](TPropertiesTool* v, const char* left, const char* right) {
        QWidget* a = find(v, left);
        QWidget* b = find(v, right);
        // Gives the distance from the right edge of a to the left edge of b, both mapped into the
        // view. For a at x 10 with width 100 and b at x 116, the gap is 6. A missing widget gives
        // -1, which fails the checks below.
        return a && b ? b->mapTo(v, QPoint(0, 0)).x() - (a->mapTo(v, QPoint(0, 0)).x() + a->width()) : -1;
    };
    // The wide tab and the tab of the smallest main window; the view is opened anew at each size.
    for (const QSize tab : {QSize(1400, 820), QSize(406, 329)}) {
        SCOPED_TRACE(std::to_string(tab.width()) + "x" + std::to_string(tab.height()));
        host.resize(tab);
        host.show();
        TPropertiesTool* v = Open();
        // Several event passes let the layout settle before positions are read.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // The gap between one setting's caption and its value is the yardstick. It must be at
        // least 6 pixels, and every pair below must be at least as wide.
        const int settingGap = gap(v, "lblLoadVariation", "lblLoadVariationMargin");
        EXPECT_GE(settingGap, 6);
        const std::pair<const char*, const char*> pairs[] = {
            {"lblIntTimeIPWindows", "lblWindow1"},
            {"lblIPMinimumOffTime", "lblIPMinimumOffTimeValue"},
            {"Measure Settings", "Set:"},
            {"Stations", "chkPosInMeter"},
        };
        for (const auto& [left, right] : pairs)
            EXPECT_GE(gap(v, left, right), settingGap) << left << " / " << right;
        // Closing the tabs lets the next size open a fresh view.
        host.closeAllWindows();
    }
}

TEST_F(PropertiesToolTest, LogAndStations)
{
    TPropertiesTool* v = Open();
    // A header line plus one line per log entry. Fields are separated by TABs, with extra TABs
    // after short fields, as after Operator.
    const QStringList lines = v->logMemo->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(v->logMemo->isReadOnly());
    EXPECT_EQ(lines[0].toStdString(), "Time\t\t\tLatitude\t\tLongitude\t\tPos.Quality\tSource Type\tMeasID\tDescription");
    EXPECT_EQ(lines[1].toStdString(), "2026-05-14 09:30:00\t0\t\t0\t\t0\t\tOperator\t\t0\tTask started");
    EXPECT_EQ(lines[2].toStdString(), "2026-05-14 10:00:05\t59.5\t\t17.25\t\t2\t\tInstrument\t100\tMeasurement done");

    QTreeWidget* list = v->lstStations;
    // One row per station; the first shows its latitude and the second has no fix.
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->headerItem()->text(3).toStdString(), "PosX");
    EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "59.5");
    EXPECT_EQ(list->topLevelItem(1)->text(1).toStdString(), "No GPS Pos");
    EXPECT_EQ(list->topLevelItem(1)->text(3).toStdString(), "4");
    // Switching to metres renames the header and scales by the task spacing. Station 2's X of 4
    // times 2.5 gives 10, and its Y of 1 times a spacing of 0 gives 0.
    v->chkPosInMeter->setChecked(true);
    EXPECT_EQ(list->headerItem()->text(3).toStdString(), "PosX (m)");
    EXPECT_EQ(list->topLevelItem(1)->text(3).toStdString(), "10");
    EXPECT_EQ(list->topLevelItem(1)->text(4).toStdString(), "0");

    test::UrlRecorder urls;
    // Row 0 has a position and opens one map URL. Row 1 has none and shows an information message.
    // -1 is a click on no row. Each click leaves a trace.
    v->lstStationsClick(0);
    v->lstStationsClick(1);
    v->lstStationsClick(-1);
    EXPECT_EQ(urls.Urls, (std::vector<std::string>{"https://maps.google.com/maps?z=12&t=m&q=loc:59.5+17.25"}));
    ASSERT_EQ(notifier.Messages.size(), 1u);
    EXPECT_EQ(notifier.Messages[0].Kind, TMessageKind::mkInformation);
    EXPECT_EQ(notifier.Messages[0].Text, "The station has no GPS position");
    EXPECT_EQ(notifier.Traces, (std::vector<std::string>{"lstStations: row: 0 1", "lstStations: row: 1 2",
                                                         "lstStations: No hit"}));
}

TEST(PropertiesToolMarkup, NamesAndSettingsFromTheProjectAreShownAsWritten)
{
    test::ViewFixture f;
    const fs::path folder = test::makeTempFolder("markup");
    // Each markup sample serves as the task name, the session texts and the settings of a new
    // database. The name label must show it verbatim, and no label may interpret markup.
    for (const char* text : test::kMarkupTexts) {
        SCOPED_TRACE(text);
        // Removing the previous pass's database lets the builder start a new one in the same
        // folder.
        fs::remove(folder / "project.db");
        {
            ProjectDbBuilder b(folder / "project.db");
            b.task(9, text, "2026-05-14 09:30:00", {1, 0, 0}, 3);
            b.session(1, 9, "2026-05-14 09:30:00", text, text, text);
            b.acq(9, 1, "MeasureMode", "1");
            b.acq(9, 1, "IP_OffTimeSec", text);
            b.acq(9, 1, "IP_WindowSecList", std::string("0.01 ") + text);
            b.taskSetting(9, "protocolfile", text);
            b.taskSetting(9, "SpreadFile", text);
        }
        auto project = test::OpenProject(folder, text);
        auto* v = f.Dock(new TPropertiesTool(project.get(), 0, &f.host));
        v->InitFrame();
        EXPECT_EQ(v->valueLabel("lblTaskName")->text().toStdString(), text);
        EXPECT_EQ(test::LabelsTakingMarkup(*v), std::vector<std::string>());
        // The task's name is the tab's hint.
        EXPECT_EQ(test::ShownToolTip(f.host.tabToolTip(0)).toStdString(), text);
        EXPECT_EQ(test::ShownToolTip(v->parentWidget()->toolTip()).toStdString(), text);
        // Closing the tab before the project goes out of scope at the end of the pass keeps the
        // view from outliving it, as TearDown does in the fixtures.
        f.host.closeAllWindows();
    }
}

// A task with no sessions, measures or data. The listed labels show --, the point count shows 0
// and the protocol an empty text. The session choice and the measure-settings area are disabled,
// and no message is shown.
TEST(PropertiesToolEmpty, ATaskWithoutDataOrSessionsShowsDashes)
{
    test::ViewFixture f;
    const fs::path folder = test::makeTempFolder("empty");
    {
        ProjectDbBuilder b(folder / "project.db");
        b.task(9, "Planned", "2026-05-14 09:30:00", {1, 0, 0}, 3);
    }
    auto project = test::OpenProject(folder, "P");
    auto* v = f.Dock(new TPropertiesTool(project.get(), 0, &f.host));
    v->InitFrame();
    for (const char* name : {"lblStartTime", "lblEndtime", "lblElectrodeSpacing", "lblElectrodePosXMin",
                             "lblFocusZMax", "lblMeasureMode", "lblErrorLimit", "lblLoadVariationMargin"})
        EXPECT_EQ(v->valueLabel(name)->text().toStdString(), "--") << name;
    EXPECT_EQ(v->valueLabel("lblNoDatapoints")->text().toStdString(), "0");
    EXPECT_EQ(v->valueLabel("lblProtocol")->text().toStdString(), "");
    EXPECT_FALSE(v->cboSessions->isEnabled());
    EXPECT_FALSE(v->scrbMeasureSettings->isEnabled());
    EXPECT_EQ(v->cboSessions->currentText().toStdString(), "");
    EXPECT_TRUE(f.notifier.Messages.empty());
}

// A task whose texts run long: a reciprocal nested array, versions with their
// builds, times with milliseconds, many digits, and a measurement log with
// rows with and without a GPS fix and source types of every length.
fs::path WriteLongTextsTask()
{
    // Returns the folder. Array code 17 shows as Reciprocal nested array, and the other texts are
    // long.
    const fs::path folder = test::makeTempFolder("long");
    ProjectDbBuilder b(folder / "project.db");
    constexpr int task = 3;
    b.task(task, "Riverbank north extension, second pass", "2026-05-14 09:30:00", {1.25, 0, 0}, 17);
    b.session(1, task, "2026-05-14 09:30:00", "KQ1042-0007", "2.4.1-field.318", "1.3.0-build.2026-05-02");
    b.acq(task, 1, "MeasureMode", "2");
    b.taskSetting(task, "ProtocolFile", "C:\\Protocols\\Reciprocal_nested_81_electrodes_long_offsets.xml");
    b.taskSetting(task, "SpreadFile", "/spreads/four_cables_81_electrodes_1.25m.xml");
    // The times carry milliseconds, and the end label must show 17:31:20.875 in full.
    const char* times[] = {"2026-05-14 09:59:59.125", "2026-05-14 17:31:20.875"};
    for (int i = 0; i < 2; ++i) {
        ProjectDbBuilder::Measure m;
        m.id = 200 + i;
        m.session = 1;
        m.time = times[i];
        b.measure(m);
        b.dpMeasure(m.id);
        // Positions with a third and focus values with many digits make long number labels.
        const double x = 1.0 / 3 + i;
        b.point({30 + i, task, {x, 0, 0}, {x + 3, 0, 0}, {x + 1, 0, 0}, {x + 2, 0, 0},
                 {1.25 * x + 1.876543219876, 0, -0.123456789012 - i}, "R1R2", 1});
        b.value(30 + i, task, m.id, test::dtRho, 0, 1, 100 + i);
    }
    b.eventSource(1, "System");
    b.eventSource(2, "Instrument");
    b.eventSource(3, "Measurement");
    b.eventSource(4, "Remote control");
    b.log(task, "2026-05-14 09:30:00", 0, 0, 0, 1, 0, "Task started");
    b.log(task, "2026-05-14 09:59:59", 59.329312345, 18.068612345, 2, 3, 200, "Measurement done");
    b.log(task, "2026-05-14 10:10:00", 0, 0, 0, 4, 0, "Paused from the tablet");
    // A negative position with quality 12 and source id 2, Instrument, gives a log row with wider
    // fields.
    b.log(task, "2026-05-14 17:31:20", -33.9, -151.25, 12, 2, 201, "Cable 3 replaced");
    b.log(task, "2026-05-14 17:31:21", 0, 0, 0, 1, 0, "Task finished");
    b.Close();
    return folder;
}

// Works like PropertiesToolTest but on the long-texts task. Open sizes and shows the host before
// docking, so the view is laid out at that size.
struct PropertiesToolLongTexts : ::testing::Test, test::ViewFixture {
    std::unique_ptr<TInternalProject> project = test::OpenProject(WriteLongTextsTask(), "Riverbank");
    void TearDown() override { host.closeAllWindows(); }

    TPropertiesTool* Open(QSize size)
    {
        host.resize(size);
        host.show();
        auto* view = Dock(new TPropertiesTool(project.get(), 0, &host));
        view->InitFrame();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return view;
    }
};

// The tab host's size in a main window of 1800 by 1024 (the size it opens
// with on a 1920 by 1080 screen) and of 1280 by 800.
TEST_F(PropertiesToolLongTexts, NoLabelIsCutAtTheMainWindowsSizes)
{
    // One host size to check, and whether every label must fit the visible part without scrolling.
    struct Case {
        const char* Name;
        QSize Host;
        bool AllInView;  // else scrolling may be needed to reach a label
    };
    for (const Case& c : {Case{"task-summary-1800x1024", {1545, 980}, true},
                          Case{"task-summary-1280x800", {1025, 756}, false}}) {
        SCOPED_TRACE(c.Name);
        TPropertiesTool* v = Open(c.Host);
        EXPECT_EQ(v->valueLabel("lblTXVersion")->text().toStdString(), "1.3.0-build.2026-05-02");
        EXPECT_EQ(v->valueLabel("lblEndtime")->text().toStdString(), "2026-05-14 17:31:20.875");
        EXPECT_EQ(v->valueLabel("lblArrayName")->text().toStdString(), "Reciprocal nested array");
        for (QScrollArea* area : {v->scrbSummary, v->scrbMeasureSettings}) {
            QWidget* content = area->widget();
            // The viewport's rectangle in content coordinates. The content moves to negative
            // positions when scrolled, so -pos is the scroll offset.
            const QRect seen(-content->pos(), area->viewport()->size());
            for (QLabel* label : content->findChildren<QLabel*>()) {
                if (!label->isVisibleTo(content))
                    continue;
                SCOPED_TRACE(label->objectName().toStdString() + " " + label->text().toStdString());
                const QRect at(label->mapTo(content, QPoint(0, 0)), label->size());
                // Never squeezed below its text, never beyond what can be scrolled to.
                EXPECT_GE(at.width(), label->sizeHint().width());
                EXPECT_GE(at.width(), label->fontMetrics().horizontalAdvance(label->text()));
                // Every label must lie inside the scrollable content.
                EXPECT_TRUE(content->rect().contains(at));
                if (c.AllInView) {
                    EXPECT_TRUE(seen.contains(at));
                } else {
                    // Where a label reaches past the visible part, the matching scroll bar must be
                    // shown so that the label can be reached.
                    if (at.right() > seen.right()) {
                        EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
                    }
                    if (at.bottom() > seen.bottom()) {
                        EXPECT_TRUE(area->verticalScrollBar()->isVisible());
                    }
                }
            }
        }
        // The properties take the room they need; the stations pane beside
        // them is no wider than the rest.
        if (c.AllInView) {
            EXPECT_FALSE(v->scrbSummary->horizontalScrollBar()->isVisible());
            EXPECT_FALSE(v->scrbSummary->verticalScrollBar()->isVisible());
        }
        Screenshot(c.Name);
        host.closeAllWindows();
    }
}

// The log keeps the TABs of its lines (for copying) and still shows every
// field of a column at one x, on rows with and without a GPS fix.
TEST_F(PropertiesToolLongTexts, TheLogsColumnsLineUpOnEveryRow)
{
    TPropertiesTool* v = Open({1545, 980});
    QTextDocument* doc = v->logMemo->document();
    // Six blocks: the header and five log entries.
    ASSERT_EQ(doc->blockCount(), 6);
    const QStringList lines = v->logMemo->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines[1].toStdString(), "2026-05-14 09:30:00\t0\t\t0\t\t0\t\tSystem\t\t0\tTask started");
    EXPECT_EQ(lines[3].toStdString(),
              "2026-05-14 10:10:00\t0\t\t0\t\t0\t\tRemote control\t0\tPaused from the tablet");

    // x of the first character of each field, per line.
    std::vector<std::vector<qreal>> starts;
    // For each line, records the x of the first character and of every character that follows a
    // TAB and is not itself a TAB, which is the start of each field.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        QTextLine line = block.layout()->lineAt(0);
        ASSERT_TRUE(line.isValid());
        std::vector<qreal> xs{line.cursorToX(0)};
        for (int i = 1; i < text.size(); ++i)
            if (text[i - 1] == QLatin1Char('\t') && text[i] != QLatin1Char('\t'))
                xs.push_back(line.cursorToX(i));
        starts.push_back(xs);
    }
    for (std::size_t l = 0; l < starts.size(); ++l) {
        SCOPED_TRACE(lines[int(l)].toStdString());
        // Seven fields per line, and each must start within half a pixel of the header's field.
        ASSERT_EQ(starts[l].size(), 7u);
        for (std::size_t f = 0; f < 7; ++f)
            EXPECT_NEAR(starts[l][f], starts[0][f], 0.5) << "column " << f;
    }
    // Columns apart: no field reaches into the next one.
    for (std::size_t f = 1; f < 7; ++f)
        EXPECT_GT(starts[0][f], starts[0][f - 1] + 20);
    Screenshot("task-summary-log");
}

}  // namespace
}  // namespace qv
