/*
 * Tests the full-waveform file logic against real files written to temporary folders, from naming
 * and listing measurements to loading a whole one. It covers naming measurements as task-measure
 * bases, listing description files for a task and collecting a measurement's sample files. It also
 * covers splitting tab lines, reading description files with their calibration lines, mapping
 * range codes and reading the calibration ini. Tests that check notices install a TErrors through
 * ScopedAppErrors and count its items. The last test chains listing, description reading, the
 * database range lookup and the binary reader, and checks that nothing carries over from one load
 * to the next.
 */
#include <gtest/gtest.h>

#include "model/Errors.h"
#include "support/fixtures/FullWaveformFixtures.h"
#include "support/isolated_environment.h"
#include "views/logic/FullWaveformFiles.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Parent folders are created first so nested names such as "sub/0007-000002.txt" can be written;
// the listing only looks at names, so the content does not matter.
void Touch(const fs::path& file, const std::string& text = "x")
{
    fs::create_directories(file.parent_path());
    test::WriteBytes(file, text);
}

// Only Offset and Gain are compared, with exact equality, over every channel and range, so both
// tables must match value for value.
bool SameTable(const TADCalibrationTable& a, const TADCalibrationTable& b)
{
    for (int c = 0; c < ADChannelCount; ++c)
        for (int r = 0; r < ADRangeCount; ++r)
            if (a[c][r].Offset != b[c][r].Offset || a[c][r].Gain != b[c][r].Gain)
                return false;
    return true;
}

// Reduces paths to bare file names so order and extension case can be checked without the
// temporary folder prefix.
std::vector<std::string> Names(const std::vector<fs::path>& paths)
{
    std::vector<std::string> out;
    for (const auto& p : paths)
        out.push_back(p.filename().string());
    return out;
}

TEST(FullWaveformFiles, MeasurementNames)
{
    // The task is padded to four digits and the measure to six; wider numbers are written in full,
    // as 12345-1234567 shows.
    EXPECT_EQ(MeasurementBaseName(3, 17), "0003-000017");
    EXPECT_EQ(MeasurementBaseName(12345, 1234567), "12345-1234567");
    struct Case {
        const char* Name;
        int Measure;
    };
    // A measure is read only from an exact base-name shape; a five-digit measure part, a
    // three-digit task, a " copy" or "-2" suffix, a plain word and a measure part too long for an
    // id all give -1.
    for (const Case c : {Case{"0003-000017", 17}, Case{"12345-1234567", 1234567}, Case{"0003-00017", -1},
                         Case{"003-000017", -1}, Case{"0003-000017 copy", -1}, Case{"notes", -1},
                         Case{"0003-000017-2", -1}, Case{"0003-99999999999", -1}}) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(MeasureIdOfName(c.Name), c.Measure);
    }
}

TEST(FullWaveformFiles, ListingTakesSubFoldersFirstAndOnlyTheTasksMeasurements)
{
    const fs::path raw = test::makeTempFolder() / "Rawdata";
    // For task 7 the upper-case .TXT extension still counts, while "notes", task 10007, the "
    // copy" suffix, task 8 and the .raw extension do not.
    for (const char* name : {"0007-000001.txt", "0007-000003.TXT", "notes.txt", "10007-000003.txt",
                             "0007-000004 copy.txt", "0008-000005.txt", "0007-000006.raw", "sub/0007-000002.txt",
                             "Another/0007-000010.txt", "Another/deeper/0007-000011.txt"})
        Touch(raw / name);
    // A folder with a valid description name must not be listed as a file.
    fs::create_directories(raw / "0007-000012.txt");  // a folder, not a file

    std::vector<std::string> listed;
    // Each entry's Base, its path without extension, lies in the same folder as its description
    // file.
    for (const TRawDataEntry& e : ListRawDataFiles(raw, 7)) {
        listed.push_back(e.Name);
        EXPECT_EQ(e.Base.parent_path(), e.Description.parent_path());
    }
    // Sub-folders come first in name order, then the folder's own files; "Another/deeper" is two
    // levels down and is not listed.
    EXPECT_EQ(listed, (std::vector<std::string>{"0007-000010", "0007-000002", "0007-000001", "0007-000003"}));
    // The description path keeps the extension as found on disk, upper case included.
    EXPECT_EQ(ListRawDataFiles(raw, 7)[3].Description.filename(), "0007-000003.TXT");

    listed.clear();
    // Task 0 lists every task's measurements in name order, so 0008 and 10007 appear, while
    // malformed names stay out.
    for (const TRawDataEntry& e : ListRawDataFiles(raw, 0))
        listed.push_back(e.Name);
    EXPECT_EQ(listed, (std::vector<std::string>{"0007-000010", "0007-000002", "0007-000001", "0007-000003",
                                                "0008-000005", "10007-000003"}));
    // A missing folder gives an empty list rather than an error.
    EXPECT_TRUE(ListRawDataFiles(raw / "missing", 7).empty());
}

