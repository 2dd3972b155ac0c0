#pragma once
// One measured task of a project in memory. Metadata is read when the task is
// made; the heavy parts (dataset with its filter, contact test, GPS position)
// are read on first use. The task keeps the data points the user disabled,
// computes the IP statistics the views show, and owns its electrode-coordinate
// layouts, which it imports from coordinate files and keeps in the program's
// own tables of the project database.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "controllers/DatabaseHandler.h"
#include "controllers/TaskDataset.h"
#include "model/AcqSettings.h"
#include "model/ContactTestData.h"
#include "model/DateTime.h"
#include "model/ElectrodeLayout.h"
#include "model/Records.h"
#include "model/Stations.h"

namespace qv {

inline constexpr const char* kInternalTaskUnit = "InternalTask";
// The layout names of a ".txt" coordinate file.
inline constexpr const char* kAlongCableLayoutName = "Along cable";
inline constexpr const char* kHorizontalLayoutName = "Horizontal";
inline constexpr const char* kLocalCoordinatesLayoutName = "Local coordinates";

// Key of a translation: a position compared by the bit patterns of its three
// coordinates (keys and look-ups come from the same dataset values).
struct TPositionBitsHash {
    std::size_t operator()(const TPosition& p) const;
};
struct TPositionBitsEqual {
    bool operator()(const TPosition& a, const TPosition& b) const;
};
// From a local electrode position of the dataset to the position of a layout.
using TCoordinateTranslation = std::unordered_map<TPosition, TPosition, TPositionBitsHash, TPositionBitsEqual>;

class TInternalTask {
public:
    // Reads the task's metadata (the number of data points only when asked
    // for). A session without a readable "MeasureMode"
    // gets the code 0 and a notice. Database failures pass out.
    TInternalTask(TDatabaseHandler& databaseHandler, int TaskId, bool isBH);
    ~TInternalTask();
    TInternalTask(const TInternalTask&) = delete;
    TInternalTask& operator=(const TInternalTask&) = delete;

    int TaskId() const { return m_id; }
    const std::string& Name() const { return m_name; }
    void SetName(std::string value) { m_name = std::move(value); }
    // The name of the owning project.
    const std::string& Parent() const { return m_parent; }
    void SetParent(std::string value) { m_parent = std::move(value); }
    // Read again while missing.
    DateTime Time();
    void SetTime(DateTime value) { m_time = value; }
    const TInstrumentData& Instrument() const { return m_instrument; }
    const TIntegerArray& Sessions() const { return m_sessions; }
    int NoOfSessions() const { return static_cast<int>(m_sessions.size()); }
    const TSessionsAcqSettings& SessionsAcqSettings() const { return m_sessionsAcqSettings; }
    // Every later session has the first session's settings, entry by entry.
    bool AcqSettingsEqual() const { return m_acqSettingsEqual; }
    // "MeasureMode" per session; 0 where a session has no readable one.
    const TIntegerArray& MeasureModes() const { return m_measureModes; }
    TStations& Stations() { return m_stations; }
    const TStations& Stations() const { return m_stations; }

    // Read while unknown (X of -1), then cached.
    TPosition ElectrodeSpacing();
    void SetElectrodeSpacing(const TPosition& value) { m_spacing = value; }
    int ArrayCode();
    void SetArrayCode(int value) { m_arrayCode = value; }
    // Read while unknown (-1), then cached.
    int NDataPoints();
    void SetNDataPoints(int value) { m_nDataPoints = value; }
    // Read on every access.
    TTaskMode Mode();

    bool hasIP() { return getNumberOfIPValues() > 0; }
    bool hasCoordinates();
    bool hasData() { return NDataPoints() > 0; }
    bool hasElectrodeContactTestData();
    bool hasElectrodeCoordinateData() const { return m_layouts->Count() > 0; }
    bool isBHData() const { return m_isBH; }
    bool isBTTask() { return ArrayCode() == kTomographyArrayCode; }
    // Nothing sets these; the dataset has flags of its own.
    bool hasSP() const { return false; }
    bool hasVoltage() const { return false; }
    bool hasCurrent() const { return false; }
    bool canEditElectrodeCoordinates() const { return m_canEditEC; }
    void setCanEditElectrodeCoordinates(bool value) { m_canEditEC = value; }

