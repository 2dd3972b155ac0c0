#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "controllers/ProjectHandler.h"
#include "instrument/DownloadTestSupport.h"
#include "instrument/InstrumentIP.h"
#include "instrument/InternalInstrument.h"
#include "instrument/ProjectManagement.h"
#include "model/AppIni.h"
#include "model/Helpers.h"
#include "model/MMCommon.h"
#include "support/RecordingDialogs.h"
#include "support/RecordingNotifier.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

using ::testing::ElementsAre;

TKQProject Project(std::string name)
{
    TKQProject project;
    project.Name = std::move(name);
    return project;
}

TEST(ProjectRows, CellTexts)
{
    const DateTime midnight = DateTime::FromCivil(2014, 5, 6);
    const DateTime later = DateTime::FromCivil(2014, 5, 7, 13, 45, 59);
    struct Case {
        const char* Name;
        std::vector<DateTime> LastMod;
        DateTime NameFile;
        bool OldData, SizeRead, Include, WithSizes;
        std::array<std::string, pcColumnCount> Cells;
    };
    const Case cases[] = {
        // The newest entry counts, wherever it stands; midnight keeps its time.
        {"raw entries", {later, midnight}, DateTime(), false, true, true, true,
         {"P", "2014-05-07 13:45", "4096", "Y", "3221225472"}},
        {"midnight", {midnight}, later, false, true, true, false, {"P", "2014-05-06 00:00", "4096", "Y", "--"}},
        {"only the name file", {}, later, false, false, false, false, {"P", "2014-05-07 13:45", "4096", "Y", "--"}},
        {"no time at all", {DateTime()}, later, false, false, true, true, {"P", "NA", "4096", "Y", "3221225472"}},
        {"nothing read", {}, DateTime(), false, false, false, false, {"P", "NA", "4096", "Y", "--"}},
        {"old data sized with the listing", {midnight}, DateTime(), true, true, false, false,
         {"P", "2014-05-06 00:00", "4096", "Y", "3221225472"}},
        {"sizes listed but not included", {midnight}, DateTime(), false, true, false, true,
         {"P", "2014-05-06 00:00", "4096", "Y", "--"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TKQProject p = Project("P");
        p.LastMod = c.LastMod;
        p.LastModNameFile = c.NameFile;
        p.OldData = c.OldData;
        p.SizeRead = c.SizeRead;
        p.HasRawData = true;
        p.DBSize = 4096 * 1024 + 1023;
        // Past 32 bits.
        p.DataFilesSize = 3221225472LL * 1024;
        EXPECT_EQ(ProjectRowTexts(p, c.Include, c.WithSizes), c.Cells);
    }
    TKQProject none = Project("Q");
    EXPECT_EQ(ProjectRowTexts(none, true, true)[pcFullWF], "N");
}

TEST(ProjectRows, SortingByEveryColumn)
{
    auto row = [](std::string name, std::string modified, std::string db, std::string fw, std::string size) {
        TProjectRow r;
        r.Cells = {name, modified, db, fw, size};
        return r;
    };
    const std::vector<TProjectRow> rows = {
        row("beta", "2014-05-06 10:00", "10", "Y", "--"),
        row("Alpha", "NA", "9", "N", "100"),
        row("gamma", "2013-01-01 00:00", "100", "y", "5"),
    };
    auto order = [&](TSortState state) {
        std::vector<TProjectRow> sorted = rows;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](const auto& a, const auto& b) { return CompareProjectRows(a, b, state) < 0; });
        std::vector<std::string> names;
        for (const auto& r : sorted)
            names.push_back(r.Cells[0]);
        return names;
    };
    EXPECT_THAT(order({pcName, false}), ElementsAre("Alpha", "beta", "gamma"));
    EXPECT_THAT(order({pcName, true}), ElementsAre("gamma", "beta", "Alpha"));
    EXPECT_THAT(order({pcModified, false}), ElementsAre("gamma", "beta", "Alpha"));
    // Numbers, not texts: 9 < 10 < 100.
    EXPECT_THAT(order({pcDBSize, false}), ElementsAre("Alpha", "beta", "gamma"));
    EXPECT_THAT(order({pcFullWF, false}), ElementsAre("Alpha", "beta", "gamma"));
    // "--" before every number.
    EXPECT_THAT(order({pcFullWFSize, false}), ElementsAre("beta", "gamma", "Alpha"));
    EXPECT_THAT(order({pcFullWFSize, true}), ElementsAre("Alpha", "gamma", "beta"));
}

TEST(ProjectRows, TheSortStateLastsTheRunAndTheFirstClickOnTheNameSortsDescending)
{
    TSortState& state = ProjectSortState();
    const TSortState saved = state;
    state = {};
    ClickSortColumn(state, pcName);
    EXPECT_TRUE(state.Descending);
    ClickSortColumn(state, pcDBSize);
    EXPECT_EQ(state.Column, pcDBSize);
    EXPECT_FALSE(state.Descending);
    ClickSortColumn(state, pcDBSize);
    EXPECT_TRUE(state.Descending);
    EXPECT_EQ(ProjectSortState().Column, pcDBSize);
    state = saved;
}

TEST(ProjectRows, ProgressLabels)
{
    EXPECT_EQ(ProgressLabel(0, 0), "0 (0)");
    EXPECT_EQ(ProgressLabel(0, 12), "0 (12)");
    EXPECT_EQ(ProgressLabel(3, 12), "3  (12)");
}

