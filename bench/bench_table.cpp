// The data table over a large task: 100,000 data points with 20 IP windows
// (81 columns), offscreen.
//
// Goals: the table's first paint (the view built and grabbed) at most 1.5
// times that of a plain QTableView over a minimal model returning precomputed
// strings of the same rows and columns (`ratio`); sorting by a number column
// under 150 ms (`ratio` against std::sort of the same keys); select all and
// disable under 300 ms; scrolling to the end and repainting under 50 ms; the
// table adding under 20 MB to the loaded dataset (`table_MB`).

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "OffscreenBenchmarkMain.h"
#include "controllers/ProjectHandler.h"
#include "controllers/TaskDataset.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/InternalProject.h"
#include "model/UserNotifier.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "views/ViewInTableModel.h"
#include "views/ViewInTableTool.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Row count of the survey. The label text checked in BM_SelectAllAndDisable spells out 100000
// itself, so changing this value means changing that string too.
constexpr int kPoints = 100000;
constexpr int kWindows = 20;
// The table and the plain baseline view both take this size, so their first paints cover the same
// visible cells.
const QSize kViewSize(1400, 800);

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Messages of the set-up (the new settings file) and the filter's trace are
// not the benchmark's.
class QuietNotifier : public qv::UserNotifier, public qv::DebugTrace {
public:
    void Trace(std::string_view) override {}
    void Show(qv::TMessageKind, std::string_view, std::string_view) override {}
    // Every question is answered aNo at once, so any prompt raised during set-up takes its
    // negative branch instead of waiting for a user.
    qv::TAnswer Ask(std::string_view, bool, std::string_view) override { return qv::TAnswer::aNo; }
};

// A project of one large task whose dataset is read once; every table is
// built over the loaded dataset, as a second table of a task would be.
struct Survey {
    // The process id in the folder name keeps concurrent runs apart; the destructor removes the
    // whole folder.
    fs::path folder = fs::temp_directory_path() / ("vantrel-bench-table-" + std::to_string(getpid()));
    QuietNotifier notifier;
    // Members are built in declaration order: notifier exists before scopedNotifier takes it for
    // both roles, and errors exists before scopedErrors. They are torn down in reverse, after the
    // destructor body.
    qv::ScopedNotifier scopedNotifier{notifier, notifier};
    qv::TErrors errors;
    qv::ScopedAppErrors scopedErrors{errors};
    std::unique_ptr<qv::TAppIni> ini;
    std::unique_ptr<qv::ScopedAppIni> scopedIni;
    std::unique_ptr<qv::TInternalProject> project;
    qv::TProjectHandler handler;
    size_t datasetBytes = 0;

    Survey()
    {
        fs::create_directories(folder);
        ini = std::make_unique<qv::TAppIni>(folder / "VantrelApp.ini");
        scopedIni = std::make_unique<qv::ScopedAppIni>(*ini);
        {
            // The builder lives only in this block, so it is destroyed before the project below
            // opens the same database file.
            qv::test::ProjectDbBuilder b(folder / "project.db");
            qv::test::SurveyOptions o;
            o.electrodes = 128;
            o.ipWindows = kWindows;
            o.points = kPoints;
            qv::test::SurveyWriter(b).Add(qv::test::SurveyKind::DipoleDipole, "Big line", o);
        }
        project = std::make_unique<qv::TInternalProject>(folder, folder / "project.db");
        project->SetName("Bench");
        project->InitTasks();
        // mallinfo2().uordblks is glibc's count of heap bytes in allocated chunks. Its growth
        // across the first Dataset() call is what loading the dataset kept.
        const size_t before = mallinfo2().uordblks;
        project->Tasks()[0]->Dataset();
        datasetBytes = mallinfo2().uordblks - before;
    }
    ~Survey()
    {
        project.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    qv::TTaskDataset& Dataset() { return project->Tasks()[0]->Dataset(); }
    // Each call builds a new table over task 0, with no parent and a default export state, sized
    // to kViewSize; the caller owns it.
    std::unique_ptr<qv::TViewInTableTool> Table()
    {
        auto view = std::make_unique<qv::TViewInTableTool>(*project, 0, nullptr, qv::TExportDialogState{}, handler);
        view->resize(kViewSize);
        return view;
    }
};

Survey& BenchSurvey()
{
    // Built on first use and shared by every benchmark, so the project is written and its dataset
    // loaded once per process.
    static Survey survey;
    return survey;
}

// The baseline: every cell's text made beforehand, handed out as is, shown
// with the table's font, row height and column widths, so that both paint
// the same cells.
class PrecomputedModel : public QAbstractTableModel {
public:
    // Copies the table's dimensions, font, default row height and column widths, then asks the
    // table's model for every cell's text once.
    explicit PrecomputedModel(const qv::TViewInTableTool& table)
        : m_rows(table.Model()->rowCount()), m_columns(table.Model()->columnCount())
    {
        const qv::TViewInTableModel& source = *table.Model();
        Font = table.Grid()->font();
        RowHeight = table.Grid()->verticalHeader()->defaultSectionSize();
        for (int c = 0; c < m_columns; ++c)
            Widths.push_back(table.Grid()->columnWidth(c));
        // Cell texts are stored back to back in row-major order with one extra end offset, so cell
        // i spans m_offsets[i] to m_offsets[i+1]. For example, 100,000 rows of 81 columns give
        // 8,100,000 cells and 8,100,001 offsets.
        m_offsets.reserve(size_t(m_rows) * size_t(m_columns) + 1);
        for (int r = 0; r < m_rows; ++r)
            for (int c = 0; c < m_columns; ++c) {
                m_offsets.push_back(uint32_t(m_text.size()));
                m_text += source.CellText(r, c).toStdString();
            }
        m_offsets.push_back(uint32_t(m_text.size()));
        for (int c = 0; c < m_columns; ++c)
            m_titles.push_back(source.headerData(c, Qt::Horizontal).toString());
    }
    // Sets up a plain view as the table shows its grid.
    void Shape(QTableView& view) const
    {
        view.setFont(Font);
        view.verticalHeader()->hide();
        view.verticalHeader()->setDefaultSectionSize(RowHeight);
        for (int c = 0; c < m_columns; ++c)
            view.setColumnWidth(c, Widths[size_t(c)]);
    }

