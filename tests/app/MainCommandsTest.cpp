#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <chrono>
#include <optional>
#include <tuple>

#include "app/MainCommands.h"
#include "app/ExplorerInfoPanel.h"
#include "app/MainStatusBar.h"
#include "app/MainWindowFixture.h"
#include "app/ProjectExplorer.h"
#include "app/logic/WindowSizeRules.h"
#include "app/logic/ExplorerNodes.h"
#include "instrument/InstrumentHandler.h"
#include "instrument/ui/InstrumentIPForm.h"
#include "instrument/InternalInstrument.h"
#include "instrument/live/StandInAccess.h"
#include "instrument/live/StandInProjects.h"
#include "model/AppIni.h"
#include "model/InternalProject.h"
#include "model/InternalTask.h"
#include "model/WebMap.h"
#include "protocols/ui/UpdateQuendaline.h"
#include "support/UrlRecorder.h"
#include "views/ShowOnMapTool.h"
#include "views/DockableWindow.h"
#include "views/DockableWindowControl.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Owns the storage folder and the running main window; the helpers reach the command object, the
// explorer and the tab host through the window.
struct MainCommandsTest : MainWindowFixture {
    fs::path storage;
    std::unique_ptr<TfQuendalineUtilitySoftwareMain> window;

    void SetUp() override
    {
        // The instruments file holds one entry, which gives the explorer the first instrument node
        // that the instrument tests right-click.
        storage = MakeStorage(2);
        WriteTextFile(storage / "instruments.olmainstr",
                      FormatInstrumentsFile({{"1234", "10.0.0.5"}}));
        WriteSettings(2, storage.string() + "/");
        window = Start();
        // An assertion that fails in SetUp ends the test before its body runs.
        ASSERT_TRUE(window->Started());
    }
    void TearDown() override
    {
        // One test resets the window itself, so only a window that still exists is closed here.
        if (window)
            window->close();
    }
    TMainCommands& Commands() { return *window->Commands(); }
    TProjectExplorer& Explorer() { return *window->Explorer(); }
    TDockableWindowControl& Host() { return *window->AppTabHost(); }
    QTreeWidgetItem* Groups() { return Explorer().GroupsRootNode(); }
    // Projects are taken from the first group, and Task counts tasks from 0 within a project.
    QTreeWidgetItem* Project(int i) { return Groups()->child(0)->child(i); }
    QTreeWidgetItem* Task(int project, int task) { return Project(project)->child(task); }
    QAction* Item(const char* name) { return window->findChild<QAction*>(QString::fromLatin1(name)); }
    // A right-click on the node: selected, recorded, its popup prepared (and closed again).
    QMenu* RightClick(QTreeWidgetItem* node)
    {
        // Expanding the parent and scrolling to the node make it visible, so the centre of its
        // rectangle lies on the item.
        node->parent()->setExpanded(true);
        Explorer().tree()->scrollToItem(node);
        // Emitting the signal goes through the explorer's own right-click handling, which records
        // the node as the selection.
        emit Explorer().tree()->customContextMenuRequested(Explorer().tree()->visualItemRect(node).center());
        QMenu* menu = Commands().PopupFor(node);
        // The menu is hidden again at once so that no popup stays open while the test goes on.
        if (menu)
            menu->hide();
        return menu;
    }
    std::vector<std::string> Tabs()
    {
        std::vector<std::string> out;
        // Captions come in the host's tab order, which the tests compare by position.
        for (auto* w : Host().DockedWindows())
            out.push_back(w->caption());
        return out;
    }
    void WriteTextFile(const fs::path& file, const std::string& text) { WriteFileAtomic(file, text); }
};

TEST_F(MainCommandsTest, EveryTaskViewOpensOnceAndTheSelectionIsClearedAfterwards)
{
    const TTaskCommand commands[] = {tcSummary, tcPseudosection, tcTable, tcIPDecayCurves};
    // Each view is asked for twice; a second request for the same task must not add a tab, so four
    // views leave four tabs.
    for (TTaskCommand c : commands) {
        for (int twice = 0; twice < 2; ++twice) {
            // The right-click is repeated every time because each open clears the recorded task.
            RightClick(Task(0, 0));
            ASSERT_NE(Explorer().RecordedSelection().Project, nullptr);
            Commands().OpenTaskView(c);
            EXPECT_EQ(Explorer().RecordedSelection().TaskIndex, -1);
            EXPECT_EQ(Explorer().RecordedSelection().Project, nullptr);
        }
    }
    // Tabs keep the order in which they were opened; their captions end in fixed suffixes after
    // the task's name.
    const std::vector<std::string> tabs = Tabs();
    ASSERT_EQ(tabs.size(), 4u);
    EXPECT_EQ(tabs[3].substr(tabs[3].size() - 9), " IP decay");
    EXPECT_EQ(tabs[0].substr(tabs[0].size() - 14), " Task summary ");
    EXPECT_NE(tabs[1].find(" Task: "), std::string::npos);
    EXPECT_EQ(tabs[1].substr(tabs[1].size() - 14), " Pseudosection");
    EXPECT_EQ(tabs[2].substr(tabs[2].size() - 6), " Table");
    EXPECT_NE(tabs[2].find(" Task:"), std::string::npos);

    // Without a recorded task nothing opens.
    Commands().OpenTaskView(tcPseudosection);
    EXPECT_EQ(Tabs().size(), 4u);

    // The project summary by double-click opens once too.
    Commands().OpenProjectSummary(NodeOf(Project(1))->Project());
    Commands().OpenProjectSummary(NodeOf(Project(1))->Project());
    EXPECT_EQ(Tabs().size(), 5u);
    EXPECT_EQ(Tabs().back(), "Line 2 Project summary");
}

