// The project database reader beyond the dataset load: construction, times,
// contact tests, stations, one measure's ranges and description, connection
// discipline, the electrode-coordinate tables and the sample projects.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controllers/DatabaseHandler.h"
#include "controllers/Sqlite.h"
#include "controllers/StatusBarController.h"
#include "model/CalibrationADConverters.h"
#include "model/Errors.h"
#include "support/RecordingNotifier.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ProjectDbBuilder;

// Matches any entry containing `text` as a substring; an empty error list gives false.
bool HasEntry(TErrors& errors, const std::string& text)
{
    for (int i = 0; i < errors.Count(); ++i)
        if (errors.Item(i)->Text.find(text) != std::string::npos)
            return true;
    return false;
}

// A small surface task 1 (spacing 2.5 m) with one point on measure 1,
// station 1 with a GPS fix, and contact tests of task 1 and of task 2 at
// the same places and times.
fs::path WriteSmallProject()
{
    // Each call gets a new temporary folder, so a test that calls it twice gets two independent
    // files.
    const fs::path file = test::makeTempFolder("p") / "project.db";
    ProjectDbBuilder b(file);
    b.schemaVersion(3);
    b.task(1, "Line 1", "2026-05-14 09:30:00", {2.5, 0, 0}, 3).task(2, "Line 2", "2026-05-14 10:30:00", {2.5, 0, 0}, 3);
    b.session(1, 1, "2026-05-14 09:30:00").acq(1, 1, "BaseFreqHz", "50").acq(1, 1, "SampleRateHz", "1000");
    // Station 1 belongs to task 1 and station 2 to task 2, as the stations test reads them back.
    b.station(1, 1, 1, {1, 2, 3}, "2026-05-14 09:29:00").station(2, 2, 1, {0, 0, 0}, "2026-05-14 10:29:00");
    // Three fixes at station 1 with latitudes 59.11, 59.12 and 59.13; only measure 3 has quality
    // 1.
    for (int m = 1; m <= 3; ++m)
        b.measure({.id = m, .session = 1, .station = 1, .latitude = 59.1 + 0.01 * m, .longitude = 18.0,
                   .quality = m == 3 ? 1 : 2});
    b.dpMeasure(1);
    // Electrodes at 3 to 6 spacing units, which read back as 7.5, 10, 12.5 and 15 m at a spacing
    // of 2.5.
    b.point({1, 1, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {11.25, 0, -1.9}, "k", 1});
    b.value(1, 1, 1, test::dtRho, 0, 1, 101, 0, 0);
    b.value(1, 1, 1, test::dtVoltage, 0, 1, 0.5, 0, 1024);
    // The read-only load test expects this to come back as I[0] == 200 and Vout[0] == 100.
    b.txRows(1, 1, 0.2, 100);
    // For x = 3..8, task 1 gets a test at 09:00 with resistance 1000 + x and one at 09:20 with 900
    // + x, except x = 6, whose later test has status 3 and zeros. The reader therefore yields 903,
    // 904, 905, 1006, 907 and 908. The rows of task 2 at the same places must not leak in.
    for (int x = 3; x <= 8; ++x) {
        b.contact(1, 1, {double(x), 0, 0}, "2026-05-14 09:00:00", 4, 1000 + x, 0.004, 10 + x);
        if (x == 6)  // the later test of electrode 6 failed; its earlier one counts
            b.contact(1, 1, {double(x), 0, 0}, "2026-05-14 09:20:00", 3, 0, 0, 10 + x);
        else
            b.contact(1, 1, {double(x), 0, 0}, "2026-05-14 09:20:00", 4, 900 + x, 0.005, 10 + x);
        b.contact(2, 2, {double(x), 0, 0}, "2026-05-14 09:20:00", 4, 5, 0.1, 90 + x);
    }
    return file;
}

// True when another connection can take the file's write lock at once.
bool FileIsFree(const fs::path& file)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // The exclusive transaction starts only if no other connection holds a lock; it is rolled back
    // at once, so the probe itself leaves the file unlocked.
    const bool free = sqlite3_exec(db, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return free;
}

