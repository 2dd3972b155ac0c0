#pragma once
// The program's access to an instrument project database ("project.db"):
// the instrument's tasks, sessions, settings, data points and their values,
// stations, contact tests and measurement log, the dataset of one task, and
// the electrode-coordinate tables the program adds to the same file.
//
// No connection is kept between calls: every operation opens the file, runs
// its statements and closes it again, also when it fails, so the instrument
// software or a copy tool can take the file between two calls.
//
// A getter that finds no row adds an error-list notice (type
// eErrorSQLNoResult, module "DatabaseHandler") and returns a fixed default;
// it never throws for a missing row. Failures of the engine (missing table,
// locked or corrupt file) throw `ESQLiteError`. NULL numbers read as 0 and
// NULL texts as "".

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "controllers/TaskDataset.h"
#include "model/AcqSettings.h"
#include "model/ContactTestData.h"
#include "model/DateTime.h"
#include "model/ElectrodeLayout.h"
#include "model/Records.h"
#include "model/Stations.h"

namespace qv {

class TSQLiteConnection;

// One row of the instrument's measurement log.
struct TTaskLog {
    std::string time;  // as stored
    double posLatitude = 0;
    double posLongitude = 0;
    int posQuality = 0;
    std::string sourceType;  // the event source's name
    int measureID = 0;
    std::string description;
};

// Array codes that change how a task is read.
inline constexpr int kBoreholeArrayCode = 1001;
inline constexpr int kTomographyArrayCode = 12;

class TDatabaseHandler {
public:
    // Throws "Database file <path> is missing" when the file does not exist
    // (and never creates it); reads `NoOfProjectDataPoints` and `DBVersion`.
    // Engine errors (an old schema without the tables) pass out.
    explicit TDatabaseHandler(std::filesystem::path databaseFilename);
    ~TDatabaseHandler();
    TDatabaseHandler(const TDatabaseHandler&) = delete;
    TDatabaseHandler& operator=(const TDatabaseHandler&) = delete;

    const std::filesystem::path& databaseFile() const { return m_path; }
    void setDatabaseFile(std::filesystem::path path)
    {
        m_path = std::move(path);
        m_pointCounts.reset();
    }
    // Highest schema version of the file; -1 when it names none.
    int DBVersion() const { return m_dbVersion; }
    // Distinct data points of the whole file.
    int NoOfProjectDataPoints() const { return m_noOfProjectDataPoints; }
    bool NeedUpdate() const { return m_dbVersion < 3; }

    // ---- task and project getters
    TPosition getElectrodeSpacing(int taskId);
    // The task's IP windows; -1 when it has none.
    int getNumberOfIPValues(int taskID);
    int getNumberOfDataPoints(int taskId, bool isBH);
    // Averaged GPS position; -1 for a component that is 0 or missing.
    TCoordinate getTaskCoordinate(int taskId);
    TTaskMode getTaskMode(int taskId);
    std::string getTaskName(int taskId);
    // A missing or unreadable time gives a missing DateTime.
    DateTime getTaskTime(int taskId);
    DateTime getFirstTaskTime();
    DateTime getFirstLogTime();
    int getArrayCode(int taskID);
    bool isBHTask(int taskID) { return getArrayCode(taskID) == kBoreholeArrayCode; }
    bool isBTTask(int taskID) { return getArrayCode(taskID) == kTomographyArrayCode; }
    // Fills the out values from the task's row; they stay as they were when
    // the row is missing. Always false (callers ignore it).
    bool TaskBasics(int piTaskId, std::string& psName, DateTime& piTime, TPosition& precSpacing,
                    int& piArrayCode);
    TProjectInfo getProjectInfo();
    TIntegerArray getTaskIDs();
    TIntegerArray getTaskSessions(int piTaskId);
    // Settings of one session / of every session of the task, in row order;
    // a value that reads as a number is written back in its shortest form.
    TAcqSettings getACQSettings(int piTaskID, int piSessionID);
    TAcqSettings getACQSettings(int piTaskID);
    std::vector<TGenericSetting> getTaskSettings(int taskID);
    // Serial, software and transmitter software of the task's first session;
    // "?" each without a session.
    TInstrumentData getInstrumentData(int taskID);
    std::vector<TInstrumentData> getInstrumentIDAndVersionForAllSessions(int taskID);
    // Measure id to its depth (borehole positions).
    std::map<int, double> createDepthMap();
    bool isChannelUsed(int channel, int taskID, int measureID);
    std::vector<TTaskLog> getLogsFromDatabase(int taskId);
    // Appends the task's stations to `pcStations`, with the averaged GPS
    // position of their measures of quality 2 or better.
    void getTaskStations(int piTaskId, TStations& pcStations);
    // The latest test of every electrode position of the task.
    std::unique_ptr<TElectrodeContactTestData> getElectrodeContactTestData(int taskId);

    // ---- one measure
    // Sets the process-wide A/D channel ranges from the measure's stored
    // range codes; true when the measure had such rows.
    bool getMeasureRange(int MeasureId);
    // The measure's sample rate scaled to the base frequency in use; 0 when
    // a value is missing.
    int getMeasureSampleRate(int piMeasureId);
    // Lines describing one measure for display.
    std::vector<std::string> getMeasurementInformation(int MeasureId, int taskID);

    // ---- the dataset of a task (rows keyed by data point, or by measure for
    // borehole tasks); writes the views currentView and voltageView.
    std::unique_ptr<TTaskDataset> getTaskValues(int taskId, bool isBH);

    // ---- the program's electrode-coordinate tables
    // True when the tables can be used as they are (none yet, or version 1).
    bool verifyECTables();
    // Version 1: drops the three tables (their layouts are lost); else false.
    bool updateECTables(int version);
    bool initializeECTables();
    bool clearECTables(int taskID);
    // Appends the layouts; false when none of them holds a position.
    bool addECData(int taskID, const TElectrodeLayoutList& ecData);
    // Replaces the task's layouts in one step: on failure the old ones stay.
    bool replaceECData(int taskID, const TElectrodeLayoutList& ecData);
    // nullptr when the task has no layout.
    std::unique_ptr<TElectrodeLayoutList> readECData(int taskID);

    // Positions of one insert statement of `addECData` (4 values each, under
    // the engine's classic limit of 999 parameters).
    static constexpr int kECBatchRows = 249;

private:
    TSQLiteConnection Open() const;
    void ClearEC(const TSQLiteConnection& db, int taskID);
    bool AddEC(const TSQLiteConnection& db, int taskID, const TElectrodeLayoutList& ecData);
    DateTime ReadTime(const std::string& text, int taskId, const char* proc);
    DateTime FirstTime(const char* sql, const std::string& what, const char* proc);

    struct FileStamp {
        std::uintmax_t size = 0;
        long long modified = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp StampOf(const std::filesystem::path& path);
    std::unordered_map<int, int> CountSurfacePoints();

    std::filesystem::path m_path;
    std::optional<std::unordered_map<int, int>> m_pointCounts;  // surface points per task
    FileStamp m_pointCountStamp;
    int m_dbVersion = -1;
    int m_noOfProjectDataPoints = 0;
};

// The module tag of the handler's error-list entries.
inline constexpr const char* kDatabaseHandlerUnit = "DatabaseHandler";

}  // namespace qv