TEST_F(MainCommandsTest, TaskPopupFollowsTheTaskAndTabCommandsActOnTheRightTab)
{
    QMenu* menu = RightClick(Task(0, 0));
    // The task popup is found by its object name; its default action is the table view.
    ASSERT_EQ(menu, window->findChild<QMenu*>("pmTaskPopup"));
    EXPECT_TRUE(Item("miViewTaskProperties")->isEnabled());
    EXPECT_TRUE(Item("miViewInTable")->isEnabled());
    EXPECT_EQ(menu->defaultAction(), Item("miViewInTable"));

    // Four task summaries and one project summary make five tabs; CloseOtherTabs then keeps only
    // the tab at position 2.
    for (int p = 0; p < 2; ++p)
        for (int t = 0; t < 2; ++t) {
            RightClick(Task(p, t));
            Commands().OpenTaskView(tcSummary);
        }
    Commands().OpenProjectSummary(NodeOf(Project(0))->Project());
    ASSERT_EQ(Tabs().size(), 5u);
    const std::string third = Tabs()[2];
    Commands().CloseOtherTabs(2);
    EXPECT_EQ(Tabs(), std::vector<std::string>{third});

    // Ctrl+F4 closes the tab in front, whatever the last popup recorded.
    RightClick(Task(0, 0));
    Commands().OpenTaskView(tcSummary);
    // tagMenu makes tab 0 the target of the tab popup while tab 1, the new summary, is in front.
    // Close Current Tab has to remove tab 1 and leave the kept tab alone.
    Host().tagMenu(0);
    Host().setCurrentIndex(1);
    Item("miCloseCurrentTab")->trigger();
    EXPECT_EQ(Tabs(), std::vector<std::string>{third});
}

TEST_F(MainCommandsTest, ShowOnMapOpensOnePagePerUseAndGivesTheAddressWhenNoBrowserOpens)
{
    // The expected address is built by MapUrl from the second task's latitude and longitude.
    const TCoordinate at = NodeOf(Project(0))->Project()->Tasks()[1]->Coordinate();
    const std::string url = *MapUrl(at.Latitude, at.Longitude);
    {
        // The recorder lives only in this block, so the part below runs with the missing-browser
        // recorder alone.
        UrlRecorder browser;
        for (int use = 1; use <= 2; ++use) {
            RightClick(Task(0, 1));
            ASSERT_TRUE(Item("miTaskShowonmap")->isEnabled());
            Item("miTaskShowonmap")->trigger();
            // Each use opens another page, so the list grows by one identical address per trigger.
            EXPECT_EQ(browser.Urls, std::vector<std::string>(static_cast<size_t>(use), url));
        }
        EXPECT_EQ(Explorer().RecordedSelection().Project, nullptr);
        EXPECT_TRUE(Explorer().tree()->isEnabled());
        EXPECT_TRUE(Tabs().empty());
        EXPECT_TRUE(notifier.Messages.empty());
    }

    // No browser: the user is told, with the address to copy; the list keeps the entry.
    UrlRecorder none(UrlRecorder::Browser::Missing);
    // The count is read first, so the new entry is found at that position.
    const int entries = AppErrors().Count();
    RightClick(Task(0, 1));
    Item("miTaskShowonmap")->trigger();
    ASSERT_EQ(notifier.Messages.size(), 1u);
    EXPECT_EQ(notifier.Messages[0].Kind, TMessageKind::mkWarning);
    EXPECT_EQ(notifier.Messages[0].Text, "The map could not be opened in a web browser. Its address is:\n" + url);
    ASSERT_EQ(AppErrors().Count(), entries + 1);
    EXPECT_EQ(AppErrors().Item(entries)->Text, "No browser opened the map " + url);
}

