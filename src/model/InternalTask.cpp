/*
 * Implements one measured task. The constructor pulls the task's metadata, each session's
 * acquisition settings and each session's measure mode from the database handler it is given.
 * Time, spacing, array code, point count, dataset, contact test and GPS position are fetched
 * later, on first use, and cached in fields marked by sentinel values. The dataset is read with
 * the stored disabled rows switched off, and every IP statistic is built on it through a
 * window-time list read once from the acquisition settings. Electrode-coordinate layouts come in
 * through one reader-and-store path that writes copies to the database before the task's own list
 * changes. Translations pair the dataset's local electrode positions with a layout's points.
 */
#include "model/InternalTask.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "model/ElectrodeCoordinateFile.h"
#include "model/Errors.h"
#include "model/MMCommon.h"
#include "model/MessageBatch.h"
#include "model/NumberFormat.h"
#include "model/TextFile.h"

namespace qv {

namespace {

// Seeds for Mean: the minimum starts high and the maximum starts low, so the first value replaces
// both. An empty list hands these seeds back unchanged.
constexpr double kMinSeed = 1e35;
constexpr double kMaxSeed = 1e-35;
// The instrument marks a remote electrode far away; such a position is never
// translated.
constexpr double kRemoteFrom = 1e30;

// A position counts as remote when any one of its three components has a magnitude of at least
// 1e30.
bool IsRemote(const TPosition& p)
{
    return std::abs(p.X) >= kRemoteFrom || std::abs(p.Y) >= kRemoteFrom || std::abs(p.Z) >= kRemoteFrom;
}

// Deep copy through the layout's copy constructor, so the copy and the original can be stored or
// owned apart.
std::unique_ptr<TElectrodeLayout> CopyLayout(const TElectrodeLayout& layout)
{
    return std::make_unique<TElectrodeLayout>(layout);
}

std::unique_ptr<TElectrodeLayout> NewLayout(std::string name, bool alongCable, TPositionArray points = {})
{
    auto layout = std::make_unique<TElectrodeLayout>();
    layout->name = std::move(name);
    layout->alongCable = alongCable;
    layout->data = std::move(points);
    return layout;
}

// One pass gives the sum, minimum and maximum together. For example, {2, 4, 9} gives sum 15, mean
// 5, min 2 and max 9. An empty list gives mean 0 with the seeds left in min and max.
double Mean(const std::vector<double>& values, double& min, double& max)
{
    min = kMinSeed;
    max = kMaxSeed;
    if (values.empty())
        return 0;
    double sum = 0;
    for (const double v : values) {
        sum += v;
        min = std::min(min, v);
        max = std::max(max, v);
    }
    return sum / static_cast<double>(values.size());
}

// The caller supplies the mean, so it need not come from these values. For example, {2, 4, 9} with
// mean 5 gives 9 + 1 + 16 = 26, and 26 / 2 = 13. A single row returns its squared deviation
// undivided, and an empty list returns 0.
double Variance(const std::vector<double>& values, double mean)
{
    double sum = 0;
    for (const double v : values)
        sum += (v - mean) * (v - mean);
    return values.size() > 1 ? sum / static_cast<double>(values.size() - 1) : sum;
}

// Works in natural logs, with every value clamped to at least 1 so the log is never negative or
// undefined. For example, {1, e²} gives logs {0, 2} and m = 1, so geomMean = e. The squares sum to
// 2, divided by n = 2 that is 1, the root is 1, and so geomStdDev = e.
void GeometricMeanAndSpread(const std::vector<double>& values, double& geomMean, double& geomStdDev)
{
    if (values.empty()) {
        geomMean = 0;
        geomStdDev = 0;
        return;
    }
    const double n = static_cast<double>(values.size());
    std::vector<double> logs;
    logs.reserve(values.size());
    double sum = 0;
    for (const double v : values) {
        // Zero, negative and fractional values all become log 0, so they pull the geometric mean
        // towards 1.
        logs.push_back(std::log(std::max(v, 1.0)));
        sum += logs.back();
    }
    const double m = sum / n;
    double squares = 0;
    for (const double l : logs)
        squares += (m - l) * (m - l);
    geomMean = std::exp(m);
    geomStdDev = std::exp(std::sqrt(squares / n));
}

}  // namespace

// Folds the raw bits of X, Y and Z in turn by multiply and xor. The final shift mixes high bits
// into the low ones that bucket selection uses. The hash must agree with TPositionBitsEqual, which
// compares the same bits.
std::size_t TPositionBitsHash::operator()(const TPosition& p) const
{
    std::uint64_t h = std::bit_cast<std::uint64_t>(p.X);
    h = h * 0x9E3779B97F4A7C15ull ^ std::bit_cast<std::uint64_t>(p.Y);
    h = h * 0x9E3779B97F4A7C15ull ^ std::bit_cast<std::uint64_t>(p.Z);
    return static_cast<std::size_t>(h ^ (h >> 29));
}

// Bit-for-bit equality, so two doubles that compare equal as numbers but have different bit
// patterns, such as 0.0 and -0.0, are different keys.
bool TPositionBitsEqual::operator()(const TPosition& a, const TPosition& b) const
{
    return std::bit_cast<std::uint64_t>(a.X) == std::bit_cast<std::uint64_t>(b.X) &&
           std::bit_cast<std::uint64_t>(a.Y) == std::bit_cast<std::uint64_t>(b.Y) &&
           std::bit_cast<std::uint64_t>(a.Z) == std::bit_cast<std::uint64_t>(b.Z);
}

// Compares each later session's settings with the first session's, position by position on the
// text values. A later session that is shorter passes when its entries match the first ones. For
// example, with the first session {A, B}, a later {A} is equal, while a later {A, B, C} differs.
bool SessionsAcqSettingsEqual(const TSessionsAcqSettings& sessions)
{
    if (sessions.empty())
        return true;
    const auto& first = sessions.front().AcqSetup;
    for (std::size_t s = 1; s < sessions.size(); ++s) {
        const auto& later = sessions[s].AcqSetup;
        // Entries the first session lacks have nothing to match.
        if (later.size() > first.size())
            return false;
        for (std::size_t j = 0; j < later.size(); ++j) {
            if (later[j].Value != first[j].Value)
                return false;
        }
    }
    return true;
}

// Instrument data, sessions, settings, measure modes and stations are read here, so a database
// failure during construction leaves no task.
TInternalTask::TInternalTask(TDatabaseHandler& databaseHandler, int TaskId, bool isBH)
    : m_db(&databaseHandler), m_id(TaskId), m_isBH(isBH), m_layouts(std::make_unique<TElectrodeLayoutList>())
{
    // The number of data points is counted when first asked for: the count
    // scans the task's values and would dominate opening a storage folder.
    m_spacing = {-1, -1, -1};
    // TaskBasics may fill the spacing and array code. Any value left at -1 is fetched later by
    // ElectrodeSpacing or ArrayCode.
    m_db->TaskBasics(m_id, m_name, m_time, m_spacing, m_arrayCode);
    ReadInstrumentData();

    m_sessions = m_db->getTaskSessions(m_id);
    m_sessionsAcqSettings.reserve(m_sessions.size());
    for (const int session : m_sessions)
        m_sessionsAcqSettings.push_back(m_db->getACQSettings(m_id, session));
    // Computed once from the settings read above, and not refreshed afterwards.
    m_acqSettingsEqual = SessionsAcqSettingsEqual(m_sessionsAcqSettings);

    m_measureModes.reserve(m_sessions.size());
    for (std::size_t s = 0; s < m_sessions.size(); ++s) {
        const std::string text = GetAcqSetting(m_sessionsAcqSettings[s], "MeasureMode");
        // The parsed value is range-checked before it is narrowed to int. Text that is out of
        // range, empty or not a number takes the fallback below.
        const auto mode = ParseInt(text);
        if (mode && *mode >= INT32_MIN && *mode <= INT32_MAX) {
            m_measureModes.push_back(static_cast<int>(*mode));
            continue;
        }
        // Such a session still loads; its mode shows as unknown.
        m_measureModes.push_back(0);
        AppErrors().Add(eErrorNormal, eErrSevNotice,
                        "Session " + FormatInt(m_sessions[s]) + " of task \"" + m_name + "\" (id " +
                            FormatInt(m_id) + ") has no readable MeasureMode (\"" + text +
                            "\"); its measure mode is unknown",
                        kInternalTaskUnit, "Create");
    }

    m_db->getTaskStations(m_id, m_stations);
}

TInternalTask::~TInternalTask() = default;

void TInternalTask::ReadInstrumentData() { m_instrument = m_db->getInstrumentData(m_id); }

// A missing time is asked for again on every call until the database supplies one or SetTime sets
// it.
DateTime TInternalTask::Time()
{
    if (m_time.IsMissing())
        m_time = m_db->getTaskTime(m_id);
    return m_time;
}

TPosition TInternalTask::ElectrodeSpacing()
{
    // Only X is tested. When the database returns an X of -1, the spacing is fetched again on each
    // call.
    if (m_spacing.X == -1)
        m_spacing = m_db->getElectrodeSpacing(m_id);
    return m_spacing;
}

int TInternalTask::ArrayCode()
{
    if (m_arrayCode == -1)
        m_arrayCode = m_db->getArrayCode(m_id);
    return m_arrayCode;
}

// -1 means not counted yet. The count uses the borehole flag, matching the dataset read.
int TInternalTask::NDataPoints()
{
    if (m_nDataPoints == -1)
        m_nDataPoints = m_db->getNumberOfDataPoints(m_id, m_isBH);
    return m_nDataPoints;
}

// m_mode is overwritten on every call, so it only holds the last answer.
TTaskMode TInternalTask::Mode()
{
    m_mode = m_db->getTaskMode(m_id);
    return m_mode;
}

bool TInternalTask::hasCoordinates()
{
    const TCoordinate c = Coordinate();
    // Tests against -1, the value given when there is no GPS data. A position of (0, 0) counts as
    // having coordinates.
    return c.Longitude != -1 && c.Latitude != -1;
}

bool TInternalTask::hasElectrodeContactTestData() { return ElectrodeContactTestData().nDataValues() > 0; }

// True only when both components are nonzero. A zero in either one makes Coordinate fetch again.
bool TInternalTask::HasNonZeroCoordinate() const
{
    return m_coordinate.Longitude != 0 && m_coordinate.Latitude != 0;
}

TCoordinate TInternalTask::Coordinate()
{
    if (!HasNonZeroCoordinate())
        m_coordinate = m_db->getTaskCoordinate(m_id);
    return m_coordinate;
}

TTaskDataset& TInternalTask::Dataset()
{
    if (!m_dataset)
        ReadDataset();
    return *m_dataset;
}

// m_dataset is replaced only after the filter is applied, so a throw here leaves any earlier
// dataset in place. A null result from the handler throws.
void TInternalTask::ReadDataset()
{
    std::unique_ptr<TTaskDataset> dataset = m_db->getTaskValues(m_id, m_isBH);
    if (!dataset)
        throw std::runtime_error("No dataset for task " + FormatInt(m_id));
    // Stored ids are rows; a row the dataset no longer has (the database was
    // replaced) disables nothing.
    const int rows = dataset->number_of_datapoints();
    // For example, with 10 rows and stored ids {3, 12, -1}, only row 3 is disabled.
    for (const int row : m_filteredDataPoints) {
        if (row >= 0 && row < rows)
            dataset->Filter->setPointIsActive(row, false);
    }
    m_dataset = std::move(dataset);
}

// A null result is replaced by an empty object. The database is then not asked again, and
// hasElectrodeContactTestData reports false.
TElectrodeContactTestData& TInternalTask::ElectrodeContactTestData()
{
    if (!m_contactTest) {
        m_contactTest = m_db->getElectrodeContactTestData(m_id);
        if (!m_contactTest)
            m_contactTest = std::make_unique<TElectrodeContactTestData>();
    }
    return *m_contactTest;
}

// Once the dataset is loaded its filter is the source, so ids set afterwards with
// setFilteredDataPoints are not shown here until ReadDataset runs again.
TIntegerArray TInternalTask::filteredDataPoints()
{
    if (m_dataset)
        return m_dataset->Filter->getAllFilteredDataPoints();
    return m_filteredDataPoints;
}

// ------------------------------------------------------------ forwarders

TAcqSettings TInternalTask::getAcqSettings() { return m_db->getACQSettings(m_id); }
TAcqSettings TInternalTask::getAcqSettings(int piSessionID) { return m_db->getACQSettings(m_id, piSessionID); }
std::vector<TGenericSetting> TInternalTask::getTaskSettings() { return m_db->getTaskSettings(m_id); }
std::vector<TInstrumentData> TInternalTask::getInstrumentDataAllMeasurements()
{
    return m_db->getInstrumentIDAndVersionForAllSessions(m_id);
}
std::vector<TTaskLog> TInternalTask::getTaskMeasurementLog() { return m_db->getLogsFromDatabase(m_id); }

// A separate flag is kept because -1 is itself a valid cached answer.
int TInternalTask::getNumberOfIPValues()
{
    if (!m_noOfIPValuesRead) {
        m_noOfIPValues = m_db->getNumberOfIPValues(m_id);
        m_noOfIPValuesRead = true;
    }
    return m_noOfIPValues;
}

int TInternalTask::getSampleRate(int piMeasureID) { return m_db->getMeasureSampleRate(piMeasureID); }
bool TInternalTask::isChannelUsed(int channel, int measureID) { return m_db->isChannelUsed(channel, m_id, measureID); }

std::optional<std::map<int, double>> TInternalTask::createDepthMap()
{
    // A task that is not a borehole task returns nothing without asking the database.
    if (!m_isBH)
        return std::nullopt;
    return m_db->createDepthMap();
}

TPositionArray TInternalTask::getUniqueElectrodeCoordinates()
{
    // Loads the dataset if needed. The spacing is fetched first if it is still unknown.
    return Dataset().createUniqueElectrodePositionList(ElectrodeSpacing());
}

// ------------------------------------------------------------ IP statistics

const std::vector<double>& TInternalTask::IPWindowTimes()
{
    if (!m_ipWindowTimes) {
        // The settings do not change while the program runs, so the list is
        // read once rather than for every data point.
        m_ipWindowTimes = GetIPWindowTimes(GetAcqSetting(getAcqSettings(), "IP_WindowSecList"));
        // This also loads the dataset. The mismatch notice is logged at most once per task, when
        // the list is first read.
        if (Dataset().number_of_ip_values() > static_cast<int>(m_ipWindowTimes->size()))
            AppErrors().Add(eErrorLog, eErrSevNotice, "Mismatch between NoOf IP values and IPWindowSecList",
                            kInternalTaskUnit, "getSummarisedIP");
    }
    return *m_ipWindowTimes;
}

std::vector<double> TInternalTask::getTimeWindows() { return IPWindowTimes(); }

double TInternalTask::getIndividualIPTime(int index)
{
    return GetIPWindowTime(GetAcqSetting(getAcqSettings(), "IP_WindowSecList"), index);
}

// For example, take times {0.5, 10, 20, 40} with 3 windows, start 1 and end 3. The weights sum to
// 70 and the sum is 10·w1 + 20·w2 + 40·w3, so the weighted mean is that sum / 70.
double TInternalTask::getSummarisedIP(int dpIndex, int startIndex, int endIndex, bool inmsec)
{
    TTaskDataset& ds = Dataset();
    // Only dpIndex is checked. Window indices are clamped, not rejected.
    if (dpIndex < 0 || dpIndex >= ds.number_of_datapoints())
        throw std::out_of_range("Data point " + FormatInt(dpIndex) + " outside the task's " +
                                FormatInt(ds.number_of_datapoints()) + " data points");
    const std::vector<double>& times = IPWindowTimes();
    startIndex = std::max(startIndex, 1);
    endIndex = std::min(endIndex, ds.number_of_ip_values());
    double weights = 0;
    double sum = 0;
    // std::as_const selects the const overload of operator[] on the IP rows.
    const auto row = std::as_const(ds.IP)[dpIndex];
    for (int k = startIndex; k <= endIndex; ++k) {
        // Windows beyond the time list have no weight and end the loop, so they add nothing.
        if (k >= static_cast<int>(times.size()))
            break;
        const double w = times[static_cast<std::size_t>(k)];
        weights += w;
        sum += w * row.IP(k);
    }
    if (inmsec)
        return sum;
    return weights != 0 ? sum / weights : 0.0;
}

double TInternalTask::getSummarisedIP(int dpIndex, bool inmsec)
{
    return getSummarisedIP(dpIndex, 1, Dataset().number_of_ip_values(), inmsec);
}

// One value per dataset row, disabled rows included. Each value is the weighted mean over all
// windows.
std::vector<double> TInternalTask::SummedIPValues()
{
    const int rows = Dataset().number_of_datapoints();
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i)
        values.push_back(getSummarisedIP(i, false));
    return values;
}

