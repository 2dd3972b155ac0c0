// Every view and dialog over the sample project, on the screens surveyors
// carry: nothing may lie on another control, be cut by its window's edge or be
// squeezed below its size, and every window must lie inside the work area.
//
// The offscreen screen's size is fixed when the application starts, so each
// work area runs in a child process of this program started on a screen of
// that size. QV_LAYOUT_ALL=1 checks every view and dialog, listed or not;
// QV_LAYOUT_SHOTS=<folder> saves a picture of every window checked.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLegendMarker>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSplitter>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "app/AboutBox.h"
#include "app/MainCommands.h"
#include "app/MainWindowFixture.h"
#include "app/ProjectExplorer.h"
#include "app/SettingsForm.h"
#include "app/logic/ExplorerMenus.h"
#include "model/InternalProject.h"
#include "model/InternalTask.h"
#include "protocols/ui/ConvertADRtoXMLForm.h"
#include "protocols/ui/ConvertORGtoXMLForm.h"
#include "support/LayoutCheck.h"
#include "support/fixtures/FullWaveformFixtures.h"
#include "views/DockableWindow.h"
#include "views/ChartPanel.h"
#include "views/DockableWindowControl.h"
#include "views/PseudoSectionSettingsForm.h"
#include "views/PseudoSectionToolFrame.h"
#include "views/ShownChartText.h"
#include "views/WindowToolBaseFrame.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

struct WorkArea {
    int width, height;
    std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
// The window's minimum, a small netbook, and the two common field laptops.
const WorkArea kWorkAreas[] = {{600, 400}, {1024, 600}, {1280, 800}, {1366, 768}};
constexpr int kAreaCount = int(std::size(kWorkAreas));
// The height a window manager's title bar takes from a maximised window.
constexpr int kTitleBar = 30;

// Where each view and dialog is checked, by work area in the order above; a
// false marks a known fault still to be mended (QV_LAYOUT_ALL=1 shows it).
struct Row {
    const char* subject;
    bool fits[kAreaCount];
};
// clang-format off
const Row kRows[] = {
    // subject                              600x400 1024x600 1280x800 1366x768
    {"main window",                         {true , true , true , true }},
    {"main window with every view open",    {true , true , true , true }},
    {"explorer width",                      {true , true , true , true }},
    {"task summary docked",                 {true , true , true , true }},
    {"pseudosection docked",                {true , true , true , true }},
    {"IP decay docked",                     {true , true , true , true }},
    {"full waveform docked",                {true , true , true , true }},
    {"contact test docked",                 {true , true , true , true }},
    {"data table docked",                   {true , true , true , true }},
    {"electrode coordinates docked",        {true , true , true , true }},
    {"project summary docked",              {true , true , true , true }},
    {"task summary floating",               {true , true , true , true }},
    {"pseudosection floating",              {true , true , true , true }},
    {"IP decay floating",                   {true , true , true , true }},
    {"full waveform floating",              {true , true , true , true }},
    {"contact test floating",               {true , true , true , true }},
    {"data table floating",                 {true , true , true , true }},
    {"electrode coordinates floating",      {true , true , true , true }},
    {"project summary floating",            {true , true , true , true }},
    {"export dialog",                       {true , true , true , true }},
    {"spread and protocol on PC",           {true , true , true , true }},
    {"instrument address",                  {true , true , true , true }},
    {"data storage",                        {true , true , true , true }},
    {"ADR converter",                       {true , true , true , true }},
    {"ORG converter",                       {true , true , true , true }},
    {"pseudosection settings",              {true , true , true , true }},
    {"about box",                           {true , true , true , true }},
};
// clang-format on

bool CheckAll()
{
    const char* all = std::getenv("QV_LAYOUT_ALL");
    return all && std::string(all) == "1";
}

// The views of a task, opened from the task's popup as a user does.
const std::pair<TTaskCommand, const char*> kTaskViews[] = {
    {tcSummary, "task summary"},     {tcPseudosection, "pseudosection"},
    {tcIPDecayCurves, "IP decay"},   {tcFullWaveform, "full waveform"},
    {tcContactTest, "contact test"}, {tcTable, "data table"},
    {tcEditCoordinates, "electrode coordinates"},
};

struct LayoutFit : MainWindowFixture, ::testing::WithParamInterface<int> {
    const WorkArea area = kWorkAreas[GetParam()];
    QRect workArea;
    std::unique_ptr<TfQuendalineUtilitySoftwareMain> window;
    std::vector<std::string> faults;
    std::vector<std::string> checked;

    bool Wanted(const std::string& subject) const
    {
        if (CheckAll())
            return true;
        for (const Row& row : kRows)
            if (subject == row.subject)
                return row.fits[GetParam()];
        return false;
    }

    static void Settle()
    {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents();
            ProcessEventsFor(60);
        }
    }