TEST_F(MainCommandsTest, NewGroupsTakeAFreeNameAndEmptyNamesAreRefused)
{
    // Three answers for three prompts: a name already in use, as the expected "(0)" suffix shows,
    // a blank name, and a cancelled prompt.
    dialogs.Answers = {std::string("Survey group"), std::string("  "), std::nullopt};
    Commands().NewProjectGroup();
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Caption, "Add new project group");
    EXPECT_EQ(dialogs.Requests[0].Filter, "Enter new project group: ");
    ASSERT_EQ(window->AppProjectHandler()->ProjectGroups().size(), 2u);
    EXPECT_EQ(window->AppProjectHandler()->ProjectGroups()[1]->Name(), "Survey group(0)");
    EXPECT_EQ(Explorer().tree()->currentItem()->text(0).toStdString(), "Survey group(0)");
    // The new group is written to the projects file at once.
    EXPECT_NE(ReadFileBytes(storage / "projects.olmaproj").find("Survey group(0)"), std::string::npos);

    Commands().NewProjectGroup();
    EXPECT_EQ(notifier.Messages.back().Text, "Empty string is not allowed for Projectgroup names");
    // The third prompt is cancelled, so the group count stays at two.
    Commands().NewProjectGroup();
    EXPECT_EQ(window->AppProjectHandler()->ProjectGroups().size(), 2u);
}

TEST_F(MainCommandsTest, RemovingAProjectClosesItsViewsAndTouchesNoFile)
{
    RightClick(Task(0, 0));
    Commands().OpenTaskView(tcTable);
    RightClick(Task(1, 0));
    Commands().OpenTaskView(tcSummary);
    // Floating the first project's table checks that removal also reaches windows outside the tab
    // host.
    Host().popupWindow(0);  // the first project's table floats
    ASSERT_EQ(Host().FloatingWindows().size(), 1u);

    // The first question is answered No and the second Yes.
    notifier.Answers = {TAnswer::aNo, TAnswer::aYes};
    RightClick(Project(0));
    Commands().RemoveProject();
    EXPECT_EQ(Groups()->child(0)->childCount(), 2);
    // No new right-click is needed: after a No the recorded project is still the one to remove.
    Commands().RemoveProject();
    ASSERT_EQ(notifier.Questions.size(), 2u);
    EXPECT_EQ(notifier.Questions[1],
              "Are you sure you wish to remove the project Line 1? (No data will be deleted from disk)\n"
              "All currently opened tabs for this project will also be closed.");
    EXPECT_EQ(Groups()->child(0)->childCount(), 1);
    EXPECT_TRUE(Host().FloatingWindows().empty());
    EXPECT_EQ(Tabs().size(), 1u);
    EXPECT_TRUE(fs::exists(storage / "P1" / "project.db"));
    EXPECT_EQ(ReadFileBytes(storage / "projects.olmaproj").find("Line 1\""), std::string::npos);
}

TEST_F(MainCommandsTest, AnUndockedViewDocksBackAndIsFreedOnceWhenItsProjectOrTheProgramCloses)
{
    // Project removal runs first; closing the program ends the window, so it has to be the last
    // round.
    for (const bool programCloses : {false, true}) {
        SCOPED_TRACE(programCloses ? "the program closes" : "the project is removed");
        RightClick(Task(0, 0));
        Commands().OpenTaskView(tcSummary);
        RightClick(Task(0, 1));
        Commands().OpenTaskView(tcTable);
        const std::vector<std::string> opened = Tabs();
        ASSERT_EQ(opened.size(), 2u);
        // QPointer turns null once the view is deleted, and the destroyed counter shows whether
        // its frame was freed more than once.
        QPointer<TfDockableWindow> summary = Host().DockedWindows()[0];
        int freed = 0;
        QObject::connect(summary->getFrame(), &QObject::destroyed, [&freed] { ++freed; });

        auto undock = [&](int tab) {
            Host().tagMenu(tab);
            Item("miWindowTabPopupWindow")->trigger();
        };
        // Undocking goes through the tab popup: tagMenu picks the tab, then the popup's item
        // floats it.
        undock(0);
        ASSERT_EQ(Host().FloatingWindows(), std::vector<TfDockableWindow*>{summary.data()});
        QTest::mouseClick(summary->findChild<QPushButton*>("btnFloatDock"), Qt::LeftButton);
        // Docking back places the view at the end and makes it current, so the tab order is
        // reversed.
        EXPECT_EQ(Tabs(), (std::vector<std::string>{opened[1], opened[0]}));
        EXPECT_EQ(Host().currentWidget(), summary.data());
        EXPECT_TRUE(Host().FloatingWindows().empty());
        undock(1);
        ASSERT_EQ(Host().FloatingWindows().size(), 1u);

        if (programCloses) {
            window->close();
            EXPECT_TRUE(summary.isNull());
            // Resetting the pointer keeps TearDown from closing the window again.
            window.reset();
        } else {
            notifier.Answers = {TAnswer::aYes};
            RightClick(Project(0));
            Commands().RemoveProject();
            // Pending deferred deletions are run before the check, so a view freed through the
            // event loop counts as freed.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(summary.isNull());
            EXPECT_EQ(Host().WindowCount(), 0);
            // The next round works on the other project, now the first.
        }
        // The frame must be destroyed exactly once in each round.
        EXPECT_EQ(freed, 1);
    }
}

