/*
 * Checks TInternalProject, which opens a project folder and its SQLite database, loads the tasks,
 * builds a summary and decides whether to upgrade the electrode-coordinate tables. It also checks
 * TInternalProjectGroup, which holds projects and finds or removes them by name. ProjectDbBuilder
 * builds the databases, and RecordingNotifier, installed through ScopedNotifier, records traces,
 * messages and questions and hands out scripted answers. ScopedAppErrors collects logged errors.
 * Exec and a second sqlite3 connection change or lock the database from outside, so the upgrade
 * and failure paths can be reached.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "model/Errors.h"
#include "model/InternalProject.h"
#include "support/RecordingNotifier.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

using test::ProjectDbBuilder;
namespace fs = std::filesystem;

// Tasks 5, 7 and 9 (in that order) with the given sessions' measure modes.
void WriteThreeTasks(const fs::path& db, const std::vector<std::vector<std::string>>& modes)
{
    ProjectDbBuilder b(db);
    // Session ids count on across tasks, so the sessions for task 7 go on from where those for
    // task 5 stopped. Each session gets one MeasureMode acquisition, and modes needs one entry per
    // task, three in all.
    int session = 1;
    int t = 0;
    for (const int id : {5, 7, 9}) {
        b.task(id, "Task " + std::to_string(id), "2026-05-14 09:30:00", {1, 0, 0}, 3);
        for (const std::string& mode : modes[std::size_t(t)]) {
            b.session(session, id, "2026-05-14 09:30:00");
            b.acq(id, session, "MeasureMode", mode);
            ++session;
        }
        ++t;
    }
}

void Exec(const fs::path& file, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // ASSERT in a void helper returns only from the helper, so a failing statement fails the test
    // but the caller carries on.
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(InternalProject, PathsOfTheThreeKindsOfProject)
{
    const fs::path store = test::makeTempFolder("store");
    fs::create_directories(store / "Line1" / "RawData");
    ProjectDbBuilder(store / "Line1" / "project.db").Close();

    const TInternalProject notLinked(store, "Line1", "project.db", false);
    const TInternalProject linked(store, "Line1", store / "Line1" / "project.db", true);
    // Uses the form that takes a folder and a full database path.
    const TInternalProject download(store / "Line1" / "", store / "Line1" / "project.db");
    struct Case {
        const TInternalProject* project;
        fs::path full, parent, db;
        bool linked;
    };
    const Case cases[] = {
        {&notLinked, store / "Line1", store, "project.db", false},
        {&linked, store / "Line1" / "", store, store / "Line1" / "project.db", true},
        {&download, store / "Line1" / "", store, store / "Line1" / "project.db", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.full.string() + (c.linked ? " linked" : ""));
        // The linked and download forms keep the trailing separator of the folder path they were
        // given. The unlinked form builds the path from the store and the name, and its database
        // path stays relative.
        EXPECT_EQ(c.project->FullPath(), c.full);
        EXPECT_EQ(c.project->ParentDir(), c.parent);
        EXPECT_EQ(c.project->DbPath(), c.db);
        EXPECT_EQ(c.project->isLinked(), c.linked);
        // The instrument's "RawData" is found in whatever case it was written.
        EXPECT_EQ(c.project->RawdataPath(), store / "Line1" / "RawData" / "");
    }

    // Opening a project whose database file is absent must throw, with a message naming the full
    // expected path.
    try {
        TInternalProject missing(store, "Line2", "project.db", false);
        FAIL() << "a missing database must not open";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Database file " + (store / "Line2" / "project.db").string() + " is missing");
    }
}

TEST(InternalProject, TasksGetTheirDisabledRowsAndTheSummary)
{
    const fs::path db = test::makeTempFolder("p") / "project.db";
    // Task 5 gets sessions 1 to 3 with modes 1, 1 and 6, task 7 gets sessions 4 and 5 with mode 2,
    // and task 9 gets no sessions.
    WriteThreeTasks(db, {{"1", "1", "6"}, {"2", "2"}, {}});
    // The unlinked form, with the store as the grandparent folder and the project name as the
    // database's folder name.
    TInternalProject project(db.parent_path().parent_path(), db.parent_path().filename().string(), "project.db",
                             false);
    project.SetName("North");
    // The entry for task 11 matches no task and is ignored. Task 7 receives its indices in the
    // order given.
    const TFilteredDataPointsByTask filtered = {{7, {4, 2}}, {11, {1}}};
    project.InitTasks(&filtered);

    ASSERT_EQ(project.Tasks().size(), 3u);
    EXPECT_EQ(project.Tasks()[0]->TaskId(), 5);
    EXPECT_EQ(project.Tasks()[1]->TaskId(), 7);
    EXPECT_EQ(project.Tasks()[1]->filteredDataPoints(), (TIntegerArray{4, 2}));
    EXPECT_TRUE(project.Tasks()[0]->filteredDataPoints().empty());
    // The project name set before InitTasks becomes each task's parent.
    EXPECT_EQ(project.Tasks()[2]->Parent(), "North");
    // A new database with no old coordinate tables allows editing from the start.
    EXPECT_TRUE(project.Tasks()[0]->canEditElectrodeCoordinates());

    const TProjectSummary summary = project.GetSummary();
    EXPECT_EQ(summary.taskid, (std::vector<int>{5, 7, 9}));
    EXPECT_EQ(summary.taskName[1], "Task 7");
    // The last session's mode; a task without sessions has none.
    EXPECT_EQ(summary.taskMeasureModes, (std::vector<int>{6, 2, 0}));
    // Task 5 mixes modes 1 and 6, while task 7 has only mode 2.
    EXPECT_FALSE(TInternalProject::SameMeasureMode(project.Tasks()[0]->MeasureModes()));
    EXPECT_TRUE(TInternalProject::SameMeasureMode(project.Tasks()[1]->MeasureModes()));
}

TEST(InternalProject, DatabaseWithoutTasks)
{
    const fs::path db = test::makeTempFolder("p") / "project.db";
    ProjectDbBuilder(db).Close();
    test::RecordingNotifier notifier;
    // The same recorder is passed for both parameters, so anything either side reports lands in
    // one place.
    ScopedNotifier scoped(notifier, notifier);
    TInternalProject project(db.parent_path(), db);
    project.InitTasks();
    EXPECT_TRUE(project.Tasks().empty());
    EXPECT_TRUE(project.GetSummary().taskid.empty());
    ASSERT_EQ(notifier.Traces.size(), 1u);
    // An empty database is reported as one trace and shows the user no message.
    EXPECT_NE(notifier.Traces[0].find("No tasks found in database"), std::string::npos);
    EXPECT_TRUE(notifier.Messages.empty());
}

TEST(InternalProject, OutdatedCoordinateTablesAreUpgradedOnlyWhenTheUserAgrees)
{
    const fs::path folder = test::makeTempFolder("p");
    const fs::path db = folder / "project.db";
    WriteThreeTasks(db, {{"1"}, {"1"}, {"1"}});
    // Tables of an older program version: layouts but no schema table.
    Exec(db, "CREATE TABLE QV_EC_LISTS(ID INTEGER PRIMARY KEY, TASKID INTEGER, NAME TEXT, ALONGCABLE INT);"
             "CREATE TABLE QV_EC_DATA(ID INTEGER PRIMARY KEY, EC_LIST_ID INTEGER, X REAL, Y REAL, Z REAL);"
             "INSERT INTO QV_EC_LISTS VALUES (1, 5, 'old', 0); INSERT INTO QV_EC_DATA VALUES (1, 1, 1, 2, 3);");
    const std::string question =
        "Update electrode-coordinate translation tables for project South? Old translation data may be lost.";

    test::RecordingNotifier notifier;
    ScopedNotifier scoped(notifier);
    {
        // The scripted answer refuses the upgrade question this project asks.
        notifier.Answers = {TAnswer::aNo};
        TInternalProject project(db.parent_path(), db);
        project.SetName("South");
        project.InitTasks();
        EXPECT_EQ(notifier.Questions, (std::vector<std::string>{question}));
        ASSERT_EQ(project.Tasks().size(), 3u);
        for (const auto& task : project.Tasks()) {
            // Once the upgrade is refused, tasks still load but coordinate editing is off and the
            // old layout is not offered.
            EXPECT_FALSE(task->canEditElectrodeCoordinates());
            EXPECT_FALSE(task->hasElectrodeCoordinateData());
        }
        EXPECT_FALSE(project.DBHandler().verifyECTables());
    }
    {
        // Asked again on the next load; accepted, the tables are made anew.
        notifier.Answers = {TAnswer::aYes};
        TInternalProject project(db.parent_path(), db);
        project.SetName("South");
        project.InitTasks();
        EXPECT_EQ(notifier.Questions.size(), 2u);
        EXPECT_TRUE(project.Tasks()[0]->canEditElectrodeCoordinates());
        // After the upgrade, the tables are rebuilt empty, so the old layout for task 5 is gone.
        EXPECT_FALSE(project.Tasks()[0]->hasElectrodeCoordinateData());
        EXPECT_TRUE(project.DBHandler().verifyECTables());
    }
    TInternalProject again(db.parent_path(), db);
    again.InitTasks();
    // Once the tables are current, loading asks nothing more and the question count stays at two.
    EXPECT_EQ(notifier.Questions.size(), 2u);
}

TEST(InternalProject, AFileThatCannotTakeTheCoordinateTablesStillLoads)
{
    const fs::path db = test::makeTempFolder("p") / "project.db";
    WriteThreeTasks(db, {{"1"}, {"2"}, {"1"}});
    // Another program writes to the file: reading works, writing does not.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock on the other connection, so the project can read the
    // file but cannot create or change tables.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);

    ScopedAppErrors errors;
    test::RecordingNotifier notifier;
    ScopedNotifier scoped(notifier);
    TInternalProject project(db.parent_path(), db);
    project.SetName("North");
    ASSERT_NO_THROW(project.InitTasks());
    // The lock is held only while InitTasks runs. The rollback then releases it before the
    // connection closes.
    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    ASSERT_EQ(project.Tasks().size(), 3u);
    EXPECT_EQ(project.Tasks()[1]->Name(), "Task 7");
    for (const auto& task : project.Tasks()) {
        EXPECT_FALSE(task->canEditElectrodeCoordinates());
        EXPECT_FALSE(task->hasElectrodeCoordinateData());
    }
    // The failure to set up the tables is logged as exactly one warning that names the project,
    // and it does not stop the tasks from loading.
    ASSERT_EQ(errors.Errors().Count(), 1);
    EXPECT_EQ(errors.Errors().Item(0)->Severity, eErrSevWarning);
    EXPECT_NE(errors.Errors().Item(0)->Text.find("coordinate tables of project North"), std::string::npos);
}

TEST(InternalProjectGroup, ProjectsOfTheSameName)
{
    const fs::path db = test::makeTempFolder("p") / "project.db";
    ProjectDbBuilder(db).Close();
    auto make = [&](const std::string& name) {
        auto project = std::make_unique<TInternalProject>(db.parent_path(), db);
        project->SetName(name);
        return project;
    };
    TInternalProjectGroup group("Survey 2026", "/data/Survey 2026");
    EXPECT_EQ(group.CurrItem(), nullptr);
    // AddProject returns a pointer the group still owns, and the newest project becomes current,
    // which gives index 2 after three additions.
    TInternalProject* first = group.AddProject(make("Line"));
    TInternalProject* other = group.AddProject(make("Other"));
    TInternalProject* second = group.AddProject(make("Line"));
    EXPECT_EQ(group.CurrIndex(), 2);
    EXPECT_EQ(group.CurrItem(), second);
    // Indices below zero or at Count give no project.
    EXPECT_EQ(group.Item(-1), nullptr);
    EXPECT_EQ(group.Item(group.Count()), nullptr);
    // Name lookup compares letter case, so "line" does not match "Line".
    EXPECT_FALSE(group.DoProjectExist("line"));

    // With two projects named "Line", the later one is removed first, and ownership passes back to
    // the caller.
    std::unique_ptr<TInternalProject> removed = group.RemoveProject("Line");
    EXPECT_EQ(removed.get(), second);
    EXPECT_TRUE(group.DoProjectExist("Line"));
    EXPECT_EQ(group.RemoveProject("Line").get(), first);
    EXPECT_FALSE(group.DoProjectExist("Line"));
    EXPECT_EQ(group.RemoveProject("Line"), nullptr);
    // A pointer the group no longer holds gives nothing back.
    EXPECT_EQ(group.RemoveProject(second), nullptr);
    EXPECT_EQ(group.RemoveProject(other).get(), other);
    EXPECT_EQ(group.Count(), 0);

    // Nothing sets the flag renaming needs.
    EXPECT_FALSE(group.Rename("Survey 2027"));
    EXPECT_EQ(group.Name(), "Survey 2026");
}

}  // namespace
}  // namespace qv
