#pragma once
// The files of a full-waveform measurement beside the sample files: its name,
// where the measurements of a task lie in the raw-data folder, the description
// file (the measuring cycle and optional calibration lines) and the raw-data
// folder's calibration file ".Quendaline". Each load starts from the base
// calibration of the view that loads it, so calibration read for one
// measurement never changes how another is converted.

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/CalibrationADConverters.h"
#include "views/logic/FullWaveformReader.h"

namespace qv {

// "%.4d-%.6d": task 3, measure 17 -> "0003-000017".
std::string MeasurementBaseName(int taskId, int measureId);
// The measure id of a measurement name (the digits between the first and the
// second "-"); -1 when the name is not a measurement name.
int MeasureIdOfName(std::string_view name);
// Task and measure digits joined by "-" (at least 4 and 6 digits).
bool IsMeasurementName(std::string_view name);

struct TRawDataEntry {
    std::string Name;                  // base name, as listed
    std::filesystem::path Base;        // folder / base name
    std::filesystem::path Description; // the description file as found (".txt" in any case)
};

// The measurements of a task: those of the raw-data folder's direct
// sub-folders first (folders by name), then those of the raw-data folder
// itself, each folder's by name. Task 0 lists every measurement.
std::vector<TRawDataEntry> ListRawDataFiles(const std::filesystem::path& rawdataFolder, int taskId);

// The sample files of a measurement: its base name + ".raw" and base name +
// "_<n>.raw", in order of n. Extensions match without regard to case.
std::vector<std::filesystem::path> SampleFilesOf(const std::filesystem::path& base);

// ---- description file

struct TCycleStep {
    int No = 0;
    int Code = 0;
    std::string Descr;
    int Polarity = 0;
    double Duration_s = 0;
    int Duration_ms = 0;
};

// One entry per line of the description; calibration lines leave theirs empty.
struct TMeasuringCycle {
    int NoOfSteps = 0;
    std::vector<TCycleStep> CycleStep;
};

// Splits a line at tabs into at most 10 fields: a line of more than 9 tabs
// gives its first 10 fields, and the text from the tenth tab on is dropped
// (no line uses more than 6). A line starting with "{" is a calibration line:
// the "{" goes and the rest is trimmed first. Returns the number of fields.
int SplitTabFields(std::string_view line, std::vector<std::string>& fields, bool& isCalibration);

// 256 and 2048 -> 2; 512 and 1024 -> 1; anything else -> 0.
int RangeIndexOfCode(int code);

// Reads a description file into `cycle`; its calibration lines set entries and
// ranges of `calibration`. A line naming a channel outside 1 to 14 is skipped
// with an error-list notice. False with the message in `error` when the file
// cannot be read or a line is short or not numeric where it must be.
bool ReadDescriptionFile(const std::filesystem::path& path, TMeasuringCycle& cycle, bool& calibrationFound,
                         TADCalibration& calibration, std::string& error);

// ---- calibration file

inline constexpr const char* kCalibrationIniName = ".Quendaline";

// The default tables.
TADCalibrationTable ResetCalibration();
// The base calibration of a raw-data folder: the defaults, with the entries
// that ".Quendaline" (any letter case) gives. A missing or unreadable entry
// keeps the default of its own channel and range; an unreadable value also
// adds an error-list notice naming section and key.
TADCalibrationTable LoadCalibrationIni(const std::filesystem::path& rawdataFolder);

// ---- one measurement

// Sets the A/D ranges that the project database holds for a measure.
using TMeasureRangeLookup = std::function<void(int measureId, TADCalibration& calibration)>;

struct TWaveformLoad {
    int MeasureID = -1;
    TMeasuringCycle Cycle;
    bool CalibrationFound = false;
    TADCalibration Calibration;  // base table, database ranges, then the description's lines
};

// Loads a measurement: the calibration starts from `base`, takes the
// database's ranges, then the description's calibration lines; the sample
// files are read into `reader`. False with the message in `error` when the
// description or a sample file cannot be read.
bool LoadWaveformMeasurement(const TRawDataEntry& entry, const TADCalibrationTable& base,
                             const TMeasureRangeLookup& ranges, KQBin& reader, TWaveformLoad& load,
                             std::string& error);

// Reads every sample file of a measurement into `reader`. False with the
// message (naming the file) in `error`.
bool ReadRawFiles(const std::filesystem::path& base, KQBin& reader, std::string& error);

}  // namespace qv
