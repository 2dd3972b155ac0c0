/*
 * Writes single-task project databases from an ExportTaskRecipe, opens them as tasks, installs the
 * settings object and notifier that export tests run under, and reads export files back for
 * checking. ExportTask fills the database inside a nested scope, so the builder is closed before
 * TDatabaseHandler opens the file; the task is then built on that handler and keeps using it.
 * ExportEnvironment creates the settings file under a throwaway notifier, then keeps the settings
 * scope and a notifier scope routed to its public `notifier` member alive until it is destroyed.
 * ReadExportLines, ExpectGolden and SplitFields report problems through gtest failures rather than
 * by returning errors.
 */
#include "ExportTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "model/TextFile.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "support/isolated_environment.h"

namespace qv::test {

namespace {
// Every recipe writes its one task under this id, and the constructor opens the task with the same
// id.
constexpr int kTaskId = 1;

// Converts metres to the spacing units the database stores; a zero spacing leaves the value as it
// is. For example, 5 m at a spacing of 2.5 gives 2, and with spacing {1, 0, 0} the Y and Z values
// pass through unchanged.
double Units(double metres, double spacing) { return spacing != 0 ? metres / spacing : metres; }
}  // namespace

// Each ExportTask gets a fresh temporary folder, so two tasks in one test never share a database
// file.
ExportTask::ExportTask(const ExportTaskRecipe& recipe) : m_folder(makeTempFolder("export"))
{
    const auto file = m_folder / "project.db";
    {
        ProjectDbBuilder b(file);
        const TPosition s = recipe.spacing;
        b.task(kTaskId, recipe.name, recipe.time, s, recipe.arrayCode);
        for (int session = 1; session <= recipe.sessions; ++session) {
            // Sessions are numbered from 1, and each one gets every acq setting of the recipe in
            // order. The string is built from 1041 + session, so session 1 gets "KQ1042".
            b.session(session, kTaskId, recipe.time, "KQ" + std::to_string(1041 + session));
            for (const auto& [name, value] : recipe.acq)
                b.acq(kTaskId, session, name, value);
        }
        for (const auto& [name, value] : recipe.taskSettings)
            b.taskSetting(kTaskId, name, value);
        // Stored positions are in spacing units; a borehole electrode's Z is
        // relative to the depth of its measure.
        auto units = [&](const TPosition& p, double depth) {
            // A position whose |X| is at least 1e30 is returned untouched, including its Z, so
            // neither the spacing nor the depth is applied to it.
            if (std::abs(p.X) >= 1e30)
                return p;
            // Worked example: spacing {1, 1, 1}, a borehole depth of 3 and an electrode Z of -5
            // are stored as Z = -8; a surface point uses depth 0.
            return TPosition{Units(p.X, s.X), Units(p.Y, s.Y), Units(p.Z - depth, s.Z)};
        };
        for (std::size_t i = 0; i < recipe.points.size(); ++i) {
            const ExportPoint& p = recipe.points[i];
            // Point i gets data-point id 10 + i and its own measure 100 + i, all in session 1.
            // Point 2, for example, has dpid 12 and measure 102.
            const int dpid = 10 + int(i);
            const int measure = 100 + int(i);
            ProjectDbBuilder::Measure m;
            m.id = measure;
            m.session = 1;
            m.latitude = p.latitude;
            m.longitude = p.longitude;
            // Only borehole tasks write a position row, with id 200 + i holding the point's depth,
            // and give the measure that row and the point's mode.
            if (recipe.borehole) {
                m.position = 200 + int(i);
                m.mode = p.mode;
                b.position(m.position, p.depth);
            }
            b.measure(m);
            b.dpMeasure(measure);
            const double depth = recipe.borehole ? p.depth : 0;
            // The focus is built from the metre values, not the converted ones: X is the midpoint
            // of A and N, so A at 0 and N at 3 give 1.5, and Z is always -1.
            b.point({dpid, kTaskId, units(p.A, depth), units(p.B, depth), units(p.M, depth), units(p.N, depth),
                     {(p.A.X + p.N.X) / 2, 0, -1}, p.key, 1});
            b.value(dpid, kTaskId, measure, dtRho, 0, 1, p.Rho);
            // The resistance row carries p.R * 0.001 as its extra value, so R = 2 stores 0.002.
            b.value(dpid, kTaskId, measure, dtResistance, 0, 1, p.R, p.R * 0.001);
            // Temperature is written only for mode 1003; self potential is written for mode 1004
            // or for any nonzero sp.
            if (p.mode == 1003)
                b.value(dpid, kTaskId, measure, dtTemperature, 0, 1, p.ltemp);
            if (p.mode == 1004 || p.sp != 0)
                b.value(dpid, kTaskId, measure, dtSP, 0, 1, p.sp);
            // A window-0 IP value of 0 goes ahead of windows 1..n, but only when the point has IP
            // windows. The mV/V and mV inputs are divided by 1000, so 40 is stored as 0.04.
            if (!p.ip.empty())
                b.value(dpid, kTaskId, measure, dtIP, 0, 1, 0);
            for (std::size_t k = 0; k < p.ip.size(); ++k)
                b.value(dpid, kTaskId, measure, dtIP, int(k + 1), 1, p.ip[k] / 1000);
            for (std::size_t k = 0; k < p.vip.size(); ++k)
                b.value(dpid, kTaskId, measure, dtIPVoltage, int(k + 1), 1, p.vip[k] / 1000);
        }
        for (const ExportLayout& layout : recipe.layouts)
            b.ecLayout(kTaskId, layout.name, layout.alongCable, layout.points);
        if (recipe.withLog) {
            b.eventSource(4, "Operator");
            b.log(kTaskId, "2026-05-14 14:29:00", 59.5, 17.25, 2, 4, 100, "Task started");
        }
        // The builder is closed before the scope ends, and the handler opens the file only after
        // that.
        b.Close();
    }
    m_db = std::make_unique<TDatabaseHandler>(file);
    // The handler must outlive the task built on it; member order keeps m_db declared before
    // m_task, so the task is destroyed first.
    m_task = std::make_unique<TInternalTask>(*m_db, kTaskId, recipe.borehole);
    m_task->SetParent("Survey A");
    m_task->readElectrodeCoordinateData();
    m_task->Dataset();
}

// The settings file is created under a recording notifier that is dropped once the scope closes,
// so any message from that creation never reaches `notifier`.
ExportEnvironment::ExportEnvironment()
{
    {
        // The settings file is made afresh: its notice is no part of a test.
        RecordingNotifier quiet;
        ScopedNotifier scoped(quiet);
        m_ini = std::make_unique<TAppIni>(makeTempFolder("ini") / "Vantrel.ini");
    }
    m_ini->SetAppSWVersion("1.2.3");
    // Installed after the version is set, so the scope sees the configured settings object. Both
    // messages and errors of the code under test then go to the public `notifier`.
    m_scopedIni = std::make_unique<ScopedAppIni>(*m_ini);
    m_scopedNotifier = std::make_unique<ScopedNotifier>(notifier, notifier);
}

ExportEnvironment::~ExportEnvironment() = default;

// Splits at each CR LF. An empty file gives no lines. Text after the last CR LF fails the test and
// is dropped, so "a\r\nb" gives {"a"}. A line holding a lone CR or LF fails the test but is still
// kept.
std::vector<std::string> ReadExportLines(const std::filesystem::path& file)
{
    const std::string bytes = ReadFileBytes(file);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << file << ": the last line has no CR LF";
            break;
        }
        std::string line = bytes.substr(start, end - start);
        if (line.find_first_of("\r\n") != std::string::npos)
            ADD_FAILURE() << file << ": a lone CR or LF in line " << lines.size() + 1;
        lines.push_back(std::move(line));
        start = end + 2;
    }
    return lines;
}

