#pragma once
// What the task summary shows: the task's properties and extents, its
// stations, the acquisition settings of a session with the extra rows that
// IP and borehole tasks add, and the measurement log.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controllers/DatabaseHandler.h"
#include "model/AcqSettings.h"
#include "model/Records.h"
#include "model/Station.h"

namespace qv {

class TInternalTask;

// Shown where a value cannot be given.
inline constexpr const char* kNoValueText = "--";

struct TTaskPropertyTexts {
    std::string TaskName;
    std::string StartTime = kNoValueText;
    std::string EndTime = kNoValueText;
    std::string InstSerial, SWVersion, TXVersion;
    std::string ArrayCode, ArrayName;
    std::string Protocol, Spread;
    std::string ElectrodeSpacing = kNoValueText;
    std::string NoDatapoints = "0";
    // X min, X max, Y min, Y max, Z min, Z max.
    std::array<std::string, 6> ElectrodeExtents{kNoValueText, kNoValueText, kNoValueText,
                                                kNoValueText, kNoValueText, kNoValueText};
    std::array<std::string, 6> FocusExtents = ElectrodeExtents;
};

// Reads what it needs from the task (its dataset when it has data). Database
// failures pass out.
TTaskPropertyTexts TaskPropertyTexts(TInternalTask& task);

// The name part of a stored file path (after the last "\", "/" or ":").
std::string FileNamePart(std::string_view path);
// " X      Y: Y      Z: Z" with "0.####".
std::string ElectrodeSpacingText(const TPosition& spacing);
// Per axis the smallest and largest coordinate of the positions, remote
// markers included, NaN left out: X min, X max, Y min, ... "--" for an axis
// without a number.
std::array<std::string, 6> PositionExtents(const std::vector<const TPositionArray*>& columns);

// ---- acquisition settings of one session

// The value labels of the settings box and their texts.
inline constexpr std::array<const char*, 17> kSessionValueLabels = {
    "lblMeasureMode",   "lblMinStackings",    "lblMaxStackings",      "lblErrorLimit",
    "lblDelayTime",     "lblAcqTime",         "lblFullWaveform",      "lblPowerLineFreq",
    "lblSampleRate",    "lblMinCurrent",      "lblMaxCurrent",        "lblMaxPower",
    "lblMaxOuputVoltage", "lblElectrodeTest", "lblFailedElectrode",   "lblBadElectrode",
    "lblTestCurrent",
};

// One label of the rows a session adds below the fixed ones.
struct TSettingCell {
    std::string Name;  // object name
    std::string Text;
    bool Emphasised = false;  // bold italic
    bool RightAligned = false;
};
// A row: its caption cell, then value cells (IP window rows: number and value
// pairs, four windows to a row).
struct TSettingRow {
    std::vector<TSettingCell> Cells;
};

struct TSessionSettingTexts {
    // In the order of `kSessionValueLabels`, then "lblLoadVariationMargin".
    std::array<std::string, kSessionValueLabels.size() + 1> Values;
    bool ShowIPWindows = false;  // "Integration Time (s) for IP Windows"
    std::vector<TSettingRow> ExtraRows;
};

inline constexpr int kIPWindowsPerRow = 4;

// The settings shown for a session; nullptr (no session) shows "--"
// everywhere and no extra rows. A numeric setting that is missing or does not
// read as a number shows "--"; texts are shown as stored with their unit.
// `spacingZ` scales the borehole step distances.
TSessionSettingTexts SessionSettingTexts(const TAcqSettings* settings, int arrayCode, double spacingZ);

// ---- measurement log

// One line of the log: its fields and the TABs written after each field but
// the last. The header and the entries put different numbers of TABs between
// the same two columns.
inline constexpr std::size_t kLogFieldCount = 7;
struct TLogLine {
    std::array<std::string, kLogFieldCount> Fields;
    std::array<int, kLogFieldCount - 1> Tabs{};
    std::string Text() const;
};

TLogLine MeasurementLogHeaderLine();
// Lat/lon with "0.#####"; one more TAB after a source type shorter than 10
// characters; line breaks in the description become blanks.
TLogLine MeasurementLogEntryLine(const TTaskLog& entry);
std::string MeasurementLogHeader();
std::string MeasurementLogLine(const TTaskLog& entry);
// The header and one line per entry.
std::vector<TLogLine> MeasurementLog(const std::vector<TTaskLog>& log);
std::vector<std::string> MeasurementLogLines(const std::vector<TTaskLog>& log);

// Where the TABs of each line stop so that field k of every line starts at
// one x, however many TABs the line writes before it: the text keeps its TABs
// and still shows as columns. A column is as wide as its widest text
// (`width` measures a text) plus `gap`.
std::vector<std::vector<double>> LogTabStops(const std::vector<TLogLine>& lines,
                                             const std::function<double(std::string_view)>& width, double gap);

// ---- stations

struct TStationColumn {
    const char* Header;
    int Width;
};
std::array<TStationColumn, 6> StationColumns(bool inMetres);
// Id, latitude, longitude ("No GPS Pos" for both without a fix), PosX/Y/Z,
// multiplied by the spacing when `inMetres`.
std::array<std::string, 6> StationRowTexts(const TStation& station, bool inMetres, const TPosition& spacing);
bool StationHasGPS(const TStation& station);
// The map page of the station's position; nothing without a usable fix.
std::optional<std::string> StationMapUrl(const TStation& station);

}  // namespace qv