    QFont Font;
    int RowHeight = 0;
    std::vector<int> Widths;

    int rowCount(const QModelIndex& = {}) const override { return m_rows; }
    int columnCount(const QModelIndex& = {}) const override { return m_columns; }
    // Only the display role is answered and every other role gets an empty QVariant, so the
    // baseline does no alignment or colour work.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // Row-major cell number: row 2, column 5 with 81 columns is cell 2*81+5 = 167, whose text
        // runs from m_offsets[167] to m_offsets[168].
        const size_t cell = size_t(index.row()) * size_t(m_columns) + size_t(index.column());
        return QString::fromLatin1(m_text.data() + m_offsets[cell], qsizetype(m_offsets[cell + 1] - m_offsets[cell]));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role == Qt::DisplayRole && orientation == Qt::Horizontal)
            return m_titles[size_t(section)];
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    int m_rows, m_columns;
    std::string m_text;
    std::vector<uint32_t> m_offsets;
    std::vector<QString> m_titles;
};

PrecomputedModel& Baseline()
{
    // The table used to copy the cells is a temporary destroyed when the lambda returns. The model
    // itself is built once and shared by every FirstPaint run.
    static PrecomputedModel model = [] {
        auto view = BenchSurvey().Table();
        return PrecomputedModel(*view);
    }();
    return model;
}

void BM_FirstPaint(benchmark::State& state)
{
    Survey& survey = BenchSurvey();
    PrecomputedModel& baseline = Baseline();
    double table = 0, plain = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            // The plain view is built, painted and destroyed inside this block, so its whole life
            // falls between t0 and t1.
            QTableView view;
            view.setModel(&baseline);
            baseline.Shape(view);
            view.resize(kViewSize);
            benchmark::DoNotOptimize(view.grab());
        }
        const auto t1 = Clock::now();
        auto view = survey.Table();
        benchmark::DoNotOptimize(view->grab());
        const auto t2 = Clock::now();
        // startClosing and the reset come after t2, so the table's teardown falls outside the
        // measured span.
        view->startClosing();
        view.reset();
        plain += Seconds(t0, t1);
        table += Seconds(t1, t2);
        // With UseManualTime, only the table's span is reported as the iteration time; the plain
        // span feeds the counters.
        state.SetIterationTime(Seconds(t1, t2));
    }
    const double n = double(state.iterations());
    state.counters["plain_ms"] = plain / n * 1e3;
    // Ratio of the summed spans, with a goal of at most 1.5; for example, 30 ms for the table
    // against 20 ms for the plain view.
    state.counters["ratio"] = table / plain;
}