// IPIndex counts from 0, so window IPIndex + 1 is read from each row.
std::vector<double> TInternalTask::WindowValues(int IPIndex)
{
    const TTaskDataset& ds = Dataset();
    const int rows = ds.number_of_datapoints();
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i)
        values.push_back(ds.IP[i].IP(IPIndex + 1));
    return values;
}

double TInternalTask::getMeanAssignMinMaxOfIP(double& min, double& max, int IPIndex)
{
    return Mean(WindowValues(IPIndex), min, max);
}

// Cached on first call, so later changes to the dataset or its filter do not change the mean, min
// or max returned.
double TInternalTask::getMeanAssignMinMaxOfIP(double& min, double& max)
{
    if (!m_hasAssignedMean) {
        m_meanChargeability = Mean(SummedIPValues(), m_minChargeability, m_maxChargeability);
        m_hasAssignedMean = true;
    }
    min = m_minChargeability;
    max = m_maxChargeability;
    return m_meanChargeability;
}

double TInternalTask::getVarianceOfIP(double mean, int IPIndex) { return Variance(WindowValues(IPIndex), mean); }

// The first call fixes the result. Any mean passed on later calls is ignored.
double TInternalTask::getVarianceOfIP(double mean)
{
    if (!m_hasAssignedVariance) {
        m_varianceChargeability = Variance(SummedIPValues(), mean);
        m_hasAssignedVariance = true;
    }
    return m_varianceChargeability;
}

