// Every task of a sample project exported in every format offered for it,
// then read back by that format's rules: announced counts, field counts,
// electrode indexes and the LAS line rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ExportTestSupport.h"
#include "model/NumberFormat.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Reads the line at zero-based index `at` as an integer. An index past the end or a line that is
// not an integer records a nonfatal failure and returns -1, so the caller's own EXPECT_EQ also
// fails instead of reading out of range; the message gives the line number counted from 1.
long long IntAt(const Lines& lines, std::size_t at)
{
    EXPECT_LT(at, lines.size());
    if (at >= lines.size())
        return -1;
    const auto v = ParseInt(lines[at]);
    EXPECT_TRUE(v.has_value()) << "line " << at + 1 << ": " << lines[at];
    return v.value_or(-1);
}

// The fields of a line, each a number.
void ExpectNumbers(const std::vector<std::string>& fields, const std::string& line)
{
    // Each field must parse as a double; a failure names the field and quotes the whole line so
    // the bad column can be found.
    for (const std::string& f : fields)
        EXPECT_TRUE(ParseDouble(f).has_value()) << "'" << f << "' in: " << line;
}

// The counts each validator checks the file against, all taken from the task's dataset and filter
// rather than from the exported file.
struct Expect {
    int rows;        // exported data points
    int ipValues;    // IP values per data line
    int electrodes;  // distinct electrodes that are not remote
};

// One title line plus exactly one line per exported row. Each data line has one tab-separated
// field more than the title line and that extra field is empty, so every data line ends in a tab:
// 5 titles give 6 fields, the last "".
void ValidateText(const Lines& lines, const Expect& e)
{
    ASSERT_FALSE(lines.empty());
    const std::size_t titles = test::SplitFields(lines[0], '\t').size();
    ASSERT_EQ(lines.size(), std::size_t(e.rows) + 1);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto fields = test::SplitFields(lines[i], '\t');
        ASSERT_EQ(fields.size(), titles + 1) << lines[i];
        EXPECT_EQ(fields.back(), "");
    }
}

void ValidateUSF(const Lines& lines, const Expect& e)
{
    // rfind(prefix, 0) == 0 is a starts-with test; the announced point count must equal the
    // expected rows exactly.
    const auto points = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("/POINTS:\t", 0) == 0; });
    ASSERT_NE(points, lines.end());
    EXPECT_EQ(*points, "/POINTS:\t" + std::to_string(e.rows));
    const auto header = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("INDEX,", 0) == 0; });
    ASSERT_NE(header, lines.end());
    const std::size_t columns = test::SplitFields(*header, ',').size();
    int rows = 0;
    // Data lines run from the line after the "INDEX," header up to "/END", or to the end of the
    // file if there is none; each must have the header's comma field count.
    for (auto it = header + 1; it != lines.end() && *it != "/END"; ++it, ++rows) {
        auto fields = test::SplitFields(*it, ',');
        EXPECT_EQ(fields.size(), columns) << *it;
        for (auto& f : fields)
            f.erase(0, f.find_first_not_of('\t'));
        ExpectNumbers(fields, *it);
    }
    EXPECT_EQ(rows, e.rows);
}

// The data lines of a Res2dinv or Res3dinv file from `at`, then the eight
// closing zeros (after an optional topography block).
std::size_t ValidateDatLines(const Lines& lines, std::size_t at, const Expect& e, int arrayCode, bool res3d)
{
    // Only Res3dinv with array code 1001 gives three coordinates per electrode; every other case
    // gives two. With 4 electrodes, 2 coordinates and 3 IP values a line needs 1 + 8 + 1 + 3 = 13
    // fields: the electrode count, the coordinates, one value, then the IP values.
    const int coordinates = res3d && arrayCode == 1001 ? 3 : 2;
    for (int r = 0; r < e.rows; ++r, ++at) {
        if (at >= lines.size()) {
            ADD_FAILURE() << "too few data lines";
            return at;
        }
        const auto fields = test::SplitFields(lines[at], '\t');
        ExpectNumbers(fields, lines[at]);
        const int electrodes = int(ParseInt(fields[0]).value_or(0));
        EXPECT_TRUE(electrodes >= 2 && electrodes <= 4) << lines[at];
        EXPECT_EQ(int(fields.size()), 1 + coordinates * electrodes + 1 + e.ipValues) << lines[at];
    }
    // Returns the index just past the last data line, so the caller can require that exactly the
    // eight closing lines follow.
    return at;
}