void ExpectGolden(const std::filesystem::path& file, const std::string& goldenName)
{
    const auto golden = sourceDir() / "tests" / "controllers" / "export_golden" / goldenName;
    // The export folder differs from run to run.
    std::string actual = ReadFileBytes(file);
    const std::string folder = file.parent_path().string();
    // Each occurrence of the run's folder becomes "<folder>", so the same export compares equal
    // across runs. The search resumes where the replacement starts.
    for (std::size_t at = actual.find(folder); at != std::string::npos; at = actual.find(folder, at))
        actual.replace(at, folder.size(), "<folder>");
    // In update mode the normalised text is written as the golden file and nothing is compared.
    if (std::getenv("VANTREL_UPDATE_GOLDEN")) {
        WriteFileAtomic(golden, actual);
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
    const std::string expected = ReadFileBytes(golden);
    if (expected == actual)
        return;
    const auto a = SplitLines(actual), e = SplitLines(expected);
    for (std::size_t i = 0; i < std::max(a.size(), e.size()); ++i) {
        const std::string left = i < e.size() ? e[i] : "<none>", right = i < a.size() ? a[i] : "<none>";
        if (left != right) {
            ADD_FAILURE() << goldenName << " line " << i + 1 << "\n expected: " << left << "\n   actual: " << right;
            return;
        }
    }
    ADD_FAILURE() << goldenName << ": line ends differ";
}

// Always returns at least one field: "" gives {""}, "a,,b" gives {"a", "", "b"}, and a trailing
// separator adds an empty last field. For the final field, end is npos and substr takes the rest
// of the line.
std::vector<std::string> SplitFields(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = line.find(separator, start);
        fields.push_back(line.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return fields;
}

ExportTaskRecipe DipoleDipoleRecipe()
{
    ExportTaskRecipe recipe;
    // Only X has a spacing of 1, so Y and Z are stored unconverted. Each point lists A, B, M, N,
    // R, Rho, three IP windows, three IP voltages and the key; the fourth point has very small R
    // and Rho values.
    recipe.spacing = {1, 0, 0};
    recipe.points = {
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, 0.5, 47.1, {10, 20, 40}, {5, 2.5, 1.25}, "1,2,3,4"},
        {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, 0.25, 23.5, {11, 21, 41}, {5.5, 2.75, 1.5}, "2,3,4,5"},
        {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {4, 0, 0}, 0.125, 47.125, {12, 22, 42}, {6, 3, 1.75}, "1,2,4,5"},
        {{2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, 2e-7, 1e-6, {13, 23, 43}, {6.5, 3.25, 2}, "3,4,5,6"},
    };
    return recipe;
}

}  // namespace qv::test