void TInternalTask::getGeometricMeanAndStdDevOfIP(double& geomMean, double& geomStdDev, int IPIndex)
{
    GeometricMeanAndSpread(WindowValues(IPIndex), geomMean, geomStdDev);
}

void TInternalTask::getGeometricMeanAndStdDevOfSummarizedIP(double& geomMean, double& geomStdDev)
{
    GeometricMeanAndSpread(SummedIPValues(), geomMean, geomStdDev);
}

// ------------------------------------------------------------ electrode-coordinate layouts

bool TInternalTask::InitECTables()
{
    // Failures while setting up the tables are logged as a warning and turned into false, so
    // callers only test the result.
    try {
        return m_db->initializeECTables();
    } catch (const std::exception& e) {
        AppErrors().Add(eErrorUnknown, eErrSevWarning, e.what(), kInternalTaskUnit, "InitECTables", e);
        return false;
    }
}

void TInternalTask::ReplaceECData(const TElectrodeLayoutList& list)
{
    // Unlike InitECTables, failures here are not caught. They pass to the caller, and
    // ImportLayouts reports them.
    m_db->initializeECTables();
    // Clears and writes in one step; a list without points leaves no rows.
    m_db->replaceECData(m_id, list);
}

void TInternalTask::ReportImportError(const std::filesystem::path& filename, const std::string& problem)
{
    AppErrors().Add(eErrorDirFile, eErrSevNotice,
                    "Electrode coordinate file " + filename.string() + " not imported: " + problem,
                    kInternalTaskUnit, "createElectrodeCoordinateDataFromFile");
}