// The last eight lines must each be exactly "0"; the ASSERT only ends this helper, not the calling
// test.
void ExpectEightZeros(const Lines& lines)
{
    ASSERT_GE(lines.size(), 8u);
    for (std::size_t i = lines.size() - 8; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], "0");
}

// The Res2dinv header is read at fixed indexes: index 2 must be 11, index 3 the array code, index
// 6 the row count and index 8 "1" or "0" for IP. Data then starts at index 12 with IP or at index
// 9 without.
void ValidateRes2dinv(const Lines& lines, const Expect& e, int arrayCode, bool withIP)
{
    EXPECT_EQ(IntAt(lines, 2), 11);
    EXPECT_EQ(IntAt(lines, 3), arrayCode);
    EXPECT_EQ(IntAt(lines, 6), e.rows);
    std::size_t at = withIP ? 12 : 9;
    EXPECT_EQ(lines[8], withIP ? "1" : "0");
    at = ValidateDatLines(lines, at, e, arrayCode, false);
    // Exactly eight lines must follow the data lines, so nothing else may stand between the data
    // and the closing zeros.
    EXPECT_EQ(at + 8, lines.size());
    ExpectEightZeros(lines);
}

// Collects `count` numbers from tab-separated lines of at most ten values each and returns the
// index of the line after them. For count 23 the lines hold 10, 10 and 3; a line that overshoots
// leaves `values` above `count` and the final check fails.
std::size_t ValidateGrid(const Lines& lines, std::size_t at, long long count)
{
    long long values = 0;
    while (at < lines.size() && values < count) {
        const auto fields = test::SplitFields(lines[at++], '\t');
        EXPECT_LE(fields.size(), 10u);
        ExpectNumbers(fields, lines[at - 1]);
        values += static_cast<long long>(fields.size());
    }
    EXPECT_EQ(values, count);
    return at;
}

void ValidateRes3dinv(const Lines& lines, const Expect& e, int arrayCode, bool withIP)
{
    // The grid sizes at indexes 1 and 2 set how many values each coordinate block below must hold.
    const long long nx = IntAt(lines, 1), ny = IntAt(lines, 2);
    ASSERT_EQ(lines[4], "X-location of grid lines");
    std::size_t at = ValidateGrid(lines, 5, nx);
    ASSERT_EQ(lines[at++], "Y-location of grid lines");
    at = ValidateGrid(lines, at, ny);
    // After both grid blocks the header values follow at offsets from `at`: 11, then the array
    // code, then the row count four lines on, as in Res2dinv.
    EXPECT_EQ(IntAt(lines, at), 11);
    EXPECT_EQ(IntAt(lines, at + 1), arrayCode);
    EXPECT_EQ(IntAt(lines, at + 4), e.rows);
    at += 5;
    // With IP the data starts four lines after the "IP present" marker.
    if (withIP) {
        EXPECT_EQ(lines[at], "IP present");
        at += 4;
    }
    at = ValidateDatLines(lines, at, e, arrayCode, true);
    EXPECT_EQ(at + 8, lines.size());
    ExpectEightZeros(lines);
}

