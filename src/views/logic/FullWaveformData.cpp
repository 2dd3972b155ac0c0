/*
 * Converts the integer AD counts of a loaded full-waveform reader into calibrated values in three
 * forms: sample records with transmitter extremes, the series and axis ranges the view plots, and
 * a tab-separated text export. Plotting and export read the reader's flat row array with a fixed
 * stride. They look up each channel's offset and gain once, while the sample records call the
 * calibration for every value. The export goes to a hidden temporary file that is renamed over the
 * target only after every row is written.
 */
#include "views/logic/FullWaveformData.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <fstream>

#include "model/NumberFormat.h"
#include "model/TextFile.h"

namespace fs = std::filesystem;

namespace qv {

// ---- calibrated sample records

void InitFullWaveformData(TFullWaveformData& data)
{
    // Resets the extremes to ±1e38 so that the first sample sets both the minimum and the maximum.
    data = TFullWaveformData{};
}

bool AddWaveformSample(int row, const KQBin& reader, const TADCalibration& calibration, TFullWaveformData& data)
{
    TSample s;
    // Time is the row centre, so row 0 is at 0.5.
    s.Time = row + 0.5;
    for (int c = 0; c < kWaveformReceiverChannels; ++c)
        s.Vrx[std::size_t(c)] = reader.IsChannelThere(c)
                                    ? calibration.ConvertADCount(reader.getRXData(row, c), c, calibration.ADChannelRange(c))
                                    : 0;
    s.Vtx = calibration.ConvertADCount(reader.getTXData(row, 0), ADTransmitterVoltageChannel,
                                       calibration.ADChannelRange(ADTransmitterVoltageChannel));
    s.Itx = calibration.ConvertADCount(reader.getTXData(row, 1), ADTransmitterCurrentChannel,
                                       calibration.ADChannelRange(ADTransmitterCurrentChannel));
    // Only the transmitter extremes are tracked.
    data.Itx_min = std::min(data.Itx_min, s.Itx);
    data.Itx_max = std::max(data.Itx_max, s.Itx);
    data.Vtx_min = std::min(data.Vtx_min, s.Vtx);
    data.Vtx_max = std::max(data.Vtx_max, s.Vtx);
    s.Step = reader.getmarkID(row);
    data.Sample.push_back(s);
    ++data.nSamples;
    return true;
}

TFullWaveformData AnalyzeWaveformFile(const KQBin& reader, const TADCalibration& calibration)
{
    TFullWaveformData data;
    InitFullWaveformData(data);
    data.Sample.reserve(std::size_t(reader.nbrValues()));
    for (int r = 0; r < reader.nbrValues(); ++r)
        AddWaveformSample(r, reader, calibration, data);
    return data;
}

// ---- plotted series

namespace {

void Track(double v, double& lo, double& hi)
{
    if (!std::isfinite(v))
        return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
}

// (count - offset) * gain * scale for one column of every row.
struct TColumnConversion {
    // Gain starts as NaN, so a channel with no calibration entry converts every count to NaN, and
    // Track then ignores it.
    double Offset = 0, Gain = std::numeric_limits<double>::quiet_NaN();
    TColumnConversion(const TADCalibration& calibration, int channel, double scale)
    {
        if (const TADCalibrationEntry* e = calibration.ADCalibrationTable(channel, calibration.ADChannelRange(channel))) {
            Offset = e->Offset;
            // The scale folds the unit into the gain: 1000 gives mV or mA, and 1 gives V or A.
            Gain = e->Gain * scale;
        }
    }
    double operator()(std::int32_t count) const { return (count - Offset) * Gain; }
};

}  // namespace

TWaveformPlot BuildWaveformPlot(const KQBin& reader, const TADCalibration& calibration, int plotType,
                                const std::array<bool, kWaveformReceiverChannels>& channels, int average,
                                int sampleRateHz)
{
    TWaveformPlot plot;
    // A rate of zero or less plots over the sample index. Otherwise Dt is in ms, so 500 Hz gives 2
    // ms.
    plot.IndexAxis = sampleRateHz <= 0;
    plot.Dt = plot.IndexAxis ? 1.0 : 1000.0 / sampleRateHz;
    const std::size_t rows = std::size_t(reader.nbrValues());
    const std::int32_t* data = reader.Rows().data();
    constexpr std::size_t stride = KQBin::kRowStride;
    // The block size is clamped to 1..256, so an average of 0 or less means no averaging.
    const std::size_t n = std::size_t(std::clamp(average, 1, 256));

    // Every plot type other than 12 takes the receiver branch.
    if (plotType == kPlotTxVoltage) {
        const TColumnConversion volts(calibration, ADTransmitterVoltageChannel, 1.0);
        plot.TxVoltage.DX = plot.Dt;
        plot.TxVoltage.Y.resize(rows);
        for (std::size_t i = 0; i < rows; ++i) {
            const double v = volts(data[i * stride + kWaveformTxVoltageId]);
            plot.TxVoltage.Y[i] = v;
            Track(v, plot.PotMin, plot.PotMax);
        }
    }
    else {
        // One pass over the rows for all chosen channels: the counts of a block
        // are summed exactly and their mean converted.
        std::vector<int> shown;
        std::vector<TColumnConversion> mv;
        for (int c = 0; c < kWaveformReceiverChannels; ++c) {
            if (!reader.IsChannelThere(c) || !channels[std::size_t(c)])
                continue;
            plot.ReceiverShown[std::size_t(c)] = true;
            shown.push_back(c);
            mv.emplace_back(calibration, c, 1000.0);
            TSeriesSamples& s = plot.Receivers[std::size_t(c)];
            // A block's point sits after its rows: with n = 4 and Dt = 2 the points are at 8, 16,
            // 24 ms.
            s.X0 = double(n) * plot.Dt;
            s.DX = double(n) * plot.Dt;
            // Integer division drops an incomplete last block, so 10 rows with n = 4 give 2
            // points.
            s.Y.resize(rows / n);
        }
        // The out, sums and mv entries are indexed by position in `shown`, not by channel number,
        // and receiver channel c is column c of a row.
        std::array<double*, kWaveformReceiverChannels> out{};
        for (std::size_t k = 0; k < shown.size(); ++k)
            out[k] = plot.Receivers[std::size_t(shown[k])].Y.data();
        // 64-bit sums of at most 256 int32 counts cannot overflow.
        std::array<std::int64_t, kWaveformReceiverChannels> sums{};
        for (std::size_t b = 0; b < rows / n; ++b) {
            sums.fill(0);
            for (std::size_t i = b * n; i < b * n + n; ++i) {
                const std::int32_t* row = data + i * stride;
                for (std::size_t k = 0; k < shown.size(); ++k)
                    sums[k] += row[shown[k]];
            }
            for (std::size_t k = 0; k < shown.size(); ++k) {
                // The conversion is linear, so converting the mean count equals averaging the
                // converted values, with one rounding per block instead of one per row.
                const double v = (double(sums[k]) / double(n) - mv[k].Offset) * mv[k].Gain;
                out[k][b] = v;
                Track(v, plot.PotMin, plot.PotMax);
            }
        }
    }
    // The current series is built for every plot type.
    const TColumnConversion ma(calibration, ADTransmitterCurrentChannel, 1000.0);
    plot.Current.DX = plot.Dt;
    plot.Current.Y.resize(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        const double v = ma(data[i * stride + kWaveformTxCurrentId]);
        plot.Current.Y[i] = v;
        Track(v, plot.CurMin, plot.CurMax);
    }
    return plot;
}

namespace {

// Both negative: -10..-2 with the potential factors gives -11..-1.8. Both positive: 2..10 gives
// 1.8..11. Equal limits give {in·v, out·v}, so 0..0 stays empty until DrawableRange widens it.
TAxisRange AxisRule(double min, double max, double out, double in, bool sentinels)
{
    if (min < 0 && max < 0)
        return {out * min, in * max};
    if (min > 0 && max > 0)
        return {in * min, out * max};
    if (min == max)
        return {in * min, out * min};
    // Without data, min is 1e35 and max is -1e35, which reaches this mixed-sign case. The
    // potential axis turns them into -500..500 and then, scaled by 1.1, into -550..550. The
    // current axis keeps them, and DrawableRange then gives -1..1.
    if (sentinels) {
        if (min > 1e34)
            min = -500;
        if (max < -1e34)
            max = 500;
    }
    return {out * min, out * max};
}

}  // namespace

TAxisRange PotentialAxisRange(double min, double max)
{
    return AxisRule(min, max, 1.1, 0.9, true);
}

TAxisRange CurrentAxisRange(double min, double max)
{
    return AxisRule(min, max, 1.05, 0.95, false);
}

TAxisRange DrawableRange(TAxisRange range)
{
    // Limits at or beyond 1e34 in size, such as unreplaced sentinels, count as not drawable.
    const bool finite = std::isfinite(range.Min) && std::isfinite(range.Max) && std::fabs(range.Min) < 1e34 &&
                        std::fabs(range.Max) < 1e34;
    if (!finite)
        return {-1, 1};
    if (range.Min < range.Max)
        return range;
    if (range.Min == range.Max)
        return {range.Min - 1, range.Max + 1};
    return {range.Max, range.Min};
}

std::string AxisLimitText(double value)
{
    // If the pattern's text does not parse, the unrounded value is written.
    const std::string rounded = FormatPattern(value, "0.000e-0");
    return FormatGeneral(ParseDoubleOr(rounded, value), 15);
}

// ---- text export

std::string WaveformTextHeader(const KQBin& reader)
{
    std::string header = "Time[ms]";
    for (int c = 0; c < kWaveformReceiverChannels; ++c)
        if (reader.IsChannelThere(c))
            header += "\tUrx(" + std::to_string(c + 1) + ")[V]";
    header += "\tUtx[V]\tItx[A]\tStep";
    return header;
}

void WriteWaveformText(const fs::path& file, const KQBin& reader, const TADCalibration& calibration)
{
    // The temporary file sits in the target's folder, so the rename stays on one file system, and
    // its leading dot hides it.
    const fs::path temp = file.parent_path() / ("." + file.filename().string() + ".part");
    // Removes the temporary file on every exit before `done` is set, including exceptions; removal
    // errors are ignored.
    struct RemoveOnFailure {
        const fs::path& path;
        bool done = false;
        ~RemoveOnFailure()
        {
            std::error_code ec;
            if (!done)
                fs::remove(path, ec);
        }
    } cleanup{temp};
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out)
        throw EFileError(file, "cannot be created");

