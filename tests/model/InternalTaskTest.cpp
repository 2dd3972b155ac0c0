/*
 * Tests for TInternalTask, each building a small project database with ProjectDbBuilder and
 * opening it through TDatabaseHandler before constructing the task. WriteIPTask writes one task
 * with its sessions, acquisition settings, data points and IP values, and the tests read them back
 * through the task's methods. The tests cover how IP windows are weighed by the IP_WindowSecList
 * setting, statistics over the dataset rows, comparison of acquisition settings across sessions,
 * stored disabled rows and task metadata. CountEntries checks how often a text was written to the
 * application error log captured by ScopedAppErrors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sqlite3.h>

#include "model/Errors.h"
#include "model/InternalTask.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

using test::ProjectDbBuilder;

// The task id used both when writing each database and when constructing TInternalTask.
constexpr int kTask = 1;

// A surface task whose data points carry the given IP windows (mV/V), row i
// being data point 10 + i, under the given "IP_WindowSecList" (none when empty).
struct IPTaskRecipe {
    std::vector<std::vector<double>> ip;
    std::string windowList;
    std::vector<std::string> measureModes = {"1"};  // one session each
};

// Each call writes to a new temporary folder, so tests never share a file. Every measure is tied
// to session 1, however many sessions the recipe lists. Row i gets resistivity 100 + i, and its IP
// windows are given in mV/V but stored divided by 1000.
std::filesystem::path WriteIPTask(const IPTaskRecipe& recipe)
{
    const auto file = test::makeTempFolder("ip") / "project.db";
    ProjectDbBuilder b(file);
    b.task(kTask, "Line 1", "2026-05-14 09:30:00", {2.5, 0, 0}, 3);
    int sessionId = 1;
    for (const std::string& mode : recipe.measureModes) {
        b.session(sessionId, kTask, "2026-05-14 09:30:00");
        if (mode != "<none>")
            b.acq(kTask, sessionId, "MeasureMode", mode);
        // An empty list writes no IP_WindowSecList row, rather than an empty one.
        if (!recipe.windowList.empty())
            b.acq(kTask, sessionId, "IP_WindowSecList", recipe.windowList);
        ++sessionId;
    }
    for (std::size_t i = 0; i < recipe.ip.size(); ++i) {
        // Data point ids start at 10 and measure ids at 100, so neither equals the row index the
        // tests pass to the task.
        const int dpid = 10 + int(i);
        const int measure = 100 + int(i);
        ProjectDbBuilder::Measure m;
        m.id = measure;
        m.session = 1;
        b.measure(m);
        b.dpMeasure(measure);
        const double x = double(i);
        b.point({dpid, kTask, {x, 0, 0}, {x + 1, 0, 0}, {x + 2, 0, 0}, {x + 3, 0, 0}, {x + 1.5, 0, -1}, "", 1});
        b.value(dpid, kTask, measure, test::dtRho, 0, 1, 100 + x);
        for (std::size_t k = 0; k < recipe.ip[i].size(); ++k)
            b.value(dpid, kTask, measure, test::dtIP, int(k + 1), 1, recipe.ip[i][k] / 1000);
    }
    // The builder's connection is closed before the path is returned, so a later connection opens
    // a finished file.
    b.Close();
    return file;
}

// Runs SQL through a separate sqlite3 connection to change the file underneath an already loaded
// task. The ASSERT macros are usable here because the function returns void.
void Exec(const std::filesystem::path& file, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Matches by substring, so a search text may be only part of a longer log entry.
int CountEntries(TErrors& errors, std::string_view text)
{
    int n = 0;
    for (int i = 0; i < errors.Count(); ++i)
        n += errors.Item(i)->Text.find(text) != std::string::npos ? 1 : 0;
    return n;
}

// In the list, the first entry is the delay and entry k + 1 is the length of window k. With inmsec
// the result is the length-weighted sum 0.02*10 + 0.04*20 + 0.08*40 = 4.2. Without inmsec it is
// divided by the total length 0.14, giving 30. Window ranges are 1-based, are clamped to the
// existing windows, and read 0 when start > end. Example: {-5, 1} clamps to window 1 alone, giving
// 0.2 / 0.02 = 10.
TEST(InternalTask, SummedIPWeighsWindowKByListEntryK)
{
    // Three windows; the list holds the delay and one length per window.
    const IPTaskRecipe recipe{{{10, 20, 40}}, "0.01 0.02 0.04 0.08"};
    ScopedAppErrors errors;
    TDatabaseHandler db(WriteIPTask(recipe));
    TInternalTask task(db, kTask, false);
    // Three values per row match the three window lengths in the list, so no mismatch is logged.
    ASSERT_EQ(task.Dataset().number_of_ip_values(), 3);

    struct Case {
        int start, end;
        bool inmsec;
        double expected;
    };
    const double sum = 0.02 * 10 + 0.04 * 20 + 0.08 * 40;
    const Case cases[] = {
        {1, 3, true, sum},
        {1, 3, false, sum / (0.02 + 0.04 + 0.08)},
        {0, 99, true, sum},        // clamped to the windows there are
        {-5, 1, false, 10},        // one window: its own value
        {2, 2, true, 0.04 * 20},
        {3, 2, true, 0},           // an empty range
        {3, 2, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(task.getSummarisedIP(0, c.start, c.end, c.inmsec), c.expected, 1e-12)
            << c.start << ".." << c.end << (c.inmsec ? " ms" : "");
    // The overload without a range covers every window.
    EXPECT_NEAR(task.getSummarisedIP(0, true), sum, 1e-12);
    EXPECT_EQ(CountEntries(errors.Errors(), "Mismatch"), 0);
    // The dataset has only row 0, so row 1 is out of range.
    EXPECT_THROW(task.getSummarisedIP(1, true), std::out_of_range);
}

// The list has two lengths for four windows, so windows 3 and 4 add nothing. For row 1 the mean
// divides only by the weighted lengths: (0.02 + 0.04) / 0.06 = 1. The mismatch is logged once,
// even though it is met for both rows and in three calls.
TEST(InternalTask, WindowsWithoutWeightAddNothingAndAreReportedOnce)
{
    // Four windows, but the list weighs only windows 1 and 2.
    const IPTaskRecipe recipe{{{10, 20, 40, 80}, {1, 1, 1, 1}}, "0.01 0.02 0.04"};
    ScopedAppErrors errors;
    TDatabaseHandler db(WriteIPTask(recipe));
    TInternalTask task(db, kTask, false);
    EXPECT_NEAR(task.getSummarisedIP(0, true), 0.02 * 10 + 0.04 * 20, 1e-12);
    EXPECT_NEAR(task.getSummarisedIP(1, false), 1, 1e-12);
    // A range holding only unweighted windows gives 0 rather than dividing by a zero total length.
    EXPECT_NEAR(task.getSummarisedIP(0, 3, 4, false), 0, 1e-12);
    EXPECT_EQ(CountEntries(errors.Errors(), "Mismatch between NoOf IP values and IPWindowSecList"), 1);
}

TEST(InternalTask, AllZeroWeightsGiveZeroMean)
{
    // Delay 0.5 followed by two zero lengths: the total weight is zero.
    const IPTaskRecipe recipe{{{10, 20}}, "0.5 0 0"};
    TDatabaseHandler db(WriteIPTask(recipe));
    TInternalTask task(db, kTask, false);
    EXPECT_EQ(task.getSummarisedIP(0, false), 0);
    EXPECT_EQ(task.getSummarisedIP(0, true), 0);
}

TEST(InternalTask, WindowListIsReadOncePerTask)
{
    // The weights are 1 and 1, so the sum is 10 + 20 = 30. After the rewrite the weights would be
    // 2 and 2, giving 60.
    const IPTaskRecipe recipe{{{10, 20}}, "0.01 1 1"};
    const auto file = WriteIPTask(recipe);
    TDatabaseHandler db(file);
    TInternalTask task(db, kTask, false);
    EXPECT_NEAR(task.getSummarisedIP(0, true), 30, 1e-12);
    Exec(file, "UPDATE AcqSettings SET Value = '0.01 2 2' WHERE Setting = 'IP_WindowSecList';");
    // The already constructed task keeps the list it read first; only a new task sees the
    // rewritten one.
    EXPECT_NEAR(task.getSummarisedIP(0, true), 30, 1e-12);
    TInternalTask fresh(db, kTask, false);
    EXPECT_NEAR(fresh.getSummarisedIP(0, true), 60, 1e-12);
}

// Window 1 holds -2, 0.5, 3 and 10, with mean 11.5 / 4 = 2.875. The variance divides by n - 1 = 3.
// For the geometric mean, values below 1 count as 1, so the logs are 0, 0, ln 3 and ln 10. Their
// mean and spread both divide by n = 4.
TEST(InternalTask, StatisticsRunOverTheDatasetRows)
{
    // Window 1 holds a negative value and one below 1.
    const IPTaskRecipe recipe{{{-2, 1}, {0.5, 1}, {3, 1}, {10, 1}}, "0.01 1 0"};
    TDatabaseHandler db(WriteIPTask(recipe));
    TInternalTask task(db, kTask, false);
    // The separately counted number of points must not decide the loop.
    task.SetNDataPoints(2);

    double min = 0, max = 0;
    const double mean = task.getMeanAssignMinMaxOfIP(min, max, 0);
    EXPECT_DOUBLE_EQ(mean, 11.5 / 4);
    EXPECT_EQ(min, -2);
    EXPECT_EQ(max, 10);
    const double squares = std::pow(-2 - mean, 2) + std::pow(0.5 - mean, 2) + std::pow(3 - mean, 2) +
                           std::pow(10 - mean, 2);
    EXPECT_DOUBLE_EQ(task.getVarianceOfIP(mean, 0), squares / 3);

    double gm = 0, gs = 0;
    task.getGeometricMeanAndStdDevOfIP(gm, gs, 0);
    const double m = (std::log(3.0) + std::log(10.0)) / 4;  // values below 1 count as 1
    EXPECT_DOUBLE_EQ(gm, std::exp(m));
    const double spread = 2 * m * m + std::pow(m - std::log(3.0), 2) + std::pow(m - std::log(10.0), 2);
    EXPECT_DOUBLE_EQ(gs, std::exp(std::sqrt(spread / 4)));

    // Window 2 is all ones; window 3 does not exist and reads 0, so the
    // maximum stays at its tiny seed.
    EXPECT_DOUBLE_EQ(task.getVarianceOfIP(1, 1), 0);
    // Index 2 is the third window, which the rows lack, so each row reads 0.
    task.getMeanAssignMinMaxOfIP(min, max, 2);
    EXPECT_EQ(max, 1e-35);

    // The summed IP (window 1 alone carries weight) is cached on first use.
    const double summedMean = task.getMeanAssignMinMaxOfIP(min, max);
    EXPECT_DOUBLE_EQ(summedMean, mean);
    const double variance = task.getVarianceOfIP(summedMean);
    EXPECT_DOUBLE_EQ(variance, squares / 3);
    // A different mean argument gives the same variance, so the summed-IP variance does not depend
    // on the value passed in.
    EXPECT_DOUBLE_EQ(task.getVarianceOfIP(1000), variance);
    task.getGeometricMeanAndStdDevOfSummarizedIP(gm, gs);
    EXPECT_DOUBLE_EQ(gm, std::exp(m));
}

TEST(InternalTask, StatisticsOfATaskWithoutRowsAreZero)
{
    // No rows: every statistic must come out as 0 instead of dividing by a zero count.
    const IPTaskRecipe recipe{{}, "0.01 1"};
    TDatabaseHandler db(WriteIPTask(recipe));
    TInternalTask task(db, kTask, false);
    double min = 0, max = 0, gm = -1, gs = -1;
    EXPECT_EQ(task.getMeanAssignMinMaxOfIP(min, max), 0);
    EXPECT_EQ(task.getVarianceOfIP(0), 0);
    task.getGeometricMeanAndStdDevOfSummarizedIP(gm, gs);
    EXPECT_EQ(gm, 0);
    EXPECT_EQ(gs, 0);
}

// Each later session is compared, entry by entry, only as far as its own length, against the first
// session. An empty list or a single session counts as equal.
TEST(InternalTask, AcqSettingsEqualComparesLaterSessionsWithTheFirst)
{
    auto session = [](std::vector<std::string> values) {
        TAcqSettings s;
        for (std::size_t i = 0; i < values.size(); ++i)
            s.AcqSetup.push_back({"S" + std::to_string(i), values[i]});
        // nSettings is set alongside AcqSetup to match its size.
        s.nSettings = int(values.size());
        return s;
    };
    struct Case {
        TSessionsAcqSettings sessions;
        bool equal;
    };
    const Case cases[] = {
        {{}, true},
        {{session({"1", "a"})}, true},
        {{session({"1", "a"}), session({"1", "a"}), session({"1", "a"})}, true},
        {{session({"1", "a"}), session({"1", "a"}), session({"1", "b"})}, false},
        {{session({"1", "a"}), session({"1"})}, true},            // shorter: compared as far as it goes
        {{session({"1", "a"}), session({"1", "a", "x"})}, false},  // longer: the extra entry matches nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(SessionsAcqSettingsEqual(c.sessions), c.equal) << c.sessions.size();
}

// setFilteredDataPoints keeps the indices as given while the dataset is unloaded. Loading applies
// only the rows that exist, and the stored list then reads back sorted as {1, 3}.
TEST(InternalTask, StoredDisabledRowsApplyWhenTheDatasetLoads)
{
    const IPTaskRecipe recipe{{{1}, {2}, {3}, {4}}, "0.01 1"};
    TDatabaseHandler db(WriteIPTask(recipe));
    TInternalTask task(db, kTask, false);
    // Row 7 and -1 no longer exist (the database was replaced): they disable nothing.
    task.setFilteredDataPoints({3, 1, 7, -1});
    EXPECT_EQ(task.filteredDataPoints(), (TIntegerArray{3, 1, 7, -1}));
    EXPECT_FALSE(task.DatasetLoaded());

    // Dataset() loads the dataset here, which applies the stored rows to the filter.
    TTaskDataset& ds = task.Dataset();
    EXPECT_FALSE(ds.Filter->getPointIsActive(1));
    EXPECT_FALSE(ds.Filter->getPointIsActive(3));
    EXPECT_TRUE(ds.Filter->getPointIsActive(0));
    EXPECT_EQ(task.filteredDataPoints(), (TIntegerArray{1, 3}));

    ds.Filter->setPointIsActive(1, true);
    ds.Filter->setPointIsActive(2, false);
    // After loading, filteredDataPoints reflects the filter's current state rather than the stored
    // list.
    EXPECT_EQ(task.filteredDataPoints(), (TIntegerArray{2, 3}));
}

TEST(InternalTask, MetadataAndTaskWithoutGps)
{
    // The third session's MeasureMode 6 differs from the first session's 1, so the acquisition
    // settings are not equal.
    const IPTaskRecipe recipe{{{1}, {2}}, "0.01 1", {"1", "1", "6"}};
    TDatabaseHandler db(WriteIPTask(recipe));
    TInternalTask task(db, kTask, false);
    EXPECT_EQ(task.Name(), "Line 1");
    EXPECT_EQ(task.Time().ToString(), "2026-05-14 09:30:00");
    EXPECT_EQ(task.ElectrodeSpacing(), (TPosition{2.5, 0, 0}));
    EXPECT_EQ(task.ArrayCode(), 3);
    EXPECT_EQ(task.NDataPoints(), 2);
    EXPECT_EQ(task.NoOfSessions(), 3);
    EXPECT_EQ(task.MeasureModes(), (TIntegerArray{1, 1, 6}));
    EXPECT_FALSE(task.AcqSettingsEqual());
    EXPECT_TRUE(task.hasIP());
    EXPECT_TRUE(task.hasData());
    EXPECT_FALSE(task.isBTTask());
    EXPECT_FALSE(task.hasElectrodeContactTestData());
    EXPECT_FALSE(task.hasElectrodeCoordinateData());
    EXPECT_FALSE(task.createDepthMap().has_value());

    // A task without GPS reports -1 for both longitude and latitude.
    const TCoordinate c = task.Coordinate();
    EXPECT_EQ(c.Longitude, -1);
    EXPECT_EQ(c.Latitude, -1);
    EXPECT_FALSE(task.hasCoordinates());
}

TEST(InternalTask, SessionWithoutReadableMeasureModeLoadsAsUnknown)
{
    const IPTaskRecipe recipe{{{1}}, "0.01 1", {"2", "<none>", "fast"}};
    ScopedAppErrors errors;
    TDatabaseHandler db(WriteIPTask(recipe));
    TInternalTask task(db, kTask, false);
    EXPECT_EQ(task.MeasureModes(), (TIntegerArray{2, 0, 0}));
    EXPECT_EQ(CountEntries(errors.Errors(), "has no readable MeasureMode"), 2);
    EXPECT_EQ(MeasureModeToText(task.MeasureModes()[1]), "Illegal measure mode value: 0");
}

}  // namespace
}  // namespace qv