bool TInternalTask::createElectrodeCoordinateDataFromFile(const std::filesystem::path& filename)
{
    // The tables are set up before the ending is checked. A file with any other ending still sets
    // them up and then returns false without a message.
    if (!InitECTables()) {
        ReportToUser(TMessageKind::mkError, eErrSevWarning, "Error when initializing EC data", kInternalTaskUnit,
                     "createElectrodeCoordinateDataFromFile");
        return false;
    }
    // The open dialog offers "a.XYZ" as well as "a.xyz", so the ending is
    // compared without regard to case.
    const std::string name = filename.string();
    const auto endsWith = [&name](std::string_view ending) {
        return name.size() >= ending.size() &&
               SameTextIgnoringCase(std::string_view(name).substr(name.size() - ending.size()), ending);
    };
    // For example, "site.XYZ" and "site.xyz" both go to the XYZ reader.
    if (endsWith("xyz"))
        return createElectrodeCoordinateDataFromXYZFile(filename);
    if (endsWith("txt"))
        return createElectrodeCoordinateDataFromTXTFile(filename);
    return false;
}

bool TInternalTask::ImportLayouts(const std::filesystem::path& filename, const TLayoutReader& reader)
{
    // Read, conversion and database errors alike leave the layouts as they were.
    try {
        // The file is read and decoded, the reader builds layouts, and then they are stored. A
        // throw at any of these steps skips the rest.
        return AppendAndStore(reader(ReadTextFileDecoded(filename)));
    } catch (const std::exception& e) {
        ReportImportError(filename, e.what());
        return false;
    }
}

