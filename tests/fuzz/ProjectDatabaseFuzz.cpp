// A project database with damaged cells (a crash while the instrument wrote,
// a bad copy, another program's writes): a small real project, its cells
// overwritten by the input with values of any storage class, opens through
// the task model and everything the views and exporters read from a task.
// Each part either works or fails with an error the program reports (an
// exception its callers catch, not a programming error), and what loads holds
// together: columns of one length, ids that name rows, cells a table can
// show, a second read that gives the same dataset.
//
// The input: a byte of options (bits 0-2 the export format, 7 for the
// section view instead; bits 3-4 the task read in depth; bit 5 topography in
// the export, bit 6 summed IP and local coordinates; bit 7 answers questions
// with yes), then a list of edits: table, column, value kind, row (or every
// row), then the value: NULL, an integer or real (chosen from the extremes,
// or raw bits), a text (any bytes, NUL and invalid UTF-8 included, repeated
// up to 256 KiB) or a blob.

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <new>
#include <numeric>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "controllers/DataExporter.h"
#include "controllers/DatabaseHandler.h"
#include "controllers/ExportDialogLogic.h"
#include "controllers/TaskDataset.h"
#include "fuzz/FuzzSupport.h"
#include "model/Comparers.h"
#include "model/Errors.h"
#include "model/InternalProject.h"
#include "model/InternalTask.h"
#include "model/NumberFormat.h"
#include "support/RecordingNotifier.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "support/isolated_environment.h"
#include "views/logic/ElectrodeContactTestChart.h"
#include "views/logic/IPCurvePoints.h"
#include "views/logic/ProjectSummaryRows.h"
#include "views/logic/PropertiesToolTexts.h"
#include "views/logic/PseudoSectionCalc.h"
#include "views/logic/PseudoSectionLogic.h"
#include "views/logic/TableCells.h"
#include "views/logic/ViewElectrodeArrayDataGrid.h"

using namespace qv;
namespace fs = std::filesystem;

namespace {

struct Table {
    std::string name;
    std::vector<std::string> columns;
    int rows = 0;
};

fs::path g_folder;
fs::path g_file;
std::string g_pristine;  // the undamaged file
std::vector<Table> g_tables;
bool g_undamaged = false;  // the input made no edit: everything must load

// Damaged copies are written and read many thousand times a second: a folder
// in memory when the machine has one, so the reader's writes cost no disk.
fs::path WorkFolder()
{
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0) {
        fs::path folder = fs::path("/dev/shm") / ("vantrel-fuzz-db-" + std::to_string(getpid()));
        fs::create_directories(folder, ec);
        if (!ec) {
            std::atexit([] {
                std::error_code ignored;
                fs::remove_all(g_folder, ignored);
            });
            return folder;
        }
    }
    return test::makeTempFolder("project-db");
}

// Two surface tasks (one single-channel, one multi-channel), a borehole task
// and a cross-hole task, with IP, stations, contact tests, settings and a
// log, and electrode-coordinate layouts of the program's own tables.
void BuildProject(const fs::path& file)
{
    test::ProjectDbBuilder b(file);
    b.schemaVersion(1).schemaVersion(2).schemaVersion(3);
    test::SurveyWriter w(b);
    test::SurveyOptions o;
    o.electrodes = 8;
    o.ipWindows = 3;
    const test::SurveyTask line = w.Add(test::SurveyKind::DipoleDipole, "Line 1", o);
    o.ipWindows = 2;
    o.receiverChannels = 2;
    w.Add(test::SurveyKind::MultiChannel, "Line 2", o);
    o.electrodes = 6;
    const test::SurveyTask hole = w.Add(test::SurveyKind::Borehole, "BH1", o);
    o.ipWindows = 0;
    w.Add(test::SurveyKind::Tomography, "BH1-BH2", o);
    b.ecLayout(line.id, "Along cable", true, {{0, 0, 0}, {2.5, 0, 0.1}, {5, 0, 0.3}, {7.5, 0, 0.2}});
    b.ecLayout(line.id, "Horizontal", false, {{0, 0, 0}, {2.5, 0.1, 0.1}, {5, 0.2, 0.3}});
    // The logged borehole gets two IP windows and a second receiver channel,
    // which its reading treats apart from a line's.
    const std::string task = std::to_string(hole.id);
    b.Exec("INSERT INTO DPV SELECT DPID, TaskID, MeasureID, 3, k, Channel, DataValue / 100, 0, 0 FROM DPV, "
           "(SELECT 1 AS k UNION SELECT 2) WHERE TaskID = " + task + " AND DatatypeID = 2");
    b.Exec("INSERT INTO DPV SELECT DPID, TaskID, MeasureID, DatatypeID, SeqNum, 2, DataValue * 2, DataSDev, ADRange "
           "FROM DPV WHERE TaskID = " + task + " AND DatatypeID IN (1, 5, 7) AND Channel = 1");
    b.Close();
}