TEST_F(MainCommandsTest, ThePanelDescribesTheNodeSelectedAfterAGroupOrProjectCommand)
{
    auto page = [this] { return Explorer().InfoPanel()->Page(); };
    auto text = [this](const char* name) {
        return window->findChild<QLabel*>(QString::fromLatin1(name))->text().toStdString();
    };

    // The removed project's values do not stay on show for its neighbour.
    notifier.Answers = {TAnswer::aYes};
    RightClick(Project(0));
    ASSERT_EQ(text("lblProjectNameText"), "Line 1");
    // After the removal the group is current, and the panel must describe the group rather than
    // the removed project.
    Commands().RemoveProject();
    ASSERT_EQ(Explorer().tree()->currentItem(), Groups()->child(0));
    EXPECT_EQ(page(), TInfoPage::Other);
    EXPECT_EQ(text("lblOther1"), "Number of Projects:");
    EXPECT_EQ(text("lblOther1Text"), "1");

    // A new group is selected and described.
    RightClick(Project(0));
    // The group is added while a project is selected; the new group becomes current and shows zero
    // projects.
    dialogs.Answers = {std::string("East")};
    Commands().NewProjectGroup();
    ASSERT_EQ(Explorer().tree()->currentItem()->text(0).toStdString(), "East");
    EXPECT_EQ(page(), TInfoPage::Other);
    EXPECT_EQ(text("lblOther1Text"), "0");

    // Removing a group leaves its neighbour described.
    notifier.Answers = {TAnswer::aYes};
    // The second group is the one just added.
    RightClick(Groups()->child(1));
    Commands().RemoveGroup();
    ASSERT_EQ(Explorer().tree()->currentItem(), Groups()->child(0));
    EXPECT_EQ(text("lblOther1"), "Number of Projects:");
    EXPECT_EQ(text("lblOther1Text"), "1");
}

TEST_F(MainCommandsTest, ProjectTreeTogglesBackToItsWidthAndInstrumentItemsFollowTheConnection)
{
    auto* splitter = window->findChild<QSplitter*>("spltMain");
    // Toggling off collapses the first pane to 0, and toggling on restores the width it had
    // before.
    const int before = splitter->sizes()[0];
    Item("miProjectExplorer")->trigger();
    EXPECT_EQ(splitter->sizes()[0], 0);
    EXPECT_FALSE(Item("miProjectExplorer")->isChecked());
    Item("miProjectExplorer")->trigger();
    EXPECT_EQ(splitter->sizes()[0], before);
    EXPECT_TRUE(Item("miProjectExplorer")->isChecked());

    QTreeWidgetItem* instrument = Explorer().InstrumentsRootNode()->child(0);
    ASSERT_NE(instrument, nullptr);
    RightClick(instrument);
    // An instrument that is not connected offers only connect and delete.
    EXPECT_TRUE(Item("miInstrumentConnect")->isEnabled());
    EXPECT_TRUE(Item("miInstrumentDelete")->isEnabled());
    EXPECT_FALSE(Item("miInstrumentDisconnect")->isEnabled());
    EXPECT_FALSE(Item("miInstrumentUpdateFirmware")->isEnabled());
    EXPECT_FALSE(Item("miSendDataUploadText")->isVisible());
    // The data-upload item is hidden until this option is enabled, and it stays disabled without a
    // connection.
    Item("mnuEnableDataUpload")->trigger();
    RightClick(instrument);
    EXPECT_TRUE(Item("miSendDataUploadText")->isVisible());
    EXPECT_FALSE(Item("miSendDataUploadText")->isEnabled());

    // An instrument without an address opens no instrument dialog: it says so.
    std::vector<std::string> shown;
    // The runner records each dialog's title and answers Rejected, so no dialog is shown.
    Commands().SetDialogRunner([&](QDialog& d) {
        shown.push_back(d.windowTitle().toStdString());
        return int(QDialog::Rejected);
    });
    // The instrument entry has no known address, so the command stops before any dialog.
    Commands().UpdateInstrument(TUpdateCommand::ucUpdate);
    EXPECT_EQ(shown, std::vector<std::string>{});
    EXPECT_EQ(notifier.Texts(), std::vector<std::string>{"A connection cannot be made using IP address : no address is "
                                                          "known for the instrument; connect it first."});
}