bool TInternalTask::createElectrodeCoordinateDataFromXYZFile(const std::filesystem::path& filename)
{
    return ImportLayouts(filename, [this](const std::string& text) {
        std::vector<std::unique_ptr<TElectrodeLayout>> added;
        // isBTTask may fetch the array code. Each parsed layout keeps its name from the file and
        // is not marked as along-cable.
        for (TCoordinateFileLayout& layout : ParseXYZCoordinates(text, isBTTask()))
            added.push_back(NewLayout(std::move(layout.name), false, std::move(layout.points)));
        return added;
    });
}

bool TInternalTask::createElectrodeCoordinateDataFromTXTFile(const std::filesystem::path& filename)
{
    return ImportLayouts(filename, [](const std::string& text) {
        TTXTCoordinates file = ParseTXTCoordinates(text);
        // Points before a "hor" header would be converted together with the
        // horizontal ones into one meaningless cable layout.
        if (file.isHorizontal && !file.alongCable.empty())
            throw ECoordinateFileError("the file holds points along the cable and horizontal points");
        auto along = NewLayout(kAlongCableLayoutName, true, std::move(file.alongCable));
        auto horizontal = NewLayout(kHorizontalLayoutName, false, std::move(file.horizontal));
        // The file's own points fill one layout, and the other layout is derived from them. The
        // choice between the XYZ and XZ conversions depends on whether the file has three columns.
        if (file.isHorizontal) {
            if (file.threeColumns)
                horizontal->ConvertHorizontalToCableXYZ(*along);
            else
                horizontal->ConvertHorizontalToCableXZ(*along);
        } else {
            if (file.threeColumns)
                along->ConvertCableToHorizontalXYZ(*horizontal);
            else
                along->ConvertCableToHorizontalXZ(*horizontal);
        }
        // Both layouts are appended, "Along cable" first, whichever one was read.
        std::vector<std::unique_ptr<TElectrodeLayout>> added;
        added.push_back(std::move(along));
        added.push_back(std::move(horizontal));
        return added;
    });
}