    // Checks a window, or a part of one (a docked view) shown in `whole`.
    void Check(const std::string& subject, const QWidget& shown) { Check(subject, shown, shown); }
    void Check(const std::string& subject, const QWidget& shown, const QWidget& whole)
    {
        if (!Wanted(subject))
            return;
        checked.push_back(subject);
        Settle();
        if (const char* shots = std::getenv("QV_LAYOUT_SHOTS")) {
            QString name = QString::fromStdString(area.Name() + " " + subject + ".png").replace(' ', '_');
            const_cast<QWidget&>(whole).grab().save(QDir(QString::fromLocal8Bit(shots)).filePath(name));
        }
        LayoutCheckOptions options;
        options.workArea = workArea;
        for (const std::string& fault : LayoutFaults(shown, options))
            faults.push_back(subject + ": " + fault);
        // A chart's legend names every series in full: cut names cannot be told apart.
        for (TChartPanel* chart : shown.findChildren<TChartPanel*>())
            if (chart->isVisible())
                for (QLegendMarker* marker : chart->chart()->legend()->markers())
                    if (marker->isVisible() && !ChartShowsText(chart->chart(), marker->label()))
                        faults.push_back(subject + ": the legend cuts \"" + marker->label().toStdString() + "\"");
    }

    // One group holding the sample project with its full-waveform recordings.
    fs::path MakeSampleStorage()
    {
        const fs::path storage = root / "storage";
        const fs::path folder = storage / "Sample survey";
        WriteSampleProject(folder, SampleProjectOptions{});
        WriteSampleRawData(folder, 6);
        TProjectHandler handler;
        handler.SetProjectsDir(storage);
        auto& group =
            *handler.ProjectGroups().emplace_back(std::make_unique<TInternalProjectGroup>("Sample group", storage));
        handler.LinkDatabaseToProjectGroup(folder / "project.db", group);
        EXPECT_TRUE(handler.Save());
        return storage;
    }

    // Opening, floating and docking views leaves the explorer as wide as it was.
    void CheckExplorerWidth(int expected, const std::string& when)
    {
        if (!Wanted("explorer width"))
            return;
        checked.push_back("explorer width");
        Settle();
        const int width = window->findChild<QSplitter*>("spltMain")->sizes().value(0);
        if (width != expected)
            faults.push_back("explorer width: " + std::to_string(width) + " instead of " + std::to_string(expected) +
                             " " + when);
    }

    TMainCommands& Commands() { return *window->Commands(); }
    TDockableWindowControl& Host() { return *window->AppTabHost(); }
    QTreeWidgetItem* Project() { return window->Explorer()->GroupsRootNode()->child(0)->child(0); }

    // Right-clicks the node so that its popup's commands act on it.
    void RightClick(QTreeWidgetItem* node)
    {
        TProjectExplorer& explorer = *window->Explorer();
        node->parent()->setExpanded(true);
        explorer.tree()->scrollToItem(node);
        emit explorer.tree()->customContextMenuRequested(explorer.tree()->visualItemRect(node).center());
        if (QMenu* menu = Commands().PopupFor(node))
            menu->hide();
    }

    // The first task of the sample project that offers the command.
    QTreeWidgetItem* TaskOffering(TTaskCommand command)
    {
        QTreeWidgetItem* project = Project();
        for (int t = 0; t < project->childCount(); ++t) {
            TNodeItem* node = NodeOf(project->child(t));
            if (node && node->Task() && TaskCommandsEnabled(TaskFacts(*NodeOf(project)->Project(), *node->Task()))[command])
                return project->child(t);
        }
        return nullptr;
    }

