// The task load against a reference that reads a task the slow, literal way:
// one grouped query for the geometry, one for the values (with the
// transmitter views joined), one look-up statement per electrode for the
// switch addresses, and the channel check and split queries. The reader
// gets the surface rows from one plain scan instead; both must give the
// same dataset, column by column.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "controllers/DatabaseHandler.h"
#include "controllers/StatusBarController.h"
#include "controllers/TaskDataset.h"
#include "model/Errors.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "DatabaseRecorders.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ProjectDbBuilder;

// ------------------------------------------------------------ the reference

class Db {
public:
    explicit Db(const fs::path& file)
    {
        // The file is opened read-write without the create flag, so a missing file fails to open
        // and throws.
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + file.string());
    }
    // Each Db owns its handle and closes it here, so an instance must not be copied.
    ~Db() { sqlite3_close(m_db); }
    // There is no row callback, so this suits statements whose results are not needed. The message
    // sqlite allocates is freed before the throw, which carries the failing SQL.
    void Exec(const std::string& sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message ? message : "?";
            sqlite3_free(message);
            throw std::runtime_error(sql + ": " + text);
        }
    }
    sqlite3* get() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

class Stmt {
public:
    // Length -1 makes sqlite read up to the terminator. Only the first statement in the text is
    // prepared.
    Stmt(const Db& db, const std::string& sql)
    {
        if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &m_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db.get()));
    }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    // Returns true for each row and false at the end; any other result code throws with the
    // connection's message.
    bool Step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(m_stmt)));
        return rc == SQLITE_ROW;
    }
    // Clearing the bindings makes every parameter NULL again before a reused statement is bound
    // anew.
    void Reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    void Bind(int i, int v) { sqlite3_bind_int(m_stmt, i, v); }
    void Bind(int i, double v) { sqlite3_bind_double(m_stmt, i, v); }
    // Column indices start at 0, while Bind's parameter indices start at 1.
    int Int(int c) { return sqlite3_column_int(m_stmt, c); }
    double Real(int c) { return sqlite3_column_double(m_stmt, c); }
    std::string Text(int c)
    {
        const auto* t = sqlite3_column_text(m_stmt, c);
        // A NULL text column comes back as an empty string.
        return t ? reinterpret_cast<const char*>(t) : "";
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that contains the pattern is
    // not replaced again. For example, "?CHANNEL?" in the view template becomes "14".
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
    return text;
}

int QueryInt(Db& db, const std::string& sql)
{
    Stmt s(db, sql);
    // Returns the first column of the first row, or 0 when there is no row.
    return s.Step() ? s.Int(0) : 0;
}

