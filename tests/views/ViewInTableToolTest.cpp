/*
 * Exercises the table view of a task's data points through its Qt widgets. Each test opens a
 * TViewInTableTool on a task of one shared project and docks it in a TDockableWindowControl host.
 * It then drives the view's check boxes, combos, actions and shortcuts, and checks the model,
 * grid, dataset filter, settings-file profiles and the tabs the view opens. For every test the
 * fixture installs recording notifiers, dialogs, an error list, a status bar and a fresh settings
 * file. TearDown closes every window and clears the linked-view factory. The project is built once
 * and reused, so tests that disable points or turn raw data on undo it before they end.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <iterator>
#include <limits>

#include "controllers/ProjectHandler.h"
#include "controllers/StatusBarController.h"
#include "controllers/ui/ExportForm.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/InternalProject.h"
#include "support/LayoutCheck.h"
#include "support/RecordingDialogs.h"
#include "support/RecordingNotifier.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "support/isolated_environment.h"
#include "views/DockableWindow.h"
#include "views/DockableWindowControl.h"
#include "views/PseudoSectionToolFrame.h"
#include "views/ViewIPCurveTool.h"
#include "views/ViewInTableModel.h"
#include "views/ViewRawWaveformTool.h"
#include "views/ViewInTableTool.h"

namespace qv {
namespace {

using test::ProjectDbBuilder;
using test::SurveyKind;
using test::SurveyOptions;
using test::SurveyWriter;

// A project with the kinds of task the table treats differently.
struct TableProject {
    // Id of the hand-written mixed-mode task; tests pass it to Open directly instead of a
    // SurveyWriter id.
    static constexpr int kMixedTask = 100;
    // Rows written for the mixed task, and the total that appears in its "Filtered datapoints: N
    // of 120" label.
    static constexpr int kMixedPoints = 120;
    // Row whose resistivity is infinite; after a descending sort it must end up last, at view row
    // 119.
    static constexpr int kInfiniteRow = 17;

    // The builder and writer live in an inner scope, so they are destroyed before TInternalProject
    // opens the same database file.
    TableProject()
    {
        const auto folder = test::makeTempFolder("table_project");
        {
            ProjectDbBuilder b(folder / "project.db");
            SurveyWriter w(b);
            // One options object serves all three surveys and is changed between Add calls. All
            // surveys get 12 electrodes, only the dipole-dipole line gets 3 IP windows, and only
            // the multi-channel survey gets 4 receiver channels.
            SurveyOptions o;
            o.electrodes = 12;
            o.ipWindows = 3;
            // The returned id is the task id; tests turn it into a position with IndexOf.
            IPLine = w.Add(SurveyKind::DipoleDipole, "IP line", o).id;
            o.ipWindows = 0;
            ResistivityLine = w.Add(SurveyKind::Wenner, "Wenner line", o).id;
            o.receiverChannels = 4;
            MultiChannel = w.Add(SurveyKind::MultiChannel, "Channels", o).id;
            WriteMixedTask(b);
        }
        Project = std::make_unique<TInternalProject>(folder, folder / "project.db");
        Project->SetName("Survey");
        // InitTasks must run before IndexOf or any view reads Tasks().
        Project->InitTasks();
    }

    // Linear search from task id to position in Tasks(). An unknown id records a non-fatal gtest
    // failure and returns -1, so the calling test keeps running.
    int IndexOf(int taskId) const
    {
        for (size_t i = 0; i < Project->Tasks().size(); ++i)
            if (Project->Tasks()[i]->TaskId() == taskId)
                return int(i);
        ADD_FAILURE() << "no task " << taskId;
        return -1;
    }

    // 120 dipole-dipole rows measured in two sessions, one resistivity only
    // (mode 2) and one with IP (mode 6).
    static void WriteMixedTask(ProjectDbBuilder& b)
    {
        const int task = kMixedTask;
        b.task(task, "Mixed modes", "2026-05-14 09:30:00", {1, 0, 0}, 3);
        b.session(900, task, "2026-05-14 09:30:00");
        b.acq(task, 900, "MeasureMode", "2");
        b.session(901, task, "2026-05-14 11:30:00");
        b.acq(task, 901, "MeasureMode", "6");
        // The first 60 measures go to session 900 and the remaining 60 to session 901, giving the
        // table rows from both measure modes.
        for (int i = 0; i < kMixedPoints; ++i) {
            // Each row gets its own data point id (5000+i) and measure id (6000+i), so ids read
            // back from cells map to exactly one row.
            const int dpid = 5000 + i, measure = 6000 + i;
            ProjectDbBuilder::Measure m;
            m.id = measure;
            m.session = i < 60 ? 900 : 901;
            b.measure(m);
            b.dpMeasure(measure);
            // x = i % 7 repeats the electrode layout every seven rows: A..N at x..x+3 and the
            // focus midway at x+1.5, one unit deep.
            const double x = i % 7;
            ProjectDbBuilder::Point p;
            p.dpid = dpid;
            p.task = task;
            p.A = {x, 0, 0}, p.B = {x + 1, 0, 0}, p.M = {x + 2, 0, 0}, p.N = {x + 3, 0, 0};
            p.focus = {x + 1.5, 0, -1};
            b.point(p);
            // Resistivities out of row order, so sorting moves rows; one is
            // infinite.
            const double rho = i == kInfiniteRow ? std::numeric_limits<double>::infinity() : 100.0 + (i * 37) % kMixedPoints;
            b.value(dpid, task, measure, test::dtRho, 0, 1, rho);
        }
    }

    // Owned here; Data() keeps the object alive for the whole test program.
    std::unique_ptr<TInternalProject> Project;
    // Task ids filled by the constructor from the SurveyWriter results; zero until then.
    int IPLine = 0, ResistivityLine = 0, MultiChannel = 0;
};

// A view opened from a table row: records what it was asked for.
class LinkedFrame : public TWindowToolBaseFrame {
public:
    // Keeps a copy of the request it was built from and has a caption so the host can show it as a
    // tab.
    explicit LinkedFrame(const TTableLinkRequest& request) : Request(request) { SetCaption("linked"); }
    TTableLinkRequest Request;
};

// Owns the per-test services. Members are destroyed in reverse order, so the host and its views go
// first, before the scoped services they report to.
class ViewInTableToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets an empty settings file in its own temp folder, so profiles saved or
        // deleted in one test do not carry into the next.
        m_ini = std::make_unique<TAppIni>(test::makeTempFolder("ini") / "VantrelApp.ini");
        m_scopedIni = std::make_unique<ScopedAppIni>(*m_ini);
        notifier.Messages.clear();  // the new settings file's notice
    }
    void TearDown() override
    {
        // Closing every window ends each open table, which returns the filter's columns and
        // empties OpenTableViews, as the first test checks.
        host.closeAllWindows();
        // An empty factory makes later tests open the program's own views instead of LinkedFrame.
        TViewInTableTool::SetLinkedViewFactory({});
    }

    // Function-local static: the project is built on first use and shared by every test in this
    // program.
    static TableProject& Data()
    {
        static TableProject data;
        return data;
    }

    // A table of the task with that id, docked as the host's last tab.
    TViewInTableTool* Open(int taskId, const TExportDialogState& state = {})
    {
        // The view gets the host as parent and is wrapped in a dockable page added as the host's
        // last tab; IndexOf turns the task id into the index the view needs.
        auto* view = new TViewInTableTool(*Data().Project, Data().IndexOf(taskId), &host, state, handler);
        host.addPage(new TfDockableWindow(view, &host));
        return view;
    }

    template <class W>
    static W* Child(QWidget* parent, const char* name)
    {
        // findChild searches all descendants by object name. A missing object records a non-fatal
        // failure naming it and null is returned.
        W* w = parent->findChild<W*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void Click(QWidget* view, const char* name) { Child<QAbstractButton>(view, name)->click(); }
    // Runs a QAction directly without opening the menu that would normally hold it.
    static void Trigger(QWidget* view, const char* name)
    {
        QAction* action = Child<QAction>(view, name);
        action->setEnabled(true);  // as the menu would be just before it opens
        action->trigger();
    }
    // Text of the label that counts disabled rows, such as "Filtered datapoints: 3 of 120".
    static std::string Label(QWidget* view) { return Child<QLabel>(view, "lblFiltered")->text().toStdString(); }
    // Hidden grid columns in ascending order, so tests can compare against exact vectors.
    static std::vector<int> HiddenColumns(TViewInTableTool* view)
    {
        std::vector<int> hidden;
        for (int c = 0; c < view->Model()->columnCount(); ++c)
            if (view->Grid()->isColumnHidden(c))
                hidden.push_back(c);
        return hidden;
    }
    // Selects grid rows [first, last].
    static void SelectRows(TViewInTableTool* view, int first, int last)
    {
        auto* model = view->Model();
        // ClearAndSelect drops any earlier selection, and the rectangle spans every column so
        // selectedRows() reports these as whole rows.
        view->Grid()->selectionModel()->select(
            QItemSelection(model->index(first, 0), model->index(last, model->columnCount() - 1)),
            QItemSelectionModel::ClearAndSelect);
    }
    static std::string ReadFile(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        // Reads the whole file as raw bytes, so comparisons see the saved text exactly, line
        // endings included.
        return {std::istreambuf_iterator<char>(in), {}};
    }

    TErrors errors;
    // Each Scoped member is declared after the object it installs, so it is constructed after that
    // object and destroyed before it.
    ScopedAppErrors scopedErrors{errors};
    test::RecordingNotifier notifier;
    ScopedNotifier scopedNotifier{notifier};
    test::RecordingDialogs dialogs;
    ScopedDialogs scopedDialogs{dialogs};
    TStatusBarControllerClass status;
    ScopedStatusBarController scopedStatus{status};
    std::unique_ptr<TAppIni> m_ini;
    std::unique_ptr<ScopedAppIni> m_scopedIni;
    TProjectHandler handler;
    // Declared last, so it is destroyed first, taking the docked views with it.
    TDockableWindowControl host;
};

TEST_F(ViewInTableToolTest, AnIPTaskShowsEveryPointAndWindowInItsOwnTab)
{
    // The task object matching the view, needed for MakeCaption's expected "Survey Task:<id>
    // Table" text.
    const auto& task = *Data().Project->Tasks()[size_t(Data().IndexOf(Data().IPLine))];
    TViewInTableTool* view = Open(Data().IPLine);
    const std::string caption = "Survey Task:" + std::to_string(Data().IPLine) + " Table";
    EXPECT_EQ(TViewInTableTool::MakeCaption(*Data().Project, task), caption);
    EXPECT_TRUE(host.tabExists(caption));
    EXPECT_EQ(view->getHint(), "IP line");
    // Loading the table ends with the status bar showing "Done".
    EXPECT_EQ(status.State().MessageText, "Done");

    TTaskDataset& ds = view->Dataset();
    ASSERT_TRUE(ds.hasIP);
    ASSERT_EQ(ds.number_of_ip_values(), 3);
    const TViewInTableModel& model = *view->Model();
    EXPECT_EQ(model.rowCount(), ds.number_of_datapoints());
    // Three IP windows add six columns to the 40 of the resistivity-only line. Columns 33–35 hold
    // the IP windows and column 36 starts the IP voltages; the last column, 45, has no header.
    EXPECT_EQ(model.columnCount(), 46);
    EXPECT_EQ(model.headerData(35, Qt::Horizontal).toString(), "IP #3(mV/V)");
    EXPECT_EQ(model.headerData(36, Qt::Horizontal).toString(), "IP dV #1(mV)");
    EXPECT_EQ(model.headerData(45, Qt::Horizontal).toString(), "");
    // Rows start in the dataset's order.
    EXPECT_EQ(model.CellText(4, eDataColDPId).toStdString(), std::to_string(ds.DPID[4]));
    // UserRole carries the numeric value behind the cell, which must equal the shown text read as
    // a number.
    EXPECT_EQ(model.data(model.index(4, 33), Qt::UserRole).toDouble(), model.CellText(4, 33).toDouble());
    // Nothing is disabled yet, so the count starts at 0 of all data points.
    EXPECT_EQ(Label(view), "Filtered datapoints: 0 of " + std::to_string(ds.number_of_datapoints()));

    // Mode 1 starts with the "IP" profile: IP windows shown, Temp Log and
    // the IP delay window hidden, as are the columns the profile leaves out.
    auto* combo = Child<QComboBox>(view, "comboProfiles");
    EXPECT_EQ(combo->currentText(), "IP");
    // Opening the table also makes the IP profile, index 1 in the settings' list, the current
    // profile.
    EXPECT_EQ(AppIni().TableProfiles().CurrIndex(), 1);
    const std::vector<int> hidden = HiddenColumns(view);
    for (int c : {33, 34, 35, 36, 37, 38})
        EXPECT_EQ(std::count(hidden.begin(), hidden.end(), c), 0) << c;
    EXPECT_EQ(std::count(hidden.begin(), hidden.end(), 32), 1);
    // The filter's column flags are what the table shows.
    for (int kind = 0; kind < DataColumnCount; ++kind) {
        // FirstColumn gives the first grid column of a data kind; for kinds spread over several
        // columns, such as the IP windows, only that first column is compared with the filter
        // flag.
        const int column = model.Layout().FirstColumn(kind);
        EXPECT_EQ(ds.Filter->isDataColumnActive(kind), !view->Grid()->isColumnHidden(column)) << kind;
    }
    EXPECT_FALSE(ds.Filter->isDataColumnActive(eDataColLTemp));
    auto* checkIP = Child<QCheckBox>(view, "cbIpDelayWindow");
    // The delay-window box is both disabled and hidden for this task.
    EXPECT_FALSE(checkIP->isEnabled());
    EXPECT_FALSE(checkIP->isVisibleTo(view));

    // Closing gives the filter all its columns back.
    ASSERT_EQ(TViewInTableTool::OpenTableViews().size(), 1u);
    // Closing the host's windows removes the view from OpenTableViews and reactivates every data
    // column of the filter.
    host.closeAllWindows();
    EXPECT_TRUE(TViewInTableTool::OpenTableViews().empty());
    for (int kind = 0; kind < DataColumnCount; ++kind)
        EXPECT_TRUE(ds.Filter->isDataColumnActive(kind)) << kind;
}

TEST_F(ViewInTableToolTest, ADatasetThatCannotBeReadStopsTheTableBeforeItIsListed)
{
    const auto folder = test::makeTempFolder("gone");
    {
        ProjectDbBuilder b(folder / "project.db");
        SurveyOptions o;
        o.electrodes = 8;
        SurveyWriter(b).Add(SurveyKind::Wenner, "Line", o);
    }
    TInternalProject project(folder, folder / "project.db");
    project.InitTasks();
    // The database is removed after InitTasks, so the view's constructor cannot read the dataset
    // and must throw.
    std::filesystem::remove(folder / "project.db");
    // Constructed as a temporary rather than through Open, so if it throws, nothing is docked and
    // the checks below see no tab or registered view.
    EXPECT_ANY_THROW(TViewInTableTool(project, 0, &host, {}, handler));
    EXPECT_TRUE(TViewInTableTool::OpenTableViews().empty());
    EXPECT_EQ(host.count(), 0);
}

TEST_F(ViewInTableToolTest, ProfilesOfTheMeasureModesChooseTheStartingColumns)
{
    TViewInTableTool* res = Open(Data().ResistivityLine);
    EXPECT_EQ(Child<QComboBox>(res, "comboProfiles")->currentText(), "RES");
    EXPECT_EQ(res->Model()->columnCount(), 40);  // no IP columns
    // Exact hidden list for the "RES" profile. In this 40-column layout, column 36 is Temp Log,
    // which the IP line shifts elsewhere.
    EXPECT_EQ(HiddenColumns(res), (std::vector<int>{eDataColAY, eDataColAZ, eDataColBY, eDataColBZ, eDataColMY,
                                                    eDataColMZ, eDataColNY, eDataColNZ, eDataColFY, eDataColNote,
                                                    eDataColSP, eDataColIPDelayWindow, 36 /* Temp Log */}));

    // Modes 2 and 6: the columns of "RES" and "IP" together, no profile shown.
    TViewInTableTool* mixed = Open(TableProject::kMixedTask);
    // Measure modes 2 and 6 combine the RES and IP columns, so no single profile is selected, yet
    // the settings keep IP as current.
    EXPECT_EQ(Child<QComboBox>(mixed, "comboProfiles")->currentIndex(), -1);
    EXPECT_EQ(AppIni().TableProfiles().CurrIndex(), AppIni().TableProfiles().IndexOf("IP"));
    EXPECT_TRUE(Child<QCheckBox>(mixed, "cbIP")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(mixed, "cbVoltageOut")->isChecked());

    // Choosing a profile applies it.
    auto* combo = Child<QComboBox>(res, "comboProfiles");
    // setCurrentIndex alone does not emit activated, because Qt emits that only for user choices;
    // the explicit emit runs the view's profile handler.
    const int sp = combo->findText("SP");
    combo->setCurrentIndex(sp);
    emit combo->activated(sp);
    EXPECT_EQ(AppIni().TableProfiles().CurrIndex(), sp);
    EXPECT_TRUE(Child<QCheckBox>(res, "cbSP")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(res, "cbResistance")->isChecked());
    // The SP profile shows the SP column and hides resistance, and the check boxes follow.
    EXPECT_TRUE(res->Grid()->isColumnHidden(eDataColR));
    EXPECT_FALSE(res->Grid()->isColumnHidden(eDataColSP));
}