    std::vector<int> present;
    for (int c = 0; c < kWaveformReceiverChannels; ++c)
        if (reader.IsChannelThere(c))
            present.push_back(c);
    std::vector<TColumnConversion> volts;
    for (int c : present)
        volts.emplace_back(calibration, c, 1.0);
    const TColumnConversion vtx(calibration, ADTransmitterVoltageChannel, 1.0);
    const TColumnConversion itx(calibration, ADTransmitterCurrentChannel, 1.0);

    constexpr std::size_t kFlushAt = std::size_t(1) << 20;
    std::string buffer;
    // A row is formatted straight into the buffer before the size check, so room beyond the flush
    // threshold holds the row that crosses it.
    buffer.resize(kFlushAt + 32 * kGeneralFormatMaxChars);
    std::size_t used = 0;
    const auto flush = [&] {
        out.write(buffer.data(), std::streamsize(used));
        used = 0;
        if (!out)
            throw EFileError(file, "could not be written");
    };
    // The header is written directly, ahead of any buffered rows.
    const std::string header = WaveformTextHeader(reader) + "\r\n";
    out.write(header.data(), std::streamsize(header.size()));

    const std::int32_t* data = reader.Rows().data();
    constexpr std::size_t stride = KQBin::kRowStride;
    for (std::size_t r = 0; r < std::size_t(reader.nbrValues()); ++r) {
        char* at = buffer.data() + used;
        const std::int32_t* row = data + r * stride;
        at = FormatGeneralTo(at, double(r) + 0.5, 15);
        for (std::size_t k = 0; k < present.size(); ++k) {
            *at++ = '\t';
            at = FormatGeneralTo(at, volts[k](row[present[k]]), 15);
        }
        *at++ = '\t';
        at = FormatGeneralTo(at, vtx(row[kWaveformTxVoltageId]), 15);
        *at++ = '\t';
        at = FormatGeneralTo(at, itx(row[kWaveformTxCurrentId]), 15);
        *at++ = '\t';
        at = std::to_chars(at, at + 8, int(reader.Marks()[r])).ptr;
        *at++ = '\r';
        *at++ = '\n';
        used = std::size_t(at - buffer.data());
        // The buffer is written out once it holds at least 1 MiB.
        if (used >= kFlushAt)
            flush();
    }
    flush();
    out.close();
    // A failed close leaves the target untouched, and the temporary file is then removed.
    if (!out)
        throw EFileError(file, "could not be written");
    std::error_code ec;
    // The rename replaces an existing target. If it fails, cleanup removes the temporary file.
    fs::rename(temp, file, ec);
    if (ec)
        throw EFileError(file, ec.message());
    cleanup.done = true;
}

