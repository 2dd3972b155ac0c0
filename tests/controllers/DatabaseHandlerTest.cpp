/*
 * Loads hand-built project databases through TDatabaseHandler and checks every column it fills.
 * WriteS1 (a surface IP line with contact tests), WriteB1 (a borehole log) and WriteM1
 * (multichannel points) each write a fresh database into their own temporary folder, with options
 * that switch single rows on or off. The tests then call getTaskValues or the single getters and
 * compare values traced from the builder calls. DatabaseRecorders captures notices, the status
 * bar, the progress view and notifier messages, so each test can also assert how many notices a
 * load raised and their text.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controllers/DatabaseHandler.h"
#include "controllers/Sqlite.h"
#include "controllers/StatusBarController.h"
#include "model/CalibrationADConverters.h"
#include "model/Errors.h"
#include "support/RecordingNotifier.h"
#include "support/RecordingStatusView.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "DatabaseRecorders.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ProjectDbBuilder;
using test::kRemotePosition;

using Recorders = test::DatabaseRecorders;

// ---------------------------------------------------------------- fixtures

enum class Tx { OnNoPoint, OnDataPoint, Absent };

struct S1Options {
    // Where the transmitter current and voltage rows are tied: to no data point (dpid -1), to the
    // data point, or left out.
    Tx tx = Tx::OnNoPoint;
    bool voltageOfMeasure2 = true;  // false: measure 2 has no transmitter-voltage row
    // Point d gets resistance `resistance * d`; 0 makes every resistance zero for the
    // divide-by-zero case.
    double resistance = 10;         // of point d: resistance * d
    // When false, no window-0 IP row is written for any point.
    bool seqZero = true;            // the IP row that sets a row's window count
    bool window101 = false;         // a window number no row can hold
    bool withIndexes = false;
};

// A surface IP line: task 1 (spacing 2.5 m, dipole-dipole), three points
// 3-4-5-6, 4-5-6-7, 5-6-7-8 (spacing units) on measures 1 to 3, three IP
// windows; task 2 holds contact tests at the same places (another station).
fs::path WriteS1(const S1Options& o = {})
{
    // Each call gets its own folder, so variants built in one test never share a file.
    const fs::path file = test::makeTempFolder("s1") / "project.db";
    ProjectDbBuilder b(file, o.withIndexes);
    // Two schema version rows; the higher, 3, is what DBVersion reports, and with it no update is
    // needed.
    b.schemaVersion(2).schemaVersion(3);
    // Task 1 has spacing 2.5 m along X and array code 3; task 2 has array code 1 and is never
    // given a session.
    b.task(1, "Line 1", "2026-05-14 09:30:00", {2.5, 0, 0}, 3);
    b.task(2, "Line 2", "2026-05-14 11:00:00", {2.5, 0, 0}, 1);
    b.session(1, 1, "2026-05-14 09:30:00");
    // Eight acquisition settings for task 1, session 1. Some are stored as numbers through
    // acqNumber, so the settings getter must format both kinds.
    b.acq(1, 1, "IP_WindowSecList", "0.01 0.02 0.04 0.08");
    b.acq(1, 1, "BaseFreqHz", "60").acq(1, 1, "SampleRateHz", "1000");
    b.acqNumber(1, 1, "Acq_TimeSec", 0.5).acq(1, 1, "MeasureMode", "1");
    b.acq(1, 1, "Ramp", "25.00").acqNumber(1, 1, "Stack", 10.0).acq(1, 1, "Receiver", "word");
    b.taskSetting(1, "ElectrodeSpacing", "2.5");
    // Station 1 belongs to task 1 and station 2 to task 2; contact tests are matched by station.
    b.station(1, 1, 1, {1, 2, 3}, "2026-05-14 09:29:00");
    b.station(2, 2, 1, {0, 0, 0}, "2026-05-14 10:59:00");
    b.eventSource(1, "GPS");
    // The only log row, tied to measure 1; it gives the first log time and the single log entry.
    b.log(1, "2026-05-14 09:31:00", 59.11, 18.05, 2, 1, 1, "fix");
    for (int d = 1; d <= 3; ++d) {
        ProjectDbBuilder::Measure m;
        m.id = d;
        m.session = 1;
        m.station = 1;
        m.time = "2026-05-14 09:3" + std::to_string(d) + ":00";
        m.note = d == 2 ? "noisy" : "";
        m.cycles = 3 + d;
        m.pint = 12 + 0.1 * d;
        m.pext = 13;
        m.temp = 20;
        // Only measures 1 and 2 get a position fix, so the task coordinate averages 59.11 and
        // 59.12 to 59.115.
        if (d < 3) {
            m.latitude = 59.1 + 0.01 * d;
            m.longitude = 18.0 + 0.01 * d;
            m.quality = 2;
        }
        b.measure(m).dpMeasure(d);
        // Electrode positions are in spacing units: point 1 uses 3, 4, 5, 6. The focus point is
        // written in metres, (3 + 1.5) × 2.5 = 11.25.
        const double x = 2 + d;
        b.point({d, 1, {x, 0, 0}, {x + 1, 0, 0}, {x + 2, 0, 0}, {x + 3, 0, 0}, {(x + 1.5) * 2.5, 0, -1.9},
                 "k" + std::to_string(d), 1});
        b.value(d, 1, d, test::dtSP, 0, 1, 0.001 * d);
        b.value(d, 1, d, test::dtRho, 0, 1, 100 + d);
        // An error of 0.1·d against resistance 10·d gives a variance coefficient of 0.1d / 10d ×
        // 100 = 1.
        b.value(d, 1, d, test::dtResistance, 0, 1, o.resistance * d, 0.1 * d);
        b.value(d, 1, d, test::dtVoltage, 0, 1, 2 * d);
        b.value(d, 1, d, test::dtTemperature, 0, 1, 20 + d);
        if (o.seqZero)
            b.value(d, 1, d, test::dtIP, 0, 1, 0.05);
        for (int k = 1; k <= 3; ++k) {
            // Window k of point d holds 0.01·k/d and is loaded as 10·k/d; the IP voltage 0.002·k
            // is loaded as 2·k.
            b.value(d, 1, d, test::dtIP, k, 1, 0.01 * k / d);
            b.value(d, 1, d, test::dtIPVoltage, k, 1, 0.002 * k);
        }
        if (o.window101 && d == 1)
            b.value(d, 1, d, test::dtIP, 101, 1, 0.5);
        if (o.tx != Tx::Absent) {
            // dpid -1 ties the transmitter rows to the measure only; OnDataPoint ties them to the
            // point itself.
            const int dpid = o.tx == Tx::OnDataPoint ? d : -1;
            // A current of 0.2 on the transmitter current channel is loaded as I = 200.
            b.value(dpid, 1, d, test::dtCurrent, 0, test::kTxCurrentChannel, 0.2);
            if (d != 2 || o.voltageOfMeasure2)
                b.value(dpid, 1, d, test::dtVoltage, 0, test::kTxVoltageChannel, 100 + d);
        }
    }
    // Contact tests: an earlier and a later test of electrodes 3 to 8; the
    // later test of electrode 6 failed. Task 2 tested the same places at the
    // same times with other results.
    for (int x = 3; x <= 8; ++x) {
        // Switch address 10 + x, so electrodes 3 to 8 give 13 to 18 from the earlier test; task
        // 2's addresses 93 to 98 sit at station 2 and never reach task 1.
        b.contact(1, 1, {double(x), 0, 0}, "2026-05-14 09:00:00", 4, 1000 + x, 0.004, 10 + x);
        if (x == 6)
            b.contact(1, 1, {double(x), 0, 0}, "2026-05-14 09:20:00", 3, 0, 0, 10 + x);
        else
            b.contact(1, 1, {double(x), 0, 0}, "2026-05-14 09:20:00", 4, 900 + x, 0.005, 10 + x);
        b.contact(2, 2, {double(x), 0, 0}, "2026-05-14 09:20:00", 4, 5, 0.1, 90 + x);
    }
    b.Close();
    return file;
}

// ------------------------------------------------------------ surface load

struct TxCase {
    const char* name;
    Tx tx;
    bool current, voltage;
};

TEST(DatabaseHandlerLoad, SurfaceTaskOverTransmitterVariants)
{
    const TxCase cases[] = {
        {"tx rows on no data point", Tx::OnNoPoint, true, true},
        {"tx rows on the data point", Tx::OnDataPoint, true, true},
        {"no tx rows", Tx::Absent, false, false},
    };
    for (const TxCase& c : cases) {
        SCOPED_TRACE(c.name);
        Recorders rec;
        TDatabaseHandler db(WriteS1({.tx = c.tx}));
        auto ds = db.getTaskValues(1, false);
        ASSERT_EQ(ds->number_of_datapoints(), 3);
        EXPECT_EQ(ds->hasCurrent, c.current);
        EXPECT_EQ(ds->hasVoltage, c.voltage);
        EXPECT_TRUE(ds->hasIP);
        EXPECT_FALSE(ds->isBHData);
        EXPECT_EQ(ds->number_of_ip_values(), 3);
        for (int d = 1; d <= 3; ++d) {
            SCOPED_TRACE(d);
            // Rows follow data point id order, so id d lands in row d - 1.
            const int r = ds->getIndexOfDataPointID(d);
            const size_t i = size_t(r);
            EXPECT_EQ(r, d - 1);
            EXPECT_EQ(ds->DPID[i], d);
            EXPECT_EQ(ds->MeasID[i], d);
            EXPECT_EQ(ds->StationId[i], 1);
            EXPECT_EQ(ds->Channel[i], 1);
            EXPECT_EQ(ds->MeasTime[i].str(), "2026-05-14 09:3" + std::to_string(d) + ":00");
            const double x = 2 + d;
            // Point 1's electrode A at 3 units loads as 7.5 m, while the focus point, already in
            // metres, is left unscaled.
            EXPECT_EQ(ds->ElectrodeArrayA[i], (TPosition{x * 2.5, 0, 0}));  // stored units times spacing
            EXPECT_EQ(ds->ElectrodeArrayN[i], (TPosition{(x + 3) * 2.5, 0, 0}));
            EXPECT_EQ(ds->FocusPoint[i], (TPosition{(x + 1.5) * 2.5, 0, -1.9}));  // metres as stored
            EXPECT_EQ(ds->DpKey[i].str(), "k" + std::to_string(d));
            EXPECT_DOUBLE_EQ(ds->SP[i], 0.001 * d);
            EXPECT_DOUBLE_EQ(ds->Rho[i], 100 + d);
            EXPECT_DOUBLE_EQ(ds->R[i], 10.0 * d);
            EXPECT_DOUBLE_EQ(ds->VarCoef[i], 1.0);
            EXPECT_DOUBLE_EQ(ds->Vr[i], 2.0 * d);  // the channel-13 voltage never lands here
            EXPECT_DOUBLE_EQ(ds->LTemp[i], 20.0 + d);
            EXPECT_DOUBLE_EQ(ds->I[i], c.current ? 200.0 : 0.0);
            EXPECT_DOUBLE_EQ(ds->Vout[i], c.voltage ? 100.0 + d : 0.0);
            EXPECT_EQ(ds->Cycles[i], 3 + d);
            EXPECT_DOUBLE_EQ(ds->Pint[i], 12 + 0.1 * d);
            EXPECT_EQ(ds->IP[r].nIP, 3);
            for (int k = 1; k <= 3; ++k) {
                EXPECT_DOUBLE_EQ(ds->IP[r].IP(k), 10.0 * k / d);
                EXPECT_DOUBLE_EQ(ds->Vip[r].IP(k), 2.0 * k);
            }
        }
        EXPECT_EQ(ds->Note[1].str(), "noisy");
        EXPECT_DOUBLE_EQ(ds->Latitude[0], 59.11);
        // Switch addresses of the contact test at the same station and place.
        EXPECT_EQ(ds->SwAddressesA[0], 13);
        EXPECT_EQ(ds->SwAddressesB[0], 14);
        EXPECT_EQ(ds->SwAddressesM[0], 15);
        EXPECT_EQ(ds->SwAddressesN[2], 18);
        EXPECT_EQ(rec.bar.State().MessageText, "Loading data from database completed");
        // Three data points, three progress steps each.
        EXPECT_EQ(rec.view.BarMax, 9);  // three steps per data point
        EXPECT_EQ(rec.Count(), 0) << rec.Notices().front();
        EXPECT_TRUE(rec.notifier.Messages.empty());
    }
}

// Only measure 2 loses its transmitter voltage row: its Vout is 0, while its Rho, R and current
// still load and measure 1 keeps Vout 101.
TEST(DatabaseHandlerLoad, AMeasureWithoutTransmitterVoltageKeepsItsValues)
{
    Recorders rec;
    TDatabaseHandler db(WriteS1({.voltageOfMeasure2 = false}));
    auto ds = db.getTaskValues(1, false);
    ASSERT_EQ(ds->number_of_datapoints(), 3);
    const size_t r = size_t(ds->getIndexOfDataPointID(2));
    EXPECT_EQ(ds->DPID[r], 2);
    EXPECT_DOUBLE_EQ(ds->Rho[r], 102);
    EXPECT_DOUBLE_EQ(ds->R[r], 20);
    EXPECT_DOUBLE_EQ(ds->I[r], 200);
    EXPECT_DOUBLE_EQ(ds->Vout[r], 0);
    EXPECT_DOUBLE_EQ(ds->Vout[0], 101);
}

// Without the window-0 row nIP stays 0, yet window 2 of point 1 still loads as 0.01 × 2 / 1 → 20.
TEST(DatabaseHandlerLoad, WindowCountRowsAndWindowsOutsideTheRecord)
{
    {
        // Without a window-count row the windows are read all the same.
        Recorders rec;
        auto ds = TDatabaseHandler(WriteS1({.seqZero = false})).getTaskValues(1, false);
        EXPECT_EQ(ds->IP[0].nIP, 0);
        EXPECT_DOUBLE_EQ(ds->IP[0].IP(2), 20);
    }
    {
        // Window 101 has no slot: the task keeps 100 windows and says so.
        Recorders rec;
        TDatabaseHandler db(WriteS1({.window101 = true}));
        // The stored window count reports 101, but the dataset is capped at TIPdata::MaxIP; window
        // 101 is dropped rather than folded into window 100, which stays 0.
        EXPECT_EQ(db.getNumberOfIPValues(1), 101);
        auto ds = db.getTaskValues(1, false);
        EXPECT_EQ(ds->number_of_ip_values(), TIPdata::MaxIP);
        EXPECT_EQ(ds->IP[0].nIP, TIPdata::MaxIP);
        EXPECT_DOUBLE_EQ(ds->IP[0].IP(3), 30);
        EXPECT_DOUBLE_EQ(ds->IP[0].IP(100), 0);
        EXPECT_TRUE(rec.Has("IP windows above 100"));
    }
}

TEST(DatabaseHandlerLoad, DamagedNumbersBeyondIntNameNoOtherPointOrWindow)
{
    // Cells holding 2^32 + n, read before the true rows: one names data
    // point 2, one window 1 of point 2, by their low 32 bits only.
    Recorders rec;
    const fs::path file = WriteS1();
    // Negative rowids make these rows come before the true ones. DPID 4294967298 is 2^32 + 2 and
    // SeqNum 4294967297 is 2^32 + 1; cut to 32 bits they would name point 2 and window 1 and
    // replace the values checked below.
    test::ExecSql(file, "INSERT INTO DPV(rowid, DPID, TaskID, MeasureID, DatatypeID, SeqNum, Channel, DataValue) "
                        "VALUES (-2, 4294967298, 1, 2, 2, 0, 1, 999), (-1, 2, 1, 2, 3, 4294967297, 1, 0.999)");
    auto ds = TDatabaseHandler(file).getTaskValues(1, false);
    ASSERT_EQ(ds->number_of_datapoints(), 3);
    const int row = ds->getIndexOfDataPointID(2);
    EXPECT_DOUBLE_EQ(ds->Rho[size_t(row)], 102);
    // Window 1 of point 2 keeps 0.01 × 1 / 2 → 5, not the damaged row's value.
    EXPECT_DOUBLE_EQ(ds->IP[row].IP(1), 5);
}

// Zero resistance in all three rows sets each variance coefficient to -1 but raises one notifier
// message for the whole load, counting "(3 times)", and one recorded notice.
TEST(DatabaseHandlerLoad, ZeroResistancesGiveOneMessageForTheLoad)
{
    Recorders rec;
    auto ds = TDatabaseHandler(WriteS1({.resistance = 0})).getTaskValues(1, false);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(ds->R[size_t(r)], 0);
        EXPECT_EQ(ds->VarCoef[size_t(r)], -1);
    }
    ASSERT_EQ(rec.notifier.Messages.size(), 1u);
    EXPECT_EQ(rec.notifier.Messages[0].Text,
              "Divide by zero. Data is probably bad, as this should not be allowed to be zero. Setting variance "
              "value = -1 (3 times)");
    EXPECT_EQ(rec.Count(), 1);
}

// Contacts are matched by the stored units at the same station. Only the first row of a place
// counts, so the later row with address 99 is ignored; B at 1.1 has a contact only at station 5
// and M at 2.1 has none, so both stay 0.
TEST(DatabaseHandlerLoad, SwitchAddressesMatchStoredUnitsAlsoWhenMetresDoNotRoundTrip)
{
    // 0.1 units at 3 m spacing are 0.30000000000000004 m; divided back that
    // is not 0.1, so only the stored units find the electrode.
    const fs::path file = test::makeTempFolder("sw") / "project.db";
    {
        ProjectDbBuilder b(file);
        b.task(1, "Fine", "2026-05-14 09:30:00", {3, 0, 0}, 3).session(1, 1, "2026-05-14 09:30:00");
        b.measure({.id = 1, .session = 1, .station = 4}).dpMeasure(1);
        b.point({1, 1, {0.1, 0, 0}, {1.1, 0, 0}, {2.1, 0, 0}, {3.1, 0, 0}, {}, "k", 1});
        b.value(1, 1, 1, test::dtRho, 0, 1, 50);
        b.contact(1, 4, {0.1, 0, 0}, "t1", 4, 10, 1, 21).contact(1, 4, {3.1, 0, 0}, "t1", 4, 10, 1, 24);
        b.contact(1, 4, {0.1, 0, 0}, "t2", 4, 10, 1, 99);  // a later row of the same place: the first wins
        b.contact(1, 5, {1.1, 0, 0}, "t1", 4, 10, 1, 22);  // another station
    }
    Recorders rec;
    auto ds = TDatabaseHandler(file).getTaskValues(1, false);
    EXPECT_DOUBLE_EQ(ds->ElectrodeArrayA[0].X, 0.1 * 3);
    EXPECT_EQ(ds->SwAddressesA[0], 21);
    EXPECT_EQ(ds->SwAddressesB[0], 0);
    EXPECT_EQ(ds->SwAddressesM[0], 0);
    EXPECT_EQ(ds->SwAddressesN[0], 24);
}

// ----------------------------------------------------------- borehole load

struct B1Options {
    bool txVoltage = true;      // channel-13 voltage rows
    bool lastHasPosition = true;
};

// A borehole log: task 5 (vertical spacing 0.5 m), measures 101 to 106 at
// depths 10, 10, 9.5, 9.5, 9, 9, short normal (1007) and temperature (1003)
// in turn; electrodes A at 0 and M at 2 units, B and N remote.
fs::path WriteB1(const B1Options& o = {})
{
    // Task 5 has array code 1001 and a 0.5 m spacing along Z.
    const fs::path file = test::makeTempFolder("b1") / "project.db";
    ProjectDbBuilder b(file);
    b.task(5, "BH1", "2026-05-15 08:00:00", {0, 0, 0.5}, 1001).session(1, 5, "2026-05-15 08:00:00");
    const TPosition remote{0, 0, kRemotePosition};
    for (int i = 0; i < 6; ++i) {
        const int id = 101 + i;
        const bool temperature = i % 2 == 1;
        // With lastHasPosition false, measure 106 refers to position 999, which is never written.
        const bool positioned = o.lastHasPosition || i < 5;
        if (positioned)
            b.position(201 + i, 10 - 0.5 * (i / 2));
        b.measure({.id = id, .session = 1, .position = positioned ? 201 + i : 999, .mode = temperature ? 1003 : 1007});
        b.dpMeasure(id);
        b.point({id, 5, {0, 0, 0}, remote, {0, 0, 2}, remote, {0, 0, 0.5}, "A,R,M,R", 1});
        b.value(id, 5, id, test::dtRho, 0, 1, 50 + i);
        if (temperature)
            b.value(id, 5, id, test::dtTemperature, 0, 1, 8 + 0.1 * i);
        // Current 0.05 on channel 14 loads as I = 50; the 40 on channel 13 is stored with the SP
        // data type but must land in Vout.
        b.value(-1, 5, id, test::dtCurrent, 0, 14, 0.05);
        if (o.txVoltage)
            b.value(-1, 5, id, test::dtSP, 0, 13, 40);  // the borehole transmitter voltage
    }
    return file;
}

TEST(DatabaseHandlerLoad, BoreholeRowsAreMeasuresAtTheirDepth)
{
    Recorders rec;
    TDatabaseHandler db(WriteB1());
    EXPECT_TRUE(db.isBHTask(5));
    EXPECT_EQ(db.getNumberOfDataPoints(5, true), 6);
    // The depth map has one entry per positioned measure, keyed by measure id: 103 maps to 9.5.
    const auto depths = db.createDepthMap();
    EXPECT_EQ(depths.size(), 6u);
    EXPECT_DOUBLE_EQ(depths.at(103), 9.5);
    auto ds = db.getTaskValues(5, true);
    ASSERT_EQ(ds->number_of_datapoints(), 6);
    EXPECT_TRUE(ds->isBHData);
    EXPECT_TRUE(ds->hasVoltage);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const size_t r = size_t(ds->getIndexOfDataPointID(101 + i));
        const double depth = 10 - 0.5 * (i / 2);
        EXPECT_EQ(ds->DPID[r], 101 + i);
        // Electrode depths add the measure depth: at depth 9.5, A sits at 9.5, M at 2 units × 0.5
        // m + 9.5 = 10.5 and the focus point at 0.5 + 9.5 = 10.
        EXPECT_EQ(ds->ElectrodeArrayA[r], (TPosition{0, 0, depth}));
        EXPECT_EQ(ds->ElectrodeArrayM[r], (TPosition{0, 0, 1 + depth}));
        EXPECT_GE(ds->ElectrodeArrayB[r].Z, 1e30);  // remote stays remote
        EXPECT_EQ(ds->FocusPoint[r], (TPosition{0, 0, 0.5 + depth}));
        EXPECT_EQ(ds->Depth[r], depth);  // as stored, for the log export
        EXPECT_EQ(ds->Mode[r], i % 2 ? 1003 : 1007);
        EXPECT_DOUBLE_EQ(ds->Rho[r], 50 + i);
        EXPECT_DOUBLE_EQ(ds->I[r], 50);
        EXPECT_DOUBLE_EQ(ds->Vout[r], 40);
        EXPECT_DOUBLE_EQ(ds->SP[r], 0);  // the channel-13 voltage is no self potential
    }
    // Row 1 is the first temperature measure, i = 1: 8 + 0.1 = 8.1.
    EXPECT_DOUBLE_EQ(ds->LTemp[1], 8.1);
    EXPECT_EQ(rec.Count(), 0);
}

TEST(DatabaseHandlerLoad, BoreholeWithoutTransmitterVoltageStillLoadsItsValues)
{
    Recorders rec;
    auto ds = TDatabaseHandler(WriteB1({.txVoltage = false})).getTaskValues(5, true);
    ASSERT_EQ(ds->number_of_datapoints(), 6);
    EXPECT_FALSE(ds->hasVoltage);
    EXPECT_EQ(ds->DPID[5], 106);
    EXPECT_DOUBLE_EQ(ds->Rho[5], 55);
    EXPECT_DOUBLE_EQ(ds->I[5], 50);
}

// The measure whose position row is missing is dropped with a notice, the other five keep their
// order and values, and the load still completes.
TEST(DatabaseHandlerLoad, BoreholeMeasureWithoutPositionIsLeftOutWithANotice)
{
    Recorders rec;
    auto ds = TDatabaseHandler(WriteB1({.lastHasPosition = false})).getTaskValues(5, true);
    ASSERT_EQ(ds->number_of_datapoints(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ds->DPID[size_t(i)], 101 + i);
        EXPECT_DOUBLE_EQ(ds->Rho[size_t(i)], 50 + i);
        EXPECT_EQ(ds->Depth[size_t(i)], 10 - 0.5 * (i / 2));
    }
    EXPECT_FALSE(ds->tryGetIndexOfDataPointID(106));
    EXPECT_TRUE(rec.Has("without a position"));
    EXPECT_EQ(rec.bar.State().MessageText, "Loading data from database completed");
}

// ----------------------------------------------------------- multi-channel

// Task 7: point 31 reads channels 1 to 4, point 32 channel 1 only, point 33
// channel 6 (beyond the four the task has).
fs::path WriteM1()
{
    // Task 7 has array code 11 and a 1 m spacing along X.
    const fs::path file = test::makeTempFolder("m1") / "project.db";
    ProjectDbBuilder b(file);
    b.task(7, "Multi", "2026-05-16 08:00:00", {1, 0, 0}, 11).session(1, 7, "2026-05-16 08:00:00");
    // Rho is written only on a point's first channel; SP, R (with error c) and voltage are written
    // on every channel; txRows adds transmitter rows that load as I = 100.
    auto point = [&](int dpid, std::vector<int> channels) {
        b.measure({.id = dpid, .session = 1, .note = "m" + std::to_string(dpid)}).dpMeasure(dpid);
        b.point({dpid, 7, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {1.5, 0, -1}, "k", 1});
        b.value(dpid, 7, dpid, test::dtRho, 0, channels.front(), 500 + dpid);
        for (int c : channels) {
            b.value(dpid, 7, dpid, test::dtSP, 0, c, 0.01 * c);
            b.value(dpid, 7, dpid, test::dtResistance, 0, c, 100.0 * c + dpid, c);
            b.value(dpid, 7, dpid, test::dtVoltage, 0, c, 1.0 * c);
        }
        b.txRows(7, dpid, 0.1, 90);
    };
    point(31, {1, 2, 3, 4});
    point(32, {1});
    point(33, {6});
    return file;
}

// Three points split into twelve rows, four per point, each point's block in id order.
TEST(DatabaseHandlerLoad, MultiChannelPointsAreSplitIntoOneRowPerChannel)
{
    Recorders rec;
    auto ds = TDatabaseHandler(WriteM1()).getTaskValues(7, false);
    ASSERT_EQ(ds->number_of_datapoints(), 12);
    // Point 31: channel c in row c - 1 of its block.
    for (int c = 1; c <= 4; ++c) {
        const size_t f = size_t(c - 1);
        EXPECT_EQ(ds->DPID[f], 31);
        EXPECT_EQ(ds->Channel[f], c);
        EXPECT_DOUBLE_EQ(ds->R[f], 100.0 * c + 31);
        EXPECT_DOUBLE_EQ(ds->SP[f], 0.01 * c);
        EXPECT_DOUBLE_EQ(ds->Vr[f], 1.0 * c);
        // Variance coefficient = error / R × 100; for channel 1 that is 1 / 131 × 100.
        EXPECT_DOUBLE_EQ(ds->VarCoef[f], c / (100.0 * c + 31) * 100);
        EXPECT_DOUBLE_EQ(ds->Rho[f], 531);  // copied from the point's row
        EXPECT_DOUBLE_EQ(ds->I[f], 100);
        EXPECT_EQ(ds->Note[f].str(), "m31");
    }
    // Point 32 fills its first slot; the others are copies of its row.
    EXPECT_DOUBLE_EQ(ds->R[4], 132);
    EXPECT_DOUBLE_EQ(ds->R[7], 132);
    // Point 33's channel 6 has no slot: left out, nothing written past the dataset.
    EXPECT_EQ(ds->DPID[8], 33);
    EXPECT_EQ(ds->Channel[11], 6);
    EXPECT_TRUE(rec.Has("beyond its 4 receiver channels"));
    // An id finds the first row of its block.
    EXPECT_EQ(ds->getIndexOfDataPointID(31), 0);
    EXPECT_EQ(ds->getIndexOfDataPointID(32), 4);
    EXPECT_EQ(ds->getIndexOfDataPointID(33), 8);
}

// ------------------------------------------------------------------ getters

TEST(DatabaseHandlerGetters, AnEmptyProjectGivesNoticesAndDefaults)
{
    // A database with no rows at all: version -1, an update needed and no data points.
    const fs::path file = test::makeTempFolder("empty") / "project.db";
    ProjectDbBuilder(file).Close();
    Recorders rec;
    test::RecordingNotifier& n = rec.notifier;
    TDatabaseHandler db(file);
    EXPECT_EQ(db.DBVersion(), -1);
    EXPECT_TRUE(db.NeedUpdate());
    EXPECT_EQ(db.NoOfProjectDataPoints(), 0);

    // Each call must raise exactly one notice with the given text, or none when the notice is
    // nullptr.
    struct Case {
        const char* notice;  // nullptr: none
        std::function<void()> call;
    } cases[] = {
        {"Cannot find electrode spacing for specified task",
         [&] { EXPECT_EQ(db.getElectrodeSpacing(1), TPosition{}); }},
        {nullptr, [&] { EXPECT_EQ(db.getNumberOfIPValues(1), -1); }},
        {nullptr, [&] { EXPECT_EQ(db.getNumberOfDataPoints(1, false), 0); }},
        {nullptr, [&] { EXPECT_EQ(db.getNumberOfDataPoints(1, true), 0); }},
        {nullptr,
         [&] {
             const TCoordinate c = db.getTaskCoordinate(1);
             EXPECT_EQ(c.Latitude, -1);
             EXPECT_EQ(c.Longitude, -1);
         }},
        {nullptr, [&] { EXPECT_EQ(db.getTaskMode(1), eTaskModeResistivity); }},
        {"Cannot find name for specified task", [&] { EXPECT_EQ(db.getTaskName(1), ""); }},
        {"Cannot find time for specified task", [&] { EXPECT_TRUE(db.getTaskTime(1).IsMissing()); }},
        {"Cannot find first task time", [&] { EXPECT_TRUE(db.getFirstTaskTime().IsMissing()); }},
        {"Cannot find first log time", [&] { EXPECT_TRUE(db.getFirstLogTime().IsMissing()); }},
        {"Cannot find ArrayCode for specified task", [&] { EXPECT_EQ(db.getArrayCode(1), 0); }},
        {"Cannot read basic values for the specified task, Id: 1",
         [&] {
             std::string name = "kept";
             DateTime time = DateTime::FromCivil(2020, 1, 1);
             TPosition spacing{1, 2, 3};
             int code = 9;
             // A failed lookup leaves all four out-parameters as they were.
             EXPECT_FALSE(db.TaskBasics(1, name, time, spacing, code));
             EXPECT_EQ(name, "kept");
             EXPECT_EQ(spacing, (TPosition{1, 2, 3}));
             EXPECT_EQ(code, 9);
             EXPECT_EQ(time, DateTime::FromCivil(2020, 1, 1));
         }},
        {"Cannot find SessionId for measure ID: 7", [&] { EXPECT_EQ(db.getMeasureSampleRate(7), 0); }},
        {nullptr,
         [&] {
             const TInstrumentData d = db.getInstrumentData(1);
             EXPECT_EQ(d.InstrumentID + d.SoftwareVersion + d.TXSWVersion, "???");
         }},
        {nullptr, [&] { EXPECT_EQ(db.getProjectInfo().NoOfSessions, 0); }},
        {nullptr, [&] { EXPECT_TRUE(db.getTaskIDs().empty()); }},
        {nullptr, [&] { EXPECT_EQ(db.getACQSettings(1, 1).nSettings, 0); }},
        {nullptr, [&] { EXPECT_EQ(db.getElectrodeContactTestData(1)->nDataValues(), 0); }},
        {nullptr, [&] { EXPECT_TRUE(db.getLogsFromDatabase(1).empty()); }},
        {"Cannot find electrode spacing for specified task",
         [&] { EXPECT_EQ(db.getTaskValues(1, false)->number_of_datapoints(), 0); }},
    };
    for (const Case& c : cases) {
        // Notices are counted before each call, so a case is charged only for what it raised
        // itself.
        const int before = rec.Count();
        c.call();
        if (!c.notice) {
            EXPECT_EQ(rec.Count(), before);
            continue;
        }
        ASSERT_EQ(rec.Count(), before + 1) << c.notice;
        // The new notice is the one at index `before`, as notices are appended in order.
        const TError& e = *rec.errors.Errors().Item(before);
        EXPECT_EQ(e.Text, c.notice);
        EXPECT_EQ(e.EType, eErrorSQLNoResult);
        EXPECT_EQ(e.Severity, eErrSevNotice);
        EXPECT_EQ(e.CodeUnit, "DatabaseHandler");
    }
    EXPECT_EQ(rec.bar.State().MessageText, "Loading data from database completed");
    // An empty task never starts the progress run, so no "Reading database..." text appears.
    for (const std::string& text : rec.view.MessageTexts)
        EXPECT_EQ(text.find("Reading database..."), std::string::npos);  // no progress run for an empty task
    EXPECT_TRUE(n.Messages.empty());
}

TEST(DatabaseHandlerGetters, ValuesOfAProject)
{
    Recorders rec;
    TDatabaseHandler db(WriteS1({.tx = Tx::Absent}));
    EXPECT_EQ(db.DBVersion(), 3);
    EXPECT_FALSE(db.NeedUpdate());
    EXPECT_EQ(db.NoOfProjectDataPoints(), 3);
    EXPECT_EQ(db.getElectrodeSpacing(1), (TPosition{2.5, 0, 0}));
    EXPECT_EQ(db.getNumberOfIPValues(1), 3);
    // Task 2 has no IP rows, so it reports -1 like the empty project.
    EXPECT_EQ(db.getNumberOfIPValues(2), -1);
    EXPECT_EQ(db.getNumberOfDataPoints(1, false), 3);
    const TCoordinate c = db.getTaskCoordinate(1);
    // Measure 3 has no fix, so only the first two measures are averaged.
    EXPECT_NEAR(c.Latitude, 59.115, 1e-9);  // measures without a fix do not count
    EXPECT_NEAR(c.Longitude, 18.015, 1e-9);
    EXPECT_EQ(db.getTaskMode(1), eTaskModeIP);
    EXPECT_EQ(db.getTaskMode(2), eTaskModeResistivity);
    EXPECT_EQ(db.getTaskName(2), "Line 2");
    EXPECT_EQ(db.getTaskTime(1), DateTime::FromCivil(2026, 5, 14, 9, 30, 0));
    EXPECT_EQ(db.getFirstTaskTime(), DateTime::FromCivil(2026, 5, 14, 9, 30, 0));
    EXPECT_EQ(db.getFirstLogTime(), DateTime::FromCivil(2026, 5, 14, 9, 31, 0));
    EXPECT_EQ(db.getArrayCode(1), 3);
    EXPECT_FALSE(db.isBHTask(1));
    EXPECT_FALSE(db.isBTTask(1));
    std::string name;
    DateTime time;
    TPosition spacing;
    int code = 0;
    // TaskBasics fills name, time, spacing and array code from task 2's row.
    EXPECT_FALSE(db.TaskBasics(2, name, time, spacing, code));
    EXPECT_EQ(name, "Line 2");
    EXPECT_EQ(time, DateTime::FromCivil(2026, 5, 14, 11, 0, 0));
    EXPECT_EQ(spacing, (TPosition{2.5, 0, 0}));
    EXPECT_EQ(code, 1);

    const TProjectInfo info = db.getProjectInfo();
    // One session, tied to task 1; task 2 has none, so its session list is empty.
    ASSERT_EQ(info.NoOfSessions, 1);
    EXPECT_EQ(info.Session[0].taskid, 1);
    EXPECT_EQ(info.Session[0].InstrumentSerial, "KQ1042");
    EXPECT_EQ(db.getTaskIDs(), (TIntegerArray{1, 2}));
    EXPECT_EQ(db.getTaskSessions(1), (TIntegerArray{1}));
    EXPECT_TRUE(db.getTaskSessions(2).empty());
    const TInstrumentData instrument = db.getInstrumentData(1);
    EXPECT_EQ(instrument.SoftwareVersion, "2.4.1");
    EXPECT_EQ(instrument.TXSWVersion, "1.3.0");
    const auto all = db.getInstrumentIDAndVersionForAllSessions(1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].InstrumentID, "KQ1042");
    EXPECT_EQ(all[0].TXSWVersion, "");
    EXPECT_TRUE(db.isChannelUsed(1, 1, 1));
    EXPECT_FALSE(db.isChannelUsed(5, 1, 1));
    EXPECT_FALSE(db.isChannelUsed(1, 2, 1));

    const auto logs = db.getLogsFromDatabase(1);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].time, "2026-05-14 09:31:00");
    EXPECT_EQ(logs[0].sourceType, "GPS");
    EXPECT_EQ(logs[0].posQuality, 2);
    EXPECT_EQ(logs[0].measureID, 1);
    EXPECT_EQ(logs[0].description, "fix");
    EXPECT_EQ(rec.Count(), 0);
}

TEST(DatabaseHandlerGetters, SettingValuesAreWrittenBackInTheirShortestForm)
{
    Recorders rec;
    TDatabaseHandler db(WriteS1());
    const TAcqSettings s = db.getACQSettings(1, 1);
    // All eight WriteS1 settings come back in the order they were written, with numbers in their
    // shortest text: "25.00" as "25", 10.0 as "10".
    EXPECT_EQ(s.nSettings, 8);
    EXPECT_EQ(GetAcqSetting(s, "IP_WindowSecList"), "0.01 0.02 0.04 0.08");
    EXPECT_EQ(GetAcqSetting(s, "Acq_TimeSec"), "0.5");  // stored as a number
    EXPECT_EQ(GetAcqSetting(s, "Ramp"), "25");          // "25.00"
    EXPECT_EQ(GetAcqSetting(s, "Stack"), "10");         // 10.0
    EXPECT_EQ(GetAcqSetting(s, "Receiver"), "word");
    EXPECT_EQ(s.AcqSetup[0].Setting, "IP_WindowSecList");
    // Without a session id, task 1 returns the same eight; session 2 has none.
    EXPECT_EQ(db.getACQSettings(1).nSettings, 8);
    EXPECT_EQ(db.getACQSettings(1, 2).nSettings, 0);
    const auto task = db.getTaskSettings(1);
    ASSERT_EQ(task.size(), 1u);
    EXPECT_EQ(task[0].Setting, "ElectrodeSpacing");
    EXPECT_EQ(task[0].Value, "2.5");
}

TEST(DatabaseHandlerGetters, SampleRateScalesToTheBaseFrequency)
{
    Recorders rec;
    TDatabaseHandler db(WriteS1());
    // The rate is scaled by the base frequency over 50: 1000 × 60 / 50 = 1200, and the trace line
    // shows both values.
    EXPECT_EQ(db.getMeasureSampleRate(1), 1200);
    EXPECT_EQ(rec.notifier.Traces.back(), "BaseFreq: 60 Origin-samplerate: 1000  Actual-samplerate: 1200");
    EXPECT_EQ(rec.Count(), 0);

    const fs::path file = WriteS1();
    test::ExecSql(file, "DELETE FROM AcqSettings WHERE Setting = 'SampleRateHz'");
    // Without either setting the rate is 0, with a notice naming the missing setting.
    EXPECT_EQ(TDatabaseHandler(file).getMeasureSampleRate(1), 0);
    EXPECT_TRUE(rec.Has("Cannot find SampleRateHz value"));
    test::ExecSql(file, "DELETE FROM AcqSettings WHERE Setting = 'BaseFreqHz'");
    EXPECT_EQ(TDatabaseHandler(file).getMeasureSampleRate(1), 0);
    EXPECT_TRUE(rec.Has("Cannot find BaseFreqHz value"));

    // Damaged settings whose scaled rate an int cannot hold: no rate, never
    // the low 32 bits of it (150 * 2147483647 / 50 would read as 2147483645).
    const fs::path damaged = WriteS1();
    // 2147483647 × 150 / 50 is three times the int maximum, so the rate is refused with "Sample
    // rate out of range".
    test::ExecSql(damaged, "UPDATE AcqSettings SET Value = '150' WHERE Setting = 'BaseFreqHz'");
    test::ExecSql(damaged, "UPDATE AcqSettings SET Value = '2147483647' WHERE Setting = 'SampleRateHz'");
    EXPECT_EQ(TDatabaseHandler(damaged).getMeasureSampleRate(1), 0);
    EXPECT_TRUE(rec.Has("Sample rate out of range"));
}

}  // namespace
}  // namespace qv