// The project bar moves with the bytes of the project under way and shows a
// project whole only once it is done.
TEST(ProjectRows, ProjectBarValues)
{
    struct Case {
        int Done;
        std::uint64_t Moved, Planned;
        int Value;
    };
    for (const Case& c : {Case{0, 0, 6'400'000, 0}, Case{0, 5'300'000, 6'400'000, 828}, Case{0, 6'400'000, 6'400'000, 999},
                          Case{1, 9'000'000, 6'400'000, 1999}, Case{2, 0, 0, 2000}, Case{2, 10, 0, 2000}})
        EXPECT_EQ(ProjectBarValue(c.Done, c.Moved, c.Planned), c.Value) << c.Done << " " << c.Moved;
}

// The project bar of a download of two projects (1000 and 3000 bytes
// planned) through its reports: a project counts whole only once it has
// ended whole; one that ended short keeps the share that arrived.
TEST(ProjectRows, TheProjectBarShowsWhatArrived)
{
    struct Report {
        int Done, Whole;
        std::uint64_t Bytes;
        int Value;
    };
    struct Case {
        const char* Name;
        std::vector<Report> Reports;
    };
    const Case cases[] = {
        {"both whole", {{0, 0, 0, 0}, {0, 0, 500, 500}, {0, 0, 1000, 999}, {1, 1, 1000, 1000}, {1, 1, 2500, 1500},
                        {2, 2, 4000, 2000}}},
        {"the first stopped", {{0, 0, 400, 400}, {1, 0, 400, 400}, {1, 0, 400, 400}}},
        {"the first short, the second whole",
         {{0, 0, 600, 600}, {1, 0, 600, 600}, {1, 0, 2100, 1100}, {2, 1, 3600, 1600}}},
        {"the last short", {{1, 1, 1000, 1000}, {1, 1, 2500, 1500}, {2, 1, 2500, 1500}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TProjectBar bar(2, [](int i) { return i == 0 ? std::uint64_t(1000) : std::uint64_t(3000); });
        for (const Report& r : c.Reports) {
            TDownloadProgress p;
            p.ProjectsTotal = 2;
            p.ProjectsDone = r.Done;
            p.ProjectsWhole = r.Whole;
            p.BytesDone = r.Bytes;
            EXPECT_EQ(bar.Value(p), r.Value) << r.Done << " " << r.Bytes;
        }
    }
}

TEST(ProjectRows, TransferTexts)
{
    TDownloadProgress p;
    EXPECT_EQ(TransferText(p), "");
    p.BytesTotal = 500'000'000;
    EXPECT_EQ(TransferText(p), "0.0 MB of 500.0 MB");
    p.BytesDone = 12'340'000;
    p.SecondsLeft = 64.6;
    EXPECT_EQ(TransferText(p), "12.3 MB of 500.0 MB, 1:05 left");
    p.SecondsLeft = 3725;
    EXPECT_EQ(TransferText(p), "12.3 MB of 500.0 MB, 1:02:05 left");
}

TEST(InstrumentAddress, ValidationAndTrimming)
{
    struct Case {
        const char* Text;
        std::optional<std::string> Address;
    };
    const Case cases[] = {
        {" 10.0.0.5 ", "10.0.0.5"}, {"192.168.23.1", "192.168.23.1"}, {"\t10.0.0.5\r\n", "10.0.0.5"},
        {"", std::nullopt},         {"1.2.3", std::nullopt},          {"1.2.3.4.5", std::nullopt},
        {"999.1.1.1", std::nullopt}, {"host.local", std::nullopt},    {"10.0.0.5:2222", std::nullopt},
        {"::1", std::nullopt},       {"-1.2.3.4", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        test::RecordingNotifier notifier;
        ScopedNotifier scoped(notifier);
        EXPECT_EQ(ValidateIP(c.Text), c.Address);
        EXPECT_EQ(notifier.Texts(), c.Address ? std::vector<std::string>{} : std::vector<std::string>{"Invalid IP"});
    }
}

// The start-folder button: a start folder that is gone for good gives way to
// the documents folder, also when the user then cancels; a chosen folder
// becomes the start folder and heads the list.
TEST(StartFolder, BrowseFromAMissingOrAChosenFolder)
{
    namespace fs = std::filesystem;
    const fs::path root = test::makeTempFolder("browse");
    TAppIni ini(root / "VantrelApp.ini");
    ScopedAppIni scopedIni(ini);
    test::RecordingDialogs dialogs;
    ScopedDialogs scopedDialogs(dialogs);
    TInternalInstrument instrument;
    TProjectHandler handler;
    test::ScriptedDownloadUi ui;
    TProjectManagement management(instrument, handler, ui);
    const std::string documents = AddTrailingDelimiter(MyDocumentsFolder());

    // Below a file: it can never be made.
    fs::create_directories(root);
    std::ofstream(root / "file") << "x";
    ini.SetImportDir((root / "file" / "gone").string());
    management.LoadSettings();
    dialogs.Answers.push_back(std::nullopt);
    management.Browse();
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Caption, "Select Start Destination for Downloads");
    EXPECT_EQ(dialogs.Requests[0].Initial, documents);
    EXPECT_EQ(ini.ImportDir(), documents);

    const std::string chosen = (root / "Surveys").string();
    dialogs.Answers.push_back(chosen);
    management.Browse();
    ASSERT_EQ(dialogs.Requests.size(), 2u);
    EXPECT_EQ(dialogs.Requests[1].Initial, documents);
    EXPECT_EQ(ini.ImportDir(), chosen);
    ASSERT_FALSE(management.StartDests().empty());
    EXPECT_EQ(management.StartDests().front(), chosen);
    EXPECT_EQ(management.StartDestIndex(), 0);
}

}  // namespace
}  // namespace qv