void ValidateBERT(const Lines& lines, const Expect& e)
{
    ASSERT_FALSE(lines.empty());
    // Without " #" the find gives npos and the whole line is parsed; that fails to -1 and the
    // equality check on the next line fails.
    const long long electrodes = ParseInt(lines[0].substr(0, lines[0].find(" #"))).value_or(-1);
    EXPECT_EQ(lines[0], std::to_string(electrodes) + " # Number of electrodes");
    EXPECT_EQ(electrodes, e.electrodes);
    const std::size_t data = std::size_t(electrodes) + 2;
    EXPECT_EQ(lines[data], std::to_string(e.rows) + " # Number of data");
    EXPECT_EQ(lines[data + 1].rfind("# A B M N R", 0), 0u);
    ASSERT_EQ(lines.size(), data + 2 + std::size_t(e.rows));
    for (std::size_t i = data + 2; i < lines.size(); ++i) {
        const auto fields = test::SplitFields(lines[i], '\t');
        // Five fixed fields plus the IP values per row: one IP value when summed, none without IP.
        ASSERT_EQ(int(fields.size()), 5 + e.ipValues) << lines[i];
        ExpectNumbers(fields, lines[i]);
        for (int k = 0; k < 4; ++k) {
            const long long index = ParseInt(fields[std::size_t(k)]).value_or(-1);
            // Each of the four electrode fields is an integer from 0 up to the electrode count,
            // both ends included.
            EXPECT_TRUE(index >= 0 && index <= electrodes) << lines[i];
        }
    }
}

// LAS checks: every line is at most 256 characters, and the STRT, STOP and STEP values are read
// from the 29 characters after column 7 of their lines.
void ValidateLas(const Lines& lines)
{
    for (const std::string& l : lines)
        EXPECT_LE(l.size(), 256u) << l;
    auto header = [&](const std::string& key) {
        const auto it = std::find_if(lines.begin(), lines.end(), [&](auto& l) { return l.rfind(key, 0) == 0; });
        EXPECT_NE(it, lines.end()) << key;
        // A missing header key records a failure and returns 0.0, so the checks that use it fail
        // too.
        return it == lines.end() ? 0.0 : ParseDouble(it->substr(7, 29)).value_or(0);
    };
    const double start = header(" STRT.M"), stop = header(" STOP.M"), step = header(" STEP.M");
    const auto curves = std::find(lines.begin(), lines.end(), "~Curve Information");
    ASSERT_NE(curves, lines.end());
    // The curve listed twelve lines after "~Curve Information" must be FLUID.OHMM.
    EXPECT_EQ((curves + 12)->rfind("FLUID.OHMM", 0), 0u);
    const auto data = std::find(lines.begin(), lines.end(), "~ASCII Log data section");
    ASSERT_NE(data, lines.end());
    // Every line after the data section marker up to the end of the file counts as a data row.
    const long long rows = lines.end() - data - 1;
    ASSERT_LT(step, 0);
    // Step must be negative; the row count is the span over the step, rounded, plus one. Start 10,
    // stop 9, step -0.5 give 2 + 1 = 3 rows.
    EXPECT_EQ(rows, std::llround((stop - start) / step) + 1);
    for (auto it = data + 1; it != lines.end(); ++it) {
        // Every data line is exactly 124 characters (7 + 9 × 13) and written without exponent
        // notation.
        EXPECT_EQ(it->size(), 7u + 9 * 13) << *it;
        EXPECT_EQ(it->find_first_of("Ee"), std::string::npos) << *it;
    }
}

void ValidateIni(const Lines& lines)
{
    ASSERT_GE(lines.size(), 9u);
    const long long pulses = ParseInt(lines[3].substr(8)).value_or(-1);
    for (std::size_t i : {6u, 7u, 8u})
        EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), ','), pulses - 1) << lines[i];
}