// Failures show up only as exceptions. The result is always true once the store succeeds.
bool TInternalTask::AppendAndStore(std::vector<std::unique_ptr<TElectrodeLayout>> added)
{
    // The stored list is written from copies, so that the task's own list
    // changes only once the database holds the new one.
    TElectrodeLayoutList stored;
    for (int i = 0; i < m_layouts->Count(); ++i)
        stored.Add(CopyLayout(*m_layouts->Item(i)));
    for (const auto& layout : added)
        stored.Add(CopyLayout(*layout));
    // If this throws, m_layouts has not been touched yet.
    ReplaceECData(stored);
    for (auto& layout : added)
        m_layouts->Add(std::move(layout));
    return true;
}

// Returns the first layout in list order that has either the along-cable name or the along-cable
// flag.
TElectrodeLayout* TInternalTask::FindAlongCableLayout()
{
    for (int i = 0; i < m_layouts->Count(); ++i) {
        TElectrodeLayout* layout = m_layouts->Item(i);
        if (layout->name == kAlongCableLayoutName || layout->alongCable)
            return layout;
    }
    return nullptr;
}

std::unique_ptr<TElectrodeLayout> TInternalTask::createTopographyData(bool useLocalCoordinates, int ECLayoutIndex)
{
    if (useLocalCoordinates) {
        if (const TElectrodeLayout* along = FindAlongCableLayout())
            return CopyLayout(*along);
        return NewLayout(kLocalCoordinatesLayoutName, false, getUniqueElectrodeCoordinates());
    }
    // A null Item result gives nullptr, so an index with no layout gives no copy.
    const TElectrodeLayout* layout = m_layouts->Item(ECLayoutIndex);
    return layout ? CopyLayout(*layout) : nullptr;
}

