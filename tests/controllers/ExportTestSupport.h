#pragma once
// Small hand-made tasks for the exporter tests, written as project databases
// through the project builder, and helpers to read export files back.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controllers/DataExporter.h"
#include "controllers/DatabaseHandler.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/InternalTask.h"
#include "support/RecordingNotifier.h"

namespace qv::test {

struct ExportPoint {
    // Metres (the task's spacing is 1 on every axis unless a test says else).
    TPosition A, B, M, N;
    double R = 1;
    double Rho = 10;
    std::vector<double> ip;   // mV/V, window 1 first
    std::vector<double> vip;  // mV
    std::string key;
    int mode = 0;              // borehole measure mode (0: none)
    double depth = 0;          // borehole tasks
    double ltemp = 0;          // temperature of mode 1003
    double sp = 0;             // self potential of mode 1004
    double latitude = 0, longitude = 0;
};

struct ExportLayout {
    std::string name;
    bool alongCable = false;
    TPositionArray points;
};

struct ExportTaskRecipe {
    std::string name = "Line 1";
    std::string time = "2026-05-14 14:30:00";
    TPosition spacing{1, 1, 1};
    int arrayCode = 3;
    bool borehole = false;
    // Settings of every session, in order.
    std::vector<std::pair<std::string, std::string>> acq = {
        {"MeasureMode", "1"}, {"Acq_TimeSec", "0.5"}, {"Acq_DelaySec", "0.3"}, {"StackLimitsHigh", "2"},
        {"IP_WindowSecList", "0.01 0.02 0.04 0.08"}, {"IP_OffTimeSec", "0.5"}};
    int sessions = 1;
    std::vector<std::pair<std::string, std::string>> taskSettings = {{"ElectrodeSpacing", "1"},
                                                                     {"Operator", "field crew 2"}};
    std::vector<ExportPoint> points;
    std::vector<ExportLayout> layouts;
    bool withLog = false;
};

// A task read from its own project database, with the exporter's settings
// object installed.
class ExportTask {
public:
    explicit ExportTask(const ExportTaskRecipe& recipe);
    TInternalTask& Task() { return *m_task; }
    TDatasetFilter& Filter() { return *m_task->Dataset().Filter; }

private:
    std::filesystem::path m_folder;
    std::unique_ptr<TDatabaseHandler> m_db;
    std::unique_ptr<TInternalTask> m_task;
};

// The settings object every export test runs with (software version "1.2.3").
class ExportEnvironment {
public:
    ExportEnvironment();
    ~ExportEnvironment();
    ScopedAppErrors errors;
    RecordingNotifier notifier;

private:
    std::unique_ptr<TAppIni> m_ini;
    std::unique_ptr<ScopedAppIni> m_scopedIni;
    std::unique_ptr<ScopedNotifier> m_scopedNotifier;
};

// The file's lines (split at CR LF; a file without a final CR LF, or a lone LF
// or CR, fails the calling test).
std::vector<std::string> ReadExportLines(const std::filesystem::path& file);

// Compares the file with the golden file of that name below
// tests/controllers/export_golden; with VANTREL_UPDATE_GOLDEN set, writes it.
void ExpectGolden(const std::filesystem::path& file, const std::string& goldenName);

std::vector<std::string> SplitFields(const std::string& line, char separator);

// A four-point dipole-dipole line with three IP windows.
ExportTaskRecipe DipoleDipoleRecipe();

}  // namespace qv::test