TEST(ProjectDatabase, MissingFileAndOldSchema)
{
    const fs::path folder = test::makeTempFolder("c");
    try {
        // Opening a missing file throws EDatabaseMissing, and the check below shows it does not
        // create the file.
        TDatabaseHandler db(folder / "project.db");
        FAIL() << "no exception";
    } catch (const EDatabaseMissing& e) {
        EXPECT_EQ(std::string(e.what()), "Database file " + (folder / "project.db").string() + " is missing");
    }
    EXPECT_FALSE(fs::exists(folder / "project.db"));

    // A database without the instrument's tables cannot be added.
    const fs::path old = folder / "old.db";
    // A complete database minus the DPV table: opening fails with SQLite's own error code and
    // message.
    ProjectDbBuilder(old).Close();
    test::ExecSql(old, "DROP TABLE DPV");
    try {
        TDatabaseHandler db(old);
        FAIL() << "no exception";
    } catch (const ESQLiteError& e) {
        EXPECT_EQ(e.ExtendedCode(), SQLITE_ERROR);
        EXPECT_EQ(e.EngineMessage(), "no such table: DPV");
    }
}

TEST(ProjectDatabase, TaskTimesThatDoNotReadAreMissingNotFatal)
{
    const fs::path file = WriteSmallProject();
    // Task 1 gets unreadable time text, task 2 a NULL time, and the log gets a time in the form
    // with a 'T' separator, which still reads.
    test::ExecSql(file, "UPDATE Tasks SET Time = 'yesterday' WHERE ID = 1; UPDATE Tasks SET Time = NULL WHERE ID = 2;"
                        "INSERT INTO Log(Time) VALUES ('2026-05-14T08:00:00')");
    ScopedAppErrors errors;
    TDatabaseHandler db(file);
    EXPECT_TRUE(db.getTaskTime(1).IsMissing());
    // The unreadable text of task 1 is reported through the errors; both task times read as
    // missing, so the first task time is missing as well.
    EXPECT_TRUE(HasEntry(errors.Errors(), "Cannot read the time \"yesterday\" of task 1"));
    EXPECT_TRUE(db.getTaskTime(2).IsMissing());
    EXPECT_TRUE(db.getFirstTaskTime().IsMissing());
    EXPECT_EQ(db.getFirstLogTime(), DateTime::FromCivil(2026, 5, 14, 8, 0, 0));
    std::string name;
    // Preset to a real time, so the test shows that TaskBasics overwrites it with a missing time.
    DateTime time = DateTime::FromCivil(2000, 1, 1);
    TPosition spacing;
    int code = 0;
    db.TaskBasics(1, name, time, spacing, code);
    EXPECT_EQ(name, "Line 1");
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(time.IsMissing());
}

TEST(ProjectDatabase, ContactTestReadsTheLatestCompletedTestOfTheTaskOnly)
{
    ScopedAppErrors errors;
    TDatabaseHandler db(WriteSmallProject());
    auto data = db.getElectrodeContactTestData(1);
    // One value per electrode position: the latest completed test of task 1 only.
    ASSERT_EQ(data->nDataValues(), 6);
    std::vector<double> resistances, xs;
    for (int i = 0; i < 6; ++i) {
        resistances.push_back(data->getResistanceValue(i));
        xs.push_back(data->getElectrodePosition(i).X);
        EXPECT_EQ(data->getElectrodePosition(i).Y, 0);
    }
    // Sorted because the order of the reader's rows is not part of the check.
    std::sort(resistances.begin(), resistances.end());
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(resistances, (std::vector<double>{903, 904, 905, 907, 908, 1006}));
    // Stored X values 3..8 times the spacing of 2.5 give 7.5..20.
    EXPECT_EQ(xs, (std::vector<double>{7.5, 10, 12.5, 15, 17.5, 20}));  // units times spacing
    EXPECT_NEAR(data->averageResistance(), (903 + 904 + 905 + 907 + 908 + 1006) / 6.0, 1e-9);
    EXPECT_TRUE(data->hasXValues());
    EXPECT_FALSE(data->hasYValues());
    EXPECT_FALSE(data->hasZValues());
    // A task without contact tests gives an empty result, not a null one.
    EXPECT_EQ(db.getElectrodeContactTestData(3)->nDataValues(), 0);
}

