/*
 * Checks how TInternalTask imports, stores, removes and translates electrode-coordinate layouts.
 * WriteLineTask builds a one-task database of three measured points. Each test opens it through
 * TDatabaseHandler and TInternalTask, imports .xyz or .txt text written by WriteText, and compares
 * the layouts the task holds with those that Stored reads back through a fresh task, using
 * LayoutView copies. Further tests check that refused files and failing writes change neither held
 * nor stored layouts, that topography and translation maps follow the unique electrode positions,
 * and that remote electrodes stay out of every translation.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "model/Errors.h"
#include "model/InternalProject.h"
#include "model/InternalTask.h"
#include "model/TextFile.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

using test::ProjectDbBuilder;
namespace fs = std::filesystem;

// The one task id used by every helper and test here.
constexpr int kTask = 3;
// Passed to the task and used to scale point positions, which puts the second unique electrode at
// X = 2.5.
constexpr double kSpacing = 2.5;

// Three dipole-dipole points over electrodes 0..5 (spacing units), or, with
// `remote`, pole-dipole points whose B electrode is remote.
fs::path WriteLineTask(int arrayCode, bool remote = false)
{
    const fs::path file = test::makeTempFolder("ec") / "project.db";
    ProjectDbBuilder b(file);
    b.task(kTask, "Line", "2026-05-14 09:30:00", {kSpacing, 0, 0}, arrayCode);
    b.session(1, kTask, "2026-05-14 09:30:00");
    b.acq(kTask, 1, "MeasureMode", "2");
    for (int i = 0; i < 3; ++i) {
        ProjectDbBuilder::Measure m;
        m.id = 50 + i;
        m.session = 1;
        b.measure(m);
        b.dpMeasure(m.id);
        const double x = i;
        // For i = 0 to 2 the electrodes sit at i, i+1, i+2 and i+3, giving six distinct positions
        // from 0 to 5. With remote set, each B moves to the shared remote position instead.
        const TPosition B = remote ? TPosition{test::kRemotePosition, 0, 0} : TPosition{x + 1, 0, 0};
        b.point({20 + i, kTask, {x, 0, 0}, B, {x + 2, 0, 0}, {x + 3, 0, 0}, {x * kSpacing, 0, -1}, "", 1});
        b.value(20 + i, kTask, m.id, test::dtRho, 0, 1, 100);
    }
    b.Close();
    return file;
}

fs::path WriteText(const std::string& name, const std::string& text)
{
    const fs::path file = test::makeTempFolder("coords") / name;
    // Each call gets its own folder, so a test can reuse a file name.
    WriteFileAtomic(file, text);
    return file;
}

void Exec(const fs::path& file, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// A plain copy of a layout's name, flag and points, so whole lists can be compared with == and
// gtest can print them through PrintTo when a check fails.
struct LayoutView {
    std::string name;
    bool alongCable;
    TPositionArray data;
    friend bool operator==(const LayoutView&, const LayoutView&) = default;
    friend void PrintTo(const LayoutView& v, std::ostream* os)
    {
        *os << '"' << v.name << '"' << (v.alongCable ? " along" : "");
        for (const TPosition& p : v.data)
            *os << " (" << p.X << ' ' << p.Y << ' ' << p.Z << ')';
    }
};

std::vector<LayoutView> View(const TElectrodeLayoutList& list)
{
    std::vector<LayoutView> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back({list.Item(i)->name, list.Item(i)->alongCable, list.Item(i)->data});
    return out;
}

// The layouts a freshly loaded task finds in the database.
std::vector<LayoutView> Stored(TDatabaseHandler& db)
{
    TInternalTask reloaded(db, kTask, false);
    reloaded.readElectrodeCoordinateData();
    return View(reloaded.ElectrodeCoordinateData());
}

TEST(TaskLayouts, XYZFileAcceptance)
{
    // Each file gives a layout count, then for every layout a name line followed by "index x y z"
    // lines. The leading index is not part of the point, so "1 0 0 100" gives (0, 0, 100). The
    // trailing blank line in `one` is accepted.
    const std::string one = "1\r\nProfile A\r\n1 0 0 100\r\n2\t2.5\t0\t100.5\r\n\r\n";
    const std::string two = "2\nHole 1\n1 0 0 -1\n2 0 0 -2\nHole 2\n1 10 0 -1\n";
    struct Case {
        const char* what;
        std::string name, text;
        bool tomography, accepted;
    };
    // A single layout is accepted only for the non-tomography task, and two only for the
    // tomography task. The extension is matched regardless of letter case, and counts that are
    // zero, negative or larger than the lines that follow are refused.
    const Case cases[] = {
        {"one layout", "a.xyz", one, false, true},
        {"one layout, tomography", "a.xyz", one, true, false},
        {"two layouts, tomography", "a.xyz", two, true, true},
        {"two layouts", "a.xyz", two, false, false},
        {"upper-case ending", "a.XYZ", one, false, true},
        {"mixed-case ending, tomography", "a.Xyz", two, true, true},
        {"other ending", "a.csv", one, false, false},
        {"no layouts", "a.xyz", "0\nA\n1 0 0 0\n", false, false},
        {"negative count", "a.xyz", "-1\nA\n1 0 0 0\n", false, false},
        {"count beyond the lines", "a.xyz", "1000000000\nA\n1 0 0 0\n", true, false},
        {"point of three fields", "a.xyz", "1\nA\n1 0 0\n", false, false},
        {"decimal comma", "a.xyz", "1\nA\n1 0,5 0 0\n", false, false},
        {"blank line inside", "a.xyz", "1\nA\n1 0 0 0\n\n2 1 0 0\n", false, false},
        {"empty file", "a.xyz", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedAppErrors errors;
        TDatabaseHandler db(WriteLineTask(c.tomography ? kTomographyArrayCode : 3));
        TInternalTask task(db, kTask, false);
        // A layout the task already has stays first, and stays whatever happens.
        auto kept = std::make_unique<TElectrodeLayout>();
        kept->name = "Kept";
        kept->data = {{1, 2, 3}};
        task.addElectrodeCoordinateLayout("", std::move(kept));
        task.writeElectrodeCoordinateData();
        const auto before = View(task.ElectrodeCoordinateData());

        const bool accepted = task.createElectrodeCoordinateDataFromFile(WriteText(c.name, c.text));
        EXPECT_EQ(accepted, c.accepted);
        // The held and stored lists must agree whether or not the import was accepted.
        EXPECT_EQ(Stored(db), View(task.ElectrodeCoordinateData()));
        if (!accepted) {
            EXPECT_EQ(View(task.ElectrodeCoordinateData()), before);
            continue;
        }
        const auto layouts = View(task.ElectrodeCoordinateData());
        // Tomography adds two holes after the kept layout, and the other case adds one profile.
        ASSERT_EQ(layouts.size(), c.tomography ? 3u : 2u);
        EXPECT_EQ(layouts[0], before[0]);
        if (c.tomography) {
            EXPECT_EQ(layouts[1], (LayoutView{"Hole 1", false, {{0, 0, -1}, {0, 0, -2}}}));
            EXPECT_EQ(layouts[2], (LayoutView{"Hole 2", false, {{10, 0, -1}}}));
        } else {
            EXPECT_EQ(layouts[1], (LayoutView{"Profile A", false, {{0, 0, 100}, {2.5, 0, 100.5}}}));
        }
    }
}

TEST(TaskLayouts, RefusedFileIsLoggedWithItsNameAndProblem)
{
    ScopedAppErrors errors;
    TDatabaseHandler db(WriteLineTask(3));
    TInternalTask task(db, kTask, false);
    const fs::path file = WriteText("bad.xyz", "1\nA\n1 0 x 0\n");
    EXPECT_FALSE(task.createElectrodeCoordinateDataFromFile(file));
    ASSERT_GE(errors.Errors().Count(), 1);
    const std::string text = errors.Errors().CurrItem()->Text;
    EXPECT_NE(text.find(file.string()), std::string::npos) << text;
    EXPECT_NE(text.find("line 3"), std::string::npos) << text;
}

TEST(TaskLayouts, TXTFileGivesAlongCableAndHorizontalLayouts)
{
    // Computes an expected layout with the layout's own conversion methods, for the cases where
    // the test does not spell out the points.
    auto derived = [](const TPositionArray& points, bool fromCable, bool threeColumns) {
        TElectrodeLayout source, target;
        source.data = points;
        source.alongCable = fromCable;
        target.alongCable = !fromCable;
        if (fromCable)
            threeColumns ? source.ConvertCableToHorizontalXYZ(target) : source.ConvertCableToHorizontalXZ(target);
        else
            threeColumns ? source.ConvertHorizontalToCableXYZ(target) : source.ConvertHorizontalToCableXZ(target);
        return target.data;
    };
    // Along the cable, the points 0, 5 and 8 with elevations 0, 4 and 4 flatten to horizontal
    // distances 0, 3 and 6. The 5 of cable over a rise of 4 spans 3 horizontally, and the level
    // stretch from 5 to 8 adds 3.
    const TPositionArray cableXZ = {{0, 0, 0}, {5, 0, 4}, {8, 0, 4}};
    const TPositionArray flatXZ = {{0, 0, 0}, {3, 0, 4}, {6, 0, 4}};
    const TPositionArray threeD = {{0, 0, 0}, {5, 3, 1}, {9, 3, 2}};
    struct Case {
        const char* what;
        std::string text;
        TPositionArray along, horizontal;
        const char* name = "topo.txt";
    };
    // Lines starting with ";" or "#" are headers or comments. A header containing "hor" in any
    // letter case marks horizontal points, a third column needs an x y z header, and blanks or
    // tabs separate the fields.
    const Case cases[] = {
        {"two columns along the cable", "; distance elevation\n0 0\n5 4\n8 4\n", cableXZ, flatXZ},
        {"two columns horizontal", "#Horizontal distance\n  ;x z\n0 0\n3\t4\n6 4\n", cableXZ, flatXZ},
        {"three columns along the cable", "#X y Z\n0 0 0\n5 3 1\n9 3 2\n", threeD, derived(threeD, true, true)},
        {"three columns horizontal", "#hor\n#x y z\n0 0 0\n5 3 1\n9 3 2\n", derived(threeD, false, true), threeD},
        {"upper-case ending", "0 0\n5 4\n8 4\n", cableXZ, flatXZ, "TOPO.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.along.size(), 3u);
        ASSERT_EQ(c.horizontal.size(), 3u);
        TDatabaseHandler db(WriteLineTask(3));
        TInternalTask task(db, kTask, false);
        ASSERT_TRUE(task.createElectrodeCoordinateDataFromFile(WriteText(c.name, c.text)));
        // Every accepted .txt import yields both layouts, "Along cable" first with its flag set,
        // then "Horizontal".
        const std::vector<LayoutView> expected = {{"Along cable", true, c.along}, {"Horizontal", false, c.horizontal}};
        EXPECT_EQ(View(task.ElectrodeCoordinateData()), expected);
        EXPECT_EQ(Stored(db), expected);
    }
}

TEST(TaskLayouts, TXTFileRefusals)
{
    const char* texts[] = {
        "0 0\n5 4 1\n",                // a third column without a header
        "#x y z\n0 0\n",               // too few columns
        "0 0\n#horizontal\n3 4\n",     // both kinds of point
        "0 0\n5 4e\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        TDatabaseHandler db(WriteLineTask(3));
        TInternalTask task(db, kTask, false);
        EXPECT_FALSE(task.createElectrodeCoordinateDataFromFile(WriteText("topo.txt", text)));
        EXPECT_FALSE(task.hasElectrodeCoordinateData());
        EXPECT_TRUE(Stored(db).empty());
    }
}

TEST(TaskLayouts, AFailingWriteLeavesStoredAndHeldLayoutsAsTheyWere)
{
    const fs::path file = WriteLineTask(3);
    TDatabaseHandler db(file);
    TInternalTask task(db, kTask, false);
    ASSERT_TRUE(task.createElectrodeCoordinateDataFromFile(WriteText("a.txt", "0 0\n5 4\n")));
    const auto before = View(task.ElectrodeCoordinateData());
    // The second layout's points cannot be written.
    Exec(file, "CREATE TRIGGER full BEFORE INSERT ON QV_EC_DATA WHEN (SELECT COUNT(*) FROM QV_EC_LISTS) > 3 "
               "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");

    EXPECT_FALSE(task.createElectrodeCoordinateDataFromFile(WriteText("b.txt", "0 0\n6 4\n")));
    // The task must roll back its held list as well as the database, so both still match the state
    // before the import.
    EXPECT_EQ(View(task.ElectrodeCoordinateData()), before);
    EXPECT_EQ(Stored(db), before);

    // Removing nothing gives nothing back and writes nothing.
    EXPECT_EQ(task.removeElectrodeCoordinateLayout(nullptr), nullptr);
    const TElectrodeLayout* first = task.ElectrodeCoordinateData().Item(0);
    Exec(file, "DROP TRIGGER full; CREATE TRIGGER full BEFORE INSERT ON QV_EC_DATA "
               "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
    // With every point insert now aborted, removal throws, so removing a layout writes point rows
    // again. Held and stored lists stay as they were.
    EXPECT_ANY_THROW(task.removeElectrodeCoordinateLayout(first));
    EXPECT_EQ(View(task.ElectrodeCoordinateData()), before);
    EXPECT_EQ(Stored(db), before);
}

TEST(TaskLayouts, RemovingAndClearingReachTheDatabase)
{
    TDatabaseHandler db(WriteLineTask(3));
    TInternalTask task(db, kTask, false);
    ASSERT_TRUE(task.createElectrodeCoordinateDataFromFile(WriteText("a.txt", "0 0\n5 4\n")));
    ASSERT_EQ(task.ElectrodeCoordinateData().Count(), 2);

    // Removal returns ownership of the layout and updates the database at once.
    std::unique_ptr<TElectrodeLayout> along =
        task.removeElectrodeCoordinateLayout(task.ElectrodeCoordinateData().Item(0));
    ASSERT_NE(along, nullptr);
    EXPECT_EQ(along->name, "Along cable");
    EXPECT_EQ(Stored(db), View(task.ElectrodeCoordinateData()));
    ASSERT_EQ(Stored(db).size(), 1u);

    // Removing the only layout leaves nothing to come back at the next load.
    EXPECT_NE(task.removeElectrodeCoordinateLayout(task.ElectrodeCoordinateData().Item(0)), nullptr);
    EXPECT_FALSE(task.hasElectrodeCoordinateData());
    EXPECT_TRUE(Stored(db).empty());

    // Added layouts are stored only when written.
    task.addElectrodeCoordinateLayout("ignored", std::move(along));
    EXPECT_TRUE(Stored(db).empty());
    task.writeElectrodeCoordinateData();
    EXPECT_EQ(Stored(db).size(), 1u);
    EXPECT_EQ(Stored(db)[0].name, "Along cable");
    task.clearElectrodeCoordinateData();
    EXPECT_FALSE(task.hasElectrodeCoordinateData());
    EXPECT_TRUE(Stored(db).empty());
}

TEST(TaskLayouts, TopographyAndTranslations)
{
    TDatabaseHandler db(WriteLineTask(3));
    TInternalTask task(db, kTask, false);
    // Six unique electrode positions, scaled by the spacing, so the second is at X = 2.5.
    const TPositionArray unique = task.getUniqueElectrodeCoordinates();
    ASSERT_EQ(unique.size(), 6u);
    EXPECT_EQ(unique[1], (TPosition{kSpacing, 0, 0}));

    // Without layouts there is no translation, and only the local-coordinates topography, built
    // from the unique positions, is offered.
    EXPECT_EQ(task.createTopographyData(false, 0), nullptr);
    EXPECT_EQ(task.createCableCoordinateTranslation(), nullptr);
    const auto local = task.createTopographyData(true, 0);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->name, "Local coordinates");
    EXPECT_EQ(local->data, unique);

    // A layout shorter than the electrode list, and a second one.
    auto shortLayout = std::make_unique<TElectrodeLayout>();
    shortLayout->name = "GPS";
    shortLayout->data = {{100, 200, 10}, {102, 201, 11}, {104, 202, 12}};
    task.addElectrodeCoordinateLayout("", std::move(shortLayout));
    auto cable = std::make_unique<TElectrodeLayout>();
    cable->name = "Along cable";
    cable->data = {{0, 0, 0}, {2.6, 0, 1}, {5.2, 0, 1}, {7.8, 0, 1}, {10.4, 0, 1}, {13, 0, 1}, {15.6, 0, 1}};
    task.addElectrodeCoordinateLayout("", std::move(cable));

    EXPECT_EQ(task.createTopographyData(false, 5), nullptr);
    // With index 0, false gives the GPS layout and true gives the along-cable one. Index 5 gives
    // nothing.
    EXPECT_EQ(task.createTopographyData(false, 0)->name, "GPS");
    EXPECT_EQ(task.createTopographyData(true, 0)->name, "Along cable");

    const auto gps = task.createCoordinateTranslation(false, 0);
    ASSERT_NE(gps, nullptr);
    ASSERT_EQ(gps->size(), 3u);
    // Electrodes map to layout points by position in the list: the three GPS points cover
    // unique[0] to unique[2], and unique[3] to unique[5] are left untranslated.
    EXPECT_EQ(gps->at(unique[2]), (TPosition{104, 202, 12}));
    EXPECT_EQ(gps->count(unique[3]), 0u);
    EXPECT_EQ(task.getUntranslatedElectrodes(*gps), (TPositionArray{unique[3], unique[4], unique[5]}));
    // There are only two layouts, so index 7 gives no translation.
    EXPECT_EQ(task.createCoordinateTranslation(7), nullptr);

    const auto alongCable = task.createCoordinateTranslation(true, 0);
    ASSERT_NE(alongCable, nullptr);
    EXPECT_EQ(alongCable->size(), 6u);
    // The along-cable layout has seven points for six electrodes, so all six are mapped and the
    // seventh point is unused: unique[5] takes the sixth point, (13, 0, 1).
    EXPECT_EQ(alongCable->at(unique[5]), (TPosition{13, 0, 1}));
}

TEST(TaskLayouts, ImportedLayoutsComeBackWithTheProject)
{
    const fs::path db = WriteLineTask(3);
    std::vector<LayoutView> imported;
    {
        TInternalProject project(db.parent_path(), db);
        project.InitTasks();
        TInternalTask& task = *project.Tasks()[0];
        ASSERT_TRUE(task.createElectrodeCoordinateDataFromFile(WriteText("line.xyz", "1\nGPS\n1 5 6 7\n2 8 9 10\n")));
        ASSERT_TRUE(task.createElectrodeCoordinateDataFromFile(WriteText("line.txt", "0 0\n5 4\n")));
        imported = View(task.ElectrodeCoordinateData());
        // The .xyz file adds one layout and the .txt file adds two.
        ASSERT_EQ(imported.size(), 3u);
    }
    TInternalProject reloaded(db.parent_path(), db);
    reloaded.InitTasks();
    // The layouts imported through the project's task must be written, since a fresh project on
    // the same file finds all three.
    EXPECT_EQ(View(reloaded.Tasks()[0]->ElectrodeCoordinateData()), imported);
}

TEST(TaskLayouts, RemoteElectrodesAreNeverTranslated)
{
    // Array code 6 with remote set gives pole-dipole points whose B electrode is at the remote
    // position.
    TDatabaseHandler db(WriteLineTask(6, true));
    TInternalTask task(db, kTask, false);
    const TPositionArray unique = task.getUniqueElectrodeCoordinates();
    ASSERT_FALSE(unique.empty());
    // The remote position sorts last among the unique electrodes, and its X is at least 1e30.
    ASSERT_GE(unique.back().X, 1e30);
    auto layout = std::make_unique<TElectrodeLayout>();
    layout->name = "GPS";
    for (int i = 0; i < 20; ++i)
        layout->data.push_back({double(i), 1, 1});
    task.addElectrodeCoordinateLayout("", std::move(layout));
    const auto translation = task.createCoordinateTranslation(0);
    ASSERT_NE(translation, nullptr);
    // The 20-point layout covers every electrode, yet the remote one gets no entry and is not
    // reported as untranslated either.
    EXPECT_EQ(translation->size(), unique.size() - 1);
    EXPECT_EQ(translation->count(unique.back()), 0u);
    EXPECT_EQ(translation->at(unique.front()), (TPosition{0, 1, 1}));
    EXPECT_TRUE(task.getUntranslatedElectrodes(*translation).empty());
}

}  // namespace
}  // namespace qv
