/*
 * Tests the project summary tab, which lists each task of a project in an eight-column grid, and
 * TShowOnMapTool, which opens a map address for a task's position. Each test writes a project
 * database into a new temp folder and opens it through OpenProject. It then reads the result from
 * the grid's model, the status-bar recorder or the recorded URLs.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableView>

#include "views/ProjectSummaryFrame.h"
#include "views/ProjectSummaryFixtures.h"
#include "views/ShowOnMapTool.h"
#include "model/WebMap.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Collects the display text of every column of one model row, so that a whole row can be compared
// in one EXPECT.
std::vector<std::string> Row(QAbstractItemModel* m, int row)
{
    std::vector<std::string> out;
    for (int c = 0; c < m->columnCount(); ++c)
        out.push_back(m->index(row, c).data().toString().toStdString());
    return out;
}

TEST(ProjectSummaryFrame, OneRowPerTaskUnderTheHeader)
{
    test::ViewFixture f;
    const fs::path folder = test::makeTempFolder("summary");
    {
        // The builder lives only in this block, so it is gone before OpenProject reads the
        // database.
        test::ProjectDbBuilder b(folder / "project.db");
        // Task 3 gets X spacing 2.5, and its session's MeasureMode 1 shows as RES/IP50. Task 4's
        // value 5 has no name and shows as an error text in the Mode column.
        b.task(3, "Line A", "2026-05-14 09:30:05", {2.5, 0, 0}, 3);
        b.session(1, 3, "2026-05-14 09:30:05");
        b.acq(3, 1, "MeasureMode", "1");
        b.task(4, "Line B", "2026-05-15 10:00:00", {1, 0.5, 0}, 1);
        b.session(2, 4, "2026-05-15 10:00:00");
        b.acq(4, 2, "MeasureMode", "5");
    }
    auto project = test::OpenProject(folder, "Survey");
    auto* view = f.Dock(new TProjectSummaryFrame(project.get()));
    EXPECT_EQ(view->Caption(), "Survey Project summary");
    EXPECT_EQ(view->getHint(), "Survey");
    QAbstractItemModel* m = view->gridTasks->model();
    ASSERT_EQ(m->rowCount(), 2);
    std::vector<std::string> headers;
    for (int c = 0; c < m->columnCount(); ++c)
        headers.push_back(m->headerData(c, Qt::Horizontal).toString().toStdString());
    EXPECT_EQ(headers, (std::vector<std::string>{"No", "Name", "Date & Time", "X spac.", "Y spac.", "Z spac.",
                                                 "No of data", "Mode"}));
    // No of data is 0 because no data points are written for the task.
    EXPECT_EQ(Row(m, 0), (std::vector<std::string>{"3", "Line A", "2026-05-14 09:30:05", "2.5", "0", "0", "0",
                                                   "RES/IP50"}));
    EXPECT_EQ(Row(m, 1)[7], "Illegal measure mode value: 5");
    // Only the right-alignment bit is tested; the vertical alignment may be anything.
    EXPECT_EQ(m->index(0, 7).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(view->gridTasks->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
    EXPECT_EQ(view->gridTasks->horizontalHeader()->sectionSize(2), 140);
    EXPECT_EQ(view->gridTasks->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(f.statusView.MessageText(), "Showing project summary");
}

TEST(ProjectSummaryFrame, AProjectWithoutTasksOpensWithTheHeaderOnly)
{
    test::ViewFixture f;
    const fs::path folder = test::makeTempFolder("empty");
    // A builder that is closed at once leaves a database with no tasks.
    test::ProjectDbBuilder(folder / "project.db").Close();
    auto project = test::OpenProject(folder, "Empty");
    auto* view = f.Dock(new TProjectSummaryFrame(project.get()));
    EXPECT_EQ(view->gridTasks->model()->rowCount(), 0);
    EXPECT_EQ(view->gridTasks->model()->columnCount(), 8);
    EXPECT_EQ(f.statusView.MessageText(), "Showing project summary");
}

TEST(ShowOnMapTool, EveryUseOpensTheMapOfTheTaskPosition)
{
    test::ViewFixture f;
    const fs::path folder = test::makeTempFolder("map");
    test::SampleProjectOptions o;
    o.tasks = 1;
    o.survey.electrodes = 16;
    test::WriteSampleProject(folder, o);
    auto project = test::OpenProject(folder, "Survey");
    TInternalTask& task = *project->Tasks()[0];
    const TCoordinate c = task.Coordinate();
    ASSERT_GT(c.Latitude, 59);
    test::UrlRecorder urls;
    // Each construction of the tool opens the map once, so two uses give two equal URLs. The
    // host's count of 0 shows that the tool never docks a tab.
    for (int use = 0; use < 2; ++use) {
        TShowOnMapTool tool(project.get(), 0);
        EXPECT_EQ(tool.Caption(), "Survey Task: " + std::to_string(task.TaskId()) + " Map");
        EXPECT_EQ(tool.getHint(), task.Name());
    }
    EXPECT_EQ(urls.Urls, std::vector<std::string>(2, *MapUrl(c.Latitude, c.Longitude)));
    EXPECT_EQ(f.host.count(), 0);
    EXPECT_EQ(f.errors.Count(), 0);
}

TEST(ShowOnMapTool, AnUnknownTaskOpensNothing)
{
    test::ViewFixture f;
    const fs::path folder = test::makeTempFolder("map");
    {
        test::ProjectDbBuilder b(folder / "project.db");
        b.task(1, "T", "2026-05-14 09:30:00", {1, 0, 0}, 3);
    }
    auto project = test::OpenProject(folder, "P");
    test::UrlRecorder urls;
    // Without a fix the task's position is (-1, -1): the map opens there, as
    // the command is only offered for tasks with a position.
    TShowOnMapTool tool(project.get(), 0);
    EXPECT_EQ(urls.Urls.size(), 1u);
    // Index 7 names no task, so no URL is opened and LastUrl stays empty.
    TShowOnMapTool none(project.get(), 7);
    EXPECT_EQ(urls.Urls.size(), 1u);
    EXPECT_TRUE(none.LastUrl().empty());
}

}  // namespace
}  // namespace qv