TEST(ProjectDatabase, StationsWithTheirAveragedFix)
{
    TDatabaseHandler db(WriteSmallProject());
    TStations stations;
    // Reading two tasks into the same list appends, giving one station per task.
    db.getTaskStations(1, stations);
    db.getTaskStations(2, stations);
    ASSERT_EQ(stations.Count(), 2);
    const TStation& s = *stations.Item(0);
    EXPECT_EQ(s.Id, 1);
    EXPECT_EQ(s.SpreadPositionId, 1);
    EXPECT_EQ((TPosition{s.PosX, s.PosY, s.PosZ}), (TPosition{1, 2, 3}));
    EXPECT_EQ(s.TimeStamp, "2026-05-14 09:29:00");
    // 59.115 is the mean of 59.11 and 59.12; measure 3 at quality 1 is left out.
    EXPECT_NEAR(s.Latitude, 59.115, 1e-9);  // the fix of quality 1 does not count
    EXPECT_EQ(s.PosQuality, 2);
    // Station 2 has no measures, so its latitude and fix quality stay 0.
    EXPECT_EQ(stations.Item(1)->Latitude, 0);
    EXPECT_EQ(stations.Item(1)->PosQuality, 0);
}

TEST(ProjectDatabase, MeasureRangesFromStoredCodes)
{
    const fs::path file = test::makeTempFolder("r") / "project.db";
    {
        ProjectDbBuilder b(file);
        // Codes for channels 1 to 7, in order; the extra rows below check which rows the reader
        // ignores.
        const int codes[] = {0, 3072, 512, 1024, 256, 2048, 777};
        for (int c = 1; c <= 7; ++c)
            b.value(-1, 1, 900, test::dtVoltage, 0, c, 1, 0, codes[c - 1]);
        b.value(-1, 1, 900, test::dtRho, 0, 8, 1, 0, 0);           // not a voltage: ignored
        b.value(-1, 1, 900, test::dtVoltage, 0, 15, 1, 0, 512);    // no such channel
        b.value(-1, 1, 900, test::dtCurrent, 0, 14, 0.2, 0, 1024);
        b.value(-1, 1, 901, test::dtVoltage, 0, 9, 1, 0, 0);       // another measure
    }
    ScopedADCalibration calibration;
    // Every range is preset to 2, so a channel the measure does not write keeps 2 in the expected
    // table.
    for (int i = 0; i < ADChannelCount; ++i)
        calibration.Tables().SetADChannelRange(i, 2);
    TDatabaseHandler db(file);
    EXPECT_TRUE(db.getMeasureRange(900));
    // Traced from the rows above: code 0 and 3072 give 0, 512 and 1024 give 1, 256, 2048 and 777
    // give 2. Channel 14, a current row with code 1024, gives 1.
    const int expected[ADChannelCount] = {0, 0, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1};
    for (int i = 0; i < ADChannelCount; ++i)
        EXPECT_EQ(calibration.Tables().ADChannelRange(i), expected[i]) << "channel " << i + 1;
    // A measure with no rows returns false.
    EXPECT_FALSE(db.getMeasureRange(12345));
}

TEST(ProjectDatabase, MeasurementInformationLines)
{
    TDatabaseHandler db(WriteSmallProject());
    // Positions come out in metres (units times 2.5) and rho with one decimal.
    EXPECT_EQ(db.getMeasurementInformation(1, 1),
              (std::vector<std::string>{"MeasureId = 1", "Ch    A[m]    B[m]    M[m]    N[m]    rho-a        Range",
                                        "1     7.5     10      12.5    15      101.0        0"}));
}

TEST(ProjectDatabase, PointCountsFollowTheFile)
{
    const fs::path file = WriteSmallProject();
    TDatabaseHandler db(file);
    EXPECT_EQ(db.getNumberOfDataPoints(1, false), 1);
    EXPECT_EQ(db.getNumberOfDataPoints(2, false), 0);
    test::ExecSql(file,
                  "INSERT INTO DP_ABMN(ID, TaskID, ready) VALUES (2, 1, 1), (3, 1, 1), (4, 1, 0), (5, 1, 1), (6, 2, 1);"
                  "INSERT INTO DPV(DPID, TaskID, MeasureID, DatatypeID, SeqNum, Channel, DataValue) VALUES "
                  "(2, 1, 1, 2, 0, 1, 5), (2, 1, 1, 5, 0, 1, 5),"  // counted once
                  "(3, 2, 1, 2, 0, 1, 5),"                         // a value row of another task
                  "(4, 1, 1, 2, 0, 1, 5),"                         // not ready
                  "(5, 1, 1, 2, 0, 0, 5),"                         // channel 0
                  "(6, 2, 2, 2, 0, 1, 5);");
    // Task 1 counts points 1 and 2; task 2 counts only point 6, because point 3's point row and
    // value row belong to different tasks.
    EXPECT_EQ(db.getNumberOfDataPoints(1, false), 2);
    EXPECT_EQ(db.getNumberOfDataPoints(2, false), 1);
}