// Pairs the i-th local position with the i-th layout point. For example, take 5 local positions,
// one of them remote, which leaves 4. Against 3 layout points that gives 3 pairs, and the fourth
// position stays untranslated.
std::unique_ptr<TCoordinateTranslation> TInternalTask::Translation(std::unique_ptr<TElectrodeLayout> layout)
{
    if (!layout)
        return nullptr;
    TPositionArray local = getUniqueElectrodeCoordinates();
    // Remote electrodes sort last and stay where they are: they are left out
    // of the pairing rather than given a layout point.
    std::erase_if(local, IsRemote);
    auto translation = std::make_unique<TCoordinateTranslation>();
    const std::size_t n = std::min(local.size(), layout->data.size());
    translation->reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        translation->emplace(local[i], layout->data[i]);
    return translation;
}

std::unique_ptr<TCoordinateTranslation> TInternalTask::createCoordinateTranslation(int ECLayoutIndex)
{
    return Translation(createTopographyData(false, ECLayoutIndex));
}

std::unique_ptr<TCoordinateTranslation> TInternalTask::createCoordinateTranslation(bool useLocalCoordinates,
                                                                                 int ECLayoutIndex)
{
    // In the local case ECLayoutIndex is ignored and the along-cable layout is used.
    return useLocalCoordinates ? createCableCoordinateTranslation() : createCoordinateTranslation(ECLayoutIndex);
}

std::unique_ptr<TCoordinateTranslation> TInternalTask::createCableCoordinateTranslation()
{
    const TElectrodeLayout* along = FindAlongCableLayout();
    return along ? Translation(CopyLayout(*along)) : nullptr;
}

// Lists the dataset positions that have no key in the translation. Remote electrodes are not
// listed, because Translation never pairs them.
TPositionArray TInternalTask::getUntranslatedElectrodes(const TCoordinateTranslation& translation)
{
    TPositionArray missing;
    for (const TPosition& p : getUniqueElectrodeCoordinates()) {
        if (!IsRemote(p) && !translation.contains(p))
            missing.push_back(p);
    }
    return missing;
}

// The name argument is unused. Nothing reaches the database until writeElectrodeCoordinateData or
// a later store.
void TInternalTask::addElectrodeCoordinateLayout(const std::string& /*name*/, std::unique_ptr<TElectrodeLayout> layout)
{
    m_layouts->Add(std::move(layout));
}

// Matches by pointer identity. An unknown pointer returns nullptr and writes nothing.
std::unique_ptr<TElectrodeLayout> TInternalTask::removeElectrodeCoordinateLayout(const TElectrodeLayout* layout)
{
    if (m_layouts->Count() == 0)
        return nullptr;
    TElectrodeLayoutList remaining;
    bool found = false;
    for (int i = 0; i < m_layouts->Count(); ++i) {
        const TElectrodeLayout* item = m_layouts->Item(i);
        if (item == layout)
            found = true;
        else
            remaining.Add(CopyLayout(*item));
    }
    if (!found)
        return nullptr;
    // The remaining layouts are stored before the in-memory list changes, so a throw leaves the
    // layout in the list.
    ReplaceECData(remaining);
    return m_layouts->Remove(layout);
}

// Stored rows are deleted only when the in-memory list is not empty. The list is then replaced by
// a fresh empty one.
void TInternalTask::clearElectrodeCoordinateData()
{
    if (m_layouts->Count() > 0)
        clearECDatabase();
    m_layouts = std::make_unique<TElectrodeLayoutList>();
}

void TInternalTask::readElectrodeCoordinateData()
{
    // Sets up the tables before reading. A null read result becomes an empty list.
    m_db->initializeECTables();
    std::unique_ptr<TElectrodeLayoutList> list = m_db->readECData(m_id);
    m_layouts = list ? std::move(list) : std::make_unique<TElectrodeLayoutList>();
}

// An empty list writes nothing, so any rows already stored stay.
void TInternalTask::writeElectrodeCoordinateData()
{
    if (m_layouts->Count() > 0)
        ReplaceECData(*m_layouts);
}

void TInternalTask::clearECDatabase()
{
    if (m_layouts->Count() == 0)
        return;
    // Sets up the tables before clearing them, so clearing works on a database that lacks them.
    m_db->initializeECTables();
    m_db->clearECTables(m_id);
}

}  // namespace qv