bool IsRawDataFolder(const fs::path& folder, const fs::path& rawdataFolder,
                     const std::vector<fs::path>& measurementFolders)
{
    std::error_code ec;
    // weakly_canonical resolves links for the existing part of the path; on error the plain
    // absolute path is used instead.
    fs::path real = fs::weakly_canonical(folder, ec);
    if (ec)
        real = fs::absolute(folder, ec);
    const auto same = [](const fs::path& a, const fs::path& b) {
        std::error_code e;
        // An error, such as a path that does not exist, counts as not equivalent.
        return fs::equivalent(a, b, e) && !e;
    };
    // Walks from the folder up through its ancestors, so any folder below the raw-data folder
    // matches. The walk stops at the root, where the parent equals the path, or at an empty path.
    for (fs::path p = real;; p = p.parent_path()) {
        if (same(p, rawdataFolder))
            return true;
        if (p == p.parent_path() || p.empty())
            break;
    }
    // Measurement folders match only themselves, not their subfolders.
    for (const fs::path& m : measurementFolders)
        if (same(real, m))
            return true;
    return false;
}

std::string RawDataRefusalText(const fs::path& rawdataFolder)
{
    return "ERROR: It is not permitted to save this file in the raw data directory!\n(" + rawdataFolder.string() + ")";
}

}  // namespace qv