// ------------------------------------------------------ connection discipline

TEST(ProjectDatabase, EveryCallLeavesTheFileFree)
{
    const fs::path file = WriteSmallProject();
    ScopedAppErrors errors;
    test::RecordingNotifier notifier;
    ScopedNotifier scoped(notifier, notifier);
    ScopedADCalibration calibration;
    TDatabaseHandler db(file);
    // Even constructing the handler must leave no lock behind.
    EXPECT_TRUE(FileIsFree(file));
    TElectrodeLayoutList layouts;
    // One layout with one position, used by the add and replace calls.
    layouts.Add().data = {{1, 2, 3}};
    TStations stations;
    // Reading and writing calls alike; each must release the file after it returns. The last entry
    // renames DPV so that a call that throws is checked too, which is why it has to stay last.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"getElectrodeSpacing", [&] { db.getElectrodeSpacing(1); }},
        {"getNumberOfIPValues", [&] { db.getNumberOfIPValues(1); }},
        {"getNumberOfDataPoints", [&] { db.getNumberOfDataPoints(1, true); }},
        {"getTaskCoordinate", [&] { db.getTaskCoordinate(1); }},
        {"getTaskMode", [&] { db.getTaskMode(1); }},
        {"getTaskName", [&] { db.getTaskName(9); }},
        {"getTaskTime", [&] { db.getTaskTime(1); }},
        {"getFirstTaskTime", [&] { db.getFirstTaskTime(); }},
        {"getFirstLogTime", [&] { db.getFirstLogTime(); }},
        {"getArrayCode", [&] { db.isBTTask(1); }},
        {"TaskBasics",
         [&] {
             std::string n;
             DateTime t;
             TPosition s;
             int c;
             db.TaskBasics(1, n, t, s, c);
         }},
        {"getProjectInfo", [&] { db.getProjectInfo(); }},
        {"getTaskIDs", [&] { db.getTaskIDs(); }},
        {"getTaskSessions", [&] { db.getTaskSessions(1); }},
        {"getACQSettings", [&] { db.getACQSettings(1, 1); }},
        {"getACQSettings(task)", [&] { db.getACQSettings(1); }},
        {"getTaskSettings", [&] { db.getTaskSettings(1); }},
        {"getInstrumentData", [&] { db.getInstrumentData(1); }},
        {"getInstrumentIDAndVersionForAllSessions", [&] { db.getInstrumentIDAndVersionForAllSessions(1); }},
        {"createDepthMap", [&] { db.createDepthMap(); }},
        {"isChannelUsed", [&] { db.isChannelUsed(1, 1, 1); }},
        {"getLogsFromDatabase", [&] { db.getLogsFromDatabase(1); }},
        {"getTaskStations", [&] { db.getTaskStations(1, stations); }},
        {"getElectrodeContactTestData", [&] { db.getElectrodeContactTestData(1); }},
        {"getMeasureRange", [&] { db.getMeasureRange(1); }},
        {"getMeasureSampleRate", [&] { db.getMeasureSampleRate(1); }},
        {"getMeasurementInformation", [&] { db.getMeasurementInformation(1, 1); }},
        {"getTaskValues", [&] { db.getTaskValues(1, false); }},
        {"verifyECTables", [&] { db.verifyECTables(); }},
        {"initializeECTables", [&] { db.initializeECTables(); }},
        {"addECData", [&] { db.addECData(1, layouts); }},
        {"replaceECData", [&] { db.replaceECData(1, layouts); }},
        {"readECData", [&] { db.readECData(1); }},
        {"clearECTables", [&] { db.clearECTables(1); }},
        {"updateECTables", [&] { db.updateECTables(1); }},
        {"a failing call",
         [&] {
             test::ExecSql(file, "ALTER TABLE DPV RENAME TO DPV_gone");
             EXPECT_THROW(db.getTaskValues(1, false), ESQLiteError);
         }},
    };
    // The probe runs after every call, so a lock left behind is pinned to the named call.
    for (const auto& [name, call] : calls) {
        call();
        EXPECT_TRUE(FileIsFree(file)) << name;
    }
}