// The dataset of a task read query by query. The transmitter voltage is
// joined so that a measure without it keeps its values; borehole tasks
// join their views under the same conditions as surface tasks; a borehole
// measure without a position is left out; windows above the record and
// channels beyond the channel count are dropped.
std::unique_ptr<TTaskDataset> ReferenceLoad(const fs::path& file, int taskId, bool isBH)
{
    Db db(file);
    TPosition s;
    {
        // The spacing scales the electrode unit coordinates. If no Tasks row matches, s keeps its
        // default value.
        Stmt st(db, "SELECT SpacingX, SpacingY, SpacingZ FROM Tasks WHERE ID = ?");
        st.Bind(1, taskId);
        if (st.Step())
            s = {st.Real(0), st.Real(1), st.Real(2)};
    }
    int n = 0;
    {
        // A borehole task counts distinct measures that have a ready DP_Measure row, and a surface
        // task counts distinct data points. Both leave out channel 0, negative DPIDs and points
        // that are not ready.
        Stmt st(db, isBH ? "SELECT Count(DISTINCT Measures.ID) from Measures join DPV on Measures.ID = DPV.MeasureID  "
                           "join  DP_ABMN on DP_ABMN.ID = DPV.DPID JOIN DP_Measure ON DP_MEASURE.MeasureID = "
                           "Measures.ID  WHERE DPV.DPID >= 0 AND (DP_ABMN.TaskID = ?) AND (DPV.Channel <> 0) AND "
                           "DP_ABMN.ready <> 0  AND DP_MEASURE.Ready <>0 ;"
                         : "SELECT Count(DISTINCT DPID) FROM DPV JOIN DP_ABMN ON DPID = DP_ABMN.ID JOIN Measures ON "
                           "MeasureID=Measures.ID WHERE DPV.DPID >= 0 AND (DP_ABMN.TaskID = ?) AND (DPV.Channel <> "
                           "0) AND DP_ABMN.ready <> 0 ;");
        st.Bind(1, taskId);
        if (st.Step())
            n = st.Int(0);
    }
    auto ds = std::make_unique<TTaskDataset>(n);
    // An empty task returns a zero-row dataset whose flags are all false.
    if (n == 0)
        return ds;
    ds->isBHData = isBH;
    int N = 0;
    {
        Stmt st(db, "SELECT MAX(DPV.SeqNum) FROM DPV JOIN DP_ABMN ON DPID = DP_ABMN.ID JOIN Measures ON "
                    "MeasureID=Measures.ID WHERE DPV.DPID >= 0 AND (DP_ABMN.TaskID = ?) AND (DPV.Channel <> 0) AND "
                    "DP_ABMN.ready <> 0 ;");
        st.Bind(1, taskId);
        if (!st.Step())
            throw std::runtime_error("Could not count number of IP Windows");
        // The highest SeqNum is the window count, clamped to the record size. A window count of 0
        // leaves hasIP false.
        N = std::min(st.Int(0), TIPdata::MaxIP);
    }
    if (N >= 1) {
        ds->hasIP = true;
        ds->setNumberOfIPValues(N);
    }
    const std::string view = "WHERE (Channel = ?CHANNEL? AND DatatypeId = ?DATATYPE?) ORDER BY MeasureID;";
    // The views are stored in the file, so each load drops and recreates them. Their WHERE clause
    // has no task condition, so the flags below count rows of every task.
    db.Exec("DROP VIEW IF EXISTS currentView;");
    db.Exec("CREATE VIEW currentView AS SELECT DataValue AS currentValue, MeasureID FROM DPV " +
            Replace(Replace(view, "?CHANNEL?", "14"), "?DATATYPE?", "6"));
    ds->hasCurrent = QueryInt(db, "SELECT Count(*) FROM currentView") > 0;
    db.Exec("DROP VIEW IF EXISTS voltageView;");
    // The borehole voltage view also takes datatype 1 on channel 13.
    if (isBH)
        db.Exec("CREATE VIEW voltageView AS SELECT DataValue AS voltageValue, MeasureID FROM DPV WHERE (Channel = 13 "
                "AND DatatypeId = 7) OR (Channel = 13 AND DataTypeID = 1) ORDER BY MeasureID;");
    else
        db.Exec("CREATE VIEW voltageView AS SELECT DataValue AS voltageValue, MeasureID FROM DPV " +
                Replace(Replace(view, "?CHANNEL?", "13"), "?DATATYPE?", "7"));
    ds->hasVoltage = QueryInt(db, "SELECT Count(*) FROM voltageView") > 0;

    // Geometry: the first row of each id takes the next row.
    std::map<int, int> rowOf;
    std::vector<std::array<double, 12>> units(static_cast<size_t>(n));
    int filled = 0;
    {
        // The surface query groups by DPID, type, SeqNum and channel, ordered by DPID, so one id
        // gives several adjacent rows. The borehole query yields one row per measure, and its
        // inner join with Positions drops measures that have no position, so filled can end up
        // below n.
        Stmt st(db, isBH ? "SELECT Measures.ID, APosX, APosY, APosZ, BPosX, BPosY, BPosZ, MPosX, MPosY, MPosZ, NPosX, "
                           "NPosY, NPosZ,FocusX, FocusY, FocusZ,DPKEY,PosZ FROM Measures JOIN DPV ON Measures.ID = "
                           "DPV.MeasureID JOIN DP_ABMN ON DP_ABMN.ID = DPV.DPID  JOIN Positions on "
                           "Measures.PositionID = Positions.ID JOIN DP_MEASURE ON DP_MEASURE.MeasureID = Measures.ID "
                           " WHERE DPV.DPID >= 0 AND (DP_ABMN.TaskID = ?) AND (DPV.Channel <> 0) AND DP_ABMN.ready "
                           "<> 0  AND DP_MEASURE.Ready <> 0 group by Measures.ID;"
                         : "SELECT DPID, APosX, APosY, APosZ, BPosX, BPosY, BPosZ, MPosX, MPosY, MPosZ, NPosX, "
                           "NPosY, NPosZ, FocusX, FocusY, FocusZ,DPKEY FROM DPV JOIN DP_ABMN ON DPID = DP_ABMN.ID "
                           "JOIN Measures ON MeasureID=Measures.ID WHERE DPV.DPID >= 0 AND (DP_ABMN.TaskID = ?) AND "
                           "(DPV.Channel <> 0) AND DP_ABMN.ready <> 0 GROUP BY DPID, DatatypeId, DPV.SeqNum, "
                           "Channel ORDER BY DPID;");
        st.Bind(1, taskId);
        bool any = false;
        int previous = 0;
        while (st.Step()) {
            const int id = st.Int(0);
            // Only the first row of each run of equal ids is used; this relies on the ORDER BY
            // placing equal ids next to each other.
            if (any && id == previous)
                continue;
            any = true;
            previous = id;
            const int r = filled++;
            rowOf[id] = r;
            // The unit coordinates are kept because the switch-address look-up later binds the
            // stored, unscaled values.
            for (int k = 0; k < 12; ++k)
                units[size_t(r)][size_t(k)] = st.Real(1 + k);
            const double depth = isBH ? st.Real(17) : 0.0;
            const auto& u = units[size_t(r)];
            auto at = [&](int e) {
                // Each axis is the unit value times that axis's spacing, with the depth added to
                // Z. For example, unit (3,0,1) with spacing (2,0,0) and depth 5 gives (6,0,5).
                return TPosition{u[size_t(3 * e)] * s.X, u[size_t(3 * e + 1)] * s.Y, u[size_t(3 * e + 2)] * s.Z + depth};
            };
            ds->ElectrodeArrayA[size_t(r)] = at(0);
            ds->ElectrodeArrayB[size_t(r)] = at(1);
            ds->ElectrodeArrayM[size_t(r)] = at(2);
            ds->ElectrodeArrayN[size_t(r)] = at(3);
            // The focus point is not scaled; it is only shifted by the depth.
            ds->FocusPoint[size_t(r)] = {st.Real(13), st.Real(14), st.Real(15) + depth};
            ds->DpKey[size_t(r)] = st.Text(16);
        }
    }

    // Values.
    std::string sql =
        isBH ? "SELECT DPV.DPID, Time, DPV.MeasureID ,(DataValue), Channel, Note, MCycles, IntPowerVolt, ExtPowerVolt, "
               "Temp, PosLatitude, PosLongitude, DPV.DatatypeID, DPV.DataSDev, DPV.SeqNum, currentValue, "
               "voltageValue, StationId, Mode  FROM Measures join DPV on Measures.ID = DPV.MeasureID  join DP_ABMN "
               "on DP_ABMN.ID = DPV.DPID"
             : "SELECT DPID, Time, DPV.MeasureID ,(DataValue), Channel, Note, MCycles, IntPowerVolt, ExtPowerVolt, "
               "Temp, PosLatitude, PosLongitude, DPV.DatatypeID, DPV.DataSDev, DPV.SeqNum, currentValue, "
               "voltageValue, StationId  FROM DPV JOIN DP_ABMN ON DPID = DP_ABMN.ID JOIN Measures ON "
               "DPV.MeasureID=Measures.ID";
    // When a view is empty its column becomes a constant 0, which keeps columns 15 and 16 in
    // place. The LEFT JOIN keeps a measure's values when the view holds no row for it.
    if (ds->hasCurrent)
        sql += " LEFT JOIN currentView ON DPV.MeasureID = currentView.MeasureID";
    else
        sql = Replace(sql, "currentValue", "0 as DummyData1");
    if (ds->hasVoltage)
        sql += " LEFT JOIN voltageView ON DPV.MeasureID = voltageView.MeasureID";
    else
        sql = Replace(sql, "voltageValue", "0 as DummyData2");
    sql += isBH ? " JOIN DP_Measure ON DP_MEASURE.MeasureID = Measures.ID  WHERE DPV.DPID >= 0 AND (DP_ABMN.TaskID "
                  "= ?) AND (DPV.Channel <> 0) AND DP_ABMN.ready <> 0  AND DP_MEASURE.Ready <> 0 GROUP BY "
                  "Measures.ID, DatatypeId, DPV.SeqNum, Channel ORDER BY Measures.ID;"
                : " WHERE DPV.DPID >= 0 AND (DP_ABMN.TaskID = ?) AND (DPV.Channel <> 0) AND DP_ABMN.ready <> 0 "
                  "GROUP BY DPID, DatatypeId, DPV.SeqNum, Channel ORDER BY DPID;";
    {
        Stmt st(db, sql);
        st.Bind(1, taskId);
        bool any = false;
        int previous = 0, r = -1;
        while (st.Step()) {
            // For a borehole task the id is the measure id in column 2, which matches the keys of
            // the geometry map.
            const int id = st.Int(isBH ? 2 : 0);
            if (!any || id != previous) {
                any = true;
                previous = id;
                const auto it = rowOf.find(id);
                r = it == rowOf.end() ? -1 : it->second;
                // A surface id missing from the geometry means the two queries disagree, which
                // throws. A borehole miss is a measure dropped for lack of a position, and its
                // rows are skipped.
                if (!isBH && r < 0)
                    throw std::runtime_error("id " + std::to_string(id) + " missing from the geometry");
                if (r < 0)
                    continue;
                const size_t i = size_t(r);
                // The per-row fields come from the first value row of each id; the rows that
                // follow only fill the typed values below.
                ds->DPID[i] = id;
                ds->MeasTime[i] = st.Text(1);
                ds->MeasID[i] = st.Int(2);
                ds->StationId[i] = st.Int(17);
                ds->Channel[i] = st.Int(4);
                ds->Note[i] = st.Text(5);
                ds->Cycles[i] = st.Int(6);
                ds->Pint[i] = st.Real(7);
                ds->Pext[i] = st.Real(8);
                ds->Temp[i] = st.Real(9);
                ds->Latitude[i] = st.Real(10);
                ds->Longitude[i] = st.Real(11);
                if (isBH)
                    ds->Mode[i] = st.Int(18);
                if (ds->hasCurrent)
                    ds->I[i] = st.Real(15) * 1000;
                if (ds->hasVoltage)
                    ds->Vout[i] = st.Real(16);
            }
            if (r < 0)
                continue;
            const size_t i = size_t(r);
            const int t = st.Int(12), c = st.Int(4), k = st.Int(14);
            const double v = st.Real(3);
            // A later row of the same type overwrites an earlier one, so repeats keep the last
            // value in query order.
            switch (t) {
            case 1:
                // Datatype 1 and 7 rows on channel 13 do not overwrite SP and Vr.
                if (c != 13)
                    ds->SP[i] = v;
                break;
            case 2: ds->Rho[i] = v; break;
            case 3:
                // SeqNum 0 sets the row's window count to N. Windows 1 to N are stored times 1000,
                // and higher SeqNums are dropped.
                if (k == 0)
                    ds->IP[r].nIP = N;
                else if (k >= 1 && k <= N)
                    ds->IP.WindowRef(r, k) = v * 1000;
                break;
            case 5:
                ds->R[i] = v;
                // The coefficient is the deviation over |R| times 100, or -1 when R is 0. For
                // example, R 10 with deviation 0.1 gives 1.
                ds->VarCoef[i] = v != 0 ? st.Real(13) / std::abs(v) * 100 : -1;
                break;
            case 7:
                if (c != 13)
                    ds->Vr[i] = v;
                break;
            case 9:
                if (k >= 1 && k <= N)
                    ds->Vip.WindowRef(r, k) = v * 1000;
                break;
            case 13: ds->LTemp[i] = v; break;
            default: break;
            }
        }
    }
    // Rows 0 to filled-1 are moved into a dataset of the right size. The flags and the window
    // count are set first, because the copy carries only row data.
    if (filled < n) {
        auto kept = std::make_unique<TTaskDataset>(filled);
        kept->setNumberOfIPValues(ds->number_of_ip_values());
        kept->hasIP = ds->hasIP;
        kept->hasCurrent = ds->hasCurrent;
        kept->hasVoltage = ds->hasVoltage;
        kept->isBHData = ds->isBHData;
        for (int r = 0; r < filled; ++r)
            ds->CopyDataRow(r, r, *kept);
        ds = std::move(kept);
        n = filled;
    }
    // The id map is filled after the resize, so its indices refer to the final dataset.
    for (const auto& [id, r] : rowOf)
        ds->dataPointIDtoIndex->emplace(id, r);

    // Switch addresses, bound with the stored positions.
    {
        // One prepared statement serves every electrode and is reset before each binding. The
        // match needs the stored coordinates to be exactly equal, and a miss leaves the column's
        // default value.
        Stmt st(db, "SELECT SwitchAddress FROM ElectrodeTestData WHERE StationId=? AND PosX=? AND PosY=? AND PosZ=?");
        TIntColumn* columns[] = {&ds->SwAddressesA, &ds->SwAddressesB, &ds->SwAddressesM, &ds->SwAddressesN};
        for (int j = 0; j < n; ++j) {
            for (int e = 0; e < 4; ++e) {
                st.Reset();
                st.Bind(1, ds->StationId[size_t(j)]);
                for (int a = 0; a < 3; ++a)
                    st.Bind(2 + a, units[size_t(j)][size_t(3 * e + a)]);
                if (st.Step())
                    (*columns[e])[size_t(j)] = st.Int(0);
            }
        }
    }

    // Several receiver channels: one row per channel.
    int C = 0;
    {
        Stmt st(db, "SELECT DISTINCT Count(Distinct Channel) FROM Measures JOIN DPV ON Measures.ID = DPV.MeasureID  "
                    "JOIN DP_ABMN ON DP_ABMN.ID = DPV.DPID JOIN DP_Measure ON DP_MEASURE.MeasureID = Measures.ID "
                    "WHERE DPV.DataTypeID = 1 AND DPV.DPID >=0 AND (DP_ABMN.TaskID = ?)  AND (DPV.Channel  > 0) AND "
                    "(DPV.Channel  < 13) AND DP_ABMN.ready <> 0 AND DP_MEASURE.Ready <> 0 GROUP BY DPV.DPID ORDER "
                    "BY DPV.DPID,Channel;");
        st.Bind(1, taskId);
        // Points come in DPID order, and the first one with more than one channel fixes C; the
        // loop stops at the row that sets it. When every point has one channel, C stays 0 and the
        // dataset is returned unsplit.
        while (st.Step() && C == 0)
            if (st.Int(0) > 1)
                C = st.Int(0);
    }
    if (C == 0)
        return ds;
    auto split = std::make_unique<TTaskDataset>(n * C);
    split->setNumberOfIPValues(ds->number_of_ip_values());
    split->hasIP = ds->hasIP;
    split->hasCurrent = ds->hasCurrent;
    split->hasVoltage = ds->hasVoltage;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < C; ++c)
            ds->CopyDataRow(i, C * i + c, *split);
    for (const auto& [id, r] : rowOf)
        split->dataPointIDtoIndex->emplace(id, C * r);
    Stmt st(db, "SELECT Time,Measures.ID,DPV.DPID, Channel,DataTypeID,Datavalue,DPV.DataSDev, Note,IntPowerVolt, "
                "ExtPowerVolt FROM Measures JOIN DPV ON Measures.ID = DPV.MeasureID  JOIN DP_ABMN ON DP_ABMN.ID = "
                "DPV.DPID JOIN DP_Measure ON DP_MEASURE.MeasureID = Measures.ID WHERE ((DPV.DataTypeID = 1) OR "
                "(DPV.DataTypeID = 5) OR (DPV.DataTypeID = 7)) AND DPV.DPID >=0 AND (DP_ABMN.TaskID = ?)  AND "
                "(DPV.Channel  > 0) AND (DPV.Channel  < 13) AND DP_ABMN.ready <> 0 AND DP_MEASURE.Ready <> 0 ORDER "
                "BY DPV.DPID,Channel;");
    st.Bind(1, taskId);
    while (st.Step()) {
        const int id = st.Int(2), c = st.Int(3);
        const auto it = rowOf.find(id);
        // Channels above C and ids outside the map are skipped. A channel with no row keeps the
        // copied source values.
        if (it == rowOf.end() || c < 1 || c > C)
            continue;
        // With C 3, row 2 on channel 3 lands in row 3*2+2 = 8.
        const size_t f = size_t(C) * size_t(it->second) + size_t(c - 1);
        split->MeasTime[f] = st.Text(0);
        split->MeasID[f] = st.Int(1);
        split->DPID[f] = id;
        split->Channel[f] = c;
        const double v = st.Real(5);
        switch (st.Int(4)) {
        case 1: split->SP[f] = v; break;
        case 5:
            // The coefficient is kept from the resistance row, as in a single-channel load.
            split->R[f] = v;
            split->VarCoef[f] = v != 0 ? st.Real(6) / std::abs(v) * 100 : -1;
            break;
        case 7: split->Vr[f] = v; break;
        default: break;
        }
        split->Note[f] = st.Text(7);
        split->Pint[f] = st.Real(8);
        split->Pext[f] = st.Real(9);
    }
    return split;
}