// The instrument dialogs are configured for their command.
TEST_F(MainCommandsTest, TheUpdateDialogsOpenConfiguredForTheirCommand)
{
    QV_REQUIRE_STAND_IN();
    StandInInstrument standIn;
    ScopedInstrumentAccess access(AccessTo(standIn));
    ASSERT_EQ(window->AppInstrumentHandler()->ConnectNewInstrument(AddressOf(standIn)), eNewExists);
    RightClick(Explorer().InstrumentsRootNode()->child(0));
    std::vector<std::string> shown;
    Commands().SetDialogRunner([&](QDialog& d) {
        shown.push_back(d.windowTitle().toStdString());
        return int(QDialog::Rejected);
    });
    // Each command opens its own dialog, told apart by its title.
    Commands().UpdateInstrument(TUpdateCommand::ucUpdate);
    Commands().UpdateInstrument(TUpdateCommand::ucDataUpload);
    EXPECT_EQ(shown, (std::vector<std::string>{"Update Instrument", "Send Data Upload Information"}));
}

// Opens every view the tasks of the first project offer, and its summary.
void OpenEveryView(MainCommandsTest& t)
{
    struct View {
        TTaskCommand command;
        const char* item;
    };
    // Only views whose popup items are enabled for a task are opened, so the number of tabs
    // depends on the data; the callers expect at least seven.
    for (int task = 0; task < 2; ++task)
        for (const View& v : {View{tcSummary, "miViewTaskProperties"}, View{tcPseudosection, "miTaskShowPseudoSection"},
                              View{tcIPDecayCurves, "miViewIPDecayCurves"},
                              View{tcFullWaveform, "miTaskViewRawWaveform"},
                              View{tcContactTest, "miTaskViewElectrodeContactTest"}, View{tcTable, "miViewInTable"},
                              View{tcEditCoordinates, "miEditElectrodeCoordinates"}}) {
            t.RightClick(t.Task(0, task));
            if (t.Item(v.item)->isEnabled())
                t.Commands().OpenTaskView(v.command);
        }
    t.Commands().OpenProjectSummary(NodeOf(t.Project(0))->Project());
}

// The explorer keeps the width it started with, or the one the user dragged
// it to, whatever views open, float or close and however small the window gets.
TEST_F(MainCommandsTest, TheExplorerKeepsItsWidthWhileViewsComeAndGoAndTheWindowResizes)
{
    auto* splitter = window->findChild<QSplitter*>("spltMain");
    auto explorerWidth = [&] {
        // Pending layout requests and events are processed first, so the splitter reports the
        // width after the latest change.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        return splitter->sizes()[0];
    };
    // Window sizes from small to large, each checked after the resize.
    const QSize sizes[] = {{600, 400}, {900, 600}, {1366, 768}, {1016, 887}};
    auto keeps = [&](int width) {
        EXPECT_EQ(explorerWidth(), width);
        OpenEveryView(*this);
        EXPECT_GE(Tabs().size(), 7u);
        EXPECT_EQ(explorerWidth(), width);
        for (const QSize& size : sizes) {
            window->resize(size);
            EXPECT_EQ(explorerWidth(), width) << size.width() << "x" << size.height();
        }
        // Undocking, closing one tab and closing all views each change what the tab host holds.
        Commands().UndockTab(0);
        EXPECT_EQ(explorerWidth(), width);
        Commands().CloseTab(0);
        EXPECT_EQ(explorerWidth(), width);
        window->CloseAllViews();
        EXPECT_EQ(explorerWidth(), width);
    };
    {
        SCOPED_TRACE("at start");
        keeps(kExplorerWidth);
    }
    // The user drags the handle 70 pixels to the right.
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint grip = handle->rect().center();
    // Press, move and release on the handle itself make the drag; the run after it expects the new
    // width to be kept.
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(70, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(70, 0));
    {
        SCOPED_TRACE("after a drag");
        keeps(kExplorerWidth + 70);
    }
}