TEST(FullWaveformFiles, SampleFilesAreTheBaseAndItsNumberedPartsInNumberOrder)
{
    const fs::path folder = test::makeTempFolder();
    // Only base.raw and base_N.raw count, with the extension in any case; "0000021" is another
    // measure, "_x" and "_" have no number, and .txt and " copy" are other files.
    for (const char* name : {"0007-000002_10.raw", "0007-000002_2.raw", "0007-000002_1.RAW", "0007-000002.raw",
                             "0007-0000021.raw", "0007-000002_x.raw", "0007-000002_.raw", "0007-000002_3.txt",
                             "0007-000002 copy.raw"})
        Touch(folder / name);
    // The parts are sorted by number, so _2 comes before _10, and the bare base comes first.
    EXPECT_EQ(Names(SampleFilesOf(folder / "0007-000002")),
              (std::vector<std::string>{"0007-000002.raw", "0007-000002_1.RAW", "0007-000002_2.raw",
                                        "0007-000002_10.raw"}));
    // A base without any sample files gives an empty list.
    EXPECT_TRUE(SampleFilesOf(folder / "0007-000009").empty());
}

TEST(FullWaveformFiles, SplittingKeepsAtMostTenFields)
{
    std::vector<std::string> f;
    bool calibration = false;
    EXPECT_EQ(SplitTabFields("1\t2\t3", f, calibration), 3);
    EXPECT_FALSE(calibration);
    // The leading brace marks a calibration line and is dropped with the blank and tab after it,
    // so "2" becomes the first field; trailing blanks of the last field are trimmed to "0".
    EXPECT_EQ(SplitTabFields("{ \t2\tx\t512\t10\t0.5\t0  ", f, calibration), 6);
    EXPECT_TRUE(calibration);
    EXPECT_EQ(f[0], "2");
    EXPECT_EQ(f[5], "0");
    // Twelve fields are cut to ten, and the tenth holds only "9".
    EXPECT_EQ(SplitTabFields("0\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11", f, calibration), 10);
    EXPECT_EQ(f[9], "9");
    // Nine tabs give ten fields, the last one up to the line's end; from the
    // tenth tab on the line is dropped.
    EXPECT_EQ(SplitTabFields("0\t1\t2\t3\t4\t5\t6\t7\t8\t9 and more", f, calibration), 10);
    EXPECT_EQ(f[9], "9 and more");
    // Ten tabs give ten empty fields; what follows the tenth tab is dropped.
    EXPECT_EQ(SplitTabFields(std::string(10, '\t'), f, calibration), 10);
    EXPECT_EQ(f, std::vector<std::string>(10));
    // An empty line is still one empty field.
    EXPECT_EQ(SplitTabFields("", f, calibration), 1);
}

struct DescriptionCase {
    const char* Name;
    std::string Text;
    // Whether ReadDescriptionFile is expected to succeed on Text.
    bool Ok;
};

