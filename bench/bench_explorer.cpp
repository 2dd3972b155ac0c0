// Redrawing the project explorer over a storage folder of 200 projects of 10
// tasks each (one group per 20 projects, two known instruments), with a task
// selected so that the selection is found again, offscreen. The baseline in
// the same run builds the same tree of plain QTreeWidgetItems with the same
// texts, from texts prepared beforehand, in a tree of the same size.
//
// Goal: `ratio` (redraw / plain items) at most 2; `redraw_ms` is the
// absolute time of one redraw.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "OffscreenBenchmarkMain.h"
#include "app/ProjectExplorer.h"
#include "controllers/ProjectHandler.h"
#include "controllers/StatusBarController.h"
#include "instrument/InstrumentHandler.h"
#include "model/Errors.h"
#include "model/UserNotifier.h"
#include "support/fixtures/ProjectDbBuilder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kProjects = 200;
constexpr int kProjectsPerGroup = 20;
constexpr int kTasksPerProject = 10;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

class SilentNotifier : public qv::UserNotifier {
public:
    void Show(qv::TMessageKind, std::string_view text, std::string_view) override
    {
        std::cerr << "message: " << text << '\n';
    }
    qv::TAnswer Ask(std::string_view, bool, std::string_view) override { return qv::TAnswer::aNo; }
};

class NoStatus : public qv::StatusBarView {
public:
    void SetPanelWidths(int, int) override {}
    void SetPercentText(std::string_view) override {}
    void SetMessageText(std::string_view) override {}
    void SetBarVisible(bool) override {}
    void SetBarRange(int, int) override {}
    void SetBarPosition(int) override {}
};

// The storage folder, written once and loaded the way the main window loads
// it: a projects file written by the project handler, read by a new one.
struct Storage {
    SilentNotifier notifier;
    qv::ScopedNotifier scopedNotifier{notifier};
    qv::ScopedAppErrors errors;
    NoStatus status;
    qv::TStatusBarControllerClass statusBar{&status};
    qv::ScopedStatusBarController scopedStatusBar{statusBar};
    fs::path folder;
    qv::TProjectHandler projects;
    qv::TInstrumentHandler instruments;

    Storage()
    {
        std::string pattern = (fs::temp_directory_path() / "bench-explorer-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        folder = pattern;
        // One database, copied into every project folder under its own name.
        const fs::path model = folder / "model";
        qv::test::SampleProjectOptions options;
        options.tasks = kTasksPerProject;
        options.survey.electrodes = 12;
        options.survey.points = 4;
        qv::test::WriteSampleProject(model, options);
        {
            qv::TProjectHandler writer;
            writer.SetProjectsDir(folder);
            for (int p = 0; p < kProjects; ++p) {
                if (p % kProjectsPerGroup == 0)
                    writer.ProjectGroups().emplace_back(std::make_unique<qv::TInternalProjectGroup>(
                        "Survey area " + std::to_string(p / kProjectsPerGroup + 1), folder));
                const fs::path project = folder / ("Line" + std::to_string(p + 1));
                fs::create_directories(project);
                fs::copy_file(model / "project.db", project / "project.db");
                writer.AddProjectFromInstrumentToProjectGroup("Line " + std::to_string(p + 1), project / "project.db",
                                                              project.filename().string(),
                                                              *writer.ProjectGroups().back(), false);
            }
            if (!writer.Save())
                throw std::runtime_error("cannot write the projects file");
        }
        projects.SetProjectsDir(folder);
        if (!projects.LoadProjectGroups())
            throw std::runtime_error("the projects file did not load");
        instruments.Add(std::make_unique<qv::TInternalInstrument>("1042"));
        instruments.Add(std::make_unique<qv::TInternalInstrument>("1043"));
    }
    ~Storage()
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

// The texts of the explorer's tree, depth first, with each node's depth.
void CollectTexts(QTreeWidgetItem* item, int depth, std::vector<std::pair<int, QString>>& out)
{
    out.emplace_back(depth, item->text(0));
    for (int i = 0; i < item->childCount(); ++i)
        CollectTexts(item->child(i), depth + 1, out);
}

// The same tree of plain items: each subtree is built before it joins the
// tree, as the explorer does.
void BuildPlain(QTreeWidget& tree, const std::vector<std::pair<int, QString>>& texts)
{
    tree.setUpdatesEnabled(false);
    tree.clear();
    auto* root = new QTreeWidgetItem(QStringList(texts[0].second));
    tree.addTopLevelItem(root);
    std::vector<QTreeWidgetItem*> parents{root};
    std::vector<QTreeWidgetItem*> detached;
    for (std::size_t i = 1; i < texts.size(); ++i) {
        const int depth = texts[i].first;
        parents.resize(std::size_t(depth));
        auto* item = new QTreeWidgetItem(QStringList(texts[i].second));
        if (depth == 1) {
            detached.push_back(item);
        } else {
            parents.back()->addChild(item);
        }
        parents.push_back(item);
    }
    for (QTreeWidgetItem* child : detached) {
        root->addChild(child);
        child->setExpanded(true);
    }
    root->setExpanded(true);
    tree.setUpdatesEnabled(true);
}

void BM_RedrawProjectTree(benchmark::State& state)
{
    static Storage storage;
    qv::TProjectExplorer explorer(&storage.projects, &storage.instruments);
    explorer.resize(250, 900);
    explorer.show();
    explorer.RedrawProjectTree();
    // A task of the last project stays selected through every redraw.
    QTreeWidgetItem* lastGroup = explorer.GroupsRootNode()->child(explorer.GroupsRootNode()->childCount() - 1);
    QTreeWidgetItem* task = lastGroup->child(lastGroup->childCount() - 1)->child(4);
    explorer.tree()->setCurrentItem(task);
    const QString selected = task->text(0);

    std::vector<std::pair<int, QString>> texts;
    CollectTexts(explorer.tree()->topLevelItem(0), 0, texts);
    QTreeWidget plainTree;
    plainTree.setHeaderHidden(true);
    plainTree.setUniformRowHeights(true);
    plainTree.resize(250, 900);
    plainTree.show();

    double redraw = 0, plain = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        BuildPlain(plainTree, texts);
        const auto t1 = Clock::now();
        explorer.RedrawProjectTree();
        const auto t2 = Clock::now();
        plain += Seconds(t0, t1);
        redraw += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t1, t2));
    }
    if (!explorer.tree()->currentItem() || explorer.tree()->currentItem()->text(0) != selected)
        state.SkipWithError("the selected task was not found again");
    const double n = double(state.iterations());
    state.counters["nodes"] = double(texts.size());
    state.counters["redraw_ms"] = redraw / n * 1e3;
    state.counters["plain_ms"] = plain / n * 1e3;
    state.counters["ratio"] = redraw / plain;
}
BENCHMARK(BM_RedrawProjectTree)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);

}  // namespace

// Widgets need an application; no display is used.
int main(int argc, char** argv)
{
    return RunOffscreenBenchmarks<QApplication>(argc, argv);
}