// Builds a sample project with 16 electrodes and 5 IP windows. Every task gets TXT and AGSINI; a
// borehole task adds XOLLOG, array code 12 adds only BERT, any other surface code adds Res2dinv,
// Res3dinv and BERT, and codes 1 and 7 also add USF.
TEST(DataExporterFormats, EveryTaskOfASampleProjectReadsBackByTheFormatsRules)
{
    test::ExportEnvironment env;
    const fs::path folder = test::makeTempFolder("sample");
    test::SampleProjectOptions options;
    options.survey.electrodes = 16;
    options.survey.ipWindows = 5;
    const std::vector<test::SurveyTask> tasks = test::WriteSampleProject(folder, options);
    TDatabaseHandler db(folder / "project.db");
    int files = 0;
    for (const test::SurveyTask& t : tasks) {
        TInternalTask task(db, t.id, t.borehole);
        TTaskDataset& ds = task.Dataset();
        std::vector<TExportFormats> formats = {TExportFormats::TXT, TExportFormats::AGSINI};
        if (t.borehole)
            formats.push_back(TExportFormats::XOLLOG);
        else if (t.arrayCode == 12)
            formats.push_back(TExportFormats::BERT);
        else
            formats.insert(formats.end(), {TExportFormats::RES2DINV, TExportFormats::RES3DINV, TExportFormats::BERT});
        if (t.arrayCode == 1 || t.arrayCode == 7)
            formats.push_back(TExportFormats::USF);
        TPositionArray electrodes = task.getUniqueElectrodeCoordinates();
        // Electrodes with |X| at or above 1e30 are remote and left out of the electrode count that
        // BERT must announce.
        const int remote = int(std::count_if(electrodes.begin(), electrodes.end(), [](const TPosition& p) {
            return std::abs(p.X) >= 1e30;
        }));
        for (const bool sum : {false, true}) {
            TDatasetFilter& f = *ds.Filter;
            // The filter is reinitialised for each of the two passes and then set up again, so the
            // summed pass differs from the plain one only in the fields set below.
            f.initializeFilter(0);
            f.DoIncludeIPData = task.hasIP();
            f.DoSumIpData = sum;
            f.StartIPSumWindow = 2;
            f.EndIPSumWindow = 4;
            // Expected rows are read from the dataset after this setup, so the exporters and the
            // validators both see the same left-out row.
            f.setPointIsActive(1, false);  // one row left out
            f.DoPadBHData = sum;
            // IP values per line: none when the task has no IP, one when windows 2 to 4 are
            // summed, otherwise every window.
            const Expect e{ds.getNumberOfUnfilteredDataPoints(),
                           !f.DoIncludeIPData ? 0 : sum ? 1 : ds.number_of_ip_values(),
                           int(electrodes.size()) - remote};
            for (const TExportFormats format : formats) {
                SCOPED_TRACE(t.name + " " + std::string(ExportFormatName(format)) + (sum ? " summed" : ""));
                // Every format writes to out.<extension> in the same folder; each file is read
                // back before the next export can overwrite it.
                const fs::path file = folder / ("out." + std::string(ExportFormatExtension(format)));
                ASSERT_TRUE(ExportTaskToFile(task, file, "Sample survey", format));
                ++files;
                const Lines lines = test::ReadExportLines(file);
                switch (format) {
                case TExportFormats::TXT: ValidateText(lines, e); break;
                case TExportFormats::USF: ValidateUSF(lines, e); break;
                case TExportFormats::RES2DINV: ValidateRes2dinv(lines, e, t.arrayCode, f.DoIncludeIPData); break;
                case TExportFormats::RES3DINV: ValidateRes3dinv(lines, e, t.arrayCode, f.DoIncludeIPData); break;
                case TExportFormats::BERT: ValidateBERT(lines, e); break;
                case TExportFormats::XOLLOG: ValidateLas(lines); break;
                case TExportFormats::AGSINI: ValidateIni(lines); break;
                }
            }
        }
    }
    // At least 50 files across all tasks, formats and both passes, and no notifier message from
    // any export; front() is streamed only when that check fails.
    EXPECT_GE(files, 50);
    EXPECT_TRUE(env.notifier.Messages.empty()) << env.notifier.Messages.front().Text;
}

}  // namespace
}  // namespace qv