TEST(FullWaveformFiles, DescriptionFiles)
{
    TErrors errors;
    ScopedAppErrors scoped(errors);
    const fs::path folder = test::makeTempFolder();
    // Each step line has six fields; the third is the description, the fifth the seconds and the
    // sixth the milliseconds, as the checks below read them.
    const std::string steps = "1\t1\tCurrent on +\t1\t0.5\t500\r\n2\t2\tOff\t0\t0.5\t500\r\n";
    // An empty file, a blank line between steps and lines with only five fields are all rejected
    // with the same message.
    const DescriptionCase cases[] = {
        {"crlf", steps, true},
        {"lf", "1\t1\tCurrent on +\t1\t0.5\t500\n2\t2\tOff\t0\t0.5\t500", true},
        {"more fields", "1\t1\tOn\t1\t0.5\t500\ta\tb\tc\td\te\tf\n", true},
        {"empty", "", false},
        {"blank line", "1\t1\tOn\t1\t0.5\t500\n\n2\t2\tOff\t0\t0.5\t500\n", false},
        {"five fields", "1\t1\tOn\t1\t0.5\n", false},
        {"five calibration fields", "{2\tx\t512\t10\t0.5\n", false},
    };
    for (const DescriptionCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path file = folder / (std::string(c.Name) + ".txt");
        test::WriteBytes(file, c.Text);
        TMeasuringCycle cycle;
        // found starts true so that a file without calibration lines is seen to reset it to false.
        bool found = true;
        TADCalibration calibration;
        std::string error;
        ASSERT_EQ(ReadDescriptionFile(file, cycle, found, calibration, error), c.Ok);
        if (c.Ok) {
            // "more fields" holds a single line, so it has one step; fields past the sixth are
            // ignored.
            EXPECT_EQ(cycle.NoOfSteps, 2 - (std::string(c.Name) == "more fields"));
            EXPECT_EQ(cycle.CycleStep[0].Descr, c.Name == std::string("crlf") || c.Name == std::string("lf") ? "Current on +" : "On");
            EXPECT_EQ(cycle.CycleStep[0].Duration_ms, 500);
            EXPECT_DOUBLE_EQ(cycle.CycleStep[0].Duration_s, 0.5);
            EXPECT_FALSE(found);
        }
        else {
            EXPECT_EQ(error, "ERROR: Could not read expected info from " + file.string());
        }
    }

    // Calibration lines set entry and range; a line for a channel that does
    // not exist is left out with a notice; Windows-1252 text is decoded.
    const fs::path file = folder / "calibrated.txt";
    // Calibration fields are channel, an unused field, range code, offset and gain, with channels
    // counted from 1: "{2" sets channel index 1, and "{15" names index 14, which does not exist.
    test::WriteBytes(file, "1\t1\tStr\xf6m p\xe5\t1\t0.5\t500\r\n{2\tx\t512\t10\t0.5\t0\r\n{14\tx\t3072\t-3\t2e-6\t0\r\n"
                           "{15\tx\t512\t1\t1\t0\r\n{13\tx\t256\t1\t0.01\t0\r\n");
    TMeasuringCycle cycle;
    bool found = false;
    TADCalibration calibration;
    std::string error;
    ASSERT_TRUE(ReadDescriptionFile(file, cycle, found, calibration, error)) << error;
    EXPECT_TRUE(found);
    // Each of the five lines counts as a step, calibration lines included.
    EXPECT_EQ(cycle.NoOfSteps, 5);
    EXPECT_EQ(cycle.CycleStep[0].Descr, "Str\xc3\xb6m p\xc3\xa5");
    EXPECT_EQ(cycle.CycleStep[1].Descr, "");  // calibration lines leave their entry empty
    // Code 512 selects range 1 for channel index 1, and that range's entry gets offset 10 and gain
    // 0.5.
    EXPECT_EQ(calibration.ADChannelRange(1), 1);
    EXPECT_DOUBLE_EQ(calibration.ADCalibrationTable(1, 1)->Offset, 10);
    EXPECT_DOUBLE_EQ(calibration.ADCalibrationTable(1, 1)->Gain, 0.5);
    EXPECT_EQ(calibration.ADChannelRange(13), 0);
    EXPECT_DOUBLE_EQ(calibration.ADCalibrationTable(13, 0)->Gain, 2e-6);
    // "{13" with code 256 sets channel index 12 to range 2.
    EXPECT_EQ(calibration.ADChannelRange(12), 2);
    ASSERT_EQ(errors.Count(), 1);
    EXPECT_NE(errors.Item(0)->AsString().find("line 4"), std::string::npos) << errors.Item(0)->AsString();

    // A number that is not one fails the load and says where.
    test::WriteBytes(file, "1\t1\tOn\t1\t0.5\t500\r\n{2\tx\t512\tten\t0.5\t0\r\n");
    EXPECT_FALSE(ReadDescriptionFile(file, cycle, found, calibration, error));
    // The parse error quotes the bad text and gives the file and the line number.
    EXPECT_EQ(error, "'ten' is not a valid floating point value (" + file.string() + ", line 2)");
    EXPECT_FALSE(ReadDescriptionFile(folder / "missing.txt", cycle, found, calibration, error));
}