void BM_Sort(benchmark::State& state)
{
    const int column = int(state.range(0));
    auto view = BenchSurvey().Table();
    // One grab before timing, so the first paint is not counted in any sort.
    view->grab();
    qv::TViewInTableModel& model = *view->Model();
    const qv::TTableColumnCells& cells = model.Cells(column);
    // The baseline sorts the cells' numbers (or texts) themselves.
    std::vector<double> keys;
    std::vector<std::string_view> texts;
    // Only one of the two vectors gets keys, chosen by the column's kind; the other stays empty,
    // and sorting it costs next to nothing.
    for (int r = 0; r < model.rowCount(); ++r) {
        if (cells.IsText())
            texts.push_back(cells.TextKey(r));
        else
            keys.push_back(cells.Key(r));
    }
    double sorting = 0, plain = 0;
    bool descending = false;
    // Generic, so one comparator serves both doubles and string_views. It reads descending by
    // reference and so follows each flip.
    auto order = [&](const auto& a, const auto& b) { return descending ? b < a : a < b; };
    for (auto _ : state) {
        // Copies are made before t0, so each std::sort starts from the unsorted keys and the
        // copying is not timed.
        std::vector<double> copy = keys;
        std::vector<std::string_view> textCopy = texts;
        const auto t0 = Clock::now();
        std::sort(copy.begin(), copy.end(), order);
        std::sort(textCopy.begin(), textCopy.end(), order);
        const auto t1 = Clock::now();
        model.sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        const auto t2 = Clock::now();
        // The direction alternates, so each model sort reverses the previous order instead of
        // re-sorting an already sorted column.
        descending = !descending;
        plain += Seconds(t0, t1);
        sorting += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t1, t2));
    }
    state.counters["ratio"] = sorting / plain;
    view->startClosing();
}

void BM_SelectAllAndDisable(benchmark::State& state)
{
    auto view = BenchSurvey().Table();
    view->grab();
    auto* label = view->findChild<QLabel*>(QStringLiteral("lblFiltered"));
    for (auto _ : state) {
        const auto t0 = Clock::now();
        view->Grid()->selectAll();
        view->SetDatapointActiveState(false);
        // The grab puts the repaint after the state change inside the timed span.
        view->grab();
        const auto t1 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        // SkipWithError marks the run failed when the label differs from the expected text, whose
        // count is kPoints.
        if (label->text() != QStringLiteral("Filtered datapoints: 100000 of 100000"))
            state.SkipWithError("wrong label");
        // Re-enabling and clearing the selection after t1 restore the starting state untimed, so
        // every iteration works on the same rows.
        view->SetDatapointActiveState(true);
        view->Grid()->clearSelection();
    }
    view->startClosing();
}

void BM_ScrollToEnd(benchmark::State& state)
{
    auto view = BenchSurvey().Table();
    view->grab();
    bool end = false;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // Odd iterations scroll to the bottom and even ones back to the top, so each iteration
        // crosses the whole table.
        end = !end;
        if (end)
            view->Grid()->scrollToBottom();
        else
            view->Grid()->scrollToTop();
        benchmark::DoNotOptimize(view->grab());
        state.SetIterationTime(Seconds(t0, Clock::now()));
    }
    view->startClosing();
}

void BM_Memory(benchmark::State& state)
{
    Survey& survey = BenchSurvey();
    survey.Dataset();
    double added = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        auto view = survey.Table();
        view->grab();
        // The sort indicator is set before the second heap reading, so whatever it allocates is
        // counted in the table's bytes.
        view->Grid()->horizontalHeader()->setSortIndicator(qv::eDataColRHO, Qt::AscendingOrder);
        // Heap growth is taken as a double, so a shrink gives a negative value; only the last of
        // the three iterations is reported.
        added = double(mallinfo2().uordblks) - double(before);
        view->startClosing();
    }
    state.counters["table_MB"] = added / (1024.0 * 1024.0);
    state.counters["dataset_MB"] = double(survey.datasetBytes) / (1024.0 * 1024.0);
}

}  // namespace

// MinTime(2) keeps the benchmark running for at least two seconds of measured time.
BENCHMARK(BM_FirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Sort)->ArgName("column")->Arg(qv::eDataColRHO)->Arg(qv::eDataColMeasTime)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAllAndDisable)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollToEnd)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory)->Iterations(3)->Unit(benchmark::kMillisecond);

// Widgets need an application; no display is used.
int main(int argc, char** argv)
{
    return RunOffscreenBenchmarks<QApplication>(argc, argv);
}
