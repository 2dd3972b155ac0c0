/*
 * Tests the full-waveform logic on raw files written on the fly. It covers chart series with block
 * averaging and scaled axes, axis limits and their text, the tab-separated text export, and the
 * per-sample analysis. It also checks the rule that refuses export folders inside the raw data.
 * ReaderOf turns small count tables into a raw file and a reader over it. UnitCalibration gives a
 * calibration under which counts pass through unchanged, and single tests then alter it per
 * channel.
 */
#include <gtest/gtest.h>

#include "model/TextFile.h"
#include "support/fixtures/FullWaveformFixtures.h"
#include "support/isolated_environment.h"
#include "views/logic/FullWaveformData.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// A reader over rows given as counts: receivers 0 to 3, transmitter voltage and current.
KQBin ReaderOf(const std::vector<std::array<std::int32_t, 6>>& rows, const std::vector<int>& receivers = {0, 1, 2, 3})
{
    // Receiver counts go to columns 0 to 3, transmitter voltage to column 12 and current to column
    // 13; the step marks cycle through 1 to 4.
    test::WaveformCounts counts;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::array<std::int32_t, 14> full{};
        for (int c = 0; c < 4; ++c)
            full[std::size_t(c)] = rows[r][std::size_t(c)];
        full[12] = rows[r][4];
        full[13] = rows[r][5];
        counts.Rows.push_back(full);
        counts.Marks.push_back(int(r % 4) + 1);
    }
    // Each call writes into a fresh temp folder, so readers never share a file.
    const fs::path file = test::makeTempFolder() / "m.raw";
    test::WriteBytes(file, test::WordBytes(test::EncodeWaveform(counts, receivers)));
    KQBin reader;
    reader.SetFileName(file);
    return reader;
}

// Every count 1, so a gain of 1 turns counts into volts.
TADCalibration UnitCalibration()
{
    TADCalibration c;
    TADCalibrationTable t{};
    // Every channel entry is {0, 1}, which the tests read as no offset and a gain of 1.
    for (auto& channel : t)
        for (auto& entry : channel)
            entry = {0, 1};
    c.SetTable(t);
    return c;
}

TEST(FullWaveformData, PlotSeriesAverageBlocksAndPlaceThemAfterTheBlock)
{
    std::vector<std::array<std::int32_t, 6>> rows;
    // Channel 1 counts r, channel 2 counts -r, channel 3 holds a constant 7 and channel 4 zero;
    // the voltage is 2r and the current alternates 0 and 1.
    for (int r = 0; r < 1010; ++r)
        rows.push_back({r, -r, 7, 0, 2 * r, r % 2});
    const KQBin reader = ReaderOf(rows);
    const TADCalibration unit = UnitCalibration();
    std::array<bool, 12> chosen{};
    chosen.fill(true);
    // Receiver 3 is left out, so its constant 7 never enters the potential range.
    chosen[2] = false;

    // At 20 samples a point and 1000 Hz, Dt is 1 ms. The 1010 rows give 50 whole blocks, each
    // placed at the end of its block: 20 ms, 40 ms and so on.
    const TWaveformPlot averaged = BuildWaveformPlot(reader, unit, kPlotReceivers, chosen, 20, 1000);
    EXPECT_DOUBLE_EQ(averaged.Dt, 1.0);
    const TSeriesSamples& ch1 = averaged.Receivers[0];
    ASSERT_EQ(ch1.size(), 50u);  // the incomplete last block is dropped
    EXPECT_DOUBLE_EQ(ch1.XAt(0), 20.0);
    EXPECT_DOUBLE_EQ(ch1.XAt(1), 40.0);
    EXPECT_DOUBLE_EQ(ch1.Y[0], 9.5 * 1000);  // mean of counts 0..19, in mV
    // Channel 2's last block holds rows 980 to 999 with a mean of -989.5 V; together with channel
    // 1's +989.5 it sets the potential limits.
    EXPECT_DOUBLE_EQ(averaged.Receivers[1].Y[49], -(980 + 999) / 2.0 * 1000);
    EXPECT_TRUE(averaged.ReceiverShown[1]);
    EXPECT_FALSE(averaged.ReceiverShown[2]);  // not chosen
    EXPECT_FALSE(averaged.ReceiverShown[4]);  // not recorded
    EXPECT_TRUE(averaged.Receivers[2].Y.empty());
    EXPECT_DOUBLE_EQ(averaged.PotMin, -989.5 * 1000);
    EXPECT_DOUBLE_EQ(averaged.PotMax, 989.5 * 1000);
    // The current: every row in mA from time 0.
    ASSERT_EQ(averaged.Current.size(), 1010u);
    EXPECT_DOUBLE_EQ(averaged.Current.XAt(0), 0);
    EXPECT_DOUBLE_EQ(averaged.Current.Y[1], 1000);
    EXPECT_DOUBLE_EQ(averaged.CurMin, 0);
    EXPECT_DOUBLE_EQ(averaged.CurMax, 1000);

    // Without averaging the first receiver point lies one step after the first current point.
    const TWaveformPlot single = BuildWaveformPlot(reader, unit, kPlotReceivers, chosen, 1, 1200);
    // At 1200 Hz, Dt is 1000 / 1200 ms, about 0.833.
    EXPECT_NEAR(single.Dt, 1000.0 / 1200, 1e-12);
    EXPECT_NEAR(single.Receivers[0].XAt(0), single.Dt, 1e-12);
    EXPECT_EQ(single.Receivers[0].size(), 1010u);

    // The transmitter voltage in volts, no averaging; no sample rate: the sample index.
    const TWaveformPlot tx = BuildWaveformPlot(reader, unit, kPlotTxVoltage, chosen, 20, 0);
    EXPECT_TRUE(tx.IndexAxis);
    EXPECT_DOUBLE_EQ(tx.Dt, 1);
    ASSERT_EQ(tx.TxVoltage.size(), 1010u);
    EXPECT_DOUBLE_EQ(tx.TxVoltage.XAt(3), 3);
    EXPECT_DOUBLE_EQ(tx.TxVoltage.Y[3], 6);
    EXPECT_FALSE(tx.ReceiverShown[0]);
}