TEST(FullWaveformFiles, RangeCodes)
{
    // Codes 256 and 2048 map to range 2 and 512 and 1024 to range 1; 3072 and unknown codes,
    // including 0, 7 and negatives, fall to range 0.
    for (auto [code, range] : {std::pair{256, 2}, {2048, 2}, {512, 1}, {1024, 1}, {3072, 0}, {0, 0}, {7, 0}, {-256, 0}})
        EXPECT_EQ(RangeIndexOfCode(code), range) << code;
}

TEST(FullWaveformFiles, CalibrationFileEntriesFallBackToTheirOwnChannelsDefaults)
{
    TErrors errors;
    ScopedAppErrors scoped(errors);
    const fs::path raw = test::makeTempFolder();
    // Without the calibration file the defaults are returned unchanged.
    EXPECT_TRUE(SameTable(LoadCalibrationIni(raw), DefaultADCalibrationTable()));

    // The file starts with a byte-order mark and has CRLF lines; section names match in any case,
    // "ChannelNNNN" is the channel index itself, Range200, Range800 and Range0 select ranges 1, 2
    // and 0, and the Factor key sets Gain.
    test::WriteBytes(raw / ".QUENDALINE", "\xEF\xBB\xBF[receiver/channel0003_range200]\r\nOffset = 5\r\n"
                                           "[Receiver/Channel0012_Range800]\r\nFactor=0.0006\r\n"
                                           "[Receiver/Channel0013_Range0]\r\nOffset=abc\r\nFactor=7e-6\r\n");
    const TADCalibrationTable table = LoadCalibrationIni(raw);
    // Each entry changes only the field it names; every other value keeps its channel's default.
    TADCalibrationTable want = DefaultADCalibrationTable();
    want[3][1].Offset = 5;
    want[12][2].Gain = 0.0006;
    want[13][0].Gain = 7e-6;
    for (int c = 0; c < ADChannelCount; ++c)
        for (int r = 0; r < ADRangeCount; ++r) {
            EXPECT_EQ(table[c][r].Offset, want[c][r].Offset) << c << " " << r;
            EXPECT_EQ(table[c][r].Gain, want[c][r].Gain) << c << " " << r;
        }
    // The one notice is for Offset=abc, which is skipped while Factor in the same section is still
    // applied.
    ASSERT_EQ(errors.Count(), 1);
    EXPECT_NE(errors.Item(0)->AsString().find("[Receiver/Channel0013_Range0] Offset"), std::string::npos)
        << errors.Item(0)->AsString();
}