TEST_F(ViewInTableToolTest, ColumnBoxesHideTheirColumnsAndTheFilterFollows)
{
    TViewInTableTool* view = Open(Data().IPLine);
    TDatasetFilter& filter = *view->Dataset().Filter;
    // The X box hides all four electrode X columns, and the filter drops those kinds too.
    Click(view, "cbElectrodesX");
    for (int c : {eDataColAX, eDataColBX, eDataColMX, eDataColNX}) {
        EXPECT_TRUE(view->Grid()->isColumnHidden(c)) << c;
        EXPECT_FALSE(filter.isDataColumnActive(c)) << c;
    }
    // Unchecking IP hides the three IP window columns 33–35 but leaves the voltage columns from 36
    // on.
    Click(view, "cbIP");
    for (int c : {33, 34, 35})
        EXPECT_TRUE(view->Grid()->isColumnHidden(c)) << c;
    EXPECT_FALSE(view->Grid()->isColumnHidden(36));
    EXPECT_FALSE(filter.isDataColumnActive(eDataColIP));

    // The group box goes off with its last member.
    auto* group = Child<QCheckBox>(view, "cbElectrodeCoords");
    // With X already off and Y and Z turned off below, the group stays checked until its remaining
    // member goes.
    group->setChecked(true);
    for (const char* member : {"cbElectrodesY", "cbElectrodesZ"}) {
        if (Child<QCheckBox>(view, member)->isChecked())
            Click(view, member);
    }
    EXPECT_TRUE(group->isChecked());
    // Unchecking switch address leaves no member checked, so the group box turns off by itself.
    Click(view, "chkSwitchAddress");
    EXPECT_FALSE(group->isChecked());
    // Clicking the focus group box toggles it off, and all three of its members go off with it.
    Click(view, "cbFocusCoords");
    for (const char* member : {"cbFocusX", "cbFocusY", "cbFocusZ"})
        EXPECT_FALSE(Child<QCheckBox>(view, member)->isChecked()) << member;

    Click(view, "btnSelectNone");
    // Select None hides every column except one.
    EXPECT_EQ(HiddenColumns(view).size(), size_t(view->Model()->columnCount() - 1));  // the closing one stays
    Click(view, "btnSelectAll");
    // Select All shows everything except the IP delay window, whose box is disabled for this task;
    // the electrode group comes back on.
    EXPECT_EQ(HiddenColumns(view), std::vector<int>{eDataColIPDelayWindow});
    EXPECT_TRUE(group->isChecked());

    // ">" hides the panel and "<" shows it again.
    view->resize(1000, 500);
    auto* panel = Child<QScrollArea>(view, "ScrbColumns");
    auto* button = Child<QPushButton>(view, "btnShowHide");
    EXPECT_EQ(button->text(), ">");
    Click(view, "btnShowHide");
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(button->text(), "<");
    Click(view, "btnShowHide");
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(button->text(), ">");
}