TEST(FullWaveformData, AxisLimits)
{
    struct Case {
        const char* Name;
        TAxisRange Got, Want;
    };
    // Potential limits move outward by 10%, except that a same-sign end nearer zero moves 10%
    // toward zero, so 2..10 becomes 1.8..11. The pair 1e35 / -1e35 means no data and yields
    // -550..550. Current limits scale by 0.95 and 1.05, and the no-data pair stays inverted.
    const Case cases[] = {
        {"positive", PotentialAxisRange(2, 10), {1.8, 11}},
        {"negative", PotentialAxisRange(-10, -2), {-11, -1.8}},
        {"both signs", PotentialAxisRange(-4, 2), {-4.4, 2.2}},
        {"zero", PotentialAxisRange(0, 0), {0, 0}},
        {"no data", PotentialAxisRange(1e35, -1e35), {-550, 550}},
        {"current", CurrentAxisRange(100, 200), {95, 210}},
        {"current no data", CurrentAxisRange(1e35, -1e35), {1.05e35, -1.05e35}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_NEAR(c.Got.Min, c.Want.Min, 1e-9 * std::max(1.0, std::abs(c.Want.Min)));
        EXPECT_NEAR(c.Got.Max, c.Want.Max, 1e-9 * std::max(1.0, std::abs(c.Want.Max)));
    }
    // What the chart is given is never empty or inverted.
    EXPECT_EQ(DrawableRange({0, 0}), (TAxisRange{-1, 1}));
    EXPECT_EQ(DrawableRange({1.05e35, -1.05e35}), (TAxisRange{-1, 1}));
    EXPECT_EQ(DrawableRange({3, 1}), (TAxisRange{1, 3}));
    EXPECT_EQ(DrawableRange({1.8, 11}), (TAxisRange{1.8, 11}));

    // Four significant digits, without an exponent even for small values.
    EXPECT_EQ(AxisLimitText(12.3456), "12.35");
    EXPECT_EQ(AxisLimitText(-0.000123456), "-0.0001235");
    EXPECT_EQ(AxisLimitText(-550), "-550");
}

TEST(FullWaveformData, TextExportListsEveryRowInVoltsAndAmperes)
{
    // Receivers 1 to 4: counts 1, -2 at gain 1; 1e-5 V shows the general format's boundary.
    TADCalibration calibration = UnitCalibration();
    // Channel 2 at gain 1e-5 turns count 1 into 0.00001, which is written without an exponent. The
    // current channel's {2, 0.5} maps count 4 to 1 A and count 2 to 0.
    calibration.SetADCalibrationTable(2, 0, {0, 1e-5});
    calibration.SetADCalibrationTable(13, 0, {2, 0.5});
    const KQBin reader = ReaderOf({{1, -2, 1, 3, 100, 4}, {0, 8388607, -1, 0, -8388608, 2}});
    const fs::path folder = test::makeTempFolder();
    const fs::path file = folder / "export.txt";
    test::WriteBytes(file, "old contents");
    WriteWaveformText(file, reader, calibration);
    // Lines end in CRLF, the times are 0.5 and 1.5 ms, and the step column carries the marks 1 and
    // 2.
    EXPECT_EQ(ReadFileBytes(file),
              "Time[ms]\tUrx(1)[V]\tUrx(2)[V]\tUrx(3)[V]\tUrx(4)[V]\tUtx[V]\tItx[A]\tStep\r\n"
              "0.5\t1\t-2\t0.00001\t3\t100\t1\t1\r\n"
              "1.5\t0\t8388607\t-0.00001\t0\t-8388608\t0\t2\r\n");
    // The old contents are replaced, and only export.txt remains in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "no temporary file left";

    // Only the receivers recorded get a column.
    const KQBin two = ReaderOf({{5, 6, 0, 0, 1, 1}}, {1, 3});
    // Receivers numbered from 0 in the reader show as 1-based numbers in the header.
    EXPECT_EQ(WaveformTextHeader(two), "Time[ms]\tUrx(2)[V]\tUrx(4)[V]\tUtx[V]\tItx[A]\tStep");

    // A folder that cannot take the file: an error, and nothing half-written.
    EXPECT_THROW(WriteWaveformText(folder / "missing" / "x.txt", reader, calibration), EFileError);

    // The analysis uses the same calibrated values, and a receiver that was not recorded reads 0.
    const TFullWaveformData data = AnalyzeWaveformFile(reader, calibration);
    ASSERT_EQ(data.nSamples, 2);
    EXPECT_DOUBLE_EQ(data.Sample[1].Time, 1.5);
    EXPECT_DOUBLE_EQ(data.Sample[0].Vrx[2], 1e-5);
    EXPECT_DOUBLE_EQ(data.Sample[0].Vrx[5], 0);
    EXPECT_EQ(data.Sample[1].Step, 2);
    EXPECT_DOUBLE_EQ(data.Itx_min, 0);
    EXPECT_DOUBLE_EQ(data.Itx_max, 1);
    EXPECT_DOUBLE_EQ(data.Vtx_min, -8388608);
    EXPECT_DOUBLE_EQ(data.Vtx_max, 100);
}

TEST(FullWaveformData, NoExportGoesIntoTheRawData)
{
    const fs::path root = test::makeTempFolder();
    const fs::path raw = root / "Rawdata";
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(raw / "sub" / "deeper");
    fs::create_directories(elsewhere);
    fs::create_directories(root / "linked-measurements");
    fs::create_directory_symlink(root, root / "up");
    fs::create_directory_symlink(raw / "sub", root / "link-to-sub");

    struct Case {
        fs::path Folder;
        bool Refused;
    };
    // Refused: the raw folder however it is written, reached through symlinks or .., any of its
    // sub-folders, and a listed measurement folder. Allowed: a folder beside it and its parent.
    const Case cases[] = {
        {raw, true},
        {raw / "", true},
        {raw / "sub", true},
        {raw / "sub" / "deeper", true},
        {root / "up" / "Rawdata", true},
        {root / "link-to-sub", true},
        {elsewhere / ".." / "Rawdata", true},
        {elsewhere, false},
        {root, false},
        {root / "linked-measurements", true},  // a listed measurement's own folder outside the raw data
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Folder.string());
        EXPECT_EQ(IsRawDataFolder(c.Folder, raw, {root / "linked-measurements"}), c.Refused);
    }
    // The refusal message puts the path on a second line, in parentheses.
    EXPECT_EQ(RawDataRefusalText("/p/Rawdata/"),
              "ERROR: It is not permitted to save this file in the raw data directory!\n(/p/Rawdata/)");
}

}  // namespace
}  // namespace qv