TEST(FullWaveformFiles, EachLoadStartsFromTheBaseCalibration)
{
    const fs::path raw = test::makeTempFolder();
    // Measure 1 has calibration lines in its description, with receiver range code 1024; measure 2
    // has none and a different transmitter voltage.
    test::WaveformRecipe withLines;
    withLines.stepMs = 10;
    withLines.measure = 1;
    withLines.rxRangeCode = 1024;
    test::WriteWaveformMeasurement(raw, withLines);
    test::WaveformRecipe without = withLines;
    without.measure = 2;
    without.calibrationLines = false;
    without.txVolts = 1;
    test::WriteWaveformMeasurement(raw, without);
    test::WriteBytes(raw / "0007-000002.txt", test::WaveformDescription(without));

    TADCalibrationTable base = DefaultADCalibrationTable();
    base[0][0].Offset = 3;
    std::vector<int> asked;
    // The lookup records every measure it is asked for and sets channel 0 to range 2 and channel 4
    // to range 1.
    const TMeasureRangeLookup database = [&](int measure, TADCalibration& c) {
        asked.push_back(measure);
        c.SetADChannelRange(0, 2);
        c.SetADChannelRange(4, 1);
    };
    // Entries come in name order, so entries[0] is measure 1 and entries[1] is measure 2.
    const std::vector<TRawDataEntry> entries = ListRawDataFiles(raw, 7);
    ASSERT_EQ(entries.size(), 2u);

    // Each load uses a new reader and must succeed with at least one row.
    const auto load = [&](const TRawDataEntry& e) {
        KQBin reader;
        TWaveformLoad result;
        std::string error;
        EXPECT_TRUE(LoadWaveformMeasurement(e, base, database, reader, result, error)) << error;
        EXPECT_GT(reader.nbrValues(), 0);
        return result;
    };
    // Measure 2 is loaded both before and after measure 1, so anything leaking from measure 1's
    // calibration lines would show as a difference.
    const TWaveformLoad alone = load(entries[1]);
    const TWaveformLoad first = load(entries[0]);
    const TWaveformLoad after = load(entries[1]);
    // The database is asked once per load, with that load's measure ID.
    EXPECT_EQ(asked, (std::vector<int>{2, 1, 2}));

    // The description's lines rule where they speak, the database elsewhere.
    EXPECT_TRUE(first.CalibrationFound);
    EXPECT_EQ(first.MeasureID, 1);
    // The description's line sets channel 0 to range 1 over the database's 2, while channel 4
    // keeps the database's range 1.
    EXPECT_EQ(first.Calibration.ADChannelRange(0), 1);
    EXPECT_EQ(first.Calibration.ADChannelRange(4), 1);
    EXPECT_EQ(first.Calibration.ADCalibrationTable(0, 1)->Offset, 0);
    // Nothing of the first measurement's lines reaches the next load.
    EXPECT_FALSE(after.CalibrationFound);
    // The table after a calibrated load equals both the first load of the same measure and the
    // base table.
    EXPECT_TRUE(SameTable(after.Calibration.Table(), alone.Calibration.Table()));
    EXPECT_TRUE(SameTable(after.Calibration.Table(), base));
    EXPECT_EQ(after.Calibration.ADChannelRange(0), 2);
    // Channel 12 is not set by the database and stays at range 0.
    EXPECT_EQ(after.Calibration.ADChannelRange(12), 0);
    // The recipe's description gives measure 2 four steps.
    EXPECT_EQ(after.Cycle.NoOfSteps, 4);

    // A broken measurement fails with its message and leaves the earlier result alone.
    test::WriteBytes(raw / "0007-000001_1.raw", std::string("\x00\x00\x00\x0F", 4));
    fs::remove(raw / "0007-000001.raw");
    KQBin reader;
    // The result is copied first, so the failed load can be seen to leave its fields as they were.
    TWaveformLoad kept = first;
    std::string error;
    EXPECT_FALSE(LoadWaveformMeasurement(entries[0], base, database, reader, kept, error));
    EXPECT_EQ(error, "Data error (too many channels) when testing\n(" + (raw / "0007-000001_1.raw").string() + ")");
    EXPECT_EQ(kept.MeasureID, 1);
    EXPECT_TRUE(kept.CalibrationFound);
    fs::remove(raw / "0007-000001_1.raw");
    EXPECT_FALSE(LoadWaveformMeasurement(entries[0], base, database, reader, kept, error));
    // With no sample files left, the message names the base path with ".raw" appended.
    EXPECT_EQ(error, "Not able to open data file: " + (raw / "0007-000001").string() + ".raw");
}

}  // namespace
}  // namespace qv