    template <class T>
    T* ShownWindow()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<T*>(w); found && found->isVisible())
                return found;
        return nullptr;
    }

    void Run()
    {
        WriteSettings(2, MakeSampleStorage().string() + "/");
        window = Start();
        ASSERT_TRUE(window->Started());
        // Maximised as under a window manager: the work area less a title bar,
        // where the window's minimum leaves room for one.
        const QRect client = window->geometry(), outside = window->frameGeometry();
        QRect maximised = workArea.adjusted(client.left() - outside.left(), client.top() - outside.top(),
                                            client.right() - outside.right(), client.bottom() - outside.bottom());
        maximised.setTop(maximised.top() + kTitleBar);
        if (maximised.height() >= window->minimumHeight())
            window->setGeometry(maximised);
        else
            window->showMaximized();
        Settle();
        Check("main window", *window);
        const int explorerWidth = window->findChild<QSplitter*>("spltMain")->sizes().value(0);

        // Every view of a task, all open at once as tabs.
        std::vector<std::pair<std::string, QPointer<TfDockableWindow>>> views;
        auto opened = [&](const std::string& subject) {
            ASSERT_GT(Host().WindowCount(), int(views.size())) << subject << " did not open";
            views.emplace_back(subject, Host().DockedWindows().back());
        };
        for (const auto& [command, subject] : kTaskViews) {
            QTreeWidgetItem* task = TaskOffering(command);
            ASSERT_NE(task, nullptr) << "no task of the sample project offers the " << subject;
            RightClick(task);
            Commands().OpenTaskView(command);
            opened(subject);
        }
        Commands().OpenProjectSummary(NodeOf(Project())->Project());
        opened("project summary");
        if (HasFailure())
            return;

        for (auto& [subject, view] : views) {
            Host().setCurrentWidget(view);
            Check(subject + " docked", *view, *window);
        }
        // What the open views ask of the window must not push its frame apart.
        Check("main window with every view open", *window);
        CheckExplorerWidth(explorerWidth, "with every view open");
        for (auto& [subject, view] : views) {
            Commands().UndockTab(Host().indexOf(view));
            Settle();
            ASSERT_FALSE(view->isDocked()) << subject;
            Check(subject + " floating", *view);
            view->DockToParent();
        }
        CheckExplorerWidth(explorerWidth, "after every view floated and docked back");

        // The dialogs that open without an instrument.
        std::string dialog;
        Commands().SetDialogRunner([&](QDialog& shown) {
            shown.show();
            Check(dialog, shown);
            shown.reject();
            return int(QDialog::Rejected);
        });
        dialog = "export dialog";
        RightClick(TaskOffering(tcExport));
        Commands().OpenTaskView(tcExport);
        dialog = "spread and protocol on PC";
        Commands().OpenProtocolHandlingOnPC();
        dialog = "instrument address";
        window->Explorer()->tree()->setCurrentItem(window->Explorer()->InstrumentsRootNode());
        Commands().ConnectNewInstrument();

        for (auto& [subject, view] : views)
            if (auto* section = dynamic_cast<TPseudoSectionToolBaseFrame*>(view->getFrame())) {
                WhenDialogShows<TfrmPseudoSectionSettings>([&](TfrmPseudoSectionSettings* shown) {
                    Check("pseudosection settings", *shown);
                    shown->reject();
                });
                section->ShowChartSettings();
            }

        WhenDialogShows<TfrmSettings>([&](TfrmSettings* shown) {
            Check("data storage", *shown);
            shown->reject();
        });
        window->ChangeDataStorage();

        auto checkWindow = [&](const char* subject, QWidget* shown) {
            ASSERT_NE(shown, nullptr) << subject << " did not open";
            Check(subject, *shown);
            shown->close();
        };
        Commands().OpenADRConverter();
        checkWindow("ADR converter", ShownWindow<TfrmConvertADRtoXML>());
        Commands().OpenORGConverter();
        checkWindow("ORG converter", ShownWindow<TfrmConvertORGtoXML>());
        window->ShowAbout();
        checkWindow("about box", ShownWindow<TfrmAboutBox>());

        // A misspelt row would check nothing.
        for (const Row& row : kRows)
            if (row.fits[GetParam()]) {
                EXPECT_NE(std::find(checked.begin(), checked.end(), row.subject), checked.end())
                    << "no view or dialog is called \"" << row.subject << "\"";
            }
    }
    // On a screen of the work area's size (in the child process).
    void CheckHere()
    {
        workArea = QGuiApplication::primaryScreen()->availableGeometry();
        ASSERT_EQ(workArea.size(), QSize(area.width, area.height));
        Run();
        if (window)
            window->close();
        std::string all;
        for (const std::string& fault : faults)
            all += "\n  " + fault;
        EXPECT_TRUE(faults.empty()) << faults.size() << " layout faults at " << area.Name() << ":" << all;
        if (CheckAll()) {
            std::string seen;
            for (const std::string& s : checked)
                seen += "\n  " + s;
            std::cout << "checked at " << area.Name() << ":" << seen << "\n";
        }
    }

    // Runs this test again in a process whose screen has the work area's size.
    void CheckInChild()
    {
        const fs::path config = makeTempFolder("screen") / "screen.json";
        WriteFileAtomic(config, "{ \"screens\": [ { \"name\": \"main\", \"x\": 0, \"y\": 0, \"width\": " +
                                    std::to_string(area.width) + ", \"height\": " + std::to_string(area.height) +
                                    ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + QString::fromStdString(config.string()));
        env.insert("QV_LAYOUT_WORK_AREA", QString::fromStdString(area.Name()));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromStdString(std::string("--gtest_filter=") + self->test_suite_name() + "." +
                                            self->name())});
        // Only a hang runs into this deadline.
        const bool finished = child.waitForFinished(240000);
        if (!finished)
            child.kill();
        const std::string output = child.readAll().toStdString();
        ASSERT_TRUE(finished) << "the check at " << area.Name() << " hangs:\n" << output;
        EXPECT_EQ(child.exitCode(), 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        if (CheckAll())
            std::cout << output;
    }
};

TEST_P(LayoutFit, EveryViewAndDialogFits)
{
    const char* here = std::getenv("QV_LAYOUT_WORK_AREA");
    if (here && area.Name() == here)
        CheckHere();
    else
        CheckInChild();
}

INSTANTIATE_TEST_SUITE_P(WorkAreas, LayoutFit, ::testing::Range(0, kAreaCount),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return "At" + kWorkAreas[param.param].Name();
                         });

}  // namespace
}  // namespace qv::test
