/*
 * Tests TDataExporter and its format writers: text, USF, AGS ini, Res2dinv, Res3dinv, BERT,
 * XOLLOG, and the tomography layout handling of the inversion formats. Most tests build an
 * ExportTask from a recipe, then call Export. Export resets the task's filter, applies the
 * options, writes through ExportTaskToFile into a fresh temporary folder and reads back the
 * written lines. Assertions check those lines, the messages and questions the recording notifier
 * received, the warnings in the error log, and that a refused export leaves no file behind.
 * ExportEnvironment supplies the recording notifier and error log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ExportTestSupport.h"
#include "controllers/DataExporterShared.h"
#include "model/TextFile.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

using test::ExportTask;
using test::ExportTaskRecipe;
namespace fs = std::filesystem;

bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    // Whole-line equality, not a substring match.
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool AnyContains(const std::vector<std::string>& texts, const std::string& part)
{
    // Substring match on any text.
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

int CountWarnings(TErrors& errors, const std::string& part)
{
    int n = 0;
    for (int i = 0; i < errors.Count(); ++i) {
        const TError& e = *errors.Item(i);
        // The bool adds 0 or 1: only warning-severity entries whose text contains the part are
        // counted.
        n += e.Severity == eErrSevWarning && e.Text.find(part) != std::string::npos;
    }
    return n;
}

// An export of the task with the options set by `options`; the file's lines,
// empty when nothing was written.
struct Exported {
    // The result of ExportTaskToFile.
    bool ok = false;
    fs::path file;
    std::vector<std::string> lines;
};

template <class Options>
Exported Export(ExportTask& task, TExportFormats format, Options&& options)
{
    // The reset comes before the options on every call, so settings from an earlier export of the
    // same task do not carry over.
    task.Filter().initializeFilter(0);
    task.Filter().DoIncludeIPData = false;
    options(task.Filter());
    Exported e;
    // A fresh temporary folder per call, with the file named by the format's extension.
    e.file = test::makeTempFolder("exp") / ("out." + std::string(ExportFormatExtension(format)));
    e.ok = ExportTaskToFile(task.Task(), e.file, "Survey A", format);
    // Lines are read only when a file exists, so a refused export leaves lines empty.
    if (fs::exists(e.file))
        e.lines = test::ReadExportLines(e.file);
    return e;
}

Exported Export(ExportTask& task, TExportFormats format)
{
    // Export with the reset filter and IP off.
    return Export(task, format, [](TDatasetFilter&) {});
}

// ------------------------------------------------------------ frame

TEST(DataExporter, GeometricFactorOfFourElectrodes)
{
    struct Case {
        double a, b, m, n, k;
    };
    const double pi = std::numbers::pi;
    // Expected values follow K = 2π / (1/AM − 1/BM − 1/AN + 1/BN). Schlumberger: 1/4 − 1/6 − 1/6 +
    // 1/4 = 1/6, so K = 12π. Wenner: 1 − 1/2 − 1/2 + 1 = 1, so 2π. Remote B leaves 1 − 1/2, so 4π.
    // The last two cases are degenerate and must give 0.
    const Case cases[] = {
        {0, 10, 4, 6, 2 * pi / (1.0 / 4 - 1.0 / 6 - 1.0 / 6 + 1.0 / 4)},  // Schlumberger
        {0, 3, 1, 2, 2 * pi * 1},                                          // Wenner a = 1
        {0, 1e38, 1, 2, 4 * pi},                                           // pole-dipole: remote B
        {0, 10, 0, 6, 0},                                                  // A on M
        {0, 10, 5, 5, 0},                                                  // M on N: no potential
    };
    // Relative tolerance for large factors, absolute below 1.
    for (const Case& c : cases)
        EXPECT_NEAR(TDataExporter::ElectrodeDistances(c.a, 0, c.b, 0, c.m, 0, c.n, 0), c.k, 1e-9 * std::max(1.0, c.k))
            << c.a << " " << c.b << " " << c.m << " " << c.n;
}

// The text export writes its cells itself; they must read as the dataset's
// own cell texts: numbers of six digits (large, small, negative, not finite),
// integers, texts on and off the heap, and the columns a task may lack.
TEST(DataExporter, TextCellsAreTheDatasetsCellTexts)
{
    // Runs once with the current, voltage and IP columns present and once without, since missing
    // columns must still produce the dataset's texts.
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "with current, voltage and IP" : "without them");
        TTaskDataset ds(4);
        ds.hasCurrent = ds.hasVoltage = ds.hasIP = present;
        ds.setNumberOfIPValues(2);
        // A plain value, a large negative, a tiny one in exponent form and a NaN.
        const double reals[] = {2.5, -1234567.891, 1.5e-7, std::nan("")};
        for (std::size_t r = 0; r < 4; ++r) {
            const double v = reals[r];
            ds.MeasTime[r] = r == 1 ? "2026-05-14 09:30:00.125 (re-measured)" : "2026-05-14 09:30:00";
            ds.Note[r] = r == 2 ? "" : "note";
            // Large, multi-digit integers.
            ds.MeasID[r] = int(r) * 1000003;
            ds.DPID[r] = -int(r);
            ds.Channel[r] = int(r) + 1;
            ds.Cycles[r] = r == 3 ? 12345678 : int(r);
            for (TPositionColumn* p : {&ds.ElectrodeArrayA, &ds.ElectrodeArrayB, &ds.ElectrodeArrayM,
                                       &ds.ElectrodeArrayN, &ds.FocusPoint})
                (*p)[r] = {v, -v, v / 3};
            for (TIntColumn* a : {&ds.SwAddressesA, &ds.SwAddressesB, &ds.SwAddressesM, &ds.SwAddressesN})
                (*a)[r] = int(r) * 7;
            // Each real column gets its own multiple of the row value, so a cell read from the
            // wrong column would show.
            double scale = 1;  // each column its own values
            for (TRealColumn* c : {&ds.I, &ds.Vout, &ds.Vr, &ds.SP, &ds.R, &ds.VarCoef, &ds.Rho, &ds.IPDelayWindow,
                                   &ds.Pint, &ds.Pext, &ds.Temp, &ds.LTemp, &ds.Latitude, &ds.Longitude})
                (*c)[r] = v * scale++;
            ds.IP[int(r)].IP(1) = v;
            ds.Vip[int(r)].IP(2) = -v;
        }
        // Both ranges go one past each end, so out-of-range columns and rows must also match
        // DataValueAsString.
        for (int column = -1; column <= DataColumnCount; ++column) {
            const TCellWriter writer(ds, column);
            for (int row = -1; row <= 4; ++row) {
                TExportText out;
                writer.Write(out, row);
                EXPECT_EQ(out.Text(), ds.DataValueAsString(column, row)) << "column " << column << " row " << row;
            }
        }
    }
}

TEST(DataExporter, AnUnknownFormatValueIsRefused)
{
    test::ExportEnvironment env;
    ExportTask task(test::DipoleDipoleRecipe());
    TDataExporter exporter;
    try {
        // A value cast to the enum that the exporter has no case for; it must throw
        // invalid_argument with exactly the text below.
        exporter.ExportToFile(task.Task(), test::makeTempFolder() / "x", "P", static_cast<TExportFormats>(7));
        // Reached only if no exception was thrown.
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "TExportFormats: Unexpected format value");
    }
}

TEST(DataExporter, OptionsRecordGoesIntoTheFilterAndBack)
{
    TDatasetFilter filter;
    TExportOptions o;
    o.DoIncludeGammaArrays = false;
    o.IsOnlyPositiveDataEnabled = true;
    o.DoIncludeIPData = o.DoSumIpData = true;
    o.StartIPSumWindow = 2;
    o.EndIPSumWindow = 5;
    o.ExportTopographyData = true;
    o.ECLayoutIndex = 3;
    // ApplyTo copies the record into the filter.
    o.ApplyTo(filter);
    EXPECT_FALSE(filter.DoIncludeGammaArrays);
    // Not set in the record, yet it arrives as true.
    EXPECT_TRUE(filter.DoIncludeDipoleDipole);
    EXPECT_EQ(filter.EndIPSumWindow, 5);
    // FromFilter reads the same fields back, so the record survives a round trip.
    const TExportOptions back = TExportOptions::FromFilter(filter);
    EXPECT_EQ(back.StartIPSumWindow, 2);
    EXPECT_EQ(back.ECLayoutIndex, 3);
    EXPECT_TRUE(back.IsOnlyPositiveDataEnabled && back.ExportTopographyData && back.DoSumIpData);
    EXPECT_FALSE(back.DoIncludeGammaArrays);
}

// Every format writes the rows the filter lets through and nothing else: the
// user's disabled row, rows of an excluded array type and, with only positive
// data, a negative resistivity.
TEST(DataExporter, OnlyEnabledRowsAreWrittenInEveryFormat)
{
    struct Case {
        const char* what;
        void (*options)(TDatasetFilter&);
        int expectedRows;
    };
    // The recipe has four rows.
    const Case cases[] = {
        {"everything", [](TDatasetFilter&) {}, 4},
        {"row 1 disabled by the user", [](TDatasetFilter& f) { f.setPointIsActive(1, false); }, 3},
        {"negative resistivity refused", [](TDatasetFilter& f) { f.IsOnlyPositiveDataEnabled = true; }, 3},
        {"dipole-dipole excluded", [](TDatasetFilter& f) { f.DoIncludeDipoleDipole = false; }, 1},
    };
    // Row 2 has a negative resistivity; row 3 is a nested-array point.
    ExportTaskRecipe recipe = test::DipoleDipoleRecipe();
    // Row 2 gets a negative resistivity, which the only-positive option must drop.
    recipe.points[2].Rho = -5;
    // Row 3 becomes A 0, B 5, M 2, N 3, with M and N inside A and B. That is a different array
    // type, so excluding dipole-dipole leaves just this row.
    recipe.points[3].A = {0, 0, 0};
    recipe.points[3].B = {5, 0, 0};
    recipe.points[3].M = {2, 0, 0};
    recipe.points[3].N = {3, 0, 0};
    test::ExportEnvironment env;
    ExportTask task(recipe);
    for (const Case& c : cases) {
        // The same filter cases run for three formats whose data lines can be told apart.
        for (const TExportFormats format : {TExportFormats::TXT, TExportFormats::RES2DINV, TExportFormats::BERT}) {
            const Exported e = Export(task, format, c.options);
            ASSERT_TRUE(e.ok) << c.what;
            int rows = 0;
            for (const std::string& line : e.lines) {
                // Data lines: text rows end with TAB; Res2dinv and BERT lines start with an electrode count or index.
                if (format == TExportFormats::TXT)
                    rows += !line.empty() && line.back() == '\t';
                else if (format == TExportFormats::RES2DINV)
                    rows += line.rfind("4\t", 0) == 0;
                else
                    rows += line.find('\t') != std::string::npos && line.find('#') == std::string::npos;
            }
            // Counts data lines per format.
            EXPECT_EQ(rows, c.expectedRows) << c.what << " " << ExportFormatName(format);
        }
        // The task and its filter persist across cases, so every row is enabled again and row 1
        // does not stay disabled for the next case.
        task.Filter().enableAllDatapoints();
    }
}

TEST(DataExporter, ControlCharactersInNamesDoNotBreakHeaderLines)
{
    test::ExportEnvironment env;
    ExportTaskRecipe recipe = test::DipoleDipoleRecipe();
    // Tab, CR and LF in the task name.
    recipe.name = "Line\t1\r\nnorth";
    ExportTask task(recipe);
    const Exported res2d = Export(task, TExportFormats::RES2DINV);
    ASSERT_TRUE(res2d.ok);
    // Each control character becomes a space, so "\t" gives one space and "\r\n" two, and the name
    // stays on the first line.
    EXPECT_EQ(res2d.lines[0], "Line 1  north");
    // The following header line is untouched.
    EXPECT_EQ(res2d.lines[1], "1");
    const Exported text = Export(task, TExportFormats::TXT,
                                 [](TDatasetFilter& f) { f.DoIncludeSettingsAndMeasurementData = true; });
    EXPECT_TRUE(Contains(text.lines, "Task name: Line 1  north"));
}

// The summed IP time line names the windows the summed values hold: from the
// first to the task's last, whatever range was asked for.
TEST(DataExporter, SummedIPTimeLineStaysWithinTheTasksWindows)
{
    test::ExportEnvironment env;
    ExportTask task(test::DipoleDipoleRecipe());  // three windows: 0.02 0.04 0.08
    struct Case {
        int start, end;
        const char* line;
    };
    // The second number is the summed width. Windows 2–3 give 0.04 + 0.08 = 0.12; 0–9 is clamped
    // to all three, giving 0.14; 3–3 gives 0.08.
    for (const Case& c : {Case{2, 3, "0.01 0.12"}, Case{0, 9, "0.01 0.14"}, Case{3, 3, "0.01 0.08"}}) {
        const Exported e = Export(task, TExportFormats::RES2DINV, [&](TDatasetFilter& f) {
            f.DoIncludeIPData = f.DoSumIpData = true;
            f.StartIPSumWindow = c.start;
            f.EndIPSumWindow = c.end;
        });
        ASSERT_TRUE(e.ok);
        EXPECT_EQ(e.lines[11], c.line) << c.start << "-" << c.end;
    }
}

// The IP time line of the inversion files holds stored setting texts.
TEST(DataExporter, ControlCharactersInSettingsDoNotBreakTheIPTimeLine)
{
    test::ExportEnvironment env;
    ExportTaskRecipe recipe = test::DipoleDipoleRecipe();
    // A setting text with CR LF becomes two spaces inside the single IP time line below.
    recipe.acq[5] = {"IP_OffTimeSec", "0.5\r\n7"};
    ExportTask task(recipe);
    for (const TExportFormats format : {TExportFormats::RES2DINV, TExportFormats::RES3DINV}) {
        const Exported e = Export(task, format, [](TDatasetFilter& f) { f.DoIncludeIPData = true; });
        ASSERT_TRUE(e.ok);
        EXPECT_TRUE(Contains(e.lines, "3 0.01 0.02 0.04 0.08 0.8 0.5  7")) << ExportFormatName(format);
        // The file still ends with its closing "0", and the last data row stays nine lines from
        // the end, so the setting text added no line.
        EXPECT_EQ(e.lines.back(), "0");
        EXPECT_EQ(e.lines[e.lines.size() - 9].substr(0, 2), "4\t") << ExportFormatName(format);
    }
}

// A failed export is shown, logged as a warning and reported; the file it
// was to replace stays as it was.
TEST(DataExporter, AFailedExportIsShownLoggedAndLeavesTheOldFile)
{
    test::ExportEnvironment env;
    ExportTask task(test::DipoleDipoleRecipe());
    const fs::path folder = test::makeTempFolder("old");
    const fs::path file = folder / "line.usf";
    // An existing file that the failing export would replace.
    WriteFileAtomic(file, "old contents\r\n");
    TDataExporter exporter;
    // USF refuses dipole-dipole tasks, so the export fails before replacing the file.
    EXPECT_FALSE(exporter.ExportToFile(task.Task(), file, "Survey A", TExportFormats::USF));
    // The old bytes are untouched.
    EXPECT_EQ(ReadFileBytes(file), "old contents\r\n");
    ASSERT_EQ(env.notifier.Messages.size(), 1u);
    EXPECT_EQ(env.notifier.Messages[0].Text,
              "Sorry, export to Universal Sounding Format is not implemented for Dipole-dipole");
    // The same text is logged once as a warning.
    EXPECT_EQ(CountWarnings(env.errors.Errors(), "Sorry, export to Universal Sounding Format"), 1);

    // A folder that does not exist: a file error.
    const fs::path missing = folder / "no such folder" / "line.dat";
    EXPECT_FALSE(exporter.ExportToFile(task.Task(), missing, "Survey A", TExportFormats::RES2DINV));
    EXPECT_FALSE(fs::exists(missing));
    // The message names the path and then the file error.
    EXPECT_TRUE(AnyContains(env.notifier.Texts(), "Export to " + missing.string() + " failed: "));
    EXPECT_EQ(CountWarnings(env.errors.Errors(), "Export to " + missing.string() + " failed: "), 1);
    // Nothing but the two files was left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(DataExporter, ALayoutThatLacksElectrodesIsConfirmedBeforeWriting)
{
    test::ExportEnvironment env;
    ExportTaskRecipe recipe = test::DipoleDipoleRecipe();  // six electrodes
    recipe.layouts = {{"Short", false, {{100, 0, 1}, {101, 0, 2}, {102, 0, 3}}}};
    ExportTask task(recipe);
    auto topography = [](TDatasetFilter& f) { f.ExportTopographyData = true; };

    // The user declines the question, so nothing is written.
    env.notifier.Answers = {TAnswer::aNo};
    const Exported refused = Export(task, TExportFormats::BERT, topography);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(fs::exists(refused.file));
    ASSERT_EQ(env.notifier.Questions.size(), 1u);
    // The question names the layout, how many of the task's electrodes it lacks positions for, and
    // the first such electrode's own position.
    EXPECT_NE(env.notifier.Questions[0].find("\"Short\" has no position for 3 of the task's 6 electrodes (the first at 3, 0, 0)"),
              std::string::npos);
    // A question only; no further message for the refusal.
    EXPECT_TRUE(env.notifier.Messages.empty());

    env.notifier.Answers = {TAnswer::aYes};
    const Exported accepted = Export(task, TExportFormats::BERT, topography);
    ASSERT_TRUE(accepted.ok);
    // Electrode 1 takes its layout position.
    EXPECT_EQ(accepted.lines[2], "100\t0\t1 # 1");
    // Electrode 4 has no layout position and is written at 0, 0, 0.
    EXPECT_EQ(accepted.lines[5], "0\t0\t0 # 4");  // as the user was told

    // Formats without positions do not ask.
    Export(task, TExportFormats::AGSINI, topography);
    EXPECT_EQ(env.notifier.Questions.size(), 2u);
}

// Local coordinates without an along-cable layout take the task's own
// positions as topography: its remote electrode is no point of the ground.
TEST(DataExporter, TopographyFromTheTasksOwnPositionsLeavesOutRemoteElectrodes)
{
    test::ExportEnvironment env;
    ExportTaskRecipe recipe = test::DipoleDipoleRecipe();
    // Array code 6 with a remote B in every point.
    recipe.arrayCode = 6;
    for (auto& p : recipe.points) {
        p.B = {1e38, 0, 0};
        p.key = "1,R,2,3";
    }
    ExportTask task(recipe);
    struct Case {
        TExportFormats format;
        const char* count;
    };
    for (const Case& c : {Case{TExportFormats::RES2DINV, "6"}, Case{TExportFormats::RES3DINV, "6"},
                          Case{TExportFormats::BERT, "6# Number of topopoints"}}) {
        const Exported e = Export(task, c.format, [](TDatasetFilter& f) {
            f.ExportTopographyData = true;
            f.ExportLocalCoordinates = true;
        });
        ASSERT_TRUE(e.ok) << ExportFormatName(c.format);
        // The remote coordinate is never printed in any form.
        EXPECT_FALSE(AnyContains(e.lines, "E38")) << ExportFormatName(c.format);
        // Six ground electrodes remain as topography points; the remote one is not counted.
        EXPECT_TRUE(Contains(e.lines, c.count)) << ExportFormatName(c.format);
    }
}

TEST(DataExporter, ALayoutNumberThatNamesNoLayoutFailsTheExport)
{
    test::ExportEnvironment env;
    ExportTask task(test::DipoleDipoleRecipe());
    auto badLayout = [](TDatasetFilter& f) {
        f.ExportTopographyData = true;
        // Index 2 asks for the third layout, which the task does not have; the message counts from
        // 1, hence "number 3".
        f.ECLayoutIndex = 2;
    };
    for (const TExportFormats format :
         {TExportFormats::TXT, TExportFormats::RES2DINV, TExportFormats::RES3DINV, TExportFormats::BERT}) {
        const Exported e = Export(task, format, badLayout);
        // Each of the four formats refuses to export and leaves no file.
        EXPECT_FALSE(e.ok) << ExportFormatName(format);
        EXPECT_FALSE(fs::exists(e.file));
    }
    // One warning per format.
    EXPECT_EQ(CountWarnings(env.errors.Errors(), "The task has no coordinate layout number 3"), 4);
    // The text writer names its failing part when called on its own.
    TDataExporter exporter;
    const fs::path file = test::makeTempFolder() / "t.txt";
    // ExportToTxt called directly names the step that failed in its message.
    EXPECT_FALSE(exporter.ExportToTxt(file, "Survey A", task.Task()));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(AnyContains(env.notifier.Texts(), "Error caught in 4 coord translation: The task has no coordinate"));
}

// ------------------------------------------------------------ text

TEST(DataExporterText, SmallestElectrodeSpacingIsTheSmallestPositiveComponent)
{
    struct Case {
        TPosition spacing;
        const char* line;
    };
    // The smallest positive component wins: 2.5, 1 and 0.5 give 0.5; all zeros give 0.
    const Case cases[] = {
        {{2.5, 0, 0}, "Smallest electrode spacing: 2.5"},
        {{2.5, 1, 0.5}, "Smallest electrode spacing: 0.5"},
        {{0, 0, 0}, "Smallest electrode spacing: 0"},
    };
    test::ExportEnvironment env;
    for (const Case& c : cases) {
        ExportTaskRecipe recipe = test::DipoleDipoleRecipe();
        recipe.spacing = c.spacing;
        ExportTask task(recipe);
        const Exported e = Export(task, TExportFormats::TXT,
                                  [](TDatasetFilter& f) { f.DoIncludeSettingsAndMeasurementData = true; });
        EXPECT_TRUE(Contains(e.lines, c.line)) << c.line;
    }
}

TEST(DataExporterText, InstrumentSerialOncePerSession)
{
    test::ExportEnvironment env;
    ExportTaskRecipe recipe = test::DipoleDipoleRecipe();
    // Two sessions, so the serial line appears once for each.
    recipe.sessions = 2;
    ExportTask task(recipe);
    const Exported e = Export(task, TExportFormats::TXT,
                              [](TDatasetFilter& f) { f.DoIncludeSettingsAndMeasurementData = true; });
    EXPECT_EQ(std::count_if(e.lines.begin(), e.lines.end(),
                            [](const std::string& l) { return l.rfind("InstrumentSerial: ", 0) == 0; }),
              2);
    EXPECT_TRUE(Contains(e.lines, "InstrumentSerial: KQ1043"));
}

// IP values stand where the IP columns are listed, so every row has as many
// cells as the title line has titles.
TEST(DataExporterText, IPValuesFollowTheListedIPColumns)
{
    struct Case {
        const char* what;
        std::vector<int> visible;
        bool includeIP, sum;
        std::vector<std::string> titles;
        std::vector<std::string> firstRow;
    };
    // The IP columns are only written where they are listed. IP listed while IP is excluded adds
    // nothing. The voltage column expands to one column per IP window (three here). With summing,
    // the voltage column becomes a single sum column for windows 2–3.
    const Case cases[] = {
        {"IP columns not listed", {eDataColDPId, eDataColRHO}, true, false, {"DPID", "Rho-a(Ohm-m)"}, {"10", "47.1"}},
        {"IP left out", {eDataColIP, eDataColRHO}, false, false, {"Rho-a(Ohm-m)"}, {"47.1"}},
        {"voltages only", {eDataColVIP}, true, false, {"IP dV #1(mV)", "IP dV #2(mV)", "IP dV #3(mV)"}, {"5", "2.5", "1.25"}},
        {"sum at the voltage column", {eDataColDPId, eDataColVIP}, true, true, {"DPID", "IP sum window 2-3"}, {"10", "33.3333333333333"}},
    };
    test::ExportEnvironment env;
    ExportTask task(test::DipoleDipoleRecipe());
    for (const Case& c : cases) {
        const Exported e = Export(task, TExportFormats::TXT, [&](TDatasetFilter& f) {
            f.ExportOnlyVisibleColumns = true;
            f.SetAllDataColumns(false);
            f.SetDataColumns(c.visible, true);
            f.DoIncludeIPData = c.includeIP;
            f.DoSumIpData = c.sum;
            f.StartIPSumWindow = 2;
            f.EndIPSumWindow = 3;
        });
        // A title line plus the four data rows.
        ASSERT_EQ(e.lines.size(), 5u) << c.what;
        // The titles are compared after splitting on tabs.
        EXPECT_EQ(test::SplitFields(e.lines[0], '\t'), c.titles) << c.what;
        std::vector<std::string> row = test::SplitFields(e.lines[1], '\t');
        ASSERT_EQ(row.back(), "") << c.what;  // every cell is followed by TAB
        row.pop_back();
        EXPECT_EQ(row, c.firstRow) << c.what;
    }
}

// A note or time text with a TAB or a line break stays one cell of its row.
TEST(DataExporterText, TextCellsKeepTheirRowAndColumn)
{
    test::ExportEnvironment env;
    ExportTask task(test::DipoleDipoleRecipe());
    // A note with a tab and CR LF.
    task.Task().Dataset().Note[0] = "wet\tground\r\nsee log";
    // A time text with an LF.
    task.Task().Dataset().MeasTime[1] = "2026-05-14\n10:00:00";
    const Exported e = Export(task, TExportFormats::TXT, [](TDatasetFilter& f) {
        f.ExportOnlyVisibleColumns = true;
        f.SetAllDataColumns(false);
        f.SetDataColumns({eDataColMeasTime, eDataColDPId, eDataColNote}, true);
    });
    ASSERT_TRUE(e.ok);
    ASSERT_EQ(e.lines.size(), 5u);
    // Each control character in the note becomes a space, so the note stays the third cell of row
    // 0.
    EXPECT_EQ(e.lines[1], "2026-05-14 10:00:00\t10\twet ground  see log\t");
    // The line break in row 1's time became a space, and its note is empty but still followed by
    // its TAB.
    EXPECT_EQ(e.lines[2], "2026-05-14 10:00:00\t11\t\t");
}

// The copy that receives translated positions has a fresh filter: the rows
// the user disabled must still be left out.
TEST(DataExporterText, DisabledRowsStayOutWithTranslatedPositions)
{
    test::ExportEnvironment env;
    ExportTaskRecipe recipe = test::DipoleDipoleRecipe();
    // Six world positions, electrode 1 at X 100, Z 1 and so on up to electrode 6 at X 105, Z 6.
    recipe.layouts = {{"World", false, {{100, 0, 1}, {101, 0, 2}, {102, 0, 3}, {103, 0, 4}, {104, 0, 5}, {105, 0, 6}}}};
    ExportTask task(recipe);
    const Exported e = Export(task, TExportFormats::TXT, [](TDatasetFilter& f) {
        // Row 0 is disabled, so the output starts at DPID 11.
        f.setPointIsActive(0, false);
        f.ExportTopographyData = true;
        f.ExportOnlyVisibleColumns = true;
        f.SetAllDataColumns(false);
        f.SetDataColumns({eDataColDPId, eDataColAX, eDataColAZ}, true);
    });
    ASSERT_TRUE(e.ok);
    // The A positions come from the layout: row 1's A is electrode 2 (X 101, Z 2), row 2's is
    // electrode 1, row 3's is electrode 3.
    EXPECT_EQ(e.lines, (std::vector<std::string>{"DPID\tA(x)\tA(z)", "11\t101\t2\t", "12\t100\t1\t", "13\t102\t3\t"}));
    // The task keeps its own positions.
    EXPECT_EQ(task.Task().Dataset().ElectrodeArrayA[1].X, 1);
}

// ------------------------------------------------------------ USF

TEST(DataExporterUSF, WennerTasksGetTheirDataRows)
{
    test::ExportEnvironment env;
    ExportTaskRecipe recipe;
    // Wenner array, code 1.
    recipe.arrayCode = 1;
    recipe.spacing = {1, 0, 0};
    // Two points with a = 1 and a = 2: A 0, B 3, M 1, N 2, then A 0, B 6, M 2, N 4.
    recipe.points = {{{0, 0, 0}, {3, 0, 0}, {1, 0, 0}, {2, 0, 0}, 2, 12.6},
                   {{0, 0, 0}, {6, 0, 0}, {2, 0, 0}, {4, 0, 0}, 1, 12.6}};
    ExportTask task(recipe);
    const Exported e = Export(task, TExportFormats::USF);
    ASSERT_TRUE(e.ok);
    EXPECT_TRUE(Contains(e.lines, "/ARRAY:\tWENNER-ALPHA"));
    EXPECT_TRUE(Contains(e.lines, "/POINTS:\t2"));
    EXPECT_TRUE(Contains(e.lines, "INDEX,\tSPACING,\tMN,\tRESISTIVITY"));
    // Each row gives AB/2 as spacing (1.5, then 3) and MN (1, then 2).
    EXPECT_TRUE(Contains(e.lines, "1.0000,\t1.5000,\t1.0000,\t12.5664"));
    EXPECT_TRUE(Contains(e.lines, "2.0000,\t3.0000,\t2.0000,\t12.5664"));
}

// Every row has the columns of the title line, whether or not its own point
// has IP windows.
TEST(DataExporterUSF, RowsHaveTheColumnsOfTheTitleLine)
{
    test::ExportEnvironment env;
    ExportTaskRecipe recipe;
    recipe.arrayCode = 7;
    recipe.spacing = {1, 0, 0};
    // Only the first point has IP windows.
    recipe.points = {{{0, 0, 0}, {10, 0, 0}, {4, 0, 0}, {6, 0, 0}, 2, 75.4, {10, 20, 40}},
                   {{0, 0, 0}, {12, 0, 0}, {4, 0, 0}, {6, 0, 0}, 2, 75.4}};
    ExportTask task(recipe);
    const auto includeIP = [](TDatasetFilter& f) { f.DoIncludeIPData = true; };
    const Exported e = Export(task, TExportFormats::USF, includeIP);
    ASSERT_TRUE(e.ok);
    const auto title = std::find(e.lines.begin(), e.lines.end(), "INDEX,\tSPACING,\tMN,\tRESISTIVITY,\tCHARGEABILITY");
    ASSERT_NE(title, e.lines.end());
    // The row two lines below the title has five columns like the title, including the second
    // point's row, which has no IP of its own.
    EXPECT_EQ(std::count(title[2].begin(), title[2].end(), ','), 4) << title[2];

    // Without IP on the first point, no row has a chargeability.
    std::swap(recipe.points[0], recipe.points[1]);
    ExportTask swapped(recipe);
    const Exported s = Export(swapped, TExportFormats::USF, includeIP);
    ASSERT_TRUE(s.ok);
    const auto plain = std::find(s.lines.begin(), s.lines.end(), "INDEX,\tSPACING,\tMN,\tRESISTIVITY");
    ASSERT_NE(plain, s.lines.end());
    EXPECT_EQ(std::count(plain[2].begin(), plain[2].end(), ','), 3) << plain[2];
}

// ------------------------------------------------------------ AGS

TEST(DataExporterAGS, PulsesFollowTheModeAndAreBounded)
{
    struct Case {
        const char* mode;
        const char* stack;  // nullptr: the setting is missing
        std::vector<std::string> expected;  // lines 3 to 9, empty: refused
        const char* refusal;
    };
    // Mode 6 gives wave type 4 with Toff 0, and mode 1 gives wave type 1 with Toff 0.5. NPulses is
    // twice StackLimitsHigh, so 5000 gives the largest allowed count, 10000, while 5001 gives
    // 10002. Zero, negative, missing, non-numeric, fractional and overflowing values are refused.
    const Case cases[] = {
        {"6", "2", {"WaveTypes=4", "NPulses=2", "StartDCInt=0.3", "EndDCInt=0.8", "Ton=0.8, 0.8", "Toff=0, 0", "Amp=1, -1"}, ""},
        {"1", "1", {"WaveTypes=1", "NPulses=2", "StartDCInt=0.3", "EndDCInt=0.8", "Ton=0.8, 0.8", "Toff=0.5, 0.5", "Amp=1, -1"}, ""},
        {"2", "5000", {}, "the number of pulses (10000)"},  // the largest allowed
        {"2", "5001", {}, "the number of pulses (10002) lies outside 1 to 10000"},
        {"6", "0", {}, "the number of pulses (0) lies outside 1 to 10000"},
        {"2", "-3", {}, "the number of pulses (-6) lies outside 1 to 10000"},
        {"2", nullptr, {}, "'' is not a valid number for \"StackLimitsHigh\""},
        {"2", "many", {}, "'many' is not a valid number for \"StackLimitsHigh\""},
        {"2", "2.5", {}, "'2.5' is not a valid integer for \"StackLimitsHigh\""},
        {"2", "1E300", {}, "'1E300' is not a valid integer for \"StackLimitsHigh\""},
        {"6.5", "2", {}, "'6.5' is not a valid integer for \"MeasureMode\""},
        {"1E300", "2", {}, "'1E300' is not a valid integer for \"MeasureMode\""},
    };
    for (const Case& c : cases) {
        test::ExportEnvironment env;
        ExportTaskRecipe recipe = test::DipoleDipoleRecipe();
        recipe.acq = {{"MeasureMode", c.mode}, {"Acq_TimeSec", "0.5"}, {"Acq_DelaySec", "0.3"}, {"IP_OffTimeSec", "0.5"}};
        if (c.stack)
            recipe.acq.emplace_back("StackLimitsHigh", c.stack);
        ExportTask task(recipe);
        const Exported e = Export(task, TExportFormats::AGSINI);
        if (std::string(c.stack ? c.stack : "") == "5000") {
            ASSERT_TRUE(e.ok);
            EXPECT_EQ(e.lines[3], "NPulses=10000");
            EXPECT_EQ(std::count(e.lines[6].begin(), e.lines[6].end(), ','), 9999);
            continue;
        }
        if (!c.expected.empty()) {
            ASSERT_TRUE(e.ok) << c.mode;
            EXPECT_EQ(std::vector<std::string>(e.lines.begin() + 2, e.lines.begin() + 9), c.expected) << c.mode;
            continue;
        }
        // Every refused case fails and leaves no file.
        EXPECT_FALSE(e.ok) << c.refusal;
        EXPECT_FALSE(fs::exists(e.file));
        // The message is the fixed prefix, the file path and the reason.
        const std::string expected = "Unable to create AGS Workbench inifile: " + e.file.string() + " " + c.refusal;
        ASSERT_EQ(env.notifier.Messages.size(), 1u) << c.refusal;
        EXPECT_EQ(env.notifier.Messages[0].Text, expected);
        EXPECT_EQ(CountWarnings(env.errors.Errors(), expected), 1);
        // The entry says what went wrong in the writer, not a user's mistake.
        TErrors& errors = env.errors.Errors();
        for (int i = 0; i < errors.Count(); ++i) {
            if (errors.Item(i)->Text == expected) {
                // Logged with the unknown error type.
                EXPECT_EQ(errors.Item(i)->EType, eErrorUnknown) << c.refusal;
            }
        }
    }
}

// ------------------------------------------------------------ Res3dinv

TEST(DataExporterRes3dinv, GridLinesEveryHalfSpacingTenToALine)
{
    test::ExportEnvironment env;
    ExportTaskRecipe recipe = test::DipoleDipoleRecipe();
    // N moved to X 10, so the X extent runs from 0 to 10.
    recipe.points[3].N = {10, 0, 0};
    ExportTask task(recipe);
    const Exported e = Export(task, TExportFormats::RES3DINV);
    ASSERT_TRUE(e.ok);
    // Grid lines every half spacing from 0 to 10 make 21 lines, written ten to a line: two full
    // lines, then "10.000" alone.
    EXPECT_EQ(e.lines[1], "21");
    EXPECT_EQ(e.lines[2], "1");
    EXPECT_EQ(e.lines[4], "X-location of grid lines");
    EXPECT_EQ(e.lines[5], "0.000\t0.500\t1.000\t1.500\t2.000\t2.500\t3.000\t3.500\t4.000\t4.500");
    EXPECT_EQ(e.lines[6], "5.000\t5.500\t6.000\t6.500\t7.000\t7.500\t8.000\t8.500\t9.000\t9.500");
    EXPECT_EQ(e.lines[7], "10.000");
    EXPECT_EQ(e.lines[8], "Y-location of grid lines");
    // All Y are 0, so there is a single Y line.
    EXPECT_EQ(e.lines[9], "0.000");
}

// Spacings that cannot give grid lines are refused at once (no endless loop,
// no division by zero); remote electrodes stay out of the extents.
TEST(DataExporterRes3dinv, GridsThatCannotBeBuiltAreRefused)
{
    struct Case {
        const char* what;
        TPosition spacing;
        double farX;  // X of the last N electrode
        double spreadY;
        const char* message;  // empty: written
    };
    // The first three cases are refused. A Y spread with no Y spacing gives no step. A negative X
    // spacing is refused. A step of 1e-4 / 2 over 5 would need 5 / 0.00005 + 1 = 100001 lines. The
    // last case moves N to 1e38, which must not widen the extent.
    const Case cases[] = {
        {"Y spread without Y spacing", {1, 0, 0}, 5, 4, "The task's electrode spacing in Y is 0"},
        {"negative X spacing", {-1, 1, 1}, 5, 0, "The task's electrode spacing in X is -1"},
        {"far too many lines", {1e-4, 1, 1}, 5, 0, "The Res3dinv grid in X would have 100001 lines"},
        {"remote electrode", {1, 0, 0}, 1e38, 0, ""},
    };
    test::ExportEnvironment env;
    for (const Case& c : cases) {
        ExportTaskRecipe recipe = test::DipoleDipoleRecipe();
        recipe.spacing = c.spacing;
        recipe.points[3].N = {c.farX, 0, 0};
        ExportTask task(recipe);
        // A stored Y is a multiple of the Y spacing; a layout or an old
        // database can still spread a task with no Y spacing.
        task.Task().Dataset().ElectrodeArrayA[0].Y = c.spreadY;
        env.notifier.Messages.clear();
        const Exported e = Export(task, TExportFormats::RES3DINV);
        // An empty message marks a case that must be written.
        if (*c.message == 0) {
            ASSERT_TRUE(e.ok) << c.what;
            // Nine lines at half spacing over X from 0 to 4; the remote N at 1e38 is left out of
            // the extent.
            EXPECT_EQ(e.lines[1], "9") << c.what;  // 0 to 4
            continue;
        }
        EXPECT_FALSE(e.ok) << c.what;
        EXPECT_FALSE(fs::exists(e.file));
        ASSERT_EQ(env.notifier.Messages.size(), 1u) << c.what;
        // The message must start with the expected text.
        EXPECT_EQ(env.notifier.Messages[0].Text.rfind(c.message, 0), 0u) << env.notifier.Messages[0].Text;
    }
}

// A remote electrode at (1e38, 0, 0) is at 0 on no axis: a line at Y 10 keeps
// a single Y grid line, with or without positions from a layout.
TEST(DataExporterRes3dinv, RemoteElectrodesStayOutOfEveryAxis)
{
    test::ExportEnvironment env;
    ExportTaskRecipe recipe = test::DipoleDipoleRecipe();
    recipe.arrayCode = 2;
    // Y spacing 2, with A and M at Y 10 and B and N remote.
    recipe.spacing = {1, 2, 1};
    for (auto& p : recipe.points) {
        p.A.Y = p.M.Y = 10;
        p.B = p.N = {1e38, 0, 0};
        p.key = "1,R,2,R";
    }
    // The layout moves the line by 100 in X and to Y 20.
    recipe.layouts = {{"World", false, {}}};
    // A layout of five points at X 100 to 104 and Y 20.
    for (int x = 0; x <= 4; ++x)
        recipe.layouts[0].points.push_back({100.0 + x, 20, 0});
    ExportTask task(recipe);
    struct Case {
        bool topography;
        std::vector<std::string> grid;  // lines 2 to 8
    };
    // Both cases give nine X lines over a four-metre line and a single Y line: at the task's Y 10,
    // or at the layout's Y 20 when topography is on. The remote electrode's Y 0 never becomes a
    // grid line.
    const Case cases[] = {
        {false, {"9", "1", "Nonuniform grid", "X-location of grid lines",
                 "0.000\t0.500\t1.000\t1.500\t2.000\t2.500\t3.000\t3.500\t4.000", "Y-location of grid lines",
                 "10.000"}},
        {true, {"9", "1", "Nonuniform grid", "X-location of grid lines",
                "100.000\t100.500\t101.000\t101.500\t102.000\t102.500\t103.000\t103.500\t104.000",
                "Y-location of grid lines", "20.000"}},
    };
    for (const Case& c : cases) {
        const Exported e = Export(task, TExportFormats::RES3DINV, [&](TDatasetFilter& f) { f.ExportTopographyData = c.topography; });
        ASSERT_TRUE(e.ok) << c.topography;
        EXPECT_EQ(std::vector<std::string>(e.lines.begin() + 1, e.lines.begin() + 8), c.grid) << c.topography;
        // The data lines lie on that grid.
        EXPECT_EQ(e.lines[13].rfind(c.topography ? "2\t100\t20\t102\t20\t" : "2\t0\t10\t2\t10\t", 0), 0u)
            << e.lines[13];
    }
}

TEST(DataExporterRes3dinv, AResistivityTaskGetsNoIPBlockOrValues)
{
    test::ExportEnvironment env;
    ExportTaskRecipe recipe = test::DipoleDipoleRecipe();
    // Measure mode 2, with every point's IP and IP voltages cleared.
    recipe.acq[0] = {"MeasureMode", "2"};
    for (auto& p : recipe.points)
        p.ip.clear(), p.vip.clear();
    ExportTask task(recipe);
    const Exported e = Export(task, TExportFormats::RES3DINV, [](TDatasetFilter& f) { f.DoIncludeIPData = true; });
    ASSERT_TRUE(e.ok);
    // No IP block is written even though IP export was asked for.
    EXPECT_FALSE(Contains(e.lines, "IP present"));
    // The data row ends with the resistance value, with no IP value after it.
    EXPECT_TRUE(Contains(e.lines, "4\t0\t0\t1\t0\t2\t0\t3\t0\t0.5"));
    // Res2dinv: the flag 0 is the whole IP block, and no IP values follow,
    // not even a sum.
    const Exported res2d = Export(task, TExportFormats::RES2DINV, [](TDatasetFilter& f) {
        f.DoIncludeIPData = true;
        f.DoSumIpData = true;
    });
    ASSERT_TRUE(res2d.ok);
    ASSERT_GE(res2d.lines.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(res2d.lines.begin() + 7, res2d.lines.begin() + 10),
              (std::vector<std::string>{"2", "0", "4\t0\t0\t1\t0\t2\t0\t3\t0\t0.5"}));
}

// ------------------------------------------------------------ BERT

TEST(DataExporterBERT, IPTitlesStayInsideTheWindowList)
{
    struct Case {
        const char* what;
        const char* list;
        bool sum;
        int start, end;
        bool msec;
        const char* title;
        bool notice;
    };
    // The first list entry is the start time and each later entry a window width. In the first
    // case, 0.01 0.02 0.04 gives windows 10–30 ms and 30–70 ms; the task has three windows, so a
    // notice reports the mismatch. With four entries, windows 2–3 span 30–150 ms, and 0–9 is
    // clamped to 10–150 ms. With two entries there is only 10–30 ms, so a sum of windows 1–3
    // shrinks to that window and the notice appears again.
    const Case cases[] = {
        {"windows", "0.01 0.02 0.04", false, 0, 0, false, "# A B M N R IP(10-30ms)[mV/V] IP(30-70ms)[mV/V]", true},
        {"summed", "0.01 0.02 0.04 0.08", true, 2, 3, true, "# A B M N R IP(30-150ms)[msec]", false},
        {"start 0 and end beyond", "0.01 0.02 0.04 0.08", true, 0, 9, false, "# A B M N R IP(10-150ms)[mV/V]", false},
        {"short list summed", "0.01 0.02", true, 1, 3, false, "# A B M N R IP(10-30ms)[mV/V]", true},
    };
    for (const Case& c : cases) {
        test::ExportEnvironment env;
        ExportTaskRecipe recipe = test::DipoleDipoleRecipe();
        recipe.acq[4] = {"IP_WindowSecList", c.list};
        ExportTask task(recipe);
        const Exported e = Export(task, TExportFormats::BERT, [&](TDatasetFilter& f) {
            f.DoIncludeIPData = true;
            f.DoSumIpData = c.sum;
            f.StartIPSumWindow = c.start;
            f.EndIPSumWindow = c.end;
            f.ExportIPinmsec = c.msec;
        });
        ASSERT_TRUE(e.ok) << c.what;
        EXPECT_EQ(e.lines[9], c.title) << c.what;
        EXPECT_EQ(AnyContains(env.notifier.Texts(), "gives times for"), c.notice) << c.what;
    }
}

// ------------------------------------------------------------ XOLLOG

ExportTaskRecipe BoreholeRecipe(double spacingZ, std::vector<std::pair<double, int>> depthsAndModes)
{
    ExportTaskRecipe recipe;
    recipe.arrayCode = 1001;
    recipe.borehole = true;
    recipe.spacing = {0, 0, spacingZ};
    // Resistivities 100, 101, … in point order, so each value identifies its point.
    double rho = 100;
    for (const auto& [depth, mode] : depthsAndModes) {
        test::ExportPoint p;
        p.A = {0, 0, depth};
        p.B = {1e38, 0, 0};
        // M lies 0.4 beyond A in Z, and both B and N are remote.
        p.M = {0, 0, depth + 0.4};
        p.N = {1e38, 0, 0};
        p.depth = depth;
        p.mode = mode;
        p.Rho = rho++;
        recipe.points.push_back(p);
    }
    return recipe;
}

std::vector<std::string> DataRows(const std::vector<std::string>& lines)
{
    // The lines after the LAS data section header, or nothing if there is no such header.
    const auto at = std::find(lines.begin(), lines.end(), "~ASCII Log data section");
    return at == lines.end() ? std::vector<std::string>{} : std::vector<std::string>(at + 1, lines.end());
}

TEST(DataExporterXOLLOG, RunsPaddingAndExtremes)
{
    struct Case {
        const char* what;
        double spacingZ;
        std::vector<double> depths;
        bool pad;
        const char* start;
        const char* stop;
        std::vector<std::string> depthColumn;
        int excluded;
    };
    // Step 0.5. A single run is written as is. Of two runs, only the shallower one (8 to 7.5) is
    // written, and the deeper one's two rows become null-valued comment lines. Padding fills 10 to
    // 7.5 in 0.5 steps, six rows. The 5 m step gives five rows from 1200 to 1180. Unordered depths
    // are written deepest first.
    const Case cases[] = {
        {"one run", 0.5, {10, 9.5, 9}, false, "10", "9", {"  10.00", "   9.50", "   9.00"}, 0},
        {"two runs, the shallow one written", 0.5, {10, 9.5, 8, 7.5}, false, "8", "7.5", {"   8.00", "   7.50"}, 2},
        {"two runs padded", 0.5, {10, 9.5, 8, 7.5}, true, "10", "7.5",
         {"  10.00", "   9.50", "   9.00", "   8.50", "   8.00", "   7.50"}, 0},
        {"deep well padded", 5, {1200, 1195, 1180}, true, "1200", "1180",
         {"1200.00", "1195.00", "1190.00", "1185.00", "1180.00"}, 0},
        {"depths in any order", 0.25, {1, 1.5, 1.25, 0.75}, false, "1.5", "0.75",
         {"   1.50", "   1.25", "   1.00", "   0.75"}, 0},
    };
    test::ExportEnvironment env;
    for (const Case& c : cases) {
        std::vector<std::pair<double, int>> points;
        for (const double d : c.depths)
            points.emplace_back(d, 1007);
        ExportTask task(BoreholeRecipe(c.spacingZ, points));
        const Exported e = Export(task, TExportFormats::XOLLOG, [&](TDatasetFilter& f) { f.DoPadBHData = c.pad; });
        ASSERT_TRUE(e.ok) << c.what;
        // The depth value is right-aligned so the field after " STRT.M" is 29 characters wide.
        EXPECT_TRUE(Contains(e.lines, " STRT.M" + std::string(29 - std::strlen(c.start), ' ') + c.start + ":START DEPTH"))
            << c.what;
        EXPECT_TRUE(Contains(e.lines, " STOP.M" + std::string(29 - std::strlen(c.stop), ' ') + c.stop + ":STOP DEPTH"))
            << c.what;
        std::vector<std::string> depthColumn;
        for (const std::string& row : DataRows(e.lines))
            depthColumn.push_back(row.substr(0, 7));
        EXPECT_EQ(depthColumn, c.depthColumn) << c.what;
        // Counts the "# " comment lines that hold a depth and the null value, which are the rows
        // left out.
        const auto excluded = std::count_if(e.lines.begin(), e.lines.end(), [](const std::string& l) {
            return l.size() > 1 && l[0] == '#' && l[1] == ' ' && l.find('.') != std::string::npos &&
                   l.find("-999.25000") != std::string::npos;
        });
        // Rows left out of the written run.
        EXPECT_EQ(excluded, c.excluded) << c.what;
    }
}

TEST(DataExporterXOLLOG, CurvesComeFromEnabledPointsByMode)
{
    test::ExportEnvironment env;
    // Rho 100, 101, 102: two short normals at 10 m (the later wins), a long
    // normal at 9.5 m that the user disabled.
    ExportTask task(BoreholeRecipe(0.5, {{10, 1007}, {10, 1007}, {9.5, 1008}}));
    const Exported e = Export(task, TExportFormats::XOLLOG, [](TDatasetFilter& f) {
        f.setPointIsActive(2, false);
        f.DoIncludeIPData = true;  // summed IP off: IP curves stay null
    });
    ASSERT_TRUE(e.ok);
    // The null value, padded to its column width.
    const std::string null = "   -999.25000";
    // Nine curves after the depth. At 10 m only the third holds a value, 101 from the later point.
    // The 9.5 m row is all null because its only point is disabled. IP curves stay null because
    // summing is off.
    EXPECT_EQ(DataRows(e.lines), (std::vector<std::string>{
                                     "  10.00" + null + null + "    101.00000" + null + null + null + null + null + null,
                                     "   9.50" + null + null + null + null + null + null + null + null + null}));
}

// A log reader takes numbers: a curve value that is none is written as the
// null value. Any finite depth is a depth, the null value's too.
TEST(DataExporterXOLLOG, ValuesThatAreNoNumbersAreNullAndEveryDepthHasItsRow)
{
    test::ExportEnvironment env;
    // Depths at and near the null value, -999.25.
    ExportTask task(BoreholeRecipe(0.5, {{-999.25, 1007}, {-999.75, 1008}}));
    // A NaN curve value must be written as the null value.
    task.Task().Dataset().Rho[1] = std::nan("");
    const Exported e = Export(task, TExportFormats::XOLLOG);
    ASSERT_TRUE(e.ok);
    const std::string null = "   -999.25000";
    // Row 0's 100 is kept at depth -999.25, and the NaN on row 1 becomes null.
    EXPECT_EQ(DataRows(e.lines), (std::vector<std::string>{
                                     "-999.25" + null + null + "    100.00000" + null + null + null + null + null + null,
                                     "-999.75" + null + null + null + null + null + null + null + null + null}));
}

// A log line has at most 256 characters: long names are cut in the comment
// lines, at a character boundary.
TEST(DataExporterXOLLOG, LongNamesKeepTheLineLimit)
{
    test::ExportEnvironment env;
    ExportTaskRecipe recipe = BoreholeRecipe(0.5, {{10, 1007}});
    // 247 bytes plus "# Task:\t" make 255, so the first é, two bytes long, would end at 257. The
    // name is cut before it, not inside it.
    recipe.name = std::string(247, 'x') + "\xC3\xA9\xC3\xA9";  // the first é straddles the limit
    ExportTask task(recipe);
    TDataExporter exporter;
    const fs::path file = test::makeTempFolder("las") / "long.las";
    // A 300-character project name passed directly to the XOLLOG writer.
    ASSERT_TRUE(exporter.ExportToXOLLOG(file, task.Task(), std::string(300, 'p')));
    const std::vector<std::string> lines = test::ReadExportLines(file);
    for (const std::string& line : lines)
        EXPECT_LE(line.size(), 256u) << line.substr(0, 20);
    // "# Project:" is 10 characters, leaving 246 for the name within 256.
    EXPECT_TRUE(Contains(lines, "# Project:" + std::string(246, 'p')));
    EXPECT_TRUE(Contains(lines, "# Task:\t" + std::string(247, 'x')));
}

TEST(DataExporterXOLLOG, TasksWithoutAUsableDepthStepOrDepthsAreRefused)
{
    struct Case {
        const char* what;
        double spacingZ;
        bool borehole;
        const char* message;
    };
    // A step of zero or below cannot space a log, a surface task has no depths, and the padded
    // range must stay within a million rows.
    const Case cases[] = {
        {"zero step", 0, true, "The Z spacing of task Line 1 is 0: a log needs a depth step above 0."},
        {"negative step", -0.5, true, "The Z spacing of task Line 1 is -0.5: a log needs a depth step above 0."},
        {"surface task", 0.5, false, "Task Line 1 is not a borehole task: it has no depths to write a log of."},
        // 12 km every centimetre: padding would make 1.2 million rows.
        {"padding beyond any well", 0.01, true,
         "The padded log of task Line 1 would have 1200001 rows (more than 1000000): the depth step of 0.01 does "
         "not fit depths from 0 to 12000."},
    };
    for (const Case& c : cases) {
        test::ExportEnvironment env;
        ExportTaskRecipe recipe = BoreholeRecipe(c.spacingZ, {{10, 1007}, {9.5, 1007}});
        // Depths 12000 and 0 with a step of 0.01 give 12000 / 0.01 + 1 = 1200001 padded rows.
        if (c.spacingZ == 0.01)
            recipe = BoreholeRecipe(c.spacingZ, {{12000, 1007}, {0, 1007}});
        recipe.borehole = c.borehole;
        ExportTask task(recipe);
        const Exported e = Export(task, TExportFormats::XOLLOG, [](TDatasetFilter& f) { f.DoPadBHData = true; });
        EXPECT_FALSE(e.ok) << c.what;
        EXPECT_FALSE(fs::exists(e.file));
        // Exactly one message, the expected one.
        EXPECT_EQ(env.notifier.Texts(), std::vector<std::string>{c.message});
        // The same text logged once as a warning.
        EXPECT_EQ(CountWarnings(env.errors.Errors(), c.message), 1);
    }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// ------------------------------------------------------------ tomography

ExportTaskRecipe TomographyRecipe(std::vector<test::ExportLayout> layouts)
{
    ExportTaskRecipe recipe = test::DipoleDipoleRecipe();
    // Array code 12, with the given layouts replacing the recipe's own.
    recipe.arrayCode = 12;
    recipe.layouts = std::move(layouts);
    return recipe;
}

test::ExportLayout Line(const char* name, int points, double x)
{
    test::ExportLayout layout{name, false, {}};
    // Point i lies at X x + i and Z −i, so each layout runs down from its first X.
    for (int i = 0; i < points; ++i)
        layout.points.push_back({x + i, 0, -double(i)});
    return layout;
}

// The lines between "Surface Electrodes" and "Number of boreholes".
std::vector<std::string> SurfaceBlock(const std::vector<std::string>& lines)
{
    const auto from = std::find(lines.begin(), lines.end(), "Surface Electrodes");
    const auto to = std::find(lines.begin(), lines.end(), "Number of boreholes");
    // Empty when either marker line is missing.
    return from == lines.end() || to == lines.end() ? std::vector<std::string>{} : std::vector<std::string>(from + 1, to);
}

TEST(DataExporterTomography, SurfaceElectrodesFromTheirLayoutOrBetweenTheBoreholes)
{
    test::ExportEnvironment env;
    {
        // Two boreholes of three points with first X 0 and 10: six electrodes,
        // step 10 / 3, one more on either side.
        ExportTask task(TomographyRecipe({Line("BH1", 3, 0), Line("BH2", 3, 10)}));
        const Exported e = Export(task, TExportFormats::RES2DINV);
        ASSERT_TRUE(e.ok);
        EXPECT_EQ(SurfaceBlock(e.lines),
                  (std::vector<std::string>{"6", "-3.33333333333333\t0\t3.33333333333333\t6.66666666666667\t10\t13.3333333333333\t"}));
        const auto boreholes = std::find(e.lines.begin(), e.lines.end(), "Number of boreholes");
        EXPECT_EQ(std::vector<std::string>(boreholes + 1, boreholes + 11),
                  (std::vector<std::string>{"2", "BH1", "3", "0 0", "1 -1", "2 -2", "BH2", "3", "10 0", "11 -1"}));
        EXPECT_EQ(e.lines[2], "12");
    }
    {
        // 3 x 0.6 falls a rounding error short of 1.8: still the second
        // borehole, not one more electrode beyond it.
        ExportTask task(TomographyRecipe({Line("BH1", 3, 0), Line("BH2", 3, 1.8)}));
        const Exported e = Export(task, TExportFormats::RES2DINV);
        ASSERT_TRUE(e.ok);
        // The step is 1.8 / 3 = 0.6, with one electrode beyond each end.
        EXPECT_EQ(SurfaceBlock(e.lines), (std::vector<std::string>{"6", "-0.6\t0\t0.6\t1.2\t1.8\t2.4\t"}));
    }
    {
        // A surface layout of 23 points: ten values to a line; it is no borehole.
        ExportTask task(TomographyRecipe({Line("BH1", 2, 0), Line("Surface Electrodes", 23, 0), Line("BH2", 2, 10)}));
        const Exported e = Export(task, TExportFormats::RES2DINV);
        ASSERT_TRUE(e.ok);
        const auto block = SurfaceBlock(e.lines);
        // The count line, then 23 values ten to a line: three lines.
        ASSERT_EQ(block.size(), 4u);
        EXPECT_EQ(block[0], "23");
        EXPECT_EQ(block[1], "0\t1\t2\t3\t4\t5\t6\t7\t8\t9\t");
        EXPECT_EQ(block[3], "20\t21\t22\t");
        // The layout named "Surface Electrodes" supplies the surface block, and BH2 after it is
        // still listed as a borehole.
        EXPECT_TRUE(Contains(e.lines, "BH2"));

        const Exported res3d = Export(task, TExportFormats::RES3DINV);
        ASSERT_TRUE(res3d.ok);
        const auto at = std::find(res3d.lines.begin(), res3d.lines.end(), "Number of boreholes");
        ASSERT_NE(at, res3d.lines.end());
        // In the Res3dinv file the array code 12 stands just before the borehole count.
        EXPECT_EQ(*(at - 1), "12");
        EXPECT_EQ(*(at + 1), "3");
        // Res3dinv writes borehole points as X Y Z triples.
        EXPECT_EQ(std::vector<std::string>(at + 2, at + 6), (std::vector<std::string>{"BH1", "2", "0 0 0", "1 0 -1"}));
    }
    {
        // One borehole: the file could not announce two.
        ExportTask task(TomographyRecipe({Line("BH1", 3, 0)}));
        const Exported e = Export(task, TExportFormats::RES2DINV);
        EXPECT_FALSE(e.ok);
        EXPECT_FALSE(fs::exists(e.file));
        // A single borehole layout fails the export and leaves no file.
        EXPECT_TRUE(AnyContains(env.notifier.Texts(), "needs two borehole layouts for a Res2dinv file; the task has 1."));
    }
}

}  // namespace
}  // namespace qv