    // Read on first use, with the stored disabled rows applied.
    TTaskDataset& Dataset();
    bool DatasetLoaded() const { return m_dataset != nullptr; }
    // Reads the dataset again, applying the stored disabled rows.
    void ReadDataset();
    TElectrodeContactTestData& ElectrodeContactTestData();
    // Read again while a component of the cached position is 0; (-1, -1)
    // without GPS data.
    TCoordinate Coordinate();
    // The disabled rows: the filter's once the dataset is read, else the ones
    // handed in. Setting stores a copy for the next dataset read.
    TIntegerArray filteredDataPoints();
    void setFilteredDataPoints(TIntegerArray ids) { m_filteredDataPoints = std::move(ids); }

    TElectrodeLayoutList& ElectrodeCoordinateData() { return *m_layouts; }
    const TElectrodeLayoutList& ElectrodeCoordinateData() const { return *m_layouts; }

    // ---- forwarders to the database
    TAcqSettings getAcqSettings();
    TAcqSettings getAcqSettings(int piSessionID);
    std::vector<TGenericSetting> getTaskSettings();
    std::vector<TInstrumentData> getInstrumentDataAllMeasurements();
    std::vector<TTaskLog> getTaskMeasurementLog();
    // Read once, then cached; -1 when the task has no IP windows.
    int getNumberOfIPValues();
    int getSampleRate(int piMeasureID);
    bool isChannelUsed(int channel, int measureID);
    // Measure id to depth for a borehole task; nothing for other tasks.
    std::optional<std::map<int, double>> createDepthMap();
    TPositionArray getUniqueElectrodeCoordinates();

    // ---- IP statistics. Window k of row i is Dataset().IP[i].IP(k), k from 1;
    // an `IPIndex` counts windows from 0. The statistics run over the rows of
    // the dataset (disabled rows too) and give 0 for a dataset without rows.

    // The IP of windows `startIndex` to `endIndex` (clamped to 1 and to the
    // dataset's windows), window k weighted by entry k of the task's
    // "IP_WindowSecList" (entry 0, the delay, never weighs). `inmsec`: the
    // weighted sum; else the weighted mean, 0 when the weights sum to 0. The
    // window list is read once per task.
    double getSummarisedIP(int dpIndex, int startIndex, int endIndex, bool inmsec);
    double getSummarisedIP(int dpIndex, bool inmsec);
    // The numbers of "IP_WindowSecList".
    std::vector<double> getTimeWindows();
    double getIndividualIPTime(int index);

    // Mean of one window; minimum from 1e35 down, maximum from 1e-35 up.
    double getMeanAssignMinMaxOfIP(double& min, double& max, int IPIndex);
    // The same over the summed IP; the first result is kept.
    double getMeanAssignMinMaxOfIP(double& min, double& max);
    // Sum of squared deviations over n - 1 (the plain sum for one row).
    double getVarianceOfIP(double mean, int IPIndex);
    // Over the summed IP; the first result is kept (later `mean`s are ignored).
    double getVarianceOfIP(double mean);
    // Values below 1 count as 1; the spread divides by n.
    void getGeometricMeanAndStdDevOfIP(double& geomMean, double& geomStdDev, int IPIndex);
    void getGeometricMeanAndStdDevOfSummarizedIP(double& geomMean, double& geomStdDev);

    // ---- electrode-coordinate layouts

    // Imports a ".xyz" or ".txt" file (the ending compared exactly); false
    // for another ending, an unreadable file or when the tables cannot be
    // set up; the task's layouts are then as they were.
    bool createElectrodeCoordinateDataFromFile(const std::filesystem::path& filename);
    // Appends the file's layouts and stores the whole list.
    bool createElectrodeCoordinateDataFromXYZFile(const std::filesystem::path& filename);
    // Appends "Along cable" and "Horizontal" (the one the file lacks derived
    // from the other) and stores the whole list.
    bool createElectrodeCoordinateDataFromTXTFile(const std::filesystem::path& filename);