// ------------------------------------------------------------ comparison

using Recorders = test::DatabaseRecorders;

// Both loads of one task, row by row and column by column; the rows loaded.
int ExpectSameAsReference(const fs::path& file, int taskId, bool isBH, const std::string& what)
{
    // SCOPED_TRACE adds the label and task id to every failure raised inside.
    SCOPED_TRACE(what + ", task " + std::to_string(taskId));
    // Recorders stays alive across the load; the scattered-rows test reads the message texts
    // gathered during it.
    Recorders recorders;
    TDatabaseHandler handler(file);
    const auto got = handler.getTaskValues(taskId, isBH);
    // The reference opens its own connection to the same file after the handler's load.
    const auto want = ReferenceLoad(file, taskId, isBH);
    if (!got || !want) {
        ADD_FAILURE() << "no dataset";
        return 0;
    }
    // A reference with no rows would turn the comparison below into a check that passes trivially.
    EXPECT_GT(want->number_of_datapoints(), 0);
    // The row counts must match before the loops index both datasets with the same row.
    if (got->number_of_datapoints() != want->number_of_datapoints()) {
        ADD_FAILURE() << got->number_of_datapoints() << " rows loaded, " << want->number_of_datapoints()
                      << " expected";
        return got->number_of_datapoints();
    }
    EXPECT_EQ(got->number_of_ip_values(), want->number_of_ip_values());
    EXPECT_EQ(got->hasIP, want->hasIP);
    EXPECT_EQ(got->hasCurrent, want->hasCurrent);
    EXPECT_EQ(got->hasVoltage, want->hasVoltage);
    EXPECT_EQ(got->isBHData, want->isBHData);
    EXPECT_EQ(*got->dataPointIDtoIndex, *want->dataPointIDtoIndex);
    int failures = 0;
    // Reporting stops after five differing rows to keep the output short. Callers receive the
    // loaded row count to check it themselves.
    for (int r = 0; r < want->number_of_datapoints() && failures < 5; ++r) {
        const size_t i = size_t(r);
        bool differs = false;
// Records whether any column of the row differs, and reports each column that does.
#define QV_SAME(name)                                                  \
    differs = differs || !(got->name[i] == want->name[i]);            \
    EXPECT_EQ(got->name[i], want->name[i]) << #name << " of row " << r;
        QV_SAME(MeasTime) QV_SAME(MeasID) QV_SAME(StationId) QV_SAME(DPID) QV_SAME(Channel)
        QV_SAME(ElectrodeArrayA) QV_SAME(ElectrodeArrayB) QV_SAME(ElectrodeArrayM) QV_SAME(ElectrodeArrayN)
        QV_SAME(FocusPoint) QV_SAME(Note) QV_SAME(I) QV_SAME(Vout) QV_SAME(Vr) QV_SAME(SP) QV_SAME(R)
        QV_SAME(VarCoef) QV_SAME(Rho) QV_SAME(Cycles) QV_SAME(IPDelayWindow) QV_SAME(Pint) QV_SAME(Pext)
        QV_SAME(Temp) QV_SAME(LTemp) QV_SAME(Latitude) QV_SAME(Longitude) QV_SAME(DpKey) QV_SAME(Mode)
        QV_SAME(SwAddressesA) QV_SAME(SwAddressesB) QV_SAME(SwAddressesM) QV_SAME(SwAddressesN)
#undef QV_SAME
        differs = differs || got->IP[r].nIP != want->IP[r].nIP || got->Vip[r].nIP != want->Vip[r].nIP;
        EXPECT_EQ(got->IP[r].nIP, want->IP[r].nIP) << "nIP of row " << r;
        EXPECT_EQ(got->Vip[r].nIP, want->Vip[r].nIP) << "Vip nIP of row " << r;
        // Windows are compared up to the reference's window count.
        for (int k = 1; k <= want->number_of_ip_values(); ++k) {
            differs = differs || got->IP.Window(r, k) != want->IP.Window(r, k) ||
                      got->Vip.Window(r, k) != want->Vip.Window(r, k);
            EXPECT_EQ(got->IP.Window(r, k), want->IP.Window(r, k)) << "IP window " << k << " of row " << r;
            EXPECT_EQ(got->Vip.Window(r, k), want->Vip.Window(r, k)) << "Vip window " << k << " of row " << r;
        }
        failures += differs ? 1 : 0;
    }
    return got->number_of_datapoints();
}