void ReadSchema()
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(g_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        std::abort();
    auto rows = [db](const std::string& sql, auto&& each) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            std::abort();
        while (sqlite3_step(stmt) == SQLITE_ROW)
            each(stmt);
        sqlite3_finalize(stmt);
    };
    rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name",
         [](sqlite3_stmt* s) { g_tables.push_back({reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), {}}); });
    for (Table& t : g_tables) {
        rows("PRAGMA table_info(\"" + t.name + "\")", [&t](sqlite3_stmt* s) {
            t.columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
        });
        rows("SELECT COUNT(*) FROM \"" + t.name + "\"", [&t](sqlite3_stmt* s) { t.rows = sqlite3_column_int(s, 0); });
    }
    sqlite3_close(db);
}

void WriteFile(const fs::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        std::abort();
}

constexpr std::int64_t kIntegers[] = {
    0, 1, -1, 2, 3, 4, 5, 6, 7, 9, 12, 13, 14, 100, 101, 255, 256, 512, 1001, 3072, 65535, 65536,
    std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(),
    std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1, std::int64_t(std::numeric_limits<std::int32_t>::min()) - 1,
    std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(), -2, -100, 1 << 20,
};

constexpr double kReals[] = {
    std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(), -0.0, std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::min(), std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
    1e38, -1e38, 1e30, 1e300, -1e300, 1e-300, 0.5, 2.5, -2.5, 1e9, 4294967296.5, 9.3e18, -9.3e18,
};

const char* const kTexts[] = {
    "", "NaN", "nan", "inf", "-inf", "1e999", "-1e999", "1e38", " 7 ", "0x1F", "12abc", "1,5",
    "2026-05-14 10:00:00", "9999-99-99 99:99:99", "0000-00-00 00:00:00", "R", "\xff\xfe", "\r\n", "-",
};