TEST(ProjectDatabase, AFileHeldByAnotherProgramFailsAfterTheRetries)
{
    const fs::path file = WriteSmallProject();
    TDatabaseHandler db(file);
    sqlite3* holder = nullptr;
    // A second connection holds an exclusive lock for the whole loop.
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    // Each call must give up with SQLITE_BUSY, name the file in its message, and do so only after
    // retrying for at least 70 ms but under 1 s.
    for (const auto& call : std::vector<std::function<void()>>{[&] { db.getTaskName(1); },
                                                                [&] { db.getTaskValues(1, false); }}) {
        const auto start = std::chrono::steady_clock::now();
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const ESQLiteError& e) {
            EXPECT_EQ(e.PrimaryCode(), SQLITE_BUSY);
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos);
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_GE(elapsed, std::chrono::milliseconds(70));
        EXPECT_LT(elapsed, std::chrono::seconds(1));
    }
    sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    // Once the holder has gone, the same handler reads normally again.
    EXPECT_EQ(db.getTaskName(1), "Line 1");
}

TEST(ProjectDatabase, TheLoadWritesItsViewsIntoTheFile)
{
    const fs::path file = WriteSmallProject();
    TDatabaseHandler db(file);
    db.getTaskValues(1, false);
    // The second load replaces the views instead of adding more: two views in all, and currentView
    // shows task 1's single point.
    db.getTaskValues(1, false);  // replaced, not duplicated
    TSQLiteConnection c(file);
    EXPECT_EQ(c.QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'view'"), 2);
    EXPECT_EQ(c.QueryInt("SELECT COUNT(*) FROM currentView"), 1);
}

// Runs `body` in a child process that sees `folder` mounted read-only (a
// private user and mount namespace); the child's exit status, or -1 when the
// system does not allow such namespaces.
int WithReadOnlyFolder(const fs::path& folder, const std::function<int()>& body)
{
    // Status 100 is reserved for a failed namespace or mount setup, which the caller sees as -1,
    // so `body` must not return 100.
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        // A new user namespace makes the child root inside it, which the mount calls below need;
        // the mount namespace keeps those mounts away from the rest of the system.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            _exit(100);
        auto write = [](const char* file, const std::string& text) {
            const int fd = open(file, O_WRONLY);
            const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
            if (fd >= 0)
                close(fd);
            return ok;
        };
        // Writing "deny" to setgroups must come before an unprivileged process writes gid_map. The
        // maps "0 <uid> 1" make root inside the namespace the caller's own ids.
        write("/proc/self/setgroups", "deny");
        if (!write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            _exit(100);
        // _exit skips atexit handlers and stdio flushing, so the child does not run the test
        // framework's exit handling in the parent's place.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A killed child or a failed setup both read as -1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 100)
        return -1;
    return WEXITSTATUS(status);
}

TEST(ProjectDatabase, AFileOnReadOnlyMediaLoadsWithViewsOfItsOwn)
{
    const fs::path file = WriteSmallProject();
    // The first file is given views by an earlier load, the second has none; both must load from a
    // read-only folder.
    TDatabaseHandler(file).getTaskValues(1, false);  // views of an earlier load stay in the file
    const fs::path fresh = WriteSmallProject();      // and a file that has none
    for (const fs::path& f : {file, fresh}) {
        const int status = WithReadOnlyFolder(f.parent_path(), [&] {
            try {
                TDatabaseHandler db(f);
                auto ds = db.getTaskValues(1, false);
                // Exit 0 means the right point and transmitter values, 1 wrong values, 2 an
                // exception.
                return ds->number_of_datapoints() == 1 && ds->hasCurrent && ds->I[0] == 200 && ds->Vout[0] == 100
                           ? 0
                           : 1;
            } catch (...) {
                return 2;
            }
        });
        // Skipped, rather than failed, where the system refuses the namespaces.
        if (status < 0)
            GTEST_SKIP() << "read-only mounts are not available here";
        EXPECT_EQ(status, 0) << f;
    }
}

// ---------------------------------------------- electrode-coordinate tables

TEST(ProjectDatabase, CoordinateTablesAreVerifiedByTheirVersion)
{
    const char* lists = "CREATE TABLE QV_EC_LISTS(ID INTEGER PRIMARY KEY, TASKID INTEGER, NAME TEXT, ALONGCABLE INT);";
    const char* schema = "CREATE TABLE QV_EC_SCHEMA(VERSION INTEGER, COMMENT TEXT);";
    const struct {
        std::string sql;
        bool usable;
    } cases[] = {
        {"", true},
        {lists, false},
        {std::string(lists) + schema + "INSERT INTO QV_EC_SCHEMA VALUES (1, 'x');", true},
        {std::string(lists) + schema, false},
        {std::string(lists) + schema + "INSERT INTO QV_EC_SCHEMA VALUES (2, 'x');", false},
        {std::string(schema) + "INSERT INTO QV_EC_SCHEMA VALUES (2, 'x');", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const fs::path file = WriteSmallProject();
        if (!c.sql.empty())
            test::ExecSql(file, c.sql);
        TDatabaseHandler db(file);
        EXPECT_EQ(db.verifyECTables(), c.usable);
        // Updating to version 2 fails and changes nothing; updating to 1 succeeds and makes the
        // tables usable in every case.
        EXPECT_FALSE(db.updateECTables(2));
        EXPECT_EQ(db.verifyECTables(), c.usable);  // untouched
        EXPECT_TRUE(db.updateECTables(1));
        EXPECT_TRUE(db.verifyECTables());
    }
}

TEST(ProjectDatabase, CoordinateTablesAreInitialisedOnce)
{
    const fs::path file = WriteSmallProject();
    TDatabaseHandler db(file);
    std::vector<std::string> statements;
    {
        // The observer records each statement run while it exists. A second initialise must leave
        // a single schema row.
        ScopedSQLiteStatementObserver observer([&](std::string_view sql) { statements.emplace_back(sql); });
        EXPECT_TRUE(db.initializeECTables());
        EXPECT_TRUE(db.initializeECTables());
    }
    TSQLiteConnection c(file);
    EXPECT_EQ(c.QueryInt("SELECT COUNT(*) FROM QV_EC_SCHEMA"), 1);
    TSQLiteStatement row = c.Prepare("SELECT VERSION, COMMENT FROM QV_EC_SCHEMA");
    ASSERT_TRUE(row.Step());
    EXPECT_EQ(row.ColumnInt(0), 1);
    EXPECT_EQ(row.ColumnText(1), "Initial version");
    // A single-quoted string, which engines built without double-quoted strings accept too.
    EXPECT_NE(std::find(statements.begin(), statements.end(),
                        "INSERT INTO QV_EC_SCHEMA(VERSION,COMMENT) VALUES (1, 'Initial version');"),
              statements.end());
    EXPECT_TRUE(db.verifyECTables());
}

TEST(ProjectDatabase, LayoutsRoundTripInBatchesOf249)
{
    const fs::path file = WriteSmallProject();
    TDatabaseHandler db(file);
    db.initializeECTables();
    TElectrodeLayoutList layouts;
    TElectrodeLayout& big = layouts.Add();
    // A single quote and non-ASCII bytes in the name check that quoting and encoding round-trip.
    big.name = "Profil 'Nord' \xC3\x9C";
    big.alongCable = true;
    for (int i = 0; i < 500; ++i)
        big.data.push_back({i * 0.5, 0.25 * (i % 3), -0.01 * i});
    TElectrodeLayout& one = layouts.Add();
    one.name = "Surface Electrodes";
    one.data = {{1, 2, 3}};
    layouts.Add().name = "empty";

    std::vector<int> unionsPerInsert;
    {
        ScopedSQLiteStatementObserver observer([&](std::string_view sql) {
            if (sql.starts_with("INSERT INTO QV_EC_DATA")) {
                int unions = 0;
                for (size_t p = sql.find("UNION ALL"); p != std::string_view::npos; p = sql.find("UNION ALL", p + 1))
                    ++unions;
                unionsPerInsert.push_back(unions);
            }
        });
        EXPECT_TRUE(db.addECData(1, layouts));
    }
    // 500 positions go in as 249 + 249 + 2 rows, and an insert of n rows has n - 1 UNION ALLs,
    // giving 248, 248 and 1. The one-point layout has none, and the empty layout writes no data
    // insert.
    EXPECT_EQ(unionsPerInsert, (std::vector<int>{248, 248, 1, 0}));

    auto back = db.readECData(1);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->Count(), 3);
    EXPECT_EQ(back->Item(0)->name, big.name);
    EXPECT_TRUE(back->Item(0)->alongCable);
    EXPECT_EQ(back->Item(0)->data, big.data);
    EXPECT_EQ(back->Item(1)->data, one.data);
    EXPECT_FALSE(back->Item(1)->alongCable);
    EXPECT_TRUE(back->Item(2)->data.empty());

    // Task 2 has no layouts, so the read gives null and clearing it still succeeds. Adding an
    // empty list, or a list holding only an empty layout, returns false.
    EXPECT_EQ(db.readECData(2), nullptr);
    EXPECT_TRUE(db.clearECTables(2));
    EXPECT_FALSE(db.addECData(2, TElectrodeLayoutList()));
    TElectrodeLayoutList empties;
    empties.Add();
    EXPECT_FALSE(db.addECData(2, empties));
    EXPECT_TRUE(db.clearECTables(1));
    EXPECT_EQ(db.readECData(1), nullptr);
    TSQLiteConnection c(file);
    // Clearing task 1 removes every data row.
    EXPECT_EQ(c.QueryInt("SELECT COUNT(*) FROM QV_EC_DATA"), 0);
}

TEST(ProjectDatabase, ReplacingLayoutsIsAllOrNothing)
{
    const fs::path file = WriteSmallProject();
    TDatabaseHandler db(file);
    db.initializeECTables();
    TElectrodeLayoutList old;
    old.Add().data = {{1, 0, 0}, {2, 0, 0}};
    old.Item(0)->name = "old";
    ASSERT_TRUE(db.replaceECData(1, old));
    // The engine refuses a position half-way through the new layouts.
    test::ExecSql(file, "CREATE TRIGGER refuse BEFORE INSERT ON QV_EC_DATA WHEN NEW.X = 666 "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    TElectrodeLayoutList fresh;
    fresh.Add().data = {{5, 0, 0}};
    fresh.Add().data = {{666, 0, 0}};
    // The replace throws, and the old layout survives whole: one layout with its two positions.
    EXPECT_THROW(db.replaceECData(1, fresh), ESQLiteError);
    auto back = db.readECData(1);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->Count(), 1);
    EXPECT_EQ(back->Item(0)->name, "old");
    EXPECT_EQ(back->Item(0)->data.size(), 2u);
}

// --------------------------------------------------------- sample projects

TEST(ProjectDatabase, SampleProjectsLoadWithoutANotice)
{
    // One pass without indexes and plain transmitter rows, and one with indexes, transmitter rows
    // on the data points and remote markers on all axes.
    for (bool withIndexes : {false, true}) {
        SCOPED_TRACE(withIndexes ? "with indexes" : "without indexes");
        test::SampleProjectOptions options;
        options.survey.electrodes = 16;
        options.survey.ipWindows = 5;
        options.withIndexes = withIndexes;
        // The second project also stores transmitter rows on the data points
        // and marks remote electrodes on every axis.
        options.survey.txOnDataPoint = withIndexes;
        options.survey.remoteOnAllAxes = withIndexes;
        const fs::path folder = test::makeTempFolder("sample");
        const auto tasks = test::WriteSampleProject(folder, options);
        // The sample project holds nine tasks.
        ASSERT_EQ(tasks.size(), 9u);
        EXPECT_TRUE(fs::exists(folder / "project_name.txt"));
        ScopedAppErrors errors;
        test::RecordingNotifier notifier;
        ScopedNotifier scoped(notifier, notifier);
        TDatabaseHandler db(folder / "project.db");
        EXPECT_EQ(db.DBVersion(), 3);
        EXPECT_EQ(db.getTaskIDs().size(), tasks.size());
        for (const auto& t : tasks) {
            SCOPED_TRACE(t.name);
            EXPECT_EQ(db.isBHTask(t.id), t.borehole);
            EXPECT_EQ(db.getNumberOfDataPoints(t.id, t.borehole), t.points);
            EXPECT_EQ(db.getTaskMode(t.id), t.ipWindows > 0 ? eTaskModeIP : eTaskModeResistivity);
            auto ds = db.getTaskValues(t.id, t.borehole);
            ASSERT_GT(t.points, 0);
            // Each point yields one row per channel, so the dataset size is points times channels.
            EXPECT_EQ(ds->number_of_datapoints(), t.points * t.channels);
            EXPECT_EQ(ds->number_of_ip_values(), t.ipWindows);
            // Values from the earth model: every apparent resistivity is a real one.
            for (int r = 0; r < ds->number_of_datapoints(); ++r) {
                // Rows of mode 1003 are left out of the apparent resistivity check.
                if (ds->Mode[size_t(r)] != 1003) {
                    EXPECT_GT(ds->Rho[size_t(r)], 1) << r;
                }
            }
            if (!t.borehole && t.kind != test::SurveyKind::Tomography) {
                EXPECT_NE(ds->SwAddressesA[0], 0);
            }
            // Pole-pole has two remote electrodes and pole-dipole one; their first points read as
            // measurement types 2 and 6.
            const int remotes = t.kind == test::SurveyKind::PolePole     ? 2
                                : t.kind == test::SurveyKind::PoleDipole ? 1
                                                                         : 0;
            if (remotes) {
                EXPECT_EQ(ds->getDataPointMeasurementType(0), remotes == 2 ? 2 : 6);
            }
        }
        // A clean load records no error entries and no notifier messages.
        EXPECT_EQ(errors.Errors().Count(), 0) << errors.Errors().Item(0)->Text;
        EXPECT_TRUE(notifier.Messages.empty());
    }
}


// The task mode asks whether one ready first IP value exists; the answer must
// be the one counting all of them gives, for every kind of task the builder
// writes, with and without IP, and where only the join or the filters keep an
// IP value out.
TEST(ProjectDatabase, TaskModeAgreesWithCountingTheIPValues)
{
    const fs::path file = test::makeTempFolder("mode") / "project.db";
    std::vector<test::SurveyTask> tasks;
    {
        ProjectDbBuilder b(file, true);
        test::SurveyWriter writer(b);
        // 9 kinds without IP and 9 with three windows, 18 tasks in all.
        for (const int windows : {0, 3}) {
            for (const test::SurveyKind kind :
                 {test::SurveyKind::MultipleGradient, test::SurveyKind::DipoleDipole, test::SurveyKind::Wenner,
                  test::SurveyKind::Schlumberger, test::SurveyKind::PoleDipole, test::SurveyKind::PolePole,
                  test::SurveyKind::MultiChannel, test::SurveyKind::Borehole, test::SurveyKind::Tomography}) {
                test::SurveyOptions o;
                o.electrodes = 12;
                o.points = 24;
                o.ipWindows = windows;
                tasks.push_back(writer.Add(kind, "Task " + std::to_string(tasks.size() + 1), o));
            }
        }
        // Three more IP tasks whose IP values do not count: data points not
        // ready, IP values of a later sequence only, IP values filed under
        // another task than their data point.
        std::vector<int> spoilt;
        for (int i = 0; i < 3; ++i) {
            test::SurveyOptions o;
            o.electrodes = 12;
            o.points = 24;
            o.ipWindows = 3;
            tasks.push_back(writer.Add(test::SurveyKind::DipoleDipole, "Spoilt " + std::to_string(i + 1), o));
            spoilt.push_back(tasks.back().id);
        }
        // Three IP tasks spoilt in turn: data points not ready, IP values moved to sequence 2, and
        // IP values filed under task 999.
        b.Exec("UPDATE DP_ABMN SET ready = 0 WHERE TaskID = " + std::to_string(spoilt[0]));
        b.Exec("UPDATE DPV SET SeqNum = 2 WHERE DatatypeID = 3 AND TaskID = " + std::to_string(spoilt[1]));
        b.Exec("UPDATE DPV SET TaskID = 999 WHERE DatatypeID = 3 AND TaskID = " + std::to_string(spoilt[2]));
        b.Close();
    }
    TDatabaseHandler db(file);
    TSQLiteConnection c(file);
    int ip = 0, resistivity = 0;
    for (const test::SurveyTask& t : tasks) {
        SCOPED_TRACE(t.name);
        // The reference count: ready points, sequence 1, value and point of the same task, data
        // type 3.
        TSQLiteStatement count = c.Prepare(
            "SELECT COUNT(*) FROM DPV JOIN DP_ABMN ON DPV.DPID = DP_ABMN.ID WHERE DPV.TaskId = DP_ABMN.taskID AND "
            "Ready <> 0 AND SeqNum = 1 AND DPV.TaskID = ? AND DataTypeID = 3;");
        count.BindAll(t.id);
        ASSERT_TRUE(count.Step());
        const TTaskMode expected = count.ColumnInt(0) > 0 ? eTaskModeIP : eTaskModeResistivity;
        EXPECT_EQ(db.getTaskMode(t.id), expected);
        // Tallies each expected mode so the test can check that both answers actually occur.
        ++(expected == eTaskModeIP ? ip : resistivity);
    }
    // Both answers occur: the builder writes IP for four of its kinds.
    EXPECT_EQ(ip, 4);
    // 21 tasks in all, so 17 resistivity tasks, the three spoilt ones included.
    EXPECT_EQ(resistivity, int(tasks.size()) - 4);
}

}  // namespace
}  // namespace qv