TEST(TaskValuesReference, EveryKindOfSampleTaskLoadsAsTheGroupedQueriesReadIt)
{
    struct Variant {
        const char* name;
        bool indexes, txOnPoint, remoteOnAllAxes;
        int ipWindows;
    };
    // The variants change whether indexes exist, where the transmitter sits, the remote axes and
    // the number of IP windows. Each one writes a new project and compares every task it holds.
    const Variant variants[] = {
        {"plain", false, false, false, 5},
        {"indexed", true, false, false, 5},
        {"transmitter on the data point", false, true, true, 3},
        {"indexed, no IP", true, true, false, 0},
    };
    for (const Variant& v : variants) {
        test::SampleProjectOptions o;
        o.withIndexes = v.indexes;
        o.survey.electrodes = 12;
        o.survey.ipWindows = v.ipWindows;
        o.survey.txOnDataPoint = v.txOnPoint;
        o.survey.remoteOnAllAxes = v.remoteOnAllAxes;
        // Each variant gets a new folder so that the projects do not mix.
        const fs::path folder = test::makeTempFolder("reference");
        const auto tasks = test::WriteSampleProject(folder, o);
        for (const test::SurveyTask& t : tasks)
            ExpectSameAsReference(folder / "project.db", t.id, t.borehole, v.name);
    }
}