// From the smallest window up nothing of the view is cut or lies on another
// control; where the tab is as low as on a 1366x768 laptop or taller, "Select
// All", "Select None" and the profiles are in sight without scrolling.
TEST_F(ViewInTableToolTest, TheColumnPanelFitsTheTabAndKeepsItsButtonsInSight)
{
    TViewInTableTool* view = Open(Data().IPLine);
    // The host must be shown so layouts give the view and its panel real geometry.
    host.show();
    auto* panel = Child<QScrollArea>(view, "ScrbColumns");
    struct Case {
        QSize tab;
        bool inSight;
    };
    // The tab of the smallest window, of 1024x600, 1366x768 and 1920x1080 screens.
    for (const Case& c : {Case{{340, 300}, false}, Case{{760, 470}, true}, Case{{1100, 640}, true},
                          Case{{1650, 960}, true}}) {
        SCOPED_TRACE(std::to_string(c.tab.width()) + "x" + std::to_string(c.tab.height()));
        host.resize(c.tab);
        // Posted layout and resize events are flushed before measuring, or the geometry would
        // still be from the previous size.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        std::string faults;
        for (const std::string& f : test::LayoutFaults(*view))
            faults += f + "\n";
        // All faults are joined into one string so a failure prints every problem at once.
        EXPECT_EQ(faults, "");
        if (!c.inSight)
            continue;
        const QRect shown = panel->viewport()->rect();
        for (const char* name : {"btnSelectAll", "btnSelectNone", "grpProfiles"}) {
            auto* w = Child<QWidget>(view, name);
            // Each widget's rectangle is mapped into viewport coordinates; it counts as in sight
            // only when the visible rectangle contains it whole.
            const QRect at(w->mapTo(panel->viewport(), QPoint(0, 0)), w->size());
            EXPECT_TRUE(shown.contains(at)) << name << " lies outside the panel's view";
        }
    }
}