// "Next Tab" and "Previous Tab" act from every control of the window, the
// table's grid included, whose own Ctrl+Tab would move its current cell.
TEST_F(MainCommandsTest, NextAndPreviousTabSwitchTabsWhereverTheFocusIs)
{
    for (TTaskCommand command : {tcSummary, tcTable, tcPseudosection}) {
        RightClick(Task(0, 0));
        Commands().OpenTaskView(command);
    }
    ASSERT_EQ(Tabs().size(), 3u);
    // Shortcuts reach only the active window, so the window is made active first.
    QApplication::setActiveWindow(window.get());
    // The table tab's grid is found by its object name; it is the control whose own Ctrl+Tab would
    // otherwise move the current cell.
    auto* grid = Host().widget(1)->findChild<QTableView*>("gridDataValues");
    ASSERT_NE(grid, nullptr);
    struct Focus {
        const char* name;
        int tab;  // the tab that shows it, -1 for the explorer
        QWidget* widget;
    };
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int step;
    };
    for (const Focus& f : {Focus{"grid", 1, grid}, Focus{"explorer", 0, Explorer().tree()},
                           Focus{"summary", 0, Host().widget(0)}, Focus{"pseudosection", 2, Host().widget(2)}}) {
        // Ctrl+Shift+Tab is sent in both key forms, as Backtab and as Tab with Shift.
        for (const Key& k : {Key{Qt::Key_Tab, Qt::ControlModifier, 1},
                             Key{Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
                             Key{Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, -1}}) {
            SCOPED_TRACE(std::string(f.name) + (k.step > 0 ? " Ctrl+Tab" : " Ctrl+Shift+Tab") +
                         (k.key == Qt::Key_Backtab ? " (Backtab)" : ""));
            Host().setCurrentIndex(f.tab < 0 ? 0 : f.tab);
            QWidget* target = f.widget;
            // A view that takes no Tab focus itself is stood for by its first visible, enabled
            // child that does.
            if (!(target->focusPolicy() & Qt::TabFocus))
                for (QWidget* child : f.widget->findChildren<QWidget*>())
                    if (child->isVisible() && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus)) {
                        target = child;
                        break;
                    }
            target->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), target);
            // The grid's current cell is set before each key and checked after it, so a key taken
            // by the grid would show up as a moved cell.
            grid->setCurrentIndex(grid->model()->index(1, 1));
            const int before = Host().currentIndex();
            QTest::keyClick(target, k.key, k.modifiers);
            // Adding the tab count before the modulo keeps the result non-negative. From tab 0 a
            // step of −1 gives (0 − 1 + 3) % 3 = 2, the last tab.
            EXPECT_EQ(Host().currentIndex(), (before + k.step + 3) % 3);
            EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 1));
        }
    }

    // A floating view is still one of the window's views: from its grid the
    // keys switch the window's (now two) tabs.
    Host().popupWindow(1);
    ASSERT_EQ(Host().FloatingWindows().size(), 1u);
    ASSERT_EQ(Tabs().size(), 2u);
    QWidget* floating = Host().FloatingWindows().front();
    ASSERT_EQ(grid->window(), floating);
    // The grid now belongs to the floating window, which is made active so the keys are delivered
    // there.
    QApplication::setActiveWindow(floating);
    for (const auto& [key, modifiers, step] :
         {std::tuple{Qt::Key_Tab, Qt::KeyboardModifiers(Qt::ControlModifier), 1},
          std::tuple{Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
          std::tuple{Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, -1}}) {
        SCOPED_TRACE(std::string("floating grid") + (step > 0 ? " Ctrl+Tab" : " Ctrl+Shift+Tab"));
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(1, 1));
        const int before = Host().currentIndex();
        QTest::keyClick(grid, key, modifiers);
        // Two tabs remain, so the wrap is taken modulo 2.
        EXPECT_EQ(Host().currentIndex(), (before + step + 2) % 2);
        EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 1));
    }
}

// The explorer empties its groups before a download changes them; it shows
// them again with the new project as soon as the download has ended, not
// only when the dialog closes.
TEST_F(MainCommandsTest, ADownloadIntoAGroupIsShownWhileTheDialogIsOpen)
{
    QV_REQUIRE_STAND_IN();
    StandInInstrument standIn;
    ScopedInstrumentAccess access(AccessTo(standIn));
    WriteStandInProject(standIn, "p1", "Riverbank line 1", ManyRawFiles(1, 2, 1000));
    ASSERT_EQ(window->AppInstrumentHandler()->ConnectNewInstrument(AddressOf(standIn)), eNewExists);
    Explorer().RedrawProjectTree();
    RightClick(Explorer().InstrumentsRootNode()->child(0));
    // Import folder and project-group settings for the download; the group's project list is
    // checked afterwards.
    AppIni().SetImportDir((root / "Surveys").string());
    AppIni().SetUseStartForAll(true);
    AppIni().SetAddToProjGrp(true);
    AppIni().SetRecUsedProjGrp("Survey group");

    QStringList shownWhileOpen;
    Commands().SetDialogRunner([&](QDialog& dialog) {
        // The dialog is shown instead of executed, so the runner drives it directly while it is
        // open.
        dialog.show();
        auto* log = dialog.findChild<QPlainTextEdit*>("memLog");
        // Waits in 20 ms steps, at most about 10 seconds, for the log to report that the project
        // list was read.
        for (int waited = 0; waited < 10000 && !log->toPlainText().contains("Project list read"); waited += 20)
            QTest::qWait(20);
        auto* list = dialog.findChild<QTreeWidget*>("lstProjects");
        // Any list other than a single project rejects the dialog, and the assertion after
        // ManageProjects then fails on the count.
        if (!list || list->topLevelItemCount() != 1)
            return int(QDialog::Rejected);
        list->topLevelItem(0)->setCheckState(0, Qt::Checked);
        dialog.findChild<QPushButton*>("btnDownload")->click();
        // After a short wait the explorer is read while the dialog is still open, so a tree
        // refreshed only when the dialog closes would give the wrong list.
        QTest::qWait(50);
        // An emptied tree has no groups node at all.
        if (QTreeWidgetItem* groups = Groups(); groups && groups->childCount() > 0)
            for (int i = 0; i < groups->child(0)->childCount(); ++i)
                shownWhileOpen << groups->child(0)->child(i)->text(0);
        // Screenshots are saved only when the QV_SCREENSHOTS environment variable names a folder.
        if (const char* folder = std::getenv("QV_SCREENSHOTS")) {
            window->grab().save(QString::fromUtf8(folder) + "/main_window_after_download.png");
            dialog.grab().save(QString::fromUtf8(folder) + "/manage_projects_in_main_window.png");
        }
        dialog.reject();
        return int(QDialog::Rejected);
    });
    Commands().ManageProjects();
    // The group held three projects while the dialog was open, one of them the downloaded one, and
    // still holds three after it has closed.
    ASSERT_EQ(shownWhileOpen.size(), 3) << shownWhileOpen.join(", ").toStdString();
    EXPECT_TRUE(shownWhileOpen.filter("Riverbank line 1").size() == 1) << shownWhileOpen.join(", ").toStdString();
    EXPECT_EQ(Groups()->child(0)->childCount(), 3);
}