// Damaged or unusual files: a borehole measure without a position and no
// transmitter voltage in the borehole task, receiver channels missing,
// repeated or beyond the task's channel count, and windows above the record.
TEST(TaskValuesReference, DamagedTasksLoadAsTheGroupedQueriesReadThem)
{
    for (bool indexes : {false, true}) {
        test::SampleProjectOptions o;
        o.withIndexes = indexes;
        o.survey.electrodes = 10;
        o.survey.ipWindows = 3;
        const fs::path folder = test::makeTempFolder("damaged");
        const fs::path file = folder / "project.db";
        const auto tasks = test::WriteSampleProject(folder, o);
        const auto of = [&](test::SurveyKind kind) {
            for (const test::SurveyTask& t : tasks)
                if (t.kind == kind)
                    return t;
            // Reached only when the sample project holds no task of that kind.
            throw std::runtime_error("no such task");
        };
        const test::SurveyTask borehole = of(test::SurveyKind::Borehole);
        const test::SurveyTask multi = of(test::SurveyKind::MultiChannel);
        const test::SurveyTask dipole = of(test::SurveyKind::DipoleDipole);
        const std::string bh = std::to_string(borehole.id), mc = std::to_string(multi.id),
                          dd = std::to_string(dipole.id);
        // The edits run as one script on the written file, before any load.
        test::ExecSql(file,
                      // The second measure of the borehole loses its position, and the
                      // borehole task its transmitter voltages.
                      "DELETE FROM Positions WHERE ID = (SELECT PositionID FROM Measures WHERE ID IN (SELECT "
                      "MeasureID FROM DPV WHERE TaskID = " + bh + ") ORDER BY ID LIMIT 1 OFFSET 1);"
                      "DELETE FROM DPV WHERE TaskID = " + bh + " AND Channel = 13;"
                      // The first multi-channel point loses channel 2, another point
                      // reads channel 9 too, a third repeats its channel 1 value.
                      "DELETE FROM DPV WHERE TaskID = " + mc + " AND Channel = 2 AND DPID = (SELECT MIN(DPID) FROM "
                      "DPV WHERE TaskID = " + mc + " AND DPID >= 0);"
                      "INSERT INTO DPV(DPID, TaskID, MeasureID, DatatypeID, SeqNum, Channel, DataValue, DataSDev) "
                      "SELECT DPID, TaskID, MeasureID, DatatypeID, SeqNum, 9, DataValue * 2, DataSDev FROM DPV "
                      "WHERE TaskID = " + mc + " AND Channel = 1 AND DPID = (SELECT MIN(DPID) + 2 FROM DPV WHERE "
                      "TaskID = " + mc + " AND DPID >= 0);"
                      "INSERT INTO DPV(DPID, TaskID, MeasureID, DatatypeID, SeqNum, Channel, DataValue, DataSDev) "
                      "SELECT DPID, TaskID, MeasureID, DatatypeID, SeqNum, 1, DataValue * 3, 0 FROM DPV "
                      "WHERE TaskID = " + mc + " AND Channel = 1 AND DatatypeID = 5 AND DPID = (SELECT MIN(DPID) + "
                      "3 FROM DPV WHERE TaskID = " + mc + " AND DPID >= 0);"
                      // A window number no record holds.
                      "INSERT INTO DPV(DPID, TaskID, MeasureID, DatatypeID, SeqNum, Channel, DataValue) SELECT "
                      "DPID, TaskID, MeasureID, 3, 101, Channel, 0.5 FROM DPV WHERE TaskID = " + dd + " AND "
                      "DatatypeID = 3 AND SeqNum = 1 LIMIT 1;");
        const std::string what = indexes ? "indexed" : "plain";
        // The measure that lost its position is dropped, which leaves one point fewer.
        EXPECT_EQ(ExpectSameAsReference(file, borehole.id, true, what), borehole.points - 1);
        // The first point with more than one channel sets the count: here the
        // one that lost a channel.
        EXPECT_EQ(ExpectSameAsReference(file, multi.id, false, what), multi.points * (multi.channels - 1));
        ExpectSameAsReference(file, dipole.id, false, what);
    }
}