    // A copy of the along-cable layout (or, without one, "Local coordinates"
    // holding the dataset's electrode positions) with `useLocalCoordinates`;
    // else a copy of layout `ECLayoutIndex`, nullptr when there is none.
    std::unique_ptr<TElectrodeLayout> createTopographyData(bool useLocalCoordinates, int ECLayoutIndex);
    // The dataset's distinct electrode positions (in their list order) paired
    // by position with the points of layout `ECLayoutIndex`, up to the
    // shorter of the two; nullptr when there is no such layout.
    std::unique_ptr<TCoordinateTranslation> createCoordinateTranslation(int ECLayoutIndex);
    std::unique_ptr<TCoordinateTranslation> createCoordinateTranslation(bool useLocalCoordinates, int ECLayoutIndex);
    // With the along-cable layout; nullptr without one.
    std::unique_ptr<TCoordinateTranslation> createCableCoordinateTranslation();

    // Appends a layout (which keeps its own name); nothing is stored.
    void addElectrodeCoordinateLayout(const std::string& name, std::unique_ptr<TElectrodeLayout> layout);
    // Takes the layout out (handing it back) and stores the remaining ones.
    std::unique_ptr<TElectrodeLayout> removeElectrodeCoordinateLayout(const TElectrodeLayout* layout);
    // Deletes the stored layouts and empties the list.
    void clearElectrodeCoordinateData();
    // The stored layouts replace the list.
    void readElectrodeCoordinateData();
    // Stores the list in place of the stored layouts.
    void writeElectrodeCoordinateData();
    void clearECDatabase();

private:
    void ReadInstrumentData();
    bool HasNonZeroCoordinate() const;
    const std::vector<double>& IPWindowTimes();
    std::vector<double> SummedIPValues();
    std::vector<double> WindowValues(int IPIndex);
    bool InitECTables();
    // Stores the list in place of the task's stored layouts, in one step.
    void ReplaceECData(const TElectrodeLayoutList& list);
    // Appends `added` to the list and stores it; on any failure the list
    // is as it was.
    bool AppendAndStore(std::vector<std::unique_ptr<TElectrodeLayout>> added);
    // Builds layouts from the decoded text of a coordinate file and appends
    // them; any failure is logged naming the file and gives false.
    using TLayoutReader = std::function<std::vector<std::unique_ptr<TElectrodeLayout>>(const std::string& text)>;
    bool ImportLayouts(const std::filesystem::path& filename, const TLayoutReader& reader);
    TElectrodeLayout* FindAlongCableLayout();
    std::unique_ptr<TCoordinateTranslation> Translation(std::unique_ptr<TElectrodeLayout> layout);
    void ReportImportError(const std::filesystem::path& filename, const std::string& problem);

    TDatabaseHandler* m_db;
    int m_id;
    std::string m_parent;
    std::string m_name;
    DateTime m_time;
    TInstrumentData m_instrument;
    TIntegerArray m_sessions;
    TSessionsAcqSettings m_sessionsAcqSettings;
    bool m_acqSettingsEqual = true;
    TIntegerArray m_measureModes;
    TStations m_stations;
    int m_nDataPoints = -1;
    TPosition m_spacing{-1, -1, -1};
    int m_arrayCode = -1;
    TTaskMode m_mode = eTaskModeNone;
    std::unique_ptr<TTaskDataset> m_dataset;
    std::unique_ptr<TElectrodeContactTestData> m_contactTest;
    bool m_isBH;
    bool m_canEditEC = false;
    TCoordinate m_coordinate;
    TIntegerArray m_filteredDataPoints;
    std::unique_ptr<TElectrodeLayoutList> m_layouts;
    int m_noOfIPValues = -1;
    bool m_noOfIPValuesRead = false;
    std::optional<std::vector<double>> m_ipWindowTimes;
    bool m_hasAssignedMean = false;
    bool m_hasAssignedVariance = false;
    double m_meanChargeability = 0;
    double m_varianceChargeability = 0;
    double m_minChargeability = 0;
    double m_maxChargeability = 0;
};

// A project's tasks in the order the database lists their ids.
using TInternalTaskArray = std::vector<std::unique_ptr<TInternalTask>>;

// True when every later session has the first session's settings entry by
// entry (compared as text, by position); a later session with more entries
// than the first differs.
bool SessionsAcqSettingsEqual(const TSessionsAcqSettings& sessions);

}  // namespace qv