using Clock = std::chrono::steady_clock;
// The End key must end a wait within this time, well below kHungMs, so an ignored key shows up as
// a failure.
constexpr auto kStopHonouredWithin = std::chrono::seconds(2);
// Far beyond the stop: a wait that the End key does not end runs that long.
constexpr int kHungMs = 6000;

// Access values for instruments at local ports that refuse or never answer.
TInstrumentAccess LocalAccess(const fs::path& root, int timeoutMs)
{
    // All four timeouts get the same value, and the known-hosts file lies under the test's root
    // folder.
    TInstrumentAccess access;
    access.KnownHostsFile = root / "known_hosts";
    access.SftpConnectTimeoutMs = access.SftpIdleTimeoutMs = timeoutMs;
    access.CommandConnectTimeoutMs = access.CommandTimeoutMs = timeoutMs;
    return access;
}

// A local address with the given port, in host:port form.
std::string Local(int port) { return "127.0.0.1:" + std::to_string(port); }

bool PanelShows(const QWidget& window, const QString& text)
{
    // Looks for a visible label with exactly this text anywhere in the window.
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text)
            return true;
    return false;
}

// Manage Projects for an instrument that hangs: while the probe waits the
// window is painted (a timer fires), the menus are off and another command
// is refused; the End key ends the wait at once, no dialog opens, nothing is
// said, and the instrument is left as it was.
TEST_F(MainCommandsTest, TheEndKeyStopsTheProbeOfAHungInstrumentWithTheWindowAlive)
{
    SilentListener hung;
    ScopedInstrumentAccess access(LocalAccess(root, kHungMs));
    TInternalInstrument& instrument = *window->AppInstrumentHandler()->Item(0);
    // The listener's port becomes the instrument's address; with a 6 second timeout the probe
    // would otherwise wait that long.
    instrument.SetConnectedIP(Local(hung.Port()));
    RightClick(Explorer().InstrumentsRootNode()->child(0));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    int opened = 0, ticks = 0;
    Commands().SetDialogRunner([&](QDialog&) {
        ++opened;
        return int(QDialog::Rejected);
    });
    // The ticker counts turns of the event loop. At least five ticks in the 600 ms before the key
    // show that events kept being handled during the probe.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    std::optional<Clock::time_point> pressed;
    bool menusOff = false;
    QString statusWhileWaiting;
    int ticksBefore = 0;
    // Runs inside the probe's wait. It notes the menu bar state and status text, tries another
    // command, which must be refused without a message, and then presses End.
    QTimer::singleShot(600, window.get(), [&] {
        menusOff = !window->menuBar()->isEnabled();
        statusWhileWaiting = window->StatusBarPanels()->messageText();
        ticksBefore = ticks;
        Item("miInstrumentSetTimezone")->trigger();
        pressed = Clock::now();
        QTest::keyClick(window.get(), Qt::Key_End);
    });
    Commands().ManageProjects();
    const Clock::time_point ended = Clock::now();

    ASSERT_TRUE(pressed.has_value()) << "no event was handled while the probe waited";
    // The time from the key press to the end of ManageProjects must stay below
    // kStopHonouredWithin.
    EXPECT_LT(ended - *pressed, kStopHonouredWithin);
    EXPECT_GE(ticksBefore, 5);
    EXPECT_TRUE(menusOff);
    EXPECT_EQ(statusWhileWaiting.toStdString(), "Waiting for the instrument... Press End to stop.");
    EXPECT_EQ(window->StatusBarPanels()->messageText().toStdString(), "");
    EXPECT_TRUE(window->menuBar()->isEnabled());
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(notifier.Texts(), std::vector<std::string>{});
    // The instrument keeps its address, and its stop flag is cleared again.
    EXPECT_EQ(instrument.IpNo(), Local(hung.Port()));
    EXPECT_FALSE(instrument.Connector().EscPressed);
}