// Rows the instrument writes twice or out of order, several measures of one
// data point, and values of other tasks on the same ids.
TEST(TaskValuesReference, RepeatedAndScatteredValueRowsLoadAsTheGroupedQueriesReadThem)
{
    for (bool indexes : {false, true}) {
        const fs::path file = test::makeTempFolder("scattered") / "project.db";
        {
            // The builder's scope ends before any load, so the file is closed when it is read.
            ProjectDbBuilder b(file, indexes);
            b.schemaVersion(3);
            b.task(1, "Line", "2026-05-14 09:30:00", {2, 0, 0}, 3);
            b.task(2, "Other", "2026-05-14 10:30:00", {2, 0, 0}, 3);
            b.session(1, 1, "2026-05-14 09:30:00");
            for (int m = 1; m <= 4; ++m) {
                ProjectDbBuilder::Measure me;
                me.id = m;
                me.session = 1;
                // The stations alternate between 2 and 1 across measures 1 to 4.
                me.station = 1 + m % 2;
                me.time = "2026-05-14 09:3" + std::to_string(m) + ":00";
                me.note = "m" + std::to_string(m);
                me.cycles = m;
                b.measure(me).dpMeasure(m, m == 4 ? 0 : 1);
            }
            // The points are written in descending id order, so the loads' ORDER BY must put them
            // in order. Point 4 gets a ready flag of 0.
            for (int d = 5; d >= 1; --d)
                b.point({d, 1, {double(d), 0, 0}, {d + 1.0, 0, 0}, {d + 2.0, 0, 0}, {d + 3.0, 0, 0},
                         {d + 1.5, 0, -1}, "k" + std::to_string(d), d == 4 ? 0 : 1});
            b.point({9, 2, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {}, "other", 1});
            // Point 1 measured twice (measures 2 then 1), its rows interleaved.
            b.value(1, 1, 2, test::dtResistance, 0, 1, 20, 0.2);
            b.value(1, 1, 1, test::dtRho, 0, 1, 101);
            b.value(1, 1, 1, test::dtResistance, 0, 1, 10, 0.1);
            b.value(1, 1, 2, test::dtRho, 0, 1, 102);
            b.value(1, 1, 1, test::dtIP, 2, 1, 0.02);
            b.value(1, 1, 2, test::dtIP, 0, 1, 0.01);
            // Point 2: only values of higher types, a repeated row, a channel-13 SP.
            b.value(2, 1, 3, test::dtTemperature, 0, 1, 7);
            b.value(2, 1, 3, test::dtVoltage, 0, 2, 0.5);
            b.value(2, 1, 3, test::dtVoltage, 0, 2, 0.6);
            b.value(2, 1, 3, test::dtSP, 0, 13, 9);
            b.value(2, 1, 3, test::dtResistance, 0, 2, 0, 0.1);
            b.value(2, 1, 3, test::dtIP, 1, 2, 0.07);
            b.value(2, 1, 3, test::dtIP, 1, 1, 0.03);
            b.value(2, 1, 3, test::dtIPVoltage, 2, 1, 0.4);
            b.value(2, 1, 3, test::dtIPVoltage, 2, 1, 0.5);
            // Point 3: values on a measure that does not exist, and one that does.
            b.value(3, 1, 77, test::dtRho, 0, 1, 1);
            b.value(3, 1, 4, test::dtRho, 0, 3, 3);
            b.value(3, 1, 4, test::dtSP, 0, 3, 0.3);
            // Point 4 is not ready; point 5 has only a row on channel 0.
            b.value(4, 1, 1, test::dtRho, 0, 1, 4);
            b.value(5, 1, 1, test::dtRho, 0, 0, 5);
            // The other task's point, and a row of the other task on point 3.
            b.value(9, 2, 1, test::dtRho, 0, 1, 9);
            b.value(3, 2, 1, test::dtSP, 0, 1, 0.9);
            b.txRows(1, 1, 0.2, 100);
            b.txRows(1, 3, 0.3, 110, 2);
            // A second current and voltage of measures 1 and 3.
            b.value(-1, 1, 1, test::dtCurrent, 0, test::kTxCurrentChannel, 0.25);
            b.value(2, 1, 3, test::dtVoltage, 0, test::kTxVoltageChannel, 120);
            b.value(-1, 1, 4, test::dtCurrent, 0, test::kTxCurrentChannel, 0.4);
            // Point 0, and rows without a data point or measure, which belong
            // to no point and no measure.
            b.point({0, 1, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {}, "k0", 1});
            // Measure 0 exists, so values on data point 0 find their measure.
            b.measure({.id = 0, .session = 1, .note = "measure 0"});
            b.value(0, 1, 3, test::dtRho, 0, 1, 50);
            // These rows carry a NULL DPID or a NULL measure id, and a row with DPID -1 on the
            // current channel.
            b.Exec("INSERT INTO DPV(DPID, TaskID, MeasureID, DatatypeID, SeqNum, Channel, DataValue) VALUES "
                   "(NULL, 1, 3, 2, 0, 1, 51), (0, 1, NULL, 1, 0, 1, 52), (-1, 1, NULL, 6, 0, 14, 0.9);");
            // Task 3: a ready point whose only values lie on a measure that
            // does not exist.
            b.task(3, "Empty", "2026-05-14 11:30:00", {2, 0, 0}, 3);
            b.point({30, 3, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {}, "k30", 1});
            b.value(30, 3, 78, test::dtIP, 1, 1, 0.02);
            b.contact(1, 1, {3, 0, 0}, "2026-05-14 09:00:00", 4, 900, 0.01, 33);
            b.contact(1, 2, {1, 0, 0}, "2026-05-14 09:00:00", 4, 900, 0.01, 11);
            b.contact(1, 1, {1, 0, 0}, "2026-05-14 09:00:00", 4, 900, 0.01, 12);
            b.Close();
        }
        ExpectSameAsReference(file, 1, false, indexes ? "indexed" : "plain");
        Recorders recorders;
        // Task 3's only values lie on measure 78, which does not exist, so the join with Measures
        // leaves no rows.
        const auto empty = TDatabaseHandler(file).getTaskValues(3, false);
        EXPECT_EQ(empty->number_of_datapoints(), 0);
        EXPECT_FALSE(empty->hasIP || empty->hasCurrent || empty->hasVoltage);
        // The reference also finds no rows, so both loads agree on the empty task.
        EXPECT_EQ(ReferenceLoad(file, 3, false)->number_of_datapoints(), 0);
        EXPECT_EQ(recorders.view.MessageText(), "Loading data from database completed");
        // The load posts only its completion message, with no progress messages before it.
        EXPECT_EQ(recorders.view.MessageTexts.size(), 1u);  // no progress run
    }
}

}  // namespace
}  // namespace qv