// Binds the value the input describes. A huge text goes into one cell only:
// in every row of a table it would make a file that no run reads quickly.
void BindValue(fuzz::Input& input, sqlite3_stmt* stmt, std::uint8_t kind, bool oneCell)
{
    switch (kind % 8) {
    case 0: sqlite3_bind_null(stmt, 1); break;
    case 1: sqlite3_bind_int64(stmt, 1, kIntegers[input.Byte() % std::size(kIntegers)]); break;
    case 2: {
        std::int64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v = std::int64_t(std::uint64_t(v) << 8 | input.Byte());
        sqlite3_bind_int64(stmt, 1, v);
        break;
    }
    case 3: sqlite3_bind_double(stmt, 1, kReals[input.Byte() % std::size(kReals)]); break;
    case 4: sqlite3_bind_double(stmt, 1, input.Double()); break;
    case 5: {
        // Up to 256 KiB of the text repeated.
        const std::uint8_t repeat = input.Byte();
        const unsigned shift = oneCell ? repeat % 19u : 0u;
        const std::string piece = input.Text();
        std::string text;
        if (!piece.empty()) {
            const size_t times = std::min<size_t>(size_t(1) << shift, (size_t(1) << 18) / piece.size() + 1);
            text.reserve(piece.size() * times);
            for (size_t i = 0; i < times; ++i)
                text += piece;
        }
        sqlite3_bind_text(stmt, 1, text.data(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
    case 6: {
        const std::string bytes = input.Text();
        sqlite3_bind_blob(stmt, 1, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const char* text = kTexts[input.Byte() % std::size(kTexts)];
        sqlite3_bind_text(stmt, 1, text, -1, SQLITE_STATIC);
        break;
    }
    }
}

// Writes the pristine file and applies the input's edits; edits the engine
// refuses (a text as an integer key, a key twice) are left out.
std::uint8_t Damage(fuzz::Input& input)
{
    WriteFile(g_file, g_pristine);
    const std::uint8_t options = input.Byte();
    g_undamaged = input.Empty();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(g_file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    for (int edit = 0; edit < 32 && !input.Empty(); ++edit) {
        const Table& table = g_tables[input.Byte() % g_tables.size()];
        const std::string& column = table.columns[input.Byte() % table.columns.size()];
        const std::uint8_t kind = input.Byte();
        const int row = (input.Byte() << 8 | input.Byte()) % std::max(table.rows, 1);
        // Bit 3 of the kind damages the column in every row.
        const std::string sql = "UPDATE \"" + table.name + "\" SET \"" + column + "\" = ?1" +
                                ((kind & 8) ? std::string()
                                            : " WHERE rowid = (SELECT rowid FROM \"" + table.name +
                                                  "\" ORDER BY rowid LIMIT 1 OFFSET " + std::to_string(row) + ")");
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            std::abort();
        BindValue(input, stmt, kind, (kind & 8) == 0);
        sqlite3_step(stmt);
        sqlite3_finalize(stmt);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return options;
}

// What a view does when a step fails: the error is reported and the view
// goes on. A programming error or an impossible allocation is a finding.
template <class Step>
void Guarded(Step&& step)
{
    try {
        step();
    } catch (const std::logic_error& e) {
        std::fprintf(stderr, "logic error: %s\n", e.what());
        QV_FUZZ_CHECK(!"a damaged cell raised a programming error");
    } catch (const std::bad_alloc&) {
        QV_FUZZ_CHECK(!"a damaged cell asked for memory beyond reach");
    } catch (const std::exception& e) {
        // Reported by the caller; the program goes on.
        if (g_undamaged) {
            std::fprintf(stderr, "undamaged project: %s\n", e.what());
            QV_FUZZ_CHECK(!"the undamaged project failed to load");
        }
    }
}

bool IsPermutation(std::vector<int> rows, int n)
{
    if (int(rows.size()) != n)
        return false;
    std::sort(rows.begin(), rows.end());
    for (int i = 0; i < n; ++i)
        if (rows[size_t(i)] != i)
            return false;
    return true;
}

// Every column as long as the dataset, ids naming rows, windows in range.
void CheckShape(TTaskDataset& ds)
{
    const int n = ds.number_of_datapoints();
    QV_FUZZ_CHECK(n >= 0);
#define QV_CHECK_LENGTH(type, name) QV_FUZZ_CHECK(int(ds.name.size()) == n);
    QV_TASK_DATASET_COLUMNS(QV_CHECK_LENGTH)
#undef QV_CHECK_LENGTH
    const int windows = ds.number_of_ip_values();
    QV_FUZZ_CHECK(windows >= 0 && windows <= TIPdata::MaxIP);
    QV_FUZZ_CHECK(ds.IP.Width() <= TIPdata::MaxIP && ds.Vip.Width() <= TIPdata::MaxIP);
    for (const auto& [id, row] : *ds.dataPointIDtoIndex)
        QV_FUZZ_CHECK(row >= 0 && row < n);
    for (int r = 0; r < n; ++r)
        QV_FUZZ_CHECK(ds.IP[r].nIP >= 0 && ds.IP[r].nIP <= TIPdata::MaxIP);
    QV_FUZZ_CHECK(IsPermutation(ds.Filter->getSorterArray(n), n));
    const TIntegerArray disabled = ds.Filter->getAllFilteredDataPoints();
    QV_FUZZ_CHECK(std::is_sorted(disabled.begin(), disabled.end()));
    for (int row : disabled)
        QV_FUZZ_CHECK(row >= 0 && row < n);
    QV_FUZZ_CHECK(ds.getNumberOfUnfilteredDataPoints() >= 0 && ds.getNumberOfUnfilteredDataPoints() <= n);
}

// Every cell as the table and the exporters write it.
std::vector<std::string> CellTexts(const TTaskDataset& ds)
{
    std::vector<std::string> texts;
    for (int c = 0; c < DataColumnCount; ++c)
        for (int r = 0; r < ds.number_of_datapoints(); ++r)
            texts.push_back(ds.DataValueAsString(c, r));
    for (int k = 1; k <= ds.number_of_ip_values(); ++k)
        for (int r = 0; r < ds.number_of_datapoints(); ++r)
            texts.push_back(std::to_string(ds.IP[r].IP(k)) + " " + std::to_string(ds.Vip[r].IP(k)));
    return texts;
}

// The data table: every column's cells fit their width, and sorting by any
// column keeps every row exactly once.
void CheckTable(const TTaskDataset& ds)
{
    const int n = ds.number_of_datapoints();
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    for (int kind = 0; kind < DataColumnCount; ++kind) {
        const bool windowed = kind == eDataColIP || kind == eDataColVIP;
        for (int window = windowed ? 1 : 0; window <= (windowed ? ds.number_of_ip_values() : 0); ++window) {
            const TTableColumnCells cells(ds, kind, window);
            for (int r = 0; r < n && cells.IsNumeric(); ++r) {
                // The number sorted by is the number shown.
                const std::string text = cells.Text(r);
                QV_FUZZ_CHECK(text.size() <= size_t(TTableColumnCells::MaxTextChars));
                const double key = cells.Key(r);
                if (std::isfinite(key) && !(cells.Rule() == TTableColumnCells::TRule::Rho && text == "-99999")) {
                    const std::optional<double> shown = ParseDouble(text);
                    QV_FUZZ_CHECK(shown && *shown == key);
                }
            }
            std::vector<int> rows = order;
            SortTableRows(cells, rows, (kind & 1) != 0);
            QV_FUZZ_CHECK(IsPermutation(rows, n));
        }
    }
}

// Each electrode position once, in order, and every electrode of the rows
// among them.
void CheckElectrodePositions(TInternalTask& task, const TTaskDataset& ds)
{
    const TPositionArray positions = ds.createUniqueElectrodePositionList(task.ElectrodeSpacing());
    const TPositionComparer less;
    QV_FUZZ_CHECK(std::is_sorted(positions.begin(), positions.end(), less));
    auto hasNaN = [](const TPosition& p) { return std::isnan(p.X) || std::isnan(p.Y) || std::isnan(p.Z); };
    for (size_t i = 1; i < positions.size(); ++i)
        QV_FUZZ_CHECK(hasNaN(positions[i]) || !(positions[i] == positions[i - 1]));
    for (const TPositionColumn* column : {&ds.ElectrodeArrayA, &ds.ElectrodeArrayB, &ds.ElectrodeArrayM,
                                          &ds.ElectrodeArrayN})
        for (const TPosition& p : *column)
            QV_FUZZ_CHECK(hasNaN(p) || std::binary_search(positions.begin(), positions.end(), p, less));
}

void CheckIPCurves(TInternalTask& task, const TTaskDataset& ds)
{
    const std::vector<double> times = task.getTimeWindows();
    const std::vector<std::string> measures = IPMeasureList(ds);
    for (size_t m = 0; m < measures.size() && m < 4; ++m) {
        const int id = std::atoi(measures[m].c_str());
        const TIPCurves curves = BuildIPCurves(ds, id, times);
        for (const auto& series : curves.Series)
            for (const TXYPoint& p : series)
                QV_FUZZ_CHECK(std::isfinite(p.X) && std::isfinite(p.Y));
        QV_FUZZ_CHECK(std::isfinite(curves.ValueMin) && std::isfinite(curves.ValueMax));
    }
    if (ds.number_of_datapoints() > 0)
        for (const TXYPoint& p : IPCurveOfRow(ds, 0, times))
            QV_FUZZ_CHECK(std::isfinite(p.X) && std::isfinite(p.Y));
}

void CheckSection(TInternalTask& task, const TTaskDataset& ds)
{
    TDiagramData stats;
    std::vector<double> values;
    const int left = GatherSectionPoints(ds, [&ds](int row) { return ds.Rho[size_t(row)]; }, stats,
                                         [&values](double x, double y, double v) {
                                             QV_FUZZ_CHECK(std::isfinite(x) && std::isfinite(y) && std::isfinite(v));
                                             values.push_back(v);
                                         });
    QV_FUZZ_CHECK(left >= 0 && int(values.size()) + left <= ds.number_of_datapoints());
    const TDiagramData summary = SectionStatistics(values);
    QV_FUZZ_CHECK(summary.Count + summary.Skipped == int(values.size()));
    TColorScaleRequest request;
    (void)ComputeColorScale(summary, request);
    stats.Mean = summary.Mean;
    (void)AutoAxisLimits(stats, task.ElectrodeSpacing().X);
}

void CheckContactTest(TInternalTask& task)
{
    const TElectrodeContactTestData& data = task.ElectrodeContactTestData();
    const int n = data.nDataValues();
    QV_FUZZ_CHECK(n >= 0);
    for (int i = 0; i < n; ++i) {
        (void)data.getResistanceValue(i);
        (void)data.getElectrodePosition(i);
    }
    const TContactAxisChoice choice = ContactAxisChoice(data);
    (void)choice;
    for (const TPosition& axes : {TPosition{1, 0, 0}, TPosition{1, 1, 0}, TPosition{0, 1, 1}}) {
        const std::vector<TContactPoint> points = ContactPoints(data, ContactShownAxes(axes));
        QV_FUZZ_CHECK(int(points.size()) <= n);
        for (const TContactPoint& p : points)
            QV_FUZZ_CHECK(!std::isnan(p.Resistance) && p.Electrode >= 1 && p.Electrode <= n);
        const double floor = ContactLogFloor(points);
        QV_FUZZ_CHECK(floor > 0);
    }
    QV_FUZZ_CHECK(ContactTestExportLines(data).size() == size_t(n) + 1);
}

void CheckProperties(TInternalTask& task)
{
    Guarded([&] { (void)TaskPropertyTexts(task); });
    Guarded([&] {
        const TPosition spacing = task.ElectrodeSpacing();
        for (const auto& settings : task.SessionsAcqSettings())
            (void)SessionSettingTexts(&settings, task.ArrayCode(), spacing.Z);
        for (int s = 0; s < task.Stations().Count(); ++s)
            for (bool metres : {false, true})
                (void)StationRowTexts(*task.Stations().Item(s), metres, spacing);
    });
    Guarded([&] {
        const std::vector<TTaskLog> log = task.getTaskMeasurementLog();
        QV_FUZZ_CHECK(MeasurementLogLines(log).size() == log.size() + 1);
    });
    Guarded([&] { (void)task.getTaskSettings(); });
    Guarded([&] { (void)task.Coordinate(); });
    Guarded([&] { (void)task.Mode(); });
}

void CheckLayouts(TInternalTask& task)
{
    Guarded([&] {
        TElectrodeLayoutGrid grid(task);
        for (int l = -1; l <= task.ElectrodeCoordinateData().Count(); ++l) {
            grid.ShowLayout(l);
            for (int r = 0; r < grid.DataRows() && r < 64; ++r)
                for (int c = 0; c < TElectrodeLayoutGrid::kColumns; ++c)
                    (void)grid.CellText(r, c);
        }
    });
    Guarded([&] {
        (void)task.createTopographyData(true, 0);
        for (int l = 0; l < task.ElectrodeCoordinateData().Count(); ++l)
            if (auto translation = task.createCoordinateTranslation(false, l))
                (void)task.getUntranslatedElectrodes(*translation);
        if (auto translation = task.createCableCoordinateTranslation())
            (void)task.getUntranslatedElectrodes(*translation);
    });
}

void CheckIPStatistics(TInternalTask& task, const TTaskDataset& ds)
{
    Guarded([&] {
        double min = 0, max = 0, mean = 0, spread = 0;
        for (int w = 0; w < ds.number_of_ip_values(); ++w) {
            mean = task.getMeanAssignMinMaxOfIP(min, max, w);
            (void)task.getVarianceOfIP(mean, w);
            task.getGeometricMeanAndStdDevOfIP(mean, spread, w);
        }
        mean = task.getMeanAssignMinMaxOfIP(min, max);
        (void)task.getVarianceOfIP(mean);
        task.getGeometricMeanAndStdDevOfSummarizedIP(mean, spread);
    });
}

void CheckMeasure(TInternalProject& project, TInternalTask& task, const TTaskDataset& ds)
{
    if (ds.number_of_datapoints() == 0)
        return;
    const int measure = ds.MeasID[0];
    Guarded([&] { (void)project.GetMeasurementInformation(measure, task.TaskId()); });
    Guarded([&] { (void)task.getSampleRate(measure); });
    Guarded([&] { (void)project.GetMeasureRangeFromDatabase(measure); });
    Guarded([&] { (void)task.isChannelUsed(ds.Channel[0], measure); });
    Guarded([&] { (void)task.createDepthMap(); });
}

// The section view opened, switched to chargeability where the task has IP,
// and closed, which writes its settings files; opened again it reads them
// back without complaint.
void CheckSectionView(TInternalTask& task, TErrors& errors)
{
    Guarded([&] {
        {
            TPseudoSectionLogic view(task, g_folder, nullptr);
            if (view.HasIP()) {
                view.Panel().PlotIP = true;
                view.PlotTypeClicked();
            }
            view.StartClosing();
        }
        const int before = errors.Count();
        TPseudoSectionLogic again(task, g_folder, nullptr);
        for (int i = before; i < errors.Count(); ++i) {
            const TError& e = *errors.Item(i);
            if (e.Proc == "LoadDiagramSettings") {
                std::fprintf(stderr, "%s\n", e.Text.c_str());
                QV_FUZZ_CHECK(!"the section view's own settings did not read back");
            }
        }
    });
}

// An export through the export dialog: its window numbers stay in their
// range, it offers only types it enables, and an export it reports as done
// has written the file its save dialog named.
void Export(TInternalTask& task, std::uint8_t options)
{
    if ((options & 7) >= kExportFormatCount)
        return;
    Guarded([&] {
        TExportDialogLogic dialog(task, "Fuzz");  // the task writers
        dialog.setState({});
        dialog.Activate();
        const int type = options & 7;
        dialog.ChooseFileType(type);
        if (options & 0x40) {
            dialog.ChooseWindowMode(ewmSum);
            dialog.ChangeEndWindow(std::numeric_limits<int>::max());
            dialog.ChangeStartWindow(2);
        }
        if (options & 0x20)
            dialog.ChooseTopography((options & 0x40) ? etoLocal : etoWorld);
        const TExportDialogControls& c = dialog.Controls();
        if (!c.ExportEnabled)
            return;
        // A task has at most the windows a dataset holds.
        for (const TSpinControl* spin : {&c.StartWindow, &c.EndWindow, &c.SingleWindow})
            QV_FUZZ_CHECK(spin->Minimum <= spin->Value && spin->Value <= spin->Maximum &&
                          spin->Maximum <= TIPdata::MaxIP);
        QV_FUZZ_CHECK(c.StartWindow.Value <= c.EndWindow.Value);
        QV_FUZZ_CHECK(c.FileType >= 0 && c.FileTypeEnabled[std::size_t(c.FileType)]);
        const fs::path chosen = g_folder / "export";
        const TExportOutcome outcome =
            dialog.ExportClicked([&chosen](const TSaveFileRequest&) { return std::optional(chosen.string()); });
        if (outcome == TExportOutcome::eoExported)
            QV_FUZZ_CHECK(fs::exists(fs::path(chosen).concat("." + SaveFileRequestOf(c.FileType).DefaultExtension)));
        dialog.Close();
    });
}

void CheckTask(TInternalProject& project, TInternalTask& task, std::uint8_t options, TErrors& errors)
{
    Guarded([&] { QV_FUZZ_CHECK(task.NDataPoints() >= 0); });
    Guarded([&] {
        const int windows = task.getNumberOfIPValues();
        QV_FUZZ_CHECK(windows == -1 || windows > 0);
    });
    CheckProperties(task);
    Guarded([&] { CheckContactTest(task); });
    Guarded([&] {
        TTaskDataset& ds = task.Dataset();
        CheckShape(ds);
        QV_FUZZ_CHECK(!g_undamaged || ds.number_of_datapoints() > 0);
        const std::vector<std::string> first = CellTexts(ds);
        CheckTable(ds);
        CheckElectrodePositions(task, ds);
        CheckIPCurves(task, ds);
        CheckSection(task, ds);
        CheckIPStatistics(task, ds);
        CheckMeasure(project, task, ds);
        // The same file read again gives the same dataset.
        task.ReadDataset();
        TTaskDataset& again = task.Dataset();
        CheckShape(again);
        QV_FUZZ_CHECK(CellTexts(again) == first);
    });
    CheckLayouts(task);
    // Without an export, the section view (it is the slower of the two).
    if ((options & 7) == 7)
        CheckSectionView(task, errors);
    Export(task, options);
}

// Leaves the project file alone in the folder: exports and settings files
// named after damaged task names would pile up.
void ClearFolder()
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(g_folder, ec))
        if (entry.path() != g_file)
            fs::remove_all(entry.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::enterIsolatedEnvironment();
    g_folder = WorkFolder();
    g_file = g_folder / "project.db";
    {
        TErrors errors;
        ScopedAppErrors scoped(errors);
        BuildProject(g_file);
    }
    std::ifstream in(g_file, std::ios::binary);
    g_pristine.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ReadSchema();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    fuzz::Input input(data, size);
    const std::uint8_t options = Damage(input);

    TErrors errors;
    ScopedAppErrors scopedErrors(errors);
    test::RecordingNotifier notifier;
    notifier.DefaultAnswer = (options & 0x80) ? TAnswer::aYes : TAnswer::aNo;
    ScopedNotifier scopedNotifier(notifier, notifier);

    Guarded([&] {
        TInternalProject project(g_folder, g_file);
        project.SetName("Fuzz");
        QV_FUZZ_CHECK(project.NoOfDataPoints() >= 0);
        // Rows the user disabled, some beyond any task.
        TFilteredDataPointsByTask disabled;
        for (int task = 0; task < 8; ++task)
            disabled[task] = {-1, 0, 2, 5, 100000};
        project.InitTasks(&disabled);
        Guarded([&] {
            const std::vector<TProjectSummaryRow> rows = ProjectSummaryRows(project.GetSummary());
            QV_FUZZ_CHECK(rows.size() == project.Tasks().size());
        });
        // One task in depth per input keeps the runs short; the others
        // were read as far as opening the project reads them.
        if (!project.Tasks().empty())
            CheckTask(project, *project.Tasks()[(options >> 3 & 3) % project.Tasks().size()], options, errors);
    });
    ClearFolder();
    return 0;
}