TEST_F(ViewInTableToolTest, FilteringDisablesTheRowsShownWhateverTheirOrder)
{
    TViewInTableTool* view = Open(TableProject::kMixedTask);
    TTaskDataset& ds = view->Dataset();
    TViewInTableModel& model = *view->Model();
    // Shortcuts reach the grid of the active window.
    host.show();
    // Ctrl shortcuts reach the actions only when the grid has focus in the active window.
    QApplication::setActiveWindow(&host);
    view->Grid()->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    auto* filter = Child<QAction>(view, "miHidedatapoints");
    auto* show = Child<QAction>(view, "miShowdatapoints");
    // Nothing selected: nothing to filter.
    EXPECT_FALSE(filter->isEnabled());
    EXPECT_FALSE(show->isEnabled());

    SelectRows(view, 0, 2);
    EXPECT_TRUE(filter->isEnabled());
    // Hiding the same three rows twice still counts 3, because a row is disabled at most once.
    filter->trigger();
    EXPECT_EQ(Label(view), "Filtered datapoints: 3 of 120");
    filter->trigger();
    EXPECT_EQ(Label(view), "Filtered datapoints: 3 of 120");
    show->trigger();
    EXPECT_EQ(Label(view), "Filtered datapoints: 0 of 120");

    // Sort by resistivity, descending (a second click on the header).
    QHeaderView* header = view->Grid()->horizontalHeader();
    // Two calls act like two header clicks; the second leaves the order descending.
    header->setSortIndicator(eDataColRHO, Qt::AscendingOrder);
    header->setSortIndicator(eDataColRHO, Qt::DescendingOrder);
    for (int r = 1; r < model.rowCount(); ++r)
        ASSERT_GE(model.CellText(r - 1, eDataColRHO).toDouble(), model.CellText(r, eDataColRHO).toDouble());
    // Row 0 of the data has rho 100, the smallest finite value, so it cannot lead a descending
    // order.
    EXPECT_NE(model.DataRow(0), 0);
    // An infinite resistivity shows, and sorts, as -99999.
    EXPECT_EQ(model.DataRow(119), TableProject::kInfiniteRow);
    EXPECT_EQ(model.CellText(119, eDataColRHO), "-99999");

    SelectRows(view, 5, 7);
    // Ctrl+F disables the selected view rows. DataRow maps them back to dataset rows, which are
    // sorted to match the filter's ascending list.
    QTest::keyClick(view->Grid(), Qt::Key_F, Qt::ControlModifier);
    TIntegerArray expected{model.DataRow(5), model.DataRow(6), model.DataRow(7)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ds.Filter->getAllFilteredDataPoints(), expected);
    EXPECT_EQ(Label(view), "Filtered datapoints: 3 of 120");
    for (int r : {4, 5, 6, 7, 8}) {
        const bool disabled = r >= 5 && r <= 7;
        // Only rows 5–7 take the disabled colour; neighbouring rows 4 and 8 confirm that the
        // colour follows data rows, not view positions.
        EXPECT_EQ(model.data(model.index(r, 3), Qt::ForegroundRole) == QVariant(TViewInTableModel::DisabledColor()),
                  disabled)
            << r;
    }
    // The ids those rows show are the ids the exporters now skip.
    for (int r = 5; r <= 7; ++r)
        EXPECT_FALSE(ds.isDataPointEnabled(ds.getIndexOfDataPointID(model.CellText(r, eDataColDPId).toInt())));

    // The selection follows its rows through a sort.
    const int selectedData = model.DataRow(5);
    // Re-sorting by id moves rows. The selection must still hold the data row that sat at view row
    // 5, exactly once.
    header->setSortIndicator(eDataColDPId, Qt::AscendingOrder);
    const QModelIndexList rows = view->Grid()->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [&](const QModelIndex& i) { return model.DataRow(i.row()) == selectedData; }), 1);

    // Select all (Ctrl+A) and show brings every point back; the disabled rows
    // stay with the task after the view closes.
    QTest::keyClick(view->Grid(), Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A selects all 120 rows; Ctrl+F then disables them all and Ctrl+D enables them all.
    EXPECT_EQ(view->Grid()->selectionModel()->selectedRows().size(), 120);
    QTest::keyClick(view->Grid(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(Label(view), "Filtered datapoints: 120 of 120");
    QTest::keyClick(view->Grid(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(Label(view), "Filtered datapoints: 0 of 120");
    SelectRows(view, 0, 0);
    filter->trigger();
    // One row is disabled and the view closed; the filter still holds it, so disabled state
    // belongs to the dataset, not the view.
    host.closeAllWindows();
    EXPECT_EQ(ds.Filter->getAllFilteredDataPoints().size(), 1u);
    // Re-enabled because the shared project is reused by later tests.
    ds.Filter->enableAllDatapoints();
}

TEST_F(ViewInTableToolTest, ChannelsOfOneDataPointAreFilteredOneByOne)
{
    // A multi-channel task lists each data point once per channel, all with
    // the point's id: the row itself is disabled, never the block's first.
    TViewInTableTool* view = Open(Data().MultiChannel);
    TTaskDataset& ds = view->Dataset();
    ASSERT_GE(ds.number_of_datapoints(), 8);
    // Rows 0 and 1 carry the same point id, so a lookup by id would land on row 0; the filter must
    // list row 1 itself.
    ASSERT_EQ(ds.DPID[1], ds.DPID[0]);
    SelectRows(view, 1, 1);
    // false disables the selected rows and true re-enables them.
    view->SetDatapointActiveState(false);
    EXPECT_EQ(ds.Filter->getAllFilteredDataPoints(), TIntegerArray{1});
    EXPECT_EQ(Label(view), "Filtered datapoints: 1 of " + std::to_string(ds.number_of_datapoints()));
    view->SetDatapointActiveState(true);
    EXPECT_TRUE(ds.Filter->getAllFilteredDataPoints().empty());
}

TEST_F(ViewInTableToolTest, SavedProfilesReachEveryTableAndTheSettingsFile)
{
    TViewInTableTool* first = Open(Data().IPLine);
    TViewInTableTool* second = Open(Data().ResistivityLine);
    // The second table floats outside the host but must still receive profile changes.
    host.popupWindow(second->dockableWindow());  // a floating table is a table too
    TTableProfiles& profiles = AppIni().TableProfiles();
    const std::filesystem::path file = AppIni().Filename();

    // Refused names change nothing.
    const std::string before = ReadFile(file);
    // One answer per save click, consumed in order. The empty name gives the first notice and
    // "res" the third, the same read-only profile as "RES" in other letters.
    for (const char* name : {"", "RES", "res", "a=b"})
        dialogs.Answers.push_back(name);
    for (int i = 0; i < 4; ++i)
        Click(first, "btnSaveProfile");
    ASSERT_EQ(notifier.Texts().size(), 4u) << testing::PrintToString(notifier.Texts());
    EXPECT_EQ(notifier.Messages[0].Text, "Profile name cannot be empty. Save is aborted");
    EXPECT_EQ(notifier.Messages[0].Kind, TMessageKind::mkInformation);
    EXPECT_EQ(notifier.Messages[2].Text,
              "This profile already exists and is read-only.\r\nPlease try again and select another profile name");
    // Only the three profiles present from the start remain.
    EXPECT_EQ(profiles.Count(), 3);
    EXPECT_EQ(ReadFile(file), before);
    ASSERT_FALSE(dialogs.Requests.empty());
    EXPECT_EQ(dialogs.Requests[0].Caption, "KQ Vantrel");
    EXPECT_EQ(dialogs.Requests[0].Filter, "Please enter profile name");

    // A new name: stored, written, listed in both tables, shown by the saver.
    Click(first, "cbNote");
    // Surrounding spaces are trimmed, so the profile is stored as "Wide".
    dialogs.Answers.push_back(" Wide ");
    Click(first, "btnSaveProfile");
    ASSERT_EQ(profiles.Count(), 4);
    EXPECT_EQ(profiles.Item(3)->Name(), "Wide");
    // Column 12 of a profile matches the Note box of the table it was saved from.
    EXPECT_EQ(profiles.Item(3)->GetColumn(12), Child<QCheckBox>(first, "cbNote")->isChecked());
    // Profiles are written as "Name=..." lines; this one appears as soon as it is saved.
    EXPECT_NE(ReadFile(file).find("\nWide=0,"), std::string::npos);
    auto* firstCombo = Child<QComboBox>(first, "comboProfiles");
    auto* secondCombo = Child<QComboBox>(second, "comboProfiles");
    EXPECT_EQ(firstCombo->currentText(), "Wide");
    EXPECT_EQ(secondCombo->count(), 4);
    // The other table lists the new profile but keeps its own selection.
    EXPECT_EQ(secondCombo->currentText(), "RES");

    // The same name in other letters is the same profile: No keeps it, Yes replaces it.
    Click(first, "cbNote");
    dialogs.Answers.push_back("WIDE");
    // Answering No leaves the stored profile with its old Note flag.
    notifier.Answers.push_back(TAnswer::aNo);
    Click(first, "btnSaveProfile");
    EXPECT_EQ(notifier.Questions.back(), "Profile already exists. Do you want to replace it? (Y/N)");
    EXPECT_NE(profiles.Item(3)->GetColumn(12), Child<QCheckBox>(first, "cbNote")->isChecked());
    dialogs.Answers.push_back("WIDE");
    notifier.Answers.push_back(TAnswer::aYes);
    Click(first, "btnSaveProfile");
    EXPECT_EQ(profiles.Count(), 4);
    EXPECT_EQ(profiles.Item(3)->GetColumn(12), Child<QCheckBox>(first, "cbNote")->isChecked());

    // Deleting leaves the file as it is until the next save.
    const std::string saved = ReadFile(file);
    secondCombo->setCurrentIndex(profiles.IndexOf("RES"));
    notifier.Answers.push_back(TAnswer::aNo);
    Click(second, "btnDeleteProfile");
    EXPECT_EQ(notifier.Questions.back(), "Do you really want to delete profile \"RES\"?");
    EXPECT_EQ(profiles.Count(), 4);
    notifier.Answers.push_back(TAnswer::aYes);
    Click(second, "btnDeleteProfile");
    EXPECT_EQ(profiles.IndexOf("RES"), -1);
    EXPECT_EQ(firstCombo->count(), 3);
    EXPECT_EQ(firstCombo->currentText(), "Wide");
    EXPECT_EQ(secondCombo->count(), 3);
    // The second table had RES selected, so after the deletion it shows no profile, while the
    // first keeps "Wide".
    EXPECT_EQ(secondCombo->currentIndex(), -1);
    EXPECT_EQ(ReadFile(file), saved);

    // A table opened without its default profile shows every column.
    TViewInTableTool* third = Open(Data().ResistivityLine);
    EXPECT_EQ(Child<QComboBox>(third, "comboProfiles")->currentIndex(), -1);
    EXPECT_EQ(HiddenColumns(third), std::vector<int>{eDataColIPDelayWindow});
}

TEST_F(ViewInTableToolTest, ExportVisibleOpensTheExportDialogWithVisibleColumnsChecked)
{
    TExportDialogState mainState;
    mainState.ExportVisible = false;
    mainState.exportType = eftUSF;
    TViewInTableTool* view = Open(Data().IPLine, mainState);
    bool seen = false;
    TExportDialogState shown;
    // Trigger blocks while the modal dialog runs; a zero-delay timer fires inside its event loop,
    // records the form's state and rejects it.
    QTimer::singleShot(0, [&] {
        auto* form = view->findChild<TExportForm*>();
        // An ASSERT inside the lambda only returns from the lambda, so seen stays false and the
        // ASSERT after Trigger catches it.
        ASSERT_NE(form, nullptr);
        seen = form->isVisible() && form->isModal();
        shown = form->getState();
        form->reject();
    });
    Trigger(view, "miExportVisible");
    ASSERT_TRUE(seen);
    // The dialog opens with Export Visible checked and the USF type kept. The view changes its own
    // state while mainState stays false.
    EXPECT_TRUE(shown.ExportVisible);
    EXPECT_EQ(shown.exportType, eftUSF);
    EXPECT_TRUE(view->ExportState().ExportVisible);
    EXPECT_FALSE(mainState.ExportVisible);
    // Rejecting closes the form and removes it from the view.
    EXPECT_EQ(view->findChild<TExportForm*>(), nullptr);
}

TEST_F(ViewInTableToolTest, RowLinksOpenNewTabsForTheFirstSelectedRow)
{
    std::vector<TTableLinkRequest> asked;
    // Each link asks this factory for its frame, so every request is recorded and opens a
    // LinkedFrame tab.
    TViewInTableTool::SetLinkedViewFactory([&](const TTableLinkRequest& request) {
        asked.push_back(request);
        return new LinkedFrame(request);
    });
    // Without raw data, the waveform link must be disabled in the first table.
    Data().Project->SetHasRawData(false);
    TViewInTableTool* res = Open(Data().ResistivityLine);
    SelectRows(res, 0, 0);
    QMenu* menu = Child<QMenu>(res, "pmGridPopup");
    // Emitting the context-menu signal runs the code that sets each action's state; the menu is
    // hidden straight away.
    emit res->Grid()->customContextMenuRequested(QPoint(5, 5));
    menu->hide();
    // No raw data and no IP: those links are off.
    EXPECT_FALSE(Child<QAction>(res, "miViewWaveform")->isEnabled());
    EXPECT_FALSE(Child<QAction>(res, "miViewIPCurve")->isEnabled());
    EXPECT_FALSE(Child<QAction>(res, "miViewIPDecayForMeasureID")->isEnabled());
    // The pseudo-section item is hidden for this task, not merely disabled.
    EXPECT_FALSE(Child<QAction>(res, "miViewPseudoSection")->isVisible());
    EXPECT_FALSE(Child<QAction>(res, "mnuETD")->isEnabled());

    Data().Project->SetHasRawData(true);
    TViewInTableTool* view = Open(Data().IPLine);
    // Sorting descending by rho makes view rows differ from data rows. Rows 7–9 and then row 3 are
    // selected, so the smallest selected view row, 3, is the one the links must use.
    view->Grid()->horizontalHeader()->setSortIndicator(eDataColRHO, Qt::DescendingOrder);
    SelectRows(view, 7, 9);
    view->Grid()->selectionModel()->select(view->Model()->index(3, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    emit view->Grid()->customContextMenuRequested(QPoint(5, 5));
    Child<QMenu>(view, "pmGridPopup")->hide();
    for (const char* item : {"miViewWaveform", "miViewIPCurve", "miViewIPDecayForMeasureID"})
        EXPECT_TRUE(Child<QAction>(view, item)->isEnabled()) << item;

    const int tabs = host.count();
    using TView = TTableLinkRequest::TView;
    // Five triggers give five tabs; the repeated waveform link opens a second tab rather than
    // reusing the first.
    for (const char* item : {"miViewWaveform", "miViewIPCurve", "miViewIPDecayForMeasureID", "miViewWaveform",
                             "miViewPseudoSection"})
        Child<QAction>(view, item)->trigger();
    ASSERT_EQ(asked.size(), 5u);
    EXPECT_EQ(host.count(), tabs + 5);  // a new tab every time
    const TTaskDataset& ds = view->Dataset();
    // DataRow maps view row 3 to its dataset row, which every request's ids and channel must come
    // from.
    const size_t top = size_t(view->Model()->DataRow(3));  // the smallest selected row
    // IP curve opens the per-datapoint decay and the measure-id item the per-measurement decay.
    const TView kinds[] = {TView::Waveform, TView::IPDecayForDatapoint, TView::IPDecayForMeasurement, TView::Waveform};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(asked[i].View, kinds[i]);
        EXPECT_EQ(asked[i].Project, Data().Project.get());
        EXPECT_EQ(asked[i].TaskIndex, Data().IndexOf(Data().IPLine));
        EXPECT_EQ(asked[i].DataRow, int(top));
        EXPECT_EQ(asked[i].MeasureID, ds.MeasID[top]);
        EXPECT_EQ(asked[i].DatapointID, ds.DPID[top]);
        EXPECT_EQ(asked[i].Channel, ds.Channel[top]);
    }
    EXPECT_EQ(asked[4].View, TView::PseudoSection);

    // The opened views stay when the table closes.
    host.closePage(host.getPageIndex(view->dockableWindow()));
    EXPECT_EQ(host.count(), tabs + 4);
    Data().Project->SetHasRawData(false);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST_F(ViewInTableToolTest, TheProgramsOwnViewsOpenFromTheRows)
{
    // Raw data is turned on so the waveform link is available; TearDown has cleared the factory,
    // so the program's real views open.
    Data().Project->SetHasRawData(true);
    TViewInTableTool* view = Open(Data().IPLine);
    SelectRows(view, 2, 2);
    const int tabs = host.count();
    for (const char* item : {"miViewPseudoSection", "miViewWaveform", "miViewIPCurve", "miViewIPDecayForMeasureID"})
        Trigger(view, item);
    // Reset before the ASSERT below, so an early return cannot leave raw data on for later tests.
    Data().Project->SetHasRawData(false);
    ASSERT_EQ(host.count(), tabs + 4) << testing::PrintToString(notifier.Texts());
    // Tabs follow trigger order: pseudo-section, waveform, then two IP curve views.
    EXPECT_NE(dynamic_cast<TPseudoSectionToolBaseFrame*>(host.getPage(tabs)->getFrame()), nullptr);
    EXPECT_NE(dynamic_cast<TViewRawWaveformTool*>(host.getPage(tabs + 1)->getFrame()), nullptr);
    EXPECT_NE(dynamic_cast<TViewIPCurveTool*>(host.getPage(tabs + 2)->getFrame()), nullptr);
    EXPECT_NE(dynamic_cast<TViewIPCurveTool*>(host.getPage(tabs + 3)->getFrame()), nullptr);
    // The views may say what they lack (this project has no recordings); the
    // table itself failed nowhere.
    for (int i = 0; i < errors.Count(); ++i)
        EXPECT_NE(errors.Item(i)->CodeUnit, "ViewInTableToolFrame") << errors.Item(i)->Text;
    // The pseudo-section tab carries the caption that view builds from the project and task.
    EXPECT_EQ(host.getPage(tabs)->caption(),
              TPseudoSectionToolBaseFrame::MakeCaption(*Data().Project, *Data().Project->Tasks()[size_t(Data().IndexOf(Data().IPLine))]));
}

}  // namespace
}  // namespace qv
