/*
 * Reads a SQLite measurement project and serves it per task. Most public getters open their own
 * connection through Open, run one or a few prepared statements and turn the rows into model
 * values. A missing row is reported as a notice and answered with a default instead of an
 * exception. getTaskValues builds a whole TTaskDataset through TaskLoad: Surface or Borehole fills
 * the rows, then Finish adds window counts and switch addresses and may split points into one row
 * per receiver channel. Surface point counts are cached while the file's size and write time stay
 * the same. The last group of methods checks, creates, clears, writes and reads the QV_EC_*
 * electrode-coordinate tables.
 */
#include "controllers/DatabaseHandler.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "controllers/Sqlite.h"
#include "controllers/StatusBarController.h"
#include "model/CalibrationADConverters.h"
#include "model/Errors.h"
#include "model/MessageBatch.h"
#include "model/NumberFormat.h"
#include "model/UserNotifier.h"

namespace qv {

namespace {

void Notice(std::string_view text, std::string_view proc)
{
    // Every missing-row case in this unit goes through here, so the getters can return their
    // default value instead of throwing.
    AppErrors().Add(eErrorSQLNoResult, eErrSevNotice, text, kDatabaseHandlerUnit, proc);
}

// A setting's value: a number in its shortest form ("10.0" -> "10"), any
// other text as stored.
std::string SettingValue(std::string_view text)
{
    if (const auto number = ParseDouble(text))
        return FormatGeneral(*number);
    return std::string(text);
}

void AppendSetting(TAcqSettings& settings, const TSQLiteStatement& stmt)
{
    // nSettings is reset after each append, so it always equals the size of AcqSetup.
    settings.AcqSetup.push_back({stmt.ColumnText(0), SettingValue(stmt.ColumnTextView(1))});
    settings.nSettings = int(settings.AcqSetup.size());
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to)
{
    // The search resumes after the inserted text, so a replacement that contains the pattern is
    // not replaced again. For example, replacing "a" with "aa" in "aa" gives "aaaa".
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

// ------------------------------------------------------------- statements

constexpr const char* kSpacingSql = "SELECT SpacingX, SpacingY, SpacingZ FROM Tasks WHERE ID = ?";

// The highest SeqNum among the task's value rows on ready points with a nonzero channel. It is
// taken as the task's IP window count.
constexpr const char* kIPCountSql =
    "SELECT MAX(DPV.SeqNum) FROM DPV JOIN DP_ABMN ON DPID = DP_ABMN.ID JOIN Measures ON MeasureID=Measures.ID "
    "WHERE DPV.DPID >= 0 AND (DP_ABMN.TaskID = ?) AND (DPV.Channel <> 0) AND DP_ABMN.ready <> 0 ;";

// Borehole rows are keyed by measure, so this counts distinct ready measures of the task rather
// than data points.
constexpr const char* kPointCountBoreholeSql =
    "SELECT Count(DISTINCT Measures.ID) from Measures join DPV on Measures.ID = DPV.MeasureID  join  DP_ABMN on "
    "DP_ABMN.ID = DPV.DPID JOIN DP_Measure ON DP_MEASURE.MeasureID = Measures.ID  WHERE DPV.DPID >= 0 AND "
    "(DP_ABMN.TaskID = ?) AND (DPV.Channel <> 0) AND DP_ABMN.ready <> 0  AND DP_MEASURE.Ready <>0 ;";

// One row per measure. Columns 1-12 are the A, B, M and N positions in spacing units, 13-15 the
// focus point, 16 the key and 17 the measure's PosZ.
constexpr const char* kGeometryBoreholeSql =
    "SELECT Measures.ID, APosX, APosY, APosZ, BPosX, BPosY, BPosZ, MPosX, MPosY, MPosZ, NPosX, NPosY, "
    "NPosZ,FocusX, FocusY, FocusZ,DPKEY,PosZ FROM Measures JOIN DPV ON Measures.ID = DPV.MeasureID JOIN DP_ABMN ON "
    "DP_ABMN.ID = DPV.DPID  JOIN Positions on Measures.PositionID = Positions.ID JOIN DP_MEASURE ON "
    "DP_MEASURE.MeasureID = Measures.ID  WHERE DPV.DPID >= 0 AND (DP_ABMN.TaskID = ?) AND (DPV.Channel <> 0) AND "
    "DP_ABMN.ready <> 0  AND DP_MEASURE.Ready <> 0 group by Measures.ID;";

// The select and the tail are kept apart so the optional view joins can go between them. Columns
// 15 and 16 name the views' values.
constexpr const char* kValuesBoreholeSelect =
    "SELECT DPV.DPID, Time, DPV.MeasureID ,(DataValue), Channel, Note, MCycles, IntPowerVolt, ExtPowerVolt, Temp, "
    "PosLatitude, PosLongitude, DPV.DatatypeID, DPV.DataSDev, DPV.SeqNum, currentValue, voltageValue, StationId, "
    "Mode  FROM Measures join DPV on Measures.ID = DPV.MeasureID  join DP_ABMN on DP_ABMN.ID = DPV.DPID";
constexpr const char* kValuesBoreholeTail =
    " JOIN DP_Measure ON DP_MEASURE.MeasureID = Measures.ID  WHERE DPV.DPID >= 0 AND (DP_ABMN.TaskID = ?) AND "
    "(DPV.Channel <> 0) AND DP_ABMN.ready <> 0  AND DP_MEASURE.Ready <> 0 GROUP BY Measures.ID, DatatypeId, "
    "DPV.SeqNum, Channel ORDER BY Measures.ID;";

constexpr const char* kJoinCurrent = " LEFT JOIN currentView ON DPV.MeasureID = currentView.MeasureID";
// Not a natural join: a measure without a transmitter-voltage row keeps its values.
constexpr const char* kJoinVoltage = " LEFT JOIN voltageView ON DPV.MeasureID = voltageView.MeasureID";

// The placeholders are replaced as text by ViewDefinition, because a view's definition cannot hold
// bound parameters.
constexpr const char* kViewPattern =
    "WHERE (Channel = ?CHANNEL? AND DatatypeId = ?DATATYPE?) ORDER BY MeasureID;";
constexpr const char* kCurrentViewHead = "currentView AS SELECT DataValue AS currentValue, MeasureID FROM DPV ";
constexpr const char* kVoltageViewHead = "voltageView AS SELECT DataValue AS voltageValue, MeasureID FROM DPV ";
// The borehole voltage view also takes channel-13 rows of type 1, besides type 7.
constexpr const char* kVoltageViewBorehole =
    "voltageView AS SELECT DataValue AS voltageValue, MeasureID FROM DPV WHERE (Channel = 13 AND DatatypeId = 7) "
    "OR (Channel = 13 AND DataTypeID = 1) ORDER BY MeasureID;";

// Gives one row per data point, holding the number of distinct channels 1-12 with type-1 values.
// Finish takes the first count above 1.
constexpr const char* kChannelCountSql =
    "SELECT DISTINCT Count(Distinct Channel) FROM Measures JOIN DPV ON Measures.ID = DPV.MeasureID  JOIN DP_ABMN ON "
    "DP_ABMN.ID = DPV.DPID JOIN DP_Measure ON DP_MEASURE.MeasureID = Measures.ID WHERE DPV.DataTypeID = 1 AND "
    "DPV.DPID >=0 AND (DP_ABMN.TaskID = ?)  AND (DPV.Channel  > 0) AND (DPV.Channel  < 13) AND DP_ABMN.ready <> 0 "
    "AND DP_MEASURE.Ready <> 0 GROUP BY DPV.DPID ORDER BY DPV.DPID,Channel;";

// Values of types 1, 5 and 7 on channels 1-12, ordered by point and channel. SplitChannels reads
// these columns by position.
constexpr const char* kSplitSql =
    "SELECT Time,Measures.ID,DPV.DPID, Channel,DataTypeID,Datavalue,DPV.DataSDev, Note,IntPowerVolt, ExtPowerVolt "
    "FROM Measures JOIN DPV ON Measures.ID = DPV.MeasureID  JOIN DP_ABMN ON DP_ABMN.ID = DPV.DPID JOIN DP_Measure "
    "ON DP_MEASURE.MeasureID = Measures.ID WHERE ((DPV.DataTypeID = 1) OR (DPV.DataTypeID = 5) OR "
    "(DPV.DataTypeID = 7)) AND DPV.DPID >=0 AND (DP_ABMN.TaskID = ?)  AND (DPV.Channel  > 0) AND (DPV.Channel  < "
    "13) AND DP_ABMN.ready <> 0 AND DP_MEASURE.Ready <> 0 ORDER BY DPV.DPID,Channel;";

// Every switch address of the file in row order; the first row of a
// (station, position) wins, as it would for a look-up statement per electrode.
constexpr const char* kSwitchAddressSql =
    "SELECT StationId, PosX, PosY, PosZ, SwitchAddress FROM ElectrodeTestData ORDER BY rowid";

// The latest test of each position of the task. The outer side is held to
// the task as well, so a test of another task at the same place and time is
// never read.
constexpr const char* kContactCountSql =
    "select Count(*) from ElectrodeTestData inner join (select taskid, PosX, PosY, PosZ, MAX(time) maxtime from "
    "ElectrodeTestData WHERE TaskID = ? GROUP BY PosX, PosY, PosZ ) v on ElectrodeTestData.PosX = v.PosX and "
    "ElectrodeTestData.PosY = v.PosY and ElectrodeTestData.PosZ = v.PosZ and ElectrodeTestData.time = v.maxtime "
    "and ElectrodeTestData.TaskID = v.taskid;";
constexpr const char* kContactRowsSql =
    "SELECT  ElectrodeTestData.PosX, ElectrodeTestData.PosY, ElectrodeTestData.PosZ, "
    "ElectrodeTestData.ResistanceValue, ElectrodeTestData.CurrentValue from ElectrodeTestData inner join (select "
    "taskid, PosX, PosY, PosZ, MAX(time) maxtime from ElectrodeTestData WHERE TaskID = ? AND testStatus = 4 GROUP "
    "BY PosX, PosY, PosZ ) v on ElectrodeTestData.PosX = v.PosX and ElectrodeTestData.PosY = v.PosY and "
    "ElectrodeTestData.PosZ = v.PosZ and ElectrodeTestData.time = v.maxtime and ElectrodeTestData.TaskID = "
    "v.taskid;";
constexpr const char* kContactDimensionsSql =
    "SELECT COUNT(DISTINCT PosX) as nX, COUNT(DISTINCT PosY) as nY, COUNT(DISTINCT PosZ) as nZ FROM "
    "electrodetestdata WHERE TaskId = ? AND CurrentValue > 0;";

constexpr const char* kLoadDone = "Loading data from database completed";
constexpr const char* kDivideByZero =
    "Divide by zero. Data is probably bad, as this should not be allowed to be zero. Setting variance value = -1";

// Errors that mean the file cannot be written at all; the views then live
// on the connection only.
bool CannotWrite(const ESQLiteError& e)
{
    // Only these primary codes count as a file that cannot be written. Any other failure stops the
    // view's replacement.
    const int code = e.PrimaryCode();
    return code == 8 /* SQLITE_READONLY */ || code == 14 /* SQLITE_CANTOPEN */ || code == 3 /* SQLITE_PERM */;
}

// Drops and creates one view; `temporary` switches to views on the
// connection when the file cannot take them.
void ReplaceView(const TSQLiteConnection& db, const std::string& name, const std::string& definition,
                 bool& temporary)
{
    // Once an earlier view has switched to temporary views, the drop is skipped. Because the flag
    // is passed by reference, the second view follows the first.
    if (!temporary) {
        try {
            db.Exec("DROP VIEW IF EXISTS " + name + ";");
        } catch (const ESQLiteError& e) {
            if (!CannotWrite(e))
                throw ESQLiteError(e.ExtendedCode(), e.EngineMessage(), db.Path(), "Could not remove old view!");
            temporary = true;
        }
    }
    auto create = [&] { db.Exec(std::string("CREATE ") + (temporary ? "TEMP " : "") + "VIEW " + definition); };
    try {
        create();
    } catch (const ESQLiteError& e) {
        // The retry happens at most once, and only as a TEMP view after the file itself refused
        // the write. A failure on the connection-only view is rethrown.
        if (temporary || !CannotWrite(e))
            throw ESQLiteError(e.ExtendedCode(), e.EngineMessage(), db.Path(), "Could not create view!");
        temporary = true;
        try {
            create();
        } catch (const ESQLiteError& again) {
            throw ESQLiteError(again.ExtendedCode(), again.EngineMessage(), db.Path(), "Could not create view!");
        }
    }
}

// For example, (kCurrentViewHead, 14, 6) gives a definition ending "WHERE (Channel = 14 AND
// DatatypeId = 6) ORDER BY MeasureID;".
std::string ViewDefinition(const char* head, int channel, int datatype)
{
    std::string where = ReplaceAll(kViewPattern, "?CHANNEL?", std::to_string(channel));
    return head + ReplaceAll(where, "?DATATYPE?", std::to_string(datatype));
}

// Switch addresses by station and stored electrode position (spacing units).
struct SwitchKey {
    // Compared exactly, so a look-up matches only the same stored numbers, not nearby ones.
    double station, x, y, z;
    bool operator==(const SwitchKey&) const = default;
};
struct SwitchKeyHash {
    size_t operator()(const SwitchKey& k) const noexcept
    {
        // Each field's bit pattern is mixed in with xor and then multiply. That is why -0 must be
        // folded into 0 first, since the two have different bits.
        size_t h = 1469598103934665603ull;
        for (double v : {k.station, k.x, k.y, k.z}) {
            v += 0.0;  // -0 and 0 are the same place
            std::uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            h = (h ^ bits) * 1099511628211ull;
        }
        return h;
    }
};
using SwitchMap = std::unordered_map<SwitchKey, int, SwitchKeyHash>;

SwitchMap ReadSwitchAddresses(const TSQLiteConnection& db)
{
    SwitchMap map;
    // try_emplace keeps the first row of each key, so later duplicates of a station and position
    // are ignored.
    TSQLiteStatement stmt = db.Prepare(kSwitchAddressSql);
    while (stmt.Step()) {
        // Only numbers compare equal to the numbers bound for a look-up.
        bool numeric = true;
        // Any text or null in the station or position columns drops the row.
        for (int c = 0; c < 4 && numeric; ++c) {
            const int type = stmt.ColumnType(c);
            numeric = type == 1 /* SQLITE_INTEGER */ || type == 2 /* SQLITE_FLOAT */;
        }
        if (numeric)
            map.try_emplace({stmt.ColumnDouble(0), stmt.ColumnDouble(1), stmt.ColumnDouble(2), stmt.ColumnDouble(3)},
                            stmt.ColumnInt(4));
    }
    return map;
}

int ADRangeOfCode(int code, int current)
{
    // Unknown codes keep the channel's current range instead of resetting it. For example, 2048
    // gives 2, and 100 leaves the range as it was.
    switch (code) {
    case 0:
    case 3072: return 0;
    case 512:
    case 1024: return 1;
    case 256:
    case 2048: return 2;
    default: return current;
    }
}

}  // namespace

// ------------------------------------------------------------- construction

TDatabaseHandler::FileStamp TDatabaseHandler::StampOf(const std::filesystem::path& path)
{
    // With an error_code the calls do not throw. A missing file gets the library's failure values
    // (size -1, minimum time), which still compare equal from one call to the next.
    std::error_code ec;
    FileStamp stamp;
    stamp.size = std::filesystem::file_size(path, ec);
    stamp.modified = std::filesystem::last_write_time(path, ec).time_since_epoch().count();
    return stamp;
}

TDatabaseHandler::TDatabaseHandler(std::filesystem::path databaseFilename) : m_path(std::move(databaseFilename))
{
    // The constructor counts distinct DPIDs across the whole file. It then takes the highest
    // schema version, or -1 when ProjectSchemaVersion has no row.
    TSQLiteConnection db = Open();
    TSQLiteStatement points = db.Prepare("SELECT COUNT(DISTINCT DPID) FROM DPV");
    if (points.Step())
        m_noOfProjectDataPoints = points.ColumnInt(0);
    else
        Notice("Cannot find data values for specified task", "ReadNoOfProjectDataPoints");
    TSQLiteStatement version = db.Prepare("SELECT version FROM ProjectSchemaVersion ORDER BY version DESC;");
    m_dbVersion = version.Step() ? version.ColumnInt(0) : -1;
}

TDatabaseHandler::~TDatabaseHandler() = default;

// Each call makes a new connection to the file, and every getter keeps its connection only for the
// duration of its own call.
TSQLiteConnection TDatabaseHandler::Open() const { return TSQLiteConnection(m_path); }

DateTime TDatabaseHandler::ReadTime(const std::string& text, int taskId, const char* proc)
{
    // A failed parse turns into a notice and a default DateTime, so one bad row cannot stop a
    // project list from loading.
    if (const auto time = DateTime::Parse(text))
        return *time;
    // An unreadable time makes the task's time unknown, never the project unreadable.
    Notice("Cannot read the time \"" + text + "\" of task " + std::to_string(taskId), proc);
    return DateTime();
}

// ------------------------------------------------------------ task getters

TPosition TDatabaseHandler::getElectrodeSpacing(int taskId)
{
    TSQLiteConnection db = Open();
    TSQLiteStatement stmt = db.Prepare(kSpacingSql);
    stmt.Bind(1, taskId);
    if (!stmt.Step()) {
        Notice("Cannot find electrode spacing for specified task", "getElectrodeSpacing");
        return {};
    }
    return {stmt.ColumnDouble(0), stmt.ColumnDouble(1), stmt.ColumnDouble(2)};
}

int TDatabaseHandler::getNumberOfIPValues(int taskID)
{
    TSQLiteConnection db = Open();
    TSQLiteStatement stmt = db.Prepare(kIPCountSql);
    stmt.Bind(1, taskID);
    // MAX over no rows is null, and a result of 0 or less is also answered with -1, so callers see
    // one value for "no windows".
    if (!stmt.Step() || stmt.IsNull(0))
        return -1;
    const int n = stmt.ColumnInt(0);
    return n > 0 ? n : -1;
}

int TDatabaseHandler::getNumberOfDataPoints(int taskId, bool isBH)
{
    if (!isBH) {
        // Every task of a project is counted when the project list opens;
        // one pass over the values counts them all, and the counts are kept
        // while the file is unchanged.
        const FileStamp stamp = StampOf(m_path);
        // The cache is rebuilt whenever the file's stamp differs from the one it was built for.
        if (!m_pointCounts || !(stamp == m_pointCountStamp)) {
            // The old counts are dropped before the recount, so a recount that throws leaves no
            // stale map behind. The next call then tries again.
            m_pointCounts.reset();
            m_pointCounts = CountSurfacePoints();
            m_pointCountStamp = stamp;
        }
        const auto it = m_pointCounts->find(taskId);
        // A task with no counted point gives 0, the same answer the borehole branch gives when its
        // query has no row.
        return it == m_pointCounts->end() ? 0 : it->second;
    }
    TSQLiteConnection db = Open();
    TSQLiteStatement stmt = db.Prepare(kPointCountBoreholeSql);
    stmt.Bind(1, taskId);
    if (!stmt.Step()) {
        Notice("Cannot find data values for specified task", "getNumberOfDataPoints");
        return 0;
    }
    return stmt.ColumnInt(0);
}

std::unordered_map<int, int> TDatabaseHandler::CountSurfacePoints()
{
    // Ready data points with at least one value row of their own task on a
    // receiver or transmitter channel.
    TSQLiteConnection db = Open();
    // One point id can appear in DP_ABMN under several tasks. Each (point, task) pair carries its
    // own counted flag.
    std::unordered_map<int, std::vector<std::pair<int, bool>>> tasksOf;  // point id -> (task, counted)
    {
        TSQLiteStatement points = db.Prepare("SELECT ID, TaskID FROM DP_ABMN WHERE ready <> 0 AND ID >= 0");
        while (points.Step()) {
            auto& tasks = tasksOf[points.ColumnInt(0)];
            const int task = points.ColumnInt(1);
            if (std::none_of(tasks.begin(), tasks.end(), [&](const auto& t) { return t.first == task; }))
                tasks.emplace_back(task, false);
        }
    }
    std::unordered_map<int, int> counts;
    // NOT INDEXED makes the values table be read in one sequential scan.
    TSQLiteStatement values = db.Prepare("SELECT DPID, TaskID FROM DPV NOT INDEXED WHERE DPID >= 0 AND Channel <> 0");
    while (values.Step()) {
        const auto it = tasksOf.find(values.ColumnInt(0));
        if (it == tasksOf.end())
            continue;
        const int task = values.ColumnInt(1);
        for (auto& [pointTask, counted] : it->second) {
            // The flag makes a point count once for its task, however many values it has. For
            // example, point 7 of task 2 with 30 value rows adds 1 to task 2.
            if (pointTask == task && !counted) {
                counted = true;
                ++counts[task];
            }
        }
    }
    return counts;
}

TCoordinate TDatabaseHandler::getTaskCoordinate(int taskId)
{
    TSQLiteConnection db = Open();
    TSQLiteStatement stmt =
        db.Prepare("SELECT AVG(PosLatitude), AVG(PosLongitude) FROM Measures JOIN DPV ON Measures.ID = "
                   "DPV.MeasureID WHERE TaskID = ? AND PosLatitude <> 0 AND PosLongitude <> 0;");
    stmt.Bind(1, taskId);
    TCoordinate c;
    if (!stmt.Step()) {
        Notice("Cannot find coordinates for specified task", "getTaskCoordinate");
        c.Latitude = c.Longitude = -1;
        return c;
    }
    c.Latitude = stmt.ColumnDouble(0);
    c.Longitude = stmt.ColumnDouble(1);
    // A zero from the averages is mapped to the same -1 as a missing row, so callers have a single
    // "no coordinate" value.
    if (c.Latitude == 0)
        c.Latitude = -1;
    if (c.Longitude == 0)
        c.Longitude = -1;
    return c;
}

TTaskMode TDatabaseHandler::getTaskMode(int taskId)
{
    TSQLiteConnection db = Open();
    // Whether one ready IP value exists: the search stops at the first one
    // instead of counting every IP value of the task.
    TSQLiteStatement stmt =
        db.Prepare("SELECT EXISTS(SELECT 1 FROM DPV JOIN DP_ABMN ON DPV.DPID = DP_ABMN.ID WHERE DPV.TaskId = "
                   "DP_ABMN.taskID AND Ready <> 0 AND SeqNum = 1 AND DPV.TaskID = ? AND DataTypeID = ?);");
    // Type 3 is the value type that ApplyValue stores into the IP record, so the task counts as IP
    // when one ready window-1 value of that type exists.
    stmt.BindAll(taskId, 3);
    if (!stmt.Step()) {
        Notice("Problem executing database query", "getTaskMode");
        return eTaskModeNone;
    }
    return stmt.ColumnInt(0) > 0 ? eTaskModeIP : eTaskModeResistivity;
}

std::string TDatabaseHandler::getTaskName(int taskId)
{
    TSQLiteConnection db = Open();
    TSQLiteStatement stmt = db.Prepare("SELECT Name FROM Tasks WHERE ID = ?");
    stmt.Bind(1, taskId);
    if (!stmt.Step()) {
        Notice("Cannot find name for specified task", "getTaskName");
        return {};
    }
    return stmt.ColumnText(0);
}

DateTime TDatabaseHandler::getTaskTime(int taskId)
{
    std::string text;
    {
        TSQLiteConnection db = Open();
        TSQLiteStatement stmt = db.Prepare("SELECT Time FROM Tasks WHERE ID = ?");
        stmt.Bind(1, taskId);
        if (!stmt.Step()) {
            Notice("Cannot find time for specified task", "getTaskTime");
            return {};
        }
        text = stmt.ColumnText(0);
    }
    // The time is parsed after the connection's scope has ended. A bad time only raises a notice.
    return ReadTime(text, taskId, "getTaskTime");
}

DateTime TDatabaseHandler::getFirstTaskTime()
{
    return FirstTime("Select Time from Tasks Order By ROWID Limit 1", "first task time", "getFirstTaskTime");
}

DateTime TDatabaseHandler::getFirstLogTime()
{
    return FirstTime("Select Time from Log Order By ROWID Limit 1", "first log time", "getFirstLogTime");
}

DateTime TDatabaseHandler::FirstTime(const char* sql, const std::string& what, const char* proc)
{
    TSQLiteConnection db = Open();
    TSQLiteStatement stmt = db.Prepare(sql);
    if (!stmt.Step()) {
        Notice("Cannot find " + what, proc);
        return {};
    }
    if (const auto time = DateTime::Parse(stmt.ColumnTextView(0)))
        return *time;
    Notice("Cannot read the " + what + " \"" + stmt.ColumnText(0) + "\"", proc);
    return {};
}

int TDatabaseHandler::getArrayCode(int taskID)
{
    TSQLiteConnection db = Open();
    TSQLiteStatement stmt = db.Prepare("SELECT ArrayCode FROM Tasks WHERE ID = ?");
    stmt.Bind(1, taskID);
    if (!stmt.Step()) {
        Notice("Cannot find ArrayCode for specified task", "getArrayCode");
        return 0;
    }
    return stmt.ColumnInt(0);
}

// All outputs come from one Tasks row. When the row is missing, the outputs keep whatever the
// caller passed in.
bool TDatabaseHandler::TaskBasics(int piTaskId, std::string& psName, DateTime& piTime, TPosition& precSpacing,
                                  int& piArrayCode)
{
    std::string time;
    {
        TSQLiteConnection db = Open();
        TSQLiteStatement stmt =
            db.Prepare("SELECT Name, SpacingX, SpacingY, SpacingZ, ArrayCode, Time FROM Tasks WHERE ID = ?;");
        stmt.Bind(1, piTaskId);
        if (!stmt.Step()) {
            Notice("Cannot read basic values for the specified task, Id: " + std::to_string(piTaskId),
                   "TaskBasics");
            return false;
        }
        psName = stmt.ColumnText(0);
        precSpacing = {stmt.ColumnDouble(1), stmt.ColumnDouble(2), stmt.ColumnDouble(3)};
        piArrayCode = stmt.ColumnInt(4);
        time = stmt.ColumnText(5);
    }
    piTime = ReadTime(time, piTaskId, "TaskBasics");
    return false;
}

TProjectInfo TDatabaseHandler::getProjectInfo()
{
    TSQLiteConnection db = Open();
    TSQLiteStatement stmt = db.Prepare("SELECT Time, TaskID, InstrumentSerial, InstrumentSoftware FROM Sessions");
    TProjectInfo info;
    while (stmt.Step())
        info.Session.push_back({stmt.ColumnText(0), stmt.ColumnInt(1), stmt.ColumnText(2), stmt.ColumnText(3)});
    info.NoOfSessions = int(info.Session.size());
    return info;
}

TIntegerArray TDatabaseHandler::getTaskIDs()
{
    TSQLiteConnection db = Open();
    TSQLiteStatement count = db.Prepare("SELECT COUNT(*) FROM Tasks");
    TIntegerArray ids;
    // The count only sizes the reservation. The ids are collected by a second query.
    if (count.Step())
        ids.reserve(size_t(std::max(0, count.ColumnInt(0))));
    TSQLiteStatement stmt = db.Prepare("SELECT ID FROM Tasks");
    while (stmt.Step())
        ids.push_back(stmt.ColumnInt(0));
    return ids;
}

TIntegerArray TDatabaseHandler::getTaskSessions(int piTaskId)
{
    TSQLiteConnection db = Open();
    TSQLiteStatement stmt = db.Prepare("SELECT ID FROM Sessions WHERE TaskId=?");
    stmt.Bind(1, piTaskId);
    TIntegerArray ids;
    while (stmt.Step())
        ids.push_back(stmt.ColumnInt(0));
    return ids;
}

TAcqSettings TDatabaseHandler::getACQSettings(int piTaskID, int piSessionID)
{
    TSQLiteConnection db = Open();
    TSQLiteStatement stmt = db.Prepare("SELECT Setting, Value FROM AcqSettings WHERE key1 = ? AND key2 = ?");
    stmt.BindAll(piTaskID, piSessionID);
    TAcqSettings settings;
    while (stmt.Step())
        AppendSetting(settings, stmt);
    return settings;
}

TAcqSettings TDatabaseHandler::getACQSettings(int piTaskID)
{
    TSQLiteConnection db = Open();
    // Auto and key2 are selected but AppendSetting reads only columns 0 and 1. Settings from every
    // session of the task end up in one list.
    TSQLiteStatement stmt = db.Prepare("SELECT Setting, Value, Auto, key2 FROM AcqSettings WHERE key1=?");
    stmt.Bind(1, piTaskID);
    TAcqSettings settings;
    while (stmt.Step())
        AppendSetting(settings, stmt);
    return settings;
}

std::vector<TGenericSetting> TDatabaseHandler::getTaskSettings(int taskID)
{
    TSQLiteConnection db = Open();
    TSQLiteStatement stmt = db.Prepare("SELECT Setting, Value FROM TaskSettings WHERE key1 = ?;");
    stmt.Bind(1, taskID);
    std::vector<TGenericSetting> settings;
    while (stmt.Step())
        settings.push_back({stmt.ColumnText(0), stmt.ColumnText(1)});
    return settings;
}

TInstrumentData TDatabaseHandler::getInstrumentData(int taskID)
{
    TSQLiteConnection db = Open();
    TSQLiteStatement stmt = db.Prepare(
        "SELECT InstrumentSerial, InstrumentSoftware, TransmitterSoftware FROM Sessions WHERE TaskID = ? LIMIT 1;");
    stmt.Bind(1, taskID);
    // A task with no session gets "?" for each field, the same placeholder the USF export uses.
    if (!stmt.Step())
        return {"?", "?", "?"};
    return {stmt.ColumnText(0), stmt.ColumnText(1), stmt.ColumnText(2)};
}

std::vector<TInstrumentData> TDatabaseHandler::getInstrumentIDAndVersionForAllSessions(int taskID)
{
    TSQLiteConnection db = Open();
    TSQLiteStatement stmt = db.Prepare("SELECT InstrumentSerial, InstrumentSoftware FROM Sessions WHERE TaskID = ?;");
    stmt.Bind(1, taskID);
    std::vector<TInstrumentData> list;
    while (stmt.Step())
        list.push_back({stmt.ColumnText(0), stmt.ColumnText(1), {}});
    return list;
}

std::map<int, double> TDatabaseHandler::createDepthMap()
{
    TSQLiteConnection db = Open();
    TSQLiteStatement stmt =
        db.Prepare("SELECT Measures.ID, PosZ FROM Measures JOIN Positions ON Measures.PositionId = Positions.ID;");
    std::map<int, double> depths;
    // A measure id that appears more than once keeps the depth of its last row.
    while (stmt.Step())
        depths[stmt.ColumnInt(0)] = stmt.ColumnDouble(1);
    return depths;
}

bool TDatabaseHandler::isChannelUsed(int channel, int taskID, int measureID)
{
    TSQLiteConnection db = Open();
    TSQLiteStatement stmt = db.Prepare("SELECT COUNT(*) FROM DPV WHERE taskID = ? AND measureID = ? AND Channel = ?");
    stmt.BindAll(taskID, measureID, channel);
    return stmt.Step() && stmt.ColumnInt(0) > 0;
}

std::vector<TTaskLog> TDatabaseHandler::getLogsFromDatabase(int taskId)
{
    TSQLiteConnection db = Open();
    TSQLiteStatement stmt =
        db.Prepare("SELECT Time, PosLatitude, PosLongitude, PosQuality, EventSources.Name, MeasureID, What FROM Log "
                   "JOIN EventSources ON SourceTypeID = EventSources.ID WHERE TaskID = ?;");
    stmt.Bind(1, taskId);
    std::vector<TTaskLog> logs;
    while (stmt.Step())
        logs.push_back({stmt.ColumnText(0), stmt.ColumnDouble(1), stmt.ColumnDouble(2), stmt.ColumnInt(3),
                        stmt.ColumnText(4), stmt.ColumnInt(5), stmt.ColumnText(6)});
    return logs;
}

void TDatabaseHandler::getTaskStations(int piTaskId, TStations& pcStations)
{
    TSQLiteConnection db = Open();
    TSQLiteStatement stations =
        db.Prepare("SELECT Id, SpreadPositionId, PosX, PosY, PosZ, Time FROM Stations WHERE Stations.TaskId=?;");
    stations.Bind(1, piTaskId);
    // Each station starts with zero latitude, longitude and quality. The GPS query below fills
    // these for stations whose measures have a good enough fix.
    while (stations.Step())
        pcStations.Add(std::make_unique<TStation>(stations.ColumnInt(0), stations.ColumnInt(1),
                                                  stations.ColumnDouble(2), stations.ColumnDouble(3),
                                                  stations.ColumnDouble(4), 0.0, 0.0, 0, stations.ColumnText(5)));
    // Only measures with PosQuality of 2 or more enter the per-station averages.
    TSQLiteStatement gps = db.Prepare(
        "SELECT Stations.Id, PosQuality, AVG(PosLatitude), AVG(PosLongitude) FROM Measures, Stations WHERE  "
        "Measures.PosQuality>=2 AND Stations.Id=Measures.StationId AND Stations.TaskId=? GROUP BY Stations.Id;");
    gps.Bind(1, piTaskId);
    while (gps.Step()) {
        TStation* station = pcStations.Item(pcStations.IndexOf(gps.ColumnInt(0)));
        // A station id from the query that is not in the list gets a null item and is skipped.
        if (!station)
            continue;
        station->PosQuality = gps.ColumnInt(1);
        station->Latitude = gps.ColumnDouble(2);
        station->Longitude = gps.ColumnDouble(3);
    }
}

std::unique_ptr<TElectrodeContactTestData> TDatabaseHandler::getElectrodeContactTestData(int taskId)
{
    TSQLiteConnection db = Open();
    TSQLiteStatement count = db.Prepare(kContactCountSql);
    count.Bind(1, taskId);
    // n counts the latest test of every position, but the row query keeps only tests with status
    // 4. The arrays are sized to n and any entries not read stay at zero.
    const int n = count.Step() ? std::max(0, count.ColumnInt(0)) : 0;
    auto data = std::make_unique<TElectrodeContactTestData>(n);
    TPositionArray positions(size_t(n), TPosition{});
    std::vector<double> resistances(size_t(n), 0.0), currents(size_t(n), 0.0);

    TSQLiteStatement spacingStmt = db.Prepare("SELECT SpacingX, SpacingY, SpacingZ FROM Tasks WHERE ID = ?;");
    spacingStmt.Bind(1, taskId);
    TPosition s;
    if (spacingStmt.Step())
        s = {spacingStmt.ColumnDouble(0), spacingStmt.ColumnDouble(1), spacingStmt.ColumnDouble(2)};

    TSQLiteStatement rows = db.Prepare(kContactRowsSql);
    rows.Bind(1, taskId);
    for (size_t i = 0; i < size_t(n) && rows.Step(); ++i) {
        // Stored positions are in spacing units. For example, PosX 3 with a spacing X of 5 gives
        // 15 m.
        positions[i] = {rows.ColumnDouble(0) * s.X, rows.ColumnDouble(1) * s.Y, rows.ColumnDouble(2) * s.Z};
        resistances[i] = rows.ColumnDouble(3);
        currents[i] = rows.ColumnDouble(4);
    }
    data->setElectrodePositions(std::move(positions));
    data->setCurrentValues(std::move(currents));
    data->setResistanceValues(std::move(resistances));

    TSQLiteStatement dims = db.Prepare(kContactDimensionsSql);
    dims.Bind(1, taskId);
    if (dims.Step()) {
        // An axis counts as varying only when at least two distinct values occur among the tests
        // with current above 0.
        data->setHasXValues(dims.ColumnInt(0) >= 2);
        data->setHasYValues(dims.ColumnInt(1) >= 2);
        data->setHasZValues(dims.ColumnInt(2) >= 2);
    }
    return data;
}

// ------------------------------------------------------------- one measure

bool TDatabaseHandler::getMeasureRange(int MeasureId)
{
    TSQLiteConnection db = Open();
    TSQLiteStatement stmt =
        db.Prepare("SELECT MeasureID,  Channel,  DataValue,  ADRange FROM DPV WHERE  Channel > 0 AND  ((DatatypeID "
                   "= 7) OR (DatatypeID = 6)) AND (DPV.MeasureID = ?) ORDER BY DPV.Channel;");
    stmt.Bind(1, MeasureId);
    TADCalibration& calibration = ADCalibration();
    bool any = false;
    while (stmt.Step()) {
        any = true;
        const int channel = stmt.ColumnInt(1);
        // A channel outside 1..ADChannelCount is skipped, but its row still makes the result true.
        if (channel < 1 || channel > ADChannelCount)
            continue;
        const int index = channel - 1;
        calibration.SetADChannelRange(index, ADRangeOfCode(stmt.ColumnInt(3), calibration.ADChannelRange(index)));
    }
    return any;
}

int TDatabaseHandler::getMeasureSampleRate(int piMeasureId)
{
    constexpr const char* proc = "getMeasureSampleRate";
    int base = 0, rate = 0, result = 0;
    {
        TSQLiteConnection db = Open();
        TSQLiteStatement session = db.Prepare("SELECT SessionID FROM Measures WHERE ID=?;");
        session.Bind(1, piMeasureId);
        if (!session.Step()) {
            Notice("Cannot find SessionId for measure ID: " + std::to_string(piMeasureId), proc);
        } else {
            const int sessionId = session.ColumnInt(0);
            TSQLiteStatement value = db.Prepare("SELECT Value FROM AcqSettings WHERE key2=? AND Setting=?;");
            value.BindAll(sessionId, "BaseFreqHz");
            if (!value.Step()) {
                Notice("Cannot find BaseFreqHz value", proc);
            } else {
                base = value.ColumnInt(0);
                // The same statement is reset and rebound for the second setting, instead of being
                // prepared again.
                value.Reset();
                value.BindAll(sessionId, "SampleRateHz");
                if (!value.Step()) {
                    Notice("Cannot find SampleRateHz value", proc);
                } else {
                    rate = value.ColumnInt(0);
                    // The product is taken in 64 bits, and the integer division truncates. For
                    // example, base 60 and rate 1000 give 60 × 1000 / 50 = 1200.
                    const std::int64_t scaled = std::int64_t(base) * rate / 50;
                    // Damaged settings: no rate rather than the low 32 bits of one.
                    if (scaled < std::numeric_limits<int>::min() || scaled > std::numeric_limits<int>::max())
                        Notice("Sample rate out of range: BaseFreqHz " + std::to_string(base) + ", SampleRateHz " +
                                   std::to_string(rate),
                               proc);
                    else
                        result = int(scaled);
                }
            }
        }
    }
    // The trace is written on every path. When a look-up fails, its values are the zeros set at
    // the start.
    Trace().Trace("BaseFreq: " + std::to_string(base) + " Origin-samplerate: " + std::to_string(rate) +
                  "  Actual-samplerate: " + std::to_string(result));
    return result;
}

std::vector<std::string> TDatabaseHandler::getMeasurementInformation(int MeasureId, int taskID)
{
    const TPosition spacing = getElectrodeSpacing(taskID);
    std::vector<std::string> lines;
    lines.push_back("MeasureId = " + std::to_string(MeasureId));
    lines.push_back("Ch    A[m]    B[m]    M[m]    N[m]    rho-a        Range");
    TSQLiteConnection db = Open();
    TSQLiteStatement stmt =
        db.Prepare("SELECT MeasureID, Channel, APosX AS A, BPosX AS B, MPosX AS M, NPosX AS N, DataValue, ADRange "
                   "FROM DPV, DP_ABMN WHERE  Channel > 0 AND (DatatypeID = 2) AND (DPV.DPID = DP_ABMN.ID) AND "
                   "(DPV.MeasureID = ?) ORDER BY DPV.Channel;");
    stmt.Bind(1, MeasureId);
    // Each entry is where a column ends. Every field is cut to 8 characters and padded to its
    // stop, and the last field (ADRange) is not padded. Columns 2-5 are positions scaled by
    // spacing X. For example, channel "3" is padded to 6 characters before A.
    static constexpr size_t kPads[] = {6, 14, 22, 30, 38, 51};
    while (stmt.Step()) {
        std::string line;
        for (int column = 1; column <= 7; ++column) {
            std::string field = column >= 2 && column <= 5 ? FormatGeneral(stmt.ColumnDouble(column) * spacing.X)
                                                           : stmt.ColumnText(column);
            line += field.substr(0, 8);
            if (column <= 6 && line.size() < kPads[column - 1])
                line.resize(kPads[column - 1], ' ');
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// ------------------------------------------------------------------ dataset

namespace {

// What a load builds up besides the dataset.
struct LoadState {
    // Owns the rows being built. Surface, Borehole, KeepRows and SplitChannels each replace it
    // with a new dataset.
    std::unique_ptr<TTaskDataset> ds;
    // Twelve numbers per row: x, y and z for A, B, M and N in that order. Finish looks up switch
    // addresses with them.
    std::vector<std::array<double, 12>> units;  // stored electrode positions per row (spacing units)
    std::vector<char> windowCountRow;           // the row had a window-count row (type 3, window 0)
    int windowLimit = TIPdata::MaxIP;           // windows above it are not stored
    // Counted so that Finish can raise one notice for the whole load.
    int zeroResistances = 0;
};

// Makes room for window k in every row. While the task's window count is
// not yet known the columns grow by doubling, not one window at a time.
void Widen(TTaskDataset& ds, int k)
{
    // For example, with 3 windows a k of 4 widens to max(4, 6) = 6, and a k of 10 widens to 10.
    // Starting from 0, the counts go 1, 2, 4 as k runs 1, 2, 3.
    if (k > ds.number_of_ip_values())
        ds.setNumberOfIPValues(std::max(k, 2 * ds.number_of_ip_values()));
}

// One stored value into its row.
void ApplyValue(LoadState& s, int r, int type, double v, double sdev, int channel, int k)
{
    TTaskDataset& ds = *s.ds;
    const size_t row = size_t(r);
    switch (type) {
    case 1:
        // Type-1 and type-7 rows on channel 13 are skipped here. Those are the rows the voltage
        // views read.
        if (channel != 13)
            ds.SP[row] = v;
        break;
    case 2: ds.Rho[row] = v; break;
    case 3:
        // Window 0 carries no window value. It only marks the row, so Finish can give the row the
        // task's window count.
        if (k == 0) {
            s.windowCountRow[row] = 1;
        } else if (k >= 1 && k <= s.windowLimit) {
            Widen(ds, k);
            // Stored window values are multiplied by 1000. ExportToTxt's divisor reverses this for
            // chargeability in msec mode.
            ds.IP.WindowRef(r, k) = v * 1000;
        }
        break;
    case 5:
        ds.R[row] = v;
        if (v != 0) {
            // The variation is given in percent. For example, sdev 0.02 on R = 4 gives 0.5. A zero
            // resistance gets -1 and is counted for the notice.
            ds.VarCoef[row] = sdev / std::abs(v) * 100;
        } else {
            ds.VarCoef[row] = -1;
            ++s.zeroResistances;
        }
        break;
    case 7:
        if (channel != 13)
            ds.Vr[row] = v;
        break;
    case 9:
        if (k >= 1 && k <= s.windowLimit) {
            Widen(ds, k);
            ds.Vip.WindowRef(r, k) = v * 1000;
        }
        break;
    case 13: ds.LTemp[row] = v; break;
    default: break;
    }
}

// Which stored value a cell of a row holds, when the values arrive in no
// particular order: a cell keeps the value of the latest (window, channel)
// in sort order, and of rows with the same type, window and channel the one
// read first, as a load grouped by them and read in that order would.
class ValueOwners {
public:
    explicit ValueOwners(size_t rows) : m_scalars(rows), m_windows(rows) {}

    // True when the value may be stored into its row.
    bool Claim(size_t row, int type, int k, int channel)
    {
        switch (type) {
        case 1:
        case 7:
            // Channel-13 rows of types 1 and 7 are always claimed, since ApplyValue ignores them
            // anyway.
            return channel == 13 || ClaimScalar(row, type == 1 ? 0 : 1, k, channel);
        case 2: return ClaimScalar(row, 2, k, channel);
        case 5: return ClaimScalar(row, 3, k, channel);
        case 13: return ClaimScalar(row, 4, k, channel);
        case 3:
        case 9:
            // Windows outside 1..MaxIP are claimed without tracking. ApplyValue then drops or
            // marks them according to the window limit.
            return k < 1 || k > TIPdata::MaxIP || ClaimWindow(row, type == 3 ? 0 : 1, k, channel);
        default: return true;
        }
    }

private:
    struct Scalars {
        std::array<std::int64_t, 5> key{};
        unsigned char set = 0;  // one bit per cell
    };
    bool ClaimScalar(size_t row, int cell, int k, int channel)
    {
        Scalars& s = m_scalars[row];
        // The window goes in the high 32 bits and the channel, shifted to be non-negative, in the
        // low 32. So (k 2, channel 3) outranks (k 1, channel 12). An equal key is refused, so the
        // value read first keeps the cell.
        const std::int64_t key = std::int64_t(k) * (std::int64_t(1) << 32) + (std::int64_t(channel) - INT32_MIN);
        const unsigned char bit = static_cast<unsigned char>(1u << cell);
        if ((s.set & bit) && key <= s.key[size_t(cell)])
            return false;
        s.set |= bit;
        s.key[size_t(cell)] = key;
        return true;
    }
    // The channel that wrote each window of the IP or IP-voltage record.
    bool ClaimWindow(size_t row, int record, int k, int channel)
    {
        std::vector<std::int64_t>& held = m_windows[row][size_t(record)];
        // The per-window owners grow to k on demand. The minimum int64 marks a window that no
        // channel has written yet.
        if (held.size() < size_t(k))
            held.resize(size_t(k), std::numeric_limits<std::int64_t>::min());
        std::int64_t& owner = held[size_t(k - 1)];
        // A higher channel takes the window over. The same channel or a lower one keeps the owner
        // that is already there.
        if (owner != std::numeric_limits<std::int64_t>::min() && channel <= owner)
            return false;
        owner = channel;
        return true;
    }

    std::vector<Scalars> m_scalars;
    std::vector<std::array<std::vector<std::int64_t>, 2>> m_windows;
};

// Electrode positions in metres from the stored units; `depth` is added to
// every height (borehole tasks).
void ApplyGeometry(LoadState& s, int r, const TPosition& spacing, const TPosition& focus, double depth,
                   std::string_view key)
{
    TTaskDataset& ds = *s.ds;
    const auto& u = s.units[size_t(r)];
    // Electrode e reads u[3e], u[3e+1] and u[3e+2], so M (e = 2) reads indices 6 to 8. Each axis
    // is scaled by its own spacing.
    auto electrode = [&](int e) {
        return TPosition{u[size_t(3 * e)] * spacing.X, u[size_t(3 * e + 1)] * spacing.Y,
                         u[size_t(3 * e + 2)] * spacing.Z + depth};
    };
    ds.ElectrodeArrayA[size_t(r)] = electrode(0);
    ds.ElectrodeArrayB[size_t(r)] = electrode(1);
    ds.ElectrodeArrayM[size_t(r)] = electrode(2);
    ds.ElectrodeArrayN[size_t(r)] = electrode(3);
    // The focus point is not scaled by the spacing. Only the depth is added to its height.
    ds.FocusPoint[size_t(r)] = {focus.X, focus.Y, focus.Z + depth};
    ds.DpKey[size_t(r)] = key;
}

// The columns a row takes from its measure.
struct MeasureColumns {
    std::string time, note;
    int cycles = 0;
    double pint = 0, pext = 0, temp = 0, latitude = 0, longitude = 0;
    int station = 0;
};

void ApplyMeasure(TTaskDataset& ds, size_t row, const MeasureColumns& m)
{
    ds.MeasTime[row] = m.time;
    ds.StationId[row] = m.station;
    ds.Note[row] = m.note;
    ds.Cycles[row] = m.cycles;
    ds.Pint[row] = m.pint;
    ds.Pext[row] = m.pext;
    ds.Temp[row] = m.temp;
    ds.Latitude[row] = m.latitude;
    ds.Longitude[row] = m.longitude;
}

// The rows of `s.ds` whose `keep` flag is set, in order, with their stored
// positions and window-count flags.
void KeepRows(LoadState& s, const std::vector<char>& keep)
{
    // Columns and flags are copied, and each kept row is moved to the next free index. A new id
    // map is built, so old row numbers stop being valid.
    const TTaskDataset& from = *s.ds;
    int rows = 0;
    for (char k : keep)
        rows += k ? 1 : 0;
    auto out = std::make_unique<TTaskDataset>(rows);
    out->setNumberOfIPValues(from.number_of_ip_values());
    out->hasIP = from.hasIP;
    out->hasCurrent = from.hasCurrent;
    out->hasVoltage = from.hasVoltage;
    out->isBHData = from.isBHData;
    std::vector<std::array<double, 12>> units;
    std::vector<char> windowCountRow;
    units.reserve(size_t(rows));
    int r = 0;
    for (size_t i = 0; i < keep.size(); ++i) {
        if (!keep[i])
            continue;
        from.CopyDataRow(int(i), r, *out);
        out->dataPointIDtoIndex->emplace(from.DPID[i], r);
        units.push_back(s.units[i]);
        windowCountRow.push_back(s.windowCountRow[i]);
        ++r;
    }
    s.ds = std::move(out);
    s.units = std::move(units);
    s.windowCountRow = std::move(windowCountRow);
}

// The load of one task's dataset on one open connection.
class TaskLoad {
public:
    TaskLoad(const TSQLiteConnection& db, int taskId, const TPosition& spacing, bool isBH)
        : m_db(db), m_taskId(taskId), m_spacing(spacing), m_isBH(isBH), m_bar(StatusBarController())
    {
    }

    // Each fills the rows of its kind of task; false when the task has none.
    bool Surface();
    bool Borehole();
    // Window counts, switch addresses and the split into channels.
    void Finish();

    // The dataset is moved out, so a second call returns null.
    std::unique_ptr<TTaskDataset> Result() { return std::move(m_state.ds); }

    static constexpr const char* kProc = "getTaskValues";

private:
    void StartRun(int rows)
    {
        // Any earlier dataset and its per-row state are discarded, so a run always starts from
        // empty rows.
        m_state.ds = std::make_unique<TTaskDataset>(rows);
        m_state.units.assign(size_t(rows), {});
        m_state.windowCountRow.assign(size_t(rows), 0);
        m_state.ds->isBHData = m_isBH;
    }
    // Three steps per row: geometry, values and switch addresses.
    void StartProgress(int rows)
    {
        // Surface advances 2 steps per row in its measure pass and Borehole 1 each in its geometry
        // and value passes. Finish then adds 1 per row for switch addresses.
        if (rows > 0)
            m_run = m_bar.progressBarInitProcess(3 * rows, "Reading database...");
    }
    // The transmitter's current and voltage per measure, through two views.
    void WriteViews()
    {
        // The flag is shared by both views. If the first one falls back to TEMP, the second is
        // created as TEMP directly.
        bool temporaryViews = false;
        ReplaceView(m_db, "currentView", ViewDefinition(kCurrentViewHead, 14, 6), temporaryViews);
        ReplaceView(m_db, "voltageView", m_isBH ? kVoltageViewBorehole : ViewDefinition(kVoltageViewHead, 13, 7),
                    temporaryViews);
    }
    void WindowsOverflow(int windows)
    {
        Notice("IP windows above " + std::to_string(TIPdata::MaxIP) + " of task " + std::to_string(m_taskId) +
                   " were left out (the task names " + std::to_string(windows) + ")",
               kProc);
    }
    void SplitChannels();

    const TSQLiteConnection& m_db;
    const int m_taskId;
    const TPosition m_spacing;
    const bool m_isBH;
    TStatusBarControllerClass& m_bar;
    int m_run = -1;
    int m_channels = 0;  // receiver channels per data point when more than one
    LoadState m_state;
};

bool TaskLoad::Surface()
{
    // A surface task is read in one pass over its values: every ready
    // data point of the task that has a value row on a measure, in the
    // order of its id. The row's measure columns come from its value that
    // sorts first by type, window and channel; a cell holds the value that
    // sorts last (see ValueOwners).
    struct Candidate {
        int id;
        std::array<double, 12> units;
        TPosition focus;
        std::string key;
    };
    std::vector<Candidate> candidates;
    {
        TSQLiteStatement points = m_db.Prepare(
            "SELECT ID, APosX, APosY, APosZ, BPosX, BPosY, BPosZ, MPosX, MPosY, MPosZ, NPosX, NPosY, NPosZ, "
            "FocusX, FocusY, FocusZ, DPKEY FROM DP_ABMN WHERE TaskID = ? AND ready <> 0 AND ID >= 0 ORDER BY ID");
        points.Bind(1, m_taskId);
        while (points.Step()) {
            Candidate c{points.ColumnInt(0), {}, {}, points.ColumnText(16)};
            // Rows come in id order, so a repeated id follows its first row and only that first
            // row is kept.
            if (!candidates.empty() && candidates.back().id == c.id)
                continue;
            for (int k = 0; k < 12; ++k)
                c.units[size_t(k)] = points.ColumnDouble(1 + k);
            c.focus = {points.ColumnDouble(13), points.ColumnDouble(14), points.ColumnDouble(15)};
            candidates.push_back(std::move(c));
        }
    }
    // The run starts before the empty check, so a task without points still leaves an empty
    // dataset behind.
    StartRun(int(candidates.size()));
    if (candidates.empty())
        return false;
    std::unordered_map<int, int> candidateOf;
    candidateOf.reserve(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) {
        Candidate& c = candidates[i];
        candidateOf.emplace(c.id, int(i));
        m_state.units[i] = c.units;
        // Geometry is written for every candidate. Rows that turn out to have no value are dropped
        // later by KeepRows.
        ApplyGeometry(m_state, int(i), m_spacing, c.focus, 0.0, c.key);
        m_state.ds->DPID[i] = c.id;
    }
    // The views are still replaced in the file, even though this pass reads currents and voltages
    // straight from the values.
    WriteViews();
    // The views' rows (transmitter current and voltage per measure, the first
    // of a measure) are gathered in the same pass as the values.
    std::unordered_map<int, double> currents, voltages;
    std::unordered_map<int, int> measureOf;
    std::vector<MeasureColumns> measures;
    {
        TSQLiteStatement stmt = m_db.Prepare("SELECT ID, Time, Note, MCycles, IntPowerVolt, ExtPowerVolt, Temp, "
                                           "PosLatitude, PosLongitude, StationId FROM Measures");
        while (stmt.Step()) {
            // A repeated measure id keeps its first row's columns.
            if (!measureOf.try_emplace(stmt.ColumnInt(0), int(measures.size())).second)
                continue;
            measures.push_back({stmt.ColumnText(1), stmt.ColumnText(2), stmt.ColumnInt(3), stmt.ColumnDouble(4),
                                stmt.ColumnDouble(5), stmt.ColumnDouble(6), stmt.ColumnDouble(7),
                                stmt.ColumnDouble(8), stmt.ColumnInt(9)});
        }
    }
    // Per candidate: the (type, window, channel) key of its first value so far, its measure and channel.
    struct First {
        std::array<int, 3> key{};
        int measureId = 0;
        int measure = -1;
        int channel = 0;
    };
    std::vector<First> first(candidates.size());
    // Receiver channels with a self potential per candidate, counted on
    // measures marked ready, for the multi-channel check.
    std::unordered_set<int> readyMeasures;
    {
        TSQLiteStatement ready = m_db.Prepare("SELECT MeasureID FROM DP_Measure WHERE Ready <> 0");
        while (ready.Step())
            readyMeasures.insert(ready.ColumnInt(0));
    }
    // One bit per channel 1..12 at position "channel", which fits in 16 bits.
    std::vector<std::uint16_t> spChannels(candidates.size(), 0);
    ValueOwners owners(candidates.size());
    int maxWindow = 0;
    bool anyCurrent = false, anyVoltage = false;
    {
        // A plain scan in row order: an index on the values table would
        // only turn it into random reads.
        TSQLiteStatement values = m_db.Prepare(
            "SELECT DPID, MeasureID, DatatypeID, SeqNum, Channel, DataValue, DataSDev FROM DPV NOT INDEXED "
            "WHERE Channel <> 0");
        while (values.Step()) {
            const int measureId = values.ColumnInt(1);
            // A row without a measure or data point joins nothing (it is not
            // measure or point 0), though it still counts for the views.
            const bool joins = !values.IsNull(0) && !values.IsNull(1);
            const int channel = values.ColumnInt(4);
            // The first channel-14 type-6 value and the first channel-13 type-7 value of each
            // measure are kept, matching what the views would return first.
            if (channel == 14 || channel == 13) {
                const int type = values.ColumnInt(2);
                if (channel == 14 && type == 6) {
                    anyCurrent = true;
                    if (!values.IsNull(1))
                        currents.try_emplace(measureId, values.ColumnDouble(5));
                } else if (channel == 13 && type == 7) {
                    anyVoltage = true;
                    if (!values.IsNull(1))
                        voltages.try_emplace(measureId, values.ColumnDouble(5));
                }
            }
            const int dpid = values.ColumnInt(0);
            if (!joins || dpid < 0)
                continue;
            const auto c = candidateOf.find(dpid);
            if (c == candidateOf.end())
                continue;
            const auto m = measureOf.find(measureId);
            if (m == measureOf.end())
                continue;
            const int r = c->second;
            const int type = values.ColumnInt(2);
            const int k = values.ColumnInt(3);
            First& f = first[size_t(r)];
            const std::array<int, 3> key{type, k, channel};
            // The arrays compare in order of type, then window, then channel. For example, (1, 0,
            // 3) sorts before (2, 0, 1), so the type-1 value's measure and channel describe the
            // row.
            if (f.measure < 0 || key < f.key)
                f = {key, measureId, m->second, channel};
            // The SeqNum of every joined value counts toward the window total, whatever its type.
            maxWindow = std::max(maxWindow, k);
            if (type == 1 && channel >= 1 && channel <= 12 && readyMeasures.count(measureId))
                spChannels[size_t(r)] |= std::uint16_t(1u << channel);
            // In a surface load the window limit stays at MaxIP, so the claims and the limit use
            // the same bound.
            if (!owners.Claim(size_t(r), type, k, channel))
                continue;
            ApplyValue(m_state, r, type, values.ColumnDouble(5), values.ColumnDouble(6), channel, k);
        }
    }
    m_state.ds->hasCurrent = anyCurrent;
    m_state.ds->hasVoltage = anyVoltage;
    std::vector<char> seen(candidates.size(), 0);
    for (size_t i = 0; i < candidates.size(); ++i)
        seen[i] = first[i].measure >= 0;
    const int rows = int(std::count(seen.begin(), seen.end(), 1));
    if (rows == 0) {
        // Points without a value on a measure make no rows: an empty task.
        m_state.ds = std::make_unique<TTaskDataset>(0);
        return false;
    }
    const bool allSeen = rows == int(candidates.size());
    StartProgress(rows);
    TTaskDataset& ds = *m_state.ds;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const First& f = first[i];
        if (!seen[i])
            continue;
        // The 2 steps cover this row's geometry and values together.
        m_bar.progessBarStepProcess(m_run, 2);
        ApplyMeasure(ds, i, measures[size_t(f.measure)]);
        ds.MeasID[i] = f.measureId;
        ds.Channel[i] = f.channel;
        if (const auto it = currents.find(f.measureId); it != currents.end())
            ds.I[i] = it->second * 1000;
        if (const auto it = voltages.find(f.measureId); it != voltages.end())
            ds.Vout[i] = it->second;
    }
    if (maxWindow > TIPdata::MaxIP) {
        WindowsOverflow(maxWindow);
        maxWindow = TIPdata::MaxIP;
    }
    if (maxWindow >= 1) {
        ds.hasIP = true;
        ds.setNumberOfIPValues(maxWindow);
    }
    // The first candidate whose ready self-potential values span more than one channel sets the
    // channel count for the whole task.
    for (size_t i = 0; i < candidates.size() && m_channels == 0; ++i)
        if (std::popcount(spChannels[i]) > 1)
            m_channels = std::popcount(spChannels[i]);
    // When every candidate has a row, the ids map straight to their indices. Otherwise KeepRows
    // compacts the rows and builds the map itself.
    if (allSeen) {
        for (size_t i = 0; i < candidates.size(); ++i)
            ds.dataPointIDtoIndex->emplace(candidates[i].id, int(i));
    } else {
        KeepRows(m_state, seen);
    }
    return true;
}

bool TaskLoad::Borehole()
{
    // A borehole task: rows keyed by measure, heights from the measure's position.
    int n = 0;
    {
        TSQLiteStatement count = m_db.Prepare(kPointCountBoreholeSql);
        count.Bind(1, m_taskId);
        if (count.Step())
            n = count.ColumnInt(0);
    }
    StartRun(n);
    if (n == 0)
        return false;
    StartProgress(n);
    int windows = 0;
    {
        TSQLiteStatement ip = m_db.Prepare(kIPCountSql);
        ip.Bind(1, m_taskId);
        // A count query without a result row stops the load. MAX itself always yields one row.
        if (!ip.Step())
            throw std::runtime_error("Could not count number of IP Windows");
        windows = ip.ColumnInt(0);
    }
    if (windows > TIPdata::MaxIP) {
        WindowsOverflow(windows);
        windows = TIPdata::MaxIP;
    }
    if (windows >= 1) {
        m_state.ds->hasIP = true;
        m_state.ds->setNumberOfIPValues(windows);
    }
    // Windows above the task's count are never stored. A task without IP gets a limit of 0, so no
    // window values are kept.
    m_state.windowLimit = std::max(windows, 0);
    WriteViews();
    // The flags come from whether each view has any row. They decide below whether the view is
    // joined or a literal 0 is selected instead.
    m_state.ds->hasCurrent = m_db.QueryInt("SELECT Count(*) FROM currentView").value_or(0) > 0;
    m_state.ds->hasVoltage = m_db.QueryInt("SELECT Count(*) FROM voltageView").value_or(0) > 0;

    // Geometry: the first row of each measure takes the next dataset row.
    TDataPointIDMap& rowOf = *m_state.ds->dataPointIDtoIndex;
    int filled = 0;
    {
        TSQLiteStatement geo = m_db.Prepare(kGeometryBoreholeSql);
        geo.Bind(1, m_taskId);
        while (geo.Step()) {
            const int id = geo.ColumnInt(0);
            // A duplicate measure id, or one beyond the n counted rows, is skipped, so no row
            // index ever passes the allocation.
            if (filled >= n || !rowOf.try_emplace(id, filled).second)
                continue;
            m_bar.progessBarStepProcess(m_run);
            const int r = filled++;
            for (int k = 0; k < 12; ++k)
                m_state.units[size_t(r)][size_t(k)] = geo.ColumnDouble(1 + k);
            ApplyGeometry(m_state, r, m_spacing, {geo.ColumnDouble(13), geo.ColumnDouble(14), geo.ColumnDouble(15)},
                          geo.ColumnDouble(17), geo.ColumnTextView(16));
            m_state.ds->DPID[size_t(r)] = id;
            // Kept as stored: a log is written at these depths.
            m_state.ds->Depth[size_t(r)] = geo.ColumnDouble(17);
        }
    }
    if (filled < n) {
        // A measure without a position has no depth: it is left out
        // rather than failing the whole task.
        Notice("Data points of task " + std::to_string(m_taskId) + " without a position were left out: " +
                   std::to_string(n - filled),
               kProc);
        // The rows filled so far are exactly the first filled indices, so the keep mask is a
        // simple prefix.
        std::vector<char> keep(size_t(n), 0);
        std::fill_n(keep.begin(), filled, 1);
        rowOf.clear();
        KeepRows(m_state, keep);
    }

    // Values, with the conditional joins of the views.
    std::string sql = kValuesBoreholeSelect;
    if (m_state.ds->hasCurrent)
        sql += kJoinCurrent;
    else
        sql = ReplaceAll(sql, "currentValue", "0 as DummyData1");
    if (m_state.ds->hasVoltage)
        sql += kJoinVoltage;
    else
        sql = ReplaceAll(sql, "voltageValue", "0 as DummyData2");
    sql += kValuesBoreholeTail;
    TSQLiteStatement vals = m_db.Prepare(sql);
    vals.Bind(1, m_taskId);
    TTaskDataset& ds = *m_state.ds;
    bool havePrevious = false;
    int previous = 0, r = -1;
    while (vals.Step()) {
        const int id = vals.ColumnInt(2);
        // Rows arrive ordered by measure. The measure columns are written once, on the first row
        // of each measure.
        if (!havePrevious || id != previous) {
            havePrevious = true;
            previous = id;
            const auto row = ds.tryGetIndexOfDataPointID(id);
            r = row ? *row : -1;
            // An unknown measure sets r to -1, so the rest of its rows are skipped by the check
            // below until the id changes.
            if (r < 0)
                continue;
            m_bar.progessBarStepProcess(m_run);
            const size_t i = size_t(r);
            ApplyMeasure(ds, i,
                         {vals.ColumnText(1), vals.ColumnText(5), vals.ColumnInt(6), vals.ColumnDouble(7),
                          vals.ColumnDouble(8), vals.ColumnDouble(9), vals.ColumnDouble(10),
                          vals.ColumnDouble(11), vals.ColumnInt(17)});
            ds.MeasID[i] = id;
            ds.Channel[i] = vals.ColumnInt(4);
            ds.Mode[i] = vals.ColumnInt(18);
            if (ds.hasCurrent)
                ds.I[i] = vals.ColumnDouble(15) * 1000;
            if (ds.hasVoltage)
                ds.Vout[i] = vals.ColumnDouble(16);
        }
        if (r >= 0)
            ApplyValue(m_state, r, vals.ColumnInt(12), vals.ColumnDouble(3), vals.ColumnDouble(13), vals.ColumnInt(4),
                       vals.ColumnInt(14));
    }
    return true;
}

void TaskLoad::Finish()
{
    TTaskDataset& ds = *m_state.ds;
    const int n = ds.number_of_datapoints();
    // Only rows that had a window-0 value get the task's window count as their nIP.
    for (int r = 0; r < n; ++r)
        if (m_state.windowCountRow[size_t(r)])
            ds.IP[r].nIP = ds.number_of_ip_values();
    // One message for the whole load, not one box per row.
    if (m_state.zeroResistances > 0)
        ReportToUser(TMessageKind::mkPlain, eErrSevNotice,
                     TMessageBatch::CountedText(kDivideByZero, m_state.zeroResistances), kDatabaseHandlerUnit, kProc);

    // Switch addresses of every electrode, looked up by station and stored position.
    {
        // The whole table is read once and matched in memory, instead of running one query per
        // electrode.
        const SwitchMap addresses = ReadSwitchAddresses(m_db);
        TIntColumn* columns[] = {&ds.SwAddressesA, &ds.SwAddressesB, &ds.SwAddressesM, &ds.SwAddressesN};
        for (int j = 0; j < n; ++j) {
            m_bar.progessBarStepProcess(m_run);
            const auto& u = m_state.units[size_t(j)];
            const double station = ds.StationId[size_t(j)];
            for (int e = 0; e < 4; ++e) {
                // The key uses the row's StationId and its stored positions in spacing units, not
                // metres, and these must match exactly.
                const auto it = addresses.find({station, u[size_t(3 * e)], u[size_t(3 * e + 1)], u[size_t(3 * e + 2)]});
                if (it != addresses.end())
                    (*columns[e])[size_t(j)] = it->second;
            }
        }
    }

    // Several receiver channels per data point: one row per channel.
    if (m_isBH) {
        // Borehole tasks get their channel count from this query. Surface tasks have already set
        // m_channels in Surface.
        TSQLiteStatement check = m_db.Prepare(kChannelCountSql);
        check.Bind(1, m_taskId);
        while (check.Step()) {
            if (check.ColumnInt(0) > 1) {
                m_channels = check.ColumnInt(0);
                break;
            }
        }
    }
    if (m_channels > 1)
        SplitChannels();

}

void TaskLoad::SplitChannels()
{
    const TTaskDataset& ds = *m_state.ds;
    const int channels = m_channels;
    const int n = ds.number_of_datapoints();
    // Each point gets a block of channels rows. For example, with 3 channels, point row 2 fills
    // rows 6, 7 and 8, and channel c goes to row 6 + c - 1.
    auto split = std::make_unique<TTaskDataset>(n * channels);
    split->setNumberOfIPValues(ds.number_of_ip_values());
    split->hasIP = ds.hasIP;
    split->hasCurrent = ds.hasCurrent;
    split->hasVoltage = ds.hasVoltage;
    // Every slot of a block first gets a full copy of its point. Fields the split query does not
    // set keep the point's values.
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
            ds.CopyDataRow(i, channels * i + c, *split);
    // A data point's id finds the first row of its block.
    for (const auto& [id, row] : *ds.dataPointIDtoIndex)
        split->dataPointIDtoIndex->emplace(id, channels * row);

    TSQLiteStatement rows = m_db.Prepare(kSplitSql);
    rows.Bind(1, m_taskId);
    int outside = 0;
    while (rows.Step()) {
        const auto i = ds.tryGetIndexOfDataPointID(rows.ColumnInt(2));
        const int c = rows.ColumnInt(3);
        // Values of unknown points or of channels beyond the count are counted for one notice, not
        // written.
        if (!i || c < 1 || c > channels) {
            ++outside;
            continue;
        }
        const size_t f = size_t(channels) * size_t(*i) + size_t(c - 1);
        split->MeasTime[f] = rows.ColumnTextView(0);
        split->MeasID[f] = rows.ColumnInt(1);
        split->DPID[f] = rows.ColumnInt(2);
        split->Channel[f] = c;
        const double v = rows.ColumnDouble(5);
        switch (rows.ColumnInt(4)) {
        case 1: split->SP[f] = v; break;
        case 5:
            // The variation is that of the resistance, as in a single-channel load.
            split->R[f] = v;
            split->VarCoef[f] = v != 0 ? rows.ColumnDouble(6) / std::abs(v) * 100 : -1;
            break;
        case 7: split->Vr[f] = v; break;
        default: break;
        }
        split->Note[f] = rows.ColumnTextView(7);
        split->Pint[f] = rows.ColumnDouble(8);
        split->Pext[f] = rows.ColumnDouble(9);
    }
    if (outside > 0)
        Notice("Values of " + std::to_string(outside) + " channels of task " + std::to_string(m_taskId) +
                   " beyond its " + std::to_string(channels) + " receiver channels were left out",
               kProc);
    // The split dataset replaces the unsplit one, and its id map points at the first row of each
    // block.
    m_state.ds = std::move(split);
}

}  // namespace

std::unique_ptr<TTaskDataset> TDatabaseHandler::getTaskValues(int taskId, bool isBH)
{
    // The spacing is read on its own connection before the load opens another.
    const TPosition spacing = getElectrodeSpacing(taskId);
    TSQLiteConnection db = Open();
    TaskLoad load(db, taskId, spacing, isBH);
    // Finish runs only when rows were loaded. An empty task skips switch addresses and channel
    // splitting.
    if (isBH ? load.Borehole() : load.Surface())
        load.Finish();
    StatusBarController().statusBarShowText(kLoadDone);
    // When Finish does not run, the result is the empty dataset left by StartRun or by Surface.
    return load.Result();
}

// --------------------------------------------- electrode-coordinate tables

bool TDatabaseHandler::verifyECTables()
{
    // With neither EC table present there is nothing to check, so this returns true. With tables
    // but no schema table it returns false. Otherwise the stored version must be exactly 1.
    TSQLiteConnection db = Open();
    {
        TSQLiteStatement layouts = db.Prepare(
            "SELECT name FROM sqlite_master WHERE type='table' AND (name = 'QV_EC_LISTS' OR name = 'QV_EC_DATA');");
        if (!layouts.Step())
            return true;
    }
    {
        TSQLiteStatement schema =
            db.Prepare("SELECT name FROM sqlite_master WHERE type='table' AND name = 'QV_EC_SCHEMA';");
        if (!schema.Step())
            return false;
    }
    TSQLiteStatement version = db.Prepare("SELECT VERSION FROM QV_EC_SCHEMA;");
    return version.Step() && !version.IsNull(0) && version.ColumnInt(0) == 1;
}

bool TDatabaseHandler::updateECTables(int version)
{
    // Only version 1 is handled, and handling it means dropping all three tables.
    if (version != 1)
        return false;
    TSQLiteConnection db = Open();
    db.Exec("DROP TABLE IF EXISTS QV_EC_SCHEMA;");
    db.Exec("DROP TABLE IF EXISTS QV_EC_LISTS;");
    db.Exec("DROP TABLE IF EXISTS QV_EC_DATA;");
    return true;
}

bool TDatabaseHandler::initializeECTables()
{
    TSQLiteConnection db = Open();
    db.Exec("CREATE TABLE IF NOT EXISTS QV_EC_SCHEMA(  VERSION INTEGER,  COMMENT TEXT);");
    // The schema row is inserted only when the table is empty, so repeated calls keep a single
    // version row.
    if (db.QueryInt("SELECT Count(*) FROM QV_EC_SCHEMA;").value_or(0) == 0)
        db.Exec("INSERT INTO QV_EC_SCHEMA(VERSION,COMMENT) VALUES (1, 'Initial version');");
    db.Exec("CREATE TABLE IF NOT EXISTS QV_EC_LISTS(  ID INTEGER PRIMARY KEY AUTOINCREMENT,  TASKID INTEGER,  NAME "
            "TEXT,  ALONGCABLE INT);");
    db.Exec("CREATE TABLE IF NOT EXISTS QV_EC_DATA(  ID INTEGER PRIMARY KEY AUTOINCREMENT,  EC_LIST_ID INTEGER,  X "
            "REAL DEFAULT 0,  Y REAL DEFAULT 0,  Z REAL DEFAULT 0,  FOREIGN KEY(EC_LIST_ID) REFERENCES "
            "QV_EC_LISTS(ID));");
    return true;
}

void TDatabaseHandler::ClearEC(const TSQLiteConnection& db, int taskID)
{
    // All list ids are collected before any delete runs, so the select has finished before its
    // table's rows are removed.
    std::vector<std::int64_t> ids;
    {
        TSQLiteStatement lists = db.Prepare("SELECT ID FROM QV_EC_LISTS WHERE TASKID = ?;");
        lists.Bind(1, taskID);
        while (lists.Step())
            ids.push_back(lists.ColumnInt64(0));
    }
    TSQLiteStatement data = db.Prepare("DELETE FROM QV_EC_DATA WHERE EC_LIST_ID = ?;");
    for (std::int64_t id : ids) {
        // The one prepared delete is reset before each new id is bound.
        data.Reset();
        data.Bind(1, id);
        data.Run();
    }
    TSQLiteStatement lists = db.Prepare("DELETE FROM QV_EC_LISTS WHERE TASKID = ?;");
    lists.Bind(1, taskID);
    lists.Run();
}

bool TDatabaseHandler::clearECTables(int taskID)
{
    TSQLiteConnection db = Open();
    ClearEC(db, taskID);
    return true;
}

bool TDatabaseHandler::AddEC(const TSQLiteConnection& db, int taskID, const TElectrodeLayoutList& ecData)
{
    bool written = false;
    TSQLiteStatement list = db.Prepare("INSERT INTO QV_EC_LISTS(  TASKID, NAME, ALONGCABLE) Values   (?, ?, ?);");
    for (int l = 0; l < ecData.Count(); ++l) {
        const TElectrodeLayout& layout = *ecData.Item(l);
        list.Reset();
        list.BindAll(taskID, layout.name, layout.alongCable ? 1 : 0);
        list.Run();
        // This is the id of the list row just inserted on this same connection. Every point row of
        // the layout is tied to it.
        const std::int64_t listId = db.QueryInt("SELECT last_insert_rowid();").value_or(0);
        const size_t count = layout.data.size();
        // Points are written kECBatchRows per INSERT, joined with UNION ALL, at 4 parameters per
        // point. For example, 250 points with batches of 100 take three statements of 100, 100 and
        // 50.
        for (size_t i = 0; i < count; i += kECBatchRows) {
            const size_t j = std::min(i + size_t(kECBatchRows), count);
            std::string sql = "INSERT INTO QV_EC_DATA(  EC_LIST_ID, X, Y, Z)    SELECT ? AS EC_LIST_ID, ? AS X, ? AS "
                              "Y, ? AS Z ";
            for (size_t k = i + 1; k < j; ++k)
                sql += "UNION ALL SELECT ?,?,?,? ";
            sql += ";";
            TSQLiteStatement batch = db.Prepare(sql);
            int p = 0;
            for (size_t k = i; k < j; ++k) {
                const TPosition& pos = layout.data[k];
                batch.Bind(p + 1, listId).Bind(p + 2, pos.X).Bind(p + 3, pos.Y).Bind(p + 4, pos.Z);
                p += 4;
            }
            batch.Run();
            // A layout without points still gets its list row, but only a written point row makes
            // the result true.
            written = true;
        }
    }
    return written;
}

bool TDatabaseHandler::addECData(int taskID, const TElectrodeLayoutList& ecData)
{
    TSQLiteConnection db = Open();
    return AddEC(db, taskID, ecData);
}

bool TDatabaseHandler::replaceECData(int taskID, const TElectrodeLayoutList& ecData)
{
    TSQLiteConnection db = Open();
    // Clearing and adding run inside one savepoint, which is released only after both have
    // finished.
    TSQLiteSavepoint savepoint(db, "replace_layouts");
    ClearEC(db, taskID);
    const bool written = AddEC(db, taskID, ecData);
    savepoint.Release();
    return written;
}

std::unique_ptr<TElectrodeLayoutList> TDatabaseHandler::readECData(int taskID)
{
    TSQLiteConnection db = Open();
    {
        TSQLiteStatement count = db.Prepare("SELECT Count(*) FROM QV_EC_LISTS WHERE TASKID = ? ;");
        count.Bind(1, taskID);
        // A task with no layouts gets null rather than an empty list.
        if (!count.Step() || count.ColumnInt(0) == 0)
            return nullptr;
    }
    auto result = std::make_unique<TElectrodeLayoutList>();
    std::vector<std::int64_t> ids;
    {
        TSQLiteStatement lists = db.Prepare("SELECT ID,NAME,ALONGCABLE FROM QV_EC_LISTS WHERE TASKID = ?;");
        lists.Bind(1, taskID);
        while (lists.Step()) {
            TElectrodeLayout& layout = result->Add();
            layout.name = lists.ColumnText(1);
            layout.alongCable = lists.ColumnInt(2) > 0;
            ids.push_back(lists.ColumnInt64(0));
        }
    }
    TSQLiteStatement data = db.Prepare("SELECT X,Y,Z FROM QV_EC_DATA  WHERE EC_LIST_ID = ? ORDER BY ID ASC;");
    // Layouts and ids were pushed in the same order, so the list index l pairs each layout with
    // its id.
    for (size_t l = 0; l < ids.size(); ++l) {
        data.Reset();
        data.Bind(1, ids[l]);
        TElectrodeLayout& layout = *result->Item(int(l));
        // Points come back ordered by ID ascending, so they keep the order AddEC inserted them in.
        while (data.Step())
            layout.data.push_back({data.ColumnDouble(0), data.ColumnDouble(1), data.ColumnDouble(2)});
    }
    return result;
}

}  // namespace qv