// A probe that cannot connect says why at once, opens no dialog and shows
// the instrument disconnected in the explorer and its panel.
TEST_F(MainCommandsTest, AProbeThatCannotConnectTellsWhyAndOpensNoDialog)
{
    QV_REQUIRE_STAND_IN();
    StandInInstrument standIn;
    ScopedInstrumentAccess access(AccessTo(standIn, 1000));
    TInstrumentHandler& handler = *window->AppInstrumentHandler();
    const std::string address = AddressOf(standIn);
    const std::string prefix = "A connection cannot be made using IP address " + address + ": ";
    struct Case {
        const char* Name;
        std::function<void()> Break, Mend;
        std::string Text;
    };
    const Case cases[] = {
        {"switched off", [&] { standIn.Stop(); }, [&] { standIn.Start(); },
         prefix + "the connection was refused (is the instrument switched on?)."},
        {"hung", [&] { standIn.SuspendServer(); }, [&] { standIn.ResumeServer(); },
         prefix + "the instrument does not answer."},
        {"swapped", [&] { standIn.Rekey(); }, [&] {}, prefix + "the instrument there presented another host key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        notifier.Messages.clear();
        // Connecting anew in each round makes the node show as connected before the break.
        ASSERT_EQ(handler.ConnectNewInstrument(address), eNewExists);
        QTreeWidgetItem* node = Explorer().InstrumentsRootNode()->child(0);
        RightClick(node);
        Explorer().UpdateNode(node);
        ASSERT_EQ(static_cast<TNodeTreeItem*>(node)->ImageIndex(), InstrumentImageIndex(true));
        c.Break();
        // Existing sessions are ended, so the probe has to connect again and meets the break.
        standIn.KillSessions();
        int opened = 0;
        Commands().SetDialogRunner([&](QDialog&) {
            ++opened;
            return int(QDialog::Rejected);
        });
        Commands().ManageProjects();
        EXPECT_EQ(opened, 0);
        ASSERT_EQ(notifier.Texts().size(), 1u);
        // Only the start of the message is compared, since a message may go on after it.
        EXPECT_THAT(notifier.Texts()[0], ::testing::StartsWith(c.Text));
        EXPECT_EQ(static_cast<TNodeTreeItem*>(node)->ImageIndex(), InstrumentImageIndex(false));
        EXPECT_TRUE(PanelShows(*window, "Not connected"));
        c.Mend();
    }
    // Messages are cleared each round, so this is the host-key case's message, which adds advice
    // to remove the instrument and connect it again.
    EXPECT_THAT(notifier.Texts()[0], ::testing::HasSubstr("remove it in the explorer and connect it anew."));
}

// Connect and Connect New Instrument name the reason of a failure; the End
// key stops either at once, with nothing said and nothing added.
TEST_F(MainCommandsTest, ConnectingTellsWhyItFailedAndTheEndKeyStopsIt)
{
    SilentListener hung;
    ScopedInstrumentAccess access(LocalAccess(root, kHungMs));
    TInstrumentHandler& handler = *window->AppInstrumentHandler();
    RightClick(Explorer().InstrumentsRootNode()->child(0));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    std::string address;
    // The runner fills the address form and accepts it, taking the place of the user typing the
    // address.
    Commands().SetDialogRunner([&](QDialog& d) {
        static_cast<TInstrumentIPForm&>(d).SetIPAddress(address);
        return int(QDialog::Accepted);
    });

    // At a port that refuses connections, both commands report the refusal and no instrument is
    // added.
    address = Local(ClosedPort());
    const std::string refused =
        "A connection cannot be made using IP address " + address + ": the connection was refused (is the instrument switched on?).";
    Commands().ConnectInstrument();
    Commands().ConnectNewInstrument();
    EXPECT_EQ(notifier.Texts(), (std::vector<std::string>{refused, refused}));
    EXPECT_EQ(handler.Count(), 1);

    notifier.Messages.clear();
    address = Local(hung.Port());
    for (const auto& command : {std::function<void()>([&] { Commands().ConnectInstrument(); }),
                                std::function<void()>([&] { Commands().ConnectNewInstrument(); })}) {
        std::optional<Clock::time_point> pressed;
        // The End key is pressed 400 ms into each connect, from inside its wait.
        QTimer::singleShot(400, window.get(), [&] {
            pressed = Clock::now();
            QTest::keyClick(window.get(), Qt::Key_End);
        });
        command();
        ASSERT_TRUE(pressed.has_value()) << "no event was handled while connecting";
        EXPECT_LT(Clock::now() - *pressed, kStopHonouredWithin);
    }
    // A stopped connect says nothing and adds no instrument.
    EXPECT_EQ(notifier.Texts(), std::vector<std::string>{});
    EXPECT_EQ(handler.Count(), 1);
}

}  // namespace
}  // namespace qv::test
