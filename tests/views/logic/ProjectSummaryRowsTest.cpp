/*
 * Checks how a project's per-task summary becomes grid rows. ProjectSummaryRows turns the parallel
 * arrays of a TProjectSummary into one eight-column text row per task. ReadProjectSummaryRows
 * reads the tasks of a project database built on disk and reports progress and messages through a
 * TStatusBarControllerClass. The second test records every bar position through a spy view to pin
 * where progress ends for several task counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "controllers/StatusBarController.h"
#include "model/Errors.h"
#include "model/InternalProject.h"
#include "support/RecordingStatusView.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "support/isolated_environment.h"
#include "views/logic/ProjectSummaryRows.h"

namespace qv {
namespace {

TEST(ProjectSummaryRows, TextsOfEachColumn)
{
    TProjectSummary s;
    s.taskid = {3, 4, 12};
    s.taskName = {"Line A", "Line B", "Hole"};
    // An empty DateTime and serial day 0 both give an empty time cell.
    s.taskTime = {DateTime::FromCivil(2026, 5, 14, 9, 30, 5), DateTime(), DateTime::FromSerialDays(0)};
    // A NaN spacing gives an empty cell, 1e-7 is written in exponent form, and 1/3 is written to
    // fifteen significant digits.
    s.taskSpacing = {{2.5, 0, 0}, {1.0 / 3, std::nan(""), 1e-7}, {0, 0, 0.5}};
    s.taskNValues = {1200, 0, 7};
    s.taskMode = {eTaskModeIP, eTaskModeResistivity, eTaskModeNone};
    s.taskMeasureModes = {1, 2};  // the last entry is missing
    const auto rows = ProjectSummaryRows(s);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (TProjectSummaryRow{"3", "Line A", "2026-05-14 09:30:05", "2.5", "0", "0", "1200", "RES/IP50"}));
    EXPECT_EQ(rows[1], (TProjectSummaryRow{"4", "Line B", "", "0.333333333333333", "", "1E-7", "0", "RES"}));
    EXPECT_EQ(rows[2], (TProjectSummaryRow{"12", "Hole", "", "0", "0", "0.5", "7", ""}));

    // A mode code outside the known set puts a message text in the cell instead of leaving it
    // empty.
    s.taskMeasureModes = {1, 2, 9};
    EXPECT_EQ(ProjectSummaryRows(s)[2][7], "Illegal measure mode value: 9");
}

struct ProgressCase {
    int tasks;
    int last;  // where the bar ends
};

TEST(ProjectSummaryRows, ProgressReadsToHalfThenStepsPerTask)
{
    ScopedAppErrors errors;
    // The ends fit reading taking the bar to 50 and each task adding an integer step of 50 divided
    // by the task count: 50/3 = 16 gives 50 + 48 = 98, and 50/60 = 0 leaves the bar at 50.
    for (const ProgressCase& c : {ProgressCase{0, 50}, ProgressCase{1, 100}, ProgressCase{3, 98}, ProgressCase{60, 50}}) {
        const auto folder = test::makeTempFolder("summary");
        {
            test::ProjectDbBuilder b(folder / "project.db");
            for (int i = 0; i < c.tasks; ++i)
                b.task(i + 1, "T" + std::to_string(i), "2026-05-14 09:30:00", {1, 0, 0}, 3);
        }
        TInternalProject project(folder, folder / "project.db");
        project.InitTasks();
        std::vector<int> positions;
        // Only SetBarPosition is overridden, so the base RecordingStatusView still records the
        // message texts checked below.
        struct Spy : test::RecordingStatusView {
            std::vector<int>* out;
            void SetBarPosition(int p) override { out->push_back(p); }
        } spy;
        spy.out = &positions;
        TStatusBarControllerClass spied(&spy);
        const auto rows = ReadProjectSummaryRows(project, spied);
        EXPECT_EQ(int(rows.size()), c.tasks);
        ASSERT_FALSE(positions.empty());
        EXPECT_EQ(*std::max_element(positions.begin(), positions.end()), c.last) << c.tasks << " tasks";
        EXPECT_EQ(spy.MessageText(), "Showing project summary");
        EXPECT_EQ(spy.MessageTexts[0], "Reading project information from database ...");
        EXPECT_EQ(spy.MessageTexts[1], "Populate grid ...");
    }
}

}  // namespace
}  // namespace qv
