#pragma once
// What is made of a loaded full-waveform measurement: calibrated sample
// records, the series the view plots, the limits of its axes and the text
// export.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "model/CalibrationADConverters.h"
#include "views/logic/FullWaveformReader.h"
#include "views/logic/SeriesEnvelope.h"

namespace qv {

// ---- calibrated sample records

using TVrx = std::array<double, kWaveformReceiverChannels>;
struct TSample {
    double Time = 0;  // row index + 0.5
    TVrx Vrx{};
    double Vtx = 0;
    double Itx = 0;
    int Step = 0;
};
struct TFullWaveformData {
    double Itx_min = 1e38, Itx_max = -1e38, Vtx_min = 1e38, Vtx_max = -1e38;
    int nSamples = 0;
    std::vector<TSample> Sample;
};
void InitFullWaveformData(TFullWaveformData& data);
bool AddWaveformSample(int row, const KQBin& reader, const TADCalibration& calibration, TFullWaveformData& data);
TFullWaveformData AnalyzeWaveformFile(const KQBin& reader, const TADCalibration& calibration);

// ---- plotted series

inline constexpr int kPlotReceivers = 0;   // receiver channels in mV
inline constexpr int kPlotTxVoltage = 12;  // transmitter voltage in V

struct TWaveformPlot {
    // The time step in ms; without a sample rate the series run over the
    // sample index (step 1) and `IndexAxis` is set.
    double Dt = 1;
    bool IndexAxis = false;
    TSeriesSamples Current;  // mA, one point per row at i * Dt
    TSeriesSamples TxVoltage;  // V, type 12 only
    std::array<TSeriesSamples, kWaveformReceiverChannels> Receivers;  // mV, chosen channels only
    std::array<bool, kWaveformReceiverChannels> ReceiverShown{};
    // Extremes of the plotted potentials and currents; +1E35 / -1E35 without points.
    double PotMin = 1e35, PotMax = -1e35, CurMin = 1e35, CurMax = -1e35;
};

// Receivers (type 0): means of consecutive blocks of `average` rows in mV,
// block k at the time of the row after it, (k + 1) * average * Dt; an
// incomplete last block is dropped. Type 12: the transmitter voltage of every
// row at i * Dt. Always: the transmitter current in mA at i * Dt.
TWaveformPlot BuildWaveformPlot(const KQBin& reader, const TADCalibration& calibration, int plotType,
                                const std::array<bool, kWaveformReceiverChannels>& channels, int average,
                                int sampleRateHz);

struct TAxisRange {
    double Min = 0;
    double Max = 0;
    bool operator==(const TAxisRange&) const = default;
};
// The potential axis: 10 % room beyond the extremes (toward zero for the
// nearer one when both have one sign); no data gives -550 to 550.
TAxisRange PotentialAxisRange(double min, double max);
// The current axis: 5 % room by the same rules.
TAxisRange CurrentAxisRange(double min, double max);
// An axis the chart can show: an empty or inverted range is widened.
TAxisRange DrawableRange(TAxisRange range);
// An axis limit as the edits show it: rounded to four significant digits.
std::string AxisLimitText(double value);

// ---- text export

// "Time[ms]", "Urx(c)[V]" per present receiver channel, "Utx[V]", "Itx[A]", "Step".
std::string WaveformTextHeader(const KQBin& reader);
// Writes the export (CR LF lines) to `file` through a temporary file beside
// it, so an existing file is replaced only by a complete one. Throws EFileError.
void WriteWaveformText(const std::filesystem::path& file, const KQBin& reader, const TADCalibration& calibration);

// Whether writing into `folder` could overwrite raw data: it is the raw-data
// folder, lies inside it, or is the folder of a listed measurement (folders
// compared by their real paths).
bool IsRawDataFolder(const std::filesystem::path& folder, const std::filesystem::path& rawdataFolder,
                     const std::vector<std::filesystem::path>& measurementFolders = {});
std::string RawDataRefusalText(const std::filesystem::path& rawdataFolder);

}  // namespace qv
