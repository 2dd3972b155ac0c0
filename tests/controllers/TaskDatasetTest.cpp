/*
 * Unit tests for TTaskDataset, which keeps one array per field for a task's data points. They
 * cover construction and its edge cases, cell and title text, array-type classification, the
 * filter switches that hide rows, data point id look-ups, Clone and CopyDataRow, electrode
 * extremes, unique position lists, and the IP window count. Datasets are built either from a row
 * count and filled column by column, or through test::MakeDataset from DatasetRow records.
 * everyArrayType supplies nine rows for the filter tests. fillRow and expectSameRow work as a
 * pair: the first seeds each listed column of one row, and the second compares those columns, so a
 * copy that skips a column fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "controllers/TaskDataset.h"
#include "model/Comparers.h"
#include "support/fixtures/DatasetFixtures.h"

namespace qv {
namespace {

// NaN and infinity go to the number formatter, the array classifier and the position lists to pin
// down how each of them treats them.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

using test::DatasetRow;
using test::MakeDataset;

TEST(TaskDataset, EmptyDataset)
{
    // With zero rows the columns are empty, but Filter is still created with every array type
    // switched on.
    TTaskDataset ds(0);
    EXPECT_EQ(ds.number_of_datapoints(), 0);
    EXPECT_EQ(ds.number_of_ip_values(), 0);
    EXPECT_TRUE(ds.Rho.empty());
    EXPECT_EQ(ds.IP.size(), 0);
    ASSERT_NE(ds.Filter, nullptr);
    EXPECT_TRUE(ds.Filter->DoIncludeGammaArrays);
    EXPECT_EQ(ds.getNumberOfUnfilteredDataPoints(), 0);
    // With no electrodes the extremes keep their starting values: the maximum is -1e38 on each
    // axis and the minimum is +1e38.
    EXPECT_EQ(ds.getElectrodeMaxXYZ(), (TPosition{-1e38, -1e38, -1e38}));
    EXPECT_EQ(ds.getElectrodeMinXYZ(), (TPosition{1e38, 1e38, 1e38}));
    EXPECT_TRUE(ds.createUniqueElectrodePositionList({1, 1, 1}).empty());
    EXPECT_FALSE(ds.hasIP || ds.hasCurrent || ds.hasVoltage || ds.isBHData);
}

TEST(TaskDataset, CreateRefusesANegativeRowCount)
{
    // The constructor must throw std::runtime_error with exactly this message; gtest reports any
    // other exception type as a failure.
    try {
        TTaskDataset ds(-1);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not initialize arrays in dataset!");
    }
}

TEST(TaskDataset, NumericCells)
{
    // The expected texts use six significant digits with trailing zeros dropped. Magnitudes from
    // 0.00001 to 999999 are shown in fixed notation, and others with an unsigned, unpadded E
    // exponent. For example, 1234567 rounds to 1.23457E6. Minus zero prints as "0".
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {2000000, "2E6"},
        {0.5, "0.5"},
        {0.00000123456789, "1.23457E-6"},
        {25.000, "25"},
        {999999, "999999"},
        {999999.7, "1E6"},
        {123456, "123456"},
        {1234567, "1.23457E6"},
        {0.00001, "0.00001"},        // the smallest value in fixed notation
        {0.000012345678, "0.0000123457"},
        {0.0000099999, "9.9999E-6"},
        {0.0000099999996, "0.00001"},  // notation follows the rounded value, as for 999999.7
        {-2.5e-7, "-2.5E-7"},
        {-1234.5678, "-1234.57"},
        {0.0, "0"},
        {-0.0, "0"},
        {1e38, "1E38"},
        {kNaN, "NAN"},
        {kInf, "INF"},
        {-kInf, "-INF"},
    };
    // One row is enough, because each case overwrites R[0] and renders column R.
    TTaskDataset ds(1);
    for (const auto& c : cases) {
        ds.R[0] = c.value;
        EXPECT_EQ(ds.DataValueAsString(eDataColR, 0), c.text) << c.value;
    }
}

TEST(TaskDataset, EveryColumnRendersItsOwnQuantity)
{
    // Only row 1 is filled, so a cell read from the wrong row would show row 0's defaults instead.
    TTaskDataset ds(2);
    ds.hasCurrent = ds.hasVoltage = ds.hasIP = true;
    // The table's IP and VIP columns show window 1, so the 99 written to window 2 must not appear
    // in the expected list.
    ds.setNumberOfIPValues(3);
    const size_t r = 1;
    ds.MeasTime[r] = "2024-05-17 10:21:33";
    ds.MeasID[r] = 11;
    ds.DPID[r] = 12;
    ds.Channel[r] = 3;
    ds.ElectrodeArrayA[r] = {1.5, 2.5, 3.5};
    ds.ElectrodeArrayB[r] = {4.5, 5.5, 6.5};
    ds.ElectrodeArrayM[r] = {7.5, 8.5, 9.5};
    ds.ElectrodeArrayN[r] = {10.5, 11.5, 12.5};
    ds.SwAddressesA[r] = 21;
    ds.SwAddressesB[r] = 22;
    ds.SwAddressesM[r] = 23;
    ds.SwAddressesN[r] = 24;
    ds.FocusPoint[r] = {13.5, 14.5, -15.5};
    ds.Note[r] = "a note";
    ds.I[r] = 100.25;
    ds.Vout[r] = 230.5;
    ds.Vr[r] = 0.125;
    ds.SP[r] = -0.0625;
    ds.R[r] = 47.5;
    ds.VarCoef[r] = 1.75;
    ds.Rho[r] = 321.5;
    ds.Cycles[r] = 4;
    ds.IPDelayWindow[r] = 0.01;
    ds.IP[1].IP(1) = 5.5;
    ds.IP[1].IP(2) = 99;
    ds.Vip[1].IP(1) = 6.5;
    ds.Pint[r] = 12.5;
    ds.Pext[r] = 11.5;
    ds.Temp[r] = 30.5;
    ds.LTemp[r] = 29.5;
    ds.Latitude[r] = 59.25;
    ds.Longitude[r] = 18.75;
    ds.StationId[r] = 77;  // shown in no column
    ds.Mode[r] = 5;        // shown in no column

    // The texts are in column order. The size assertion ties this list to DataColumnCount, so
    // adding a column fails here until its text is added.
    const std::vector<std::string> expected = {
        "2024-05-17 10:21:33", "11", "12", "3",
        "1.5", "2.5", "3.5", "21", "4.5", "5.5", "6.5", "22",
        "7.5", "8.5", "9.5", "23", "10.5", "11.5", "12.5", "24",
        "13.5", "14.5", "-15.5", "a note",
        "100.25", "230.5", "0.125", "-0.0625", "47.5", "1.75", "321.5", "4",
        "0.01", "5.5", "6.5", "12.5", "11.5", "30.5", "29.5", "59.25", "18.75"};
    ASSERT_EQ(expected.size(), size_t(DataColumnCount));
    for (int c = 0; c < DataColumnCount; ++c)
        EXPECT_EQ(ds.DataValueAsString(c, 1), expected[size_t(c)]) << "column " << c;

    // Without current, voltage or IP those cells are empty whatever they hold.
    ds.hasCurrent = ds.hasVoltage = ds.hasIP = false;
    EXPECT_EQ(ds.DataValueAsString(eDataColI, 1), "");
    EXPECT_EQ(ds.DataValueAsString(eDataColVOut, 1), "");
    EXPECT_EQ(ds.DataValueAsString(eDataColIPDelayWindow, 1), "");
    // Clearing hasIP blanks the delay-window cell but not the IP window cell, which still shows
    // 5.5.
    EXPECT_EQ(ds.DataValueAsString(eDataColIP, 1), "5.5");

    // Column and row indices just outside the valid range give empty text rather than an
    // exception.
    for (int c : {-1, DataColumnCount})
        EXPECT_EQ(ds.DataValueAsString(c, 1), "") << c;
    for (int row : {-1, 2})
        EXPECT_EQ(ds.DataValueAsString(eDataColRHO, row), "") << row;
}

TEST(TaskDataset, ColumnTitles)
{
    // The IP unit switches between mV/V and mSec with the ms flag and carries the window number n.
    // The VIP title ends in mV either way. Out-of-range columns give an empty title.
    const struct {
        int column;
        bool ms;
        int n;
        const char* title;
    } cases[] = {
        {eDataColIP, false, 7, "IP #7(mV/V)"},
        {eDataColIP, true, 7, "IP #7(mSec)"},
        {eDataColVIP, false, 2, "IP dV #2(mV)"},
        {eDataColVIP, true, 2, "IP dV #2(mV)"},
        {eDataColIPDelayWindow, true, 0, "IP Delay Window(mSec)"},
        {eDataColIPDelayWindow, false, 0, "IP Delay Window(mV/V)"},
        {eDataColRHO, true, 0, "Rho-a(Ohm-m)"},
        {eDataColMeasTime, false, 0, "Time"},
        {eDataColNAddress, false, 0, "N(adr)"},
        {eDataColTemp, false, 0, "T int(deg C)"},
        {eDataColLongitude, false, 0, "Longitude"},
        {-1, false, 0, ""},
        {DataColumnCount, false, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TTaskDataset::DataColumnTitle(c.column, c.ms, c.n), c.title) << c.column;
}

TEST(TaskDataset, ArrayTypeClassification)
{
    // The positions decide the type unless the key holds capital R's: one R gives 6 and two give
    // 2, while three fall back to the positions. Any NaN coordinate fails every ordering
    // comparison, so it lands on 18.
    const struct {
        double a, b, m, n;
        const char* key;
        int type;
    } cases[] = {
        {0, 3, 1, 2, "", 16},          // M, N between A and B
        {3, 0, 2, 1, "", 16},          // between B and A
        {1, 2, 0, 3, "", 17},          // A, B between M and N
        {2, 1, 3, 0, "", 17},          // between N and M
        {0, 1, 2, 3, "", 3},           // M, N above A and B
        {3, 2, 1, 0, "", 3},           // below
        {0, 2, 1, 3, "", 18},
        {0, 1, 1, 2, "", 18},          // coinciding coordinates fall through
        {0, 3, 1, 2, "xRx", 6},        // one R: pole-dipole whatever the positions
        {0, 3, 1, 2, "RR", 2},         // two: pole-pole
        {0, 1, 2, 3, "RRR", 3},        // three: the positions decide
        {0, 1, 2, 3, "rr", 3},         // only capitals count
        {kNaN, 3, 1, 2, "", 18},
        {0, 3, 1, kNaN, "", 18},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TTaskDataset::getDataPointMeasurementType(c.a, c.b, c.m, c.n, c.key), c.type)
            << c.a << " " << c.b << " " << c.m << " " << c.n << " " << c.key;
}

// One row of each array type, and rows for the only-positive switch.
std::unique_ptr<TTaskDataset> everyArrayType()
{
    // All electrodes lie on the x axis, so only X takes part in the classification.
    auto p = [](double x) { return TPosition{x, 0, 0}; };
    // Each record gives the A, B, M and N positions, the DpKey and the Rho value, as the row notes
    // show.
    return MakeDataset({
        {p(0), p(3), p(1), p(2), "", 10},     // 0: nested
        {p(1), p(2), p(0), p(3), "", 10},     // 1: reciprocal nested
        {p(0), p(1), p(2), p(3), "", 10},     // 2: dipole-dipole
        {p(0), p(1), p(2), p(3), "R", 10},    // 3: pole-dipole
        {p(0), p(1), p(2), p(3), "RR", 10},   // 4: pole-pole
        {p(0), p(2), p(1), p(3), "", 10},     // 5: gamma
        {p(0), p(1), p(2), p(3), "", 0},      // 6: dipole-dipole, Rho 0
        {p(0), p(1), p(2), p(3), "", -1},     // 7: negative Rho
        {p(0), p(1), p(2), p(3), "", kNaN},   // 8: Rho NaN
    });
}

TEST(TaskDataset, EachArraySwitchExcludesItsOwnType)
{
    const auto ds = everyArrayType();
    EXPECT_EQ(ds->getNumberOfUnfilteredDataPoints(), 9);
    const struct {
        bool TDatasetFilter::*flag;
        std::vector<int> excludedRows;
    } cases[] = {
        {&TDatasetFilter::DoIncludeNestedArrays, {0}},
        {&TDatasetFilter::DoIncludeReciprocalNestedArrays, {1}},
        {&TDatasetFilter::DoIncludeDipoleDipole, {2, 6, 7, 8}},
        {&TDatasetFilter::DoIncludePoleDipoleArrays, {3}},
        {&TDatasetFilter::DoIncludePolePoleArrays, {4}},
        {&TDatasetFilter::DoIncludeGammaArrays, {5}},
    };
    for (const auto& c : cases) {
        // Every flag is reset before one is cleared, so the cases do not carry over from one to
        // the next.
        ds->Filter->enableAllArrayTypes();
        (*ds->Filter).*c.flag = false;
        for (int row = 0; row < 9; ++row) {
            const bool excluded = std::count(c.excludedRows.begin(), c.excludedRows.end(), row) > 0;
            // Rows 6 to 8 share row 2's dipole-dipole geometry, so the dipole-dipole switch hides
            // all four. Their Rho values do not matter, because the only-positive switch is off.
            EXPECT_EQ(ds->isDataPointEnabled(row), !excluded) << "row " << row;
        }
        EXPECT_EQ(ds->getNumberOfUnfilteredDataPoints(), 9 - int(c.excludedRows.size()));
    }
    // Row 3's key "R" makes it type 6, as the static classifier gives for a single R.
    EXPECT_EQ(ds->getDataPointMeasurementType(3), 6);
    for (int row : {-1, 9})
        EXPECT_THROW(ds->getDataPointMeasurementType(row), std::out_of_range) << row;
}

TEST(TaskDataset, OnlyPositiveAndDisabledRows)
{
    const auto ds = everyArrayType();
    ds->Filter->IsOnlyPositiveDataEnabled = true;
    EXPECT_TRUE(ds->isDataPointEnabled(6));   // 0 counts as positive
    EXPECT_FALSE(ds->isDataPointEnabled(7));  // negative
    EXPECT_FALSE(ds->isDataPointEnabled(8));  // NaN
    // Of the nine rows, the negative row and the NaN row fail the switch, which leaves 7.
    EXPECT_EQ(ds->getNumberOfUnfilteredDataPoints(), 7);

    // A row switched off by hand is hidden in addition to the Rho filter, which leaves 6.
    ds->Filter->setPointIsActive(0, false);
    EXPECT_FALSE(ds->isDataPointEnabled(0));
    EXPECT_EQ(ds->getNumberOfUnfilteredDataPoints(), 6);
    // Rows that do not exist never take part.
    EXPECT_FALSE(ds->isDataPointEnabled(-1));
    EXPECT_FALSE(ds->isDataPointEnabled(9));
}

TEST(TaskDataset, InitDisabledDataColumnsToFilter)
{
    TTaskDataset ds(1);
    ds.hasVoltage = true;
    TDatasetFilter f;
    // Only the passed filter is written: with hasVoltage set alone, the current column and the
    // three IP columns become inactive.
    ds.initDisabledDataColumnsToFilter(f);
    for (int c = 0; c < DataColumnCount; ++c) {
        const bool off = c == eDataColI || c == eDataColIPDelayWindow || c == eDataColIP || c == eDataColVIP;
        EXPECT_EQ(f.isDataColumnActive(c), !off) << c;
    }
    EXPECT_TRUE(ds.isDataColumnEnabled(eDataColI));  // the dataset's own filter is untouched
}

TEST(TaskDataset, DataPointIdLookUp)
{
    const auto ds = everyArrayType();
    // MakeDataset gives row i the data point id 100 + i, so id 103 maps to row 3 and id 108 to row
    // 8.
    EXPECT_EQ(ds->getIndexOfDataPointID(103), 3);
    // The throwing look-up and the optional one disagree only on unknown ids.
    EXPECT_THROW(ds->getIndexOfDataPointID(99), std::out_of_range);
    EXPECT_EQ(ds->tryGetIndexOfDataPointID(108), 8);
    EXPECT_EQ(ds->tryGetIndexOfDataPointID(99), std::nullopt);
}

// Gives every column array of row `r` a value of its own, derived from `seed`.
void fillRow(TTaskDataset& ds, size_t r, int seed)
{
    // The offsets 1 to 43 keep the columns of one row apart. Seeds 100 apart (0, 100, 200) keep
    // the rows apart, because the offsets stay below 100.
    const double s = seed;
    const int row = int(r);
    ds.MeasTime[r] = "t" + std::to_string(seed);
    ds.MeasID[r] = seed + 1;
    ds.StationId[r] = seed + 2;
    ds.DPID[r] = seed + 3;
    ds.Channel[r] = seed + 4;
    ds.ElectrodeArrayA[r] = {s + 5, s + 6, s + 7};
    ds.ElectrodeArrayB[r] = {s + 8, s + 9, s + 10};
    ds.ElectrodeArrayM[r] = {s + 11, s + 12, s + 13};
    ds.ElectrodeArrayN[r] = {s + 14, s + 15, s + 16};
    ds.FocusPoint[r] = {s + 17, s + 18, s + 19};
    ds.Note[r] = "n" + std::to_string(seed);
    ds.I[r] = s + 20;
    ds.Vout[r] = s + 21;
    ds.Vr[r] = s + 22;
    ds.SP[r] = s + 23;
    ds.R[r] = s + 24;
    ds.VarCoef[r] = s + 25;
    ds.Rho[r] = s + 26;
    ds.Cycles[r] = seed + 27;
    ds.IPDelayWindow[r] = s + 28;
    // Windows 1 and 2 are written with nIP 2, so the callers set two IP windows before calling.
    ds.IP[row].nIP = 2;
    ds.IP[row].IP(1) = s + 29;
    ds.IP[row].IP(2) = s + 30;
    ds.Vip[row].IP(1) = s + 31;
    ds.Vip[row].IP(2) = s + 32;
    ds.Pint[r] = s + 33;
    ds.Pext[r] = s + 34;
    ds.Temp[r] = s + 35;
    ds.LTemp[r] = s + 36;
    ds.Latitude[r] = s + 37;
    ds.Longitude[r] = s + 38;
    ds.DpKey[r] = "k" + std::to_string(seed);
    ds.Mode[r] = seed + 39;
    ds.SwAddressesA[r] = seed + 40;
    ds.SwAddressesB[r] = seed + 41;
    ds.SwAddressesM[r] = seed + 42;
    ds.SwAddressesN[r] = seed + 43;
}

// Compares every column array, written out one by one so that a column left
// out of the dataset's own column list still shows here.
void expectSameRow(const TTaskDataset& a, size_t ra, const TTaskDataset& b, size_t rb)
{
// Each use becomes one EXPECT_EQ that carries the column's name, so a failure names the column.
#define QV_EXPECT_SAME(name) EXPECT_EQ(a.name[ra], b.name[rb]) << #name;
    QV_EXPECT_SAME(MeasTime) QV_EXPECT_SAME(MeasID) QV_EXPECT_SAME(StationId) QV_EXPECT_SAME(DPID)
    QV_EXPECT_SAME(Channel) QV_EXPECT_SAME(ElectrodeArrayA) QV_EXPECT_SAME(ElectrodeArrayB)
    QV_EXPECT_SAME(ElectrodeArrayM) QV_EXPECT_SAME(ElectrodeArrayN) QV_EXPECT_SAME(FocusPoint)
    QV_EXPECT_SAME(Note) QV_EXPECT_SAME(I) QV_EXPECT_SAME(Vout) QV_EXPECT_SAME(Vr) QV_EXPECT_SAME(SP)
    QV_EXPECT_SAME(R) QV_EXPECT_SAME(VarCoef) QV_EXPECT_SAME(Rho) QV_EXPECT_SAME(Cycles)
    QV_EXPECT_SAME(IPDelayWindow) QV_EXPECT_SAME(Pint) QV_EXPECT_SAME(Pext) QV_EXPECT_SAME(Temp)
    QV_EXPECT_SAME(LTemp) QV_EXPECT_SAME(Latitude) QV_EXPECT_SAME(Longitude) QV_EXPECT_SAME(DpKey)
    QV_EXPECT_SAME(Mode) QV_EXPECT_SAME(SwAddressesA) QV_EXPECT_SAME(SwAddressesB)
    QV_EXPECT_SAME(SwAddressesM) QV_EXPECT_SAME(SwAddressesN)
#undef QV_EXPECT_SAME
    for (const TIPColumn TTaskDataset::*column : {&TTaskDataset::IP, &TTaskDataset::Vip}) {
        const TIPColumn& ca = a.*column;
        const TIPColumn& cb = b.*column;
        EXPECT_EQ(ca[int(ra)].nIP, cb[int(rb)].nIP);
        for (int k = 1; k <= TIPdata::MaxIP; ++k)
            EXPECT_EQ(ca[int(ra)].IP(k), cb[int(rb)].IP(k)) << "window " << k;
    }
}

TEST(TaskDataset, CloneCopiesEveryColumnAndSharesTheIdMap)
{
    TTaskDataset ds(3);
    ds.setNumberOfIPValues(2);
    for (size_t r = 0; r < 3; ++r)
        fillRow(ds, r, int(r) * 100);
    (*ds.dataPointIDtoIndex)[7] = 2;
    ds.hasIP = ds.isBHData = true;
    // Column 0 is switched off and point 1 is inactive. The clone must keep the first flag and
    // drop the second.
    ds.Filter->SetDataColumns({0}, false);
    ds.Filter->setPointIsActive(1, false);

    const auto clone = ds.Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->number_of_datapoints(), 3);
    EXPECT_EQ(clone->number_of_ip_values(), 2);
    for (size_t r = 0; r < 3; ++r)
        expectSameRow(ds, r, *clone, r);
    EXPECT_EQ(clone->dataPointIDtoIndex, ds.dataPointIDtoIndex);
    EXPECT_TRUE(clone->hasIP && clone->isBHData);
    EXPECT_FALSE(clone->hasCurrent || clone->hasVoltage);
    // The filter clone keeps the column flags only.
    EXPECT_FALSE(clone->isDataColumnEnabled(0));
    EXPECT_TRUE(clone->Filter->getPointIsActive(1));

    // The copy is deep.
    clone->Rho[0] = -5;
    clone->IP[0].IP(1) = -5;
    // Row 0 was filled with seed 0, so its Rho is 0 + 26 and its window 1 is 0 + 29.
    EXPECT_EQ(ds.Rho[0], 26);
    EXPECT_EQ(ds.IP[0].IP(1), 29);
}

TEST(TaskDataset, CopyDataRowCopiesEveryColumn)
{
    TTaskDataset from(2);
    from.setNumberOfIPValues(2);
    fillRow(from, 1, 500);
    TTaskDataset to(4);
    to.hasIP = true;
    // Row 1 of the source goes to row 3 of the target. The target's id map and hasIP stay as they
    // were.
    from.CopyDataRow(1, 3, to);
    expectSameRow(from, 1, to, 3);
    // A new one-row dataset holds default values, which serve as the reference for the untouched
    // row 2.
    expectSameRow(TTaskDataset(1), 0, to, 2);  // the other rows untouched
    EXPECT_TRUE(to.dataPointIDtoIndex->empty());
    EXPECT_TRUE(to.hasIP);
    // The source has 2 rows and the target 4, so source row 2 and target row 4 are each out of
    // range.
    EXPECT_THROW(from.CopyDataRow(2, 0, to), std::out_of_range);
    EXPECT_THROW(from.CopyDataRow(0, 4, to), std::out_of_range);
}

TEST(TaskDataset, ElectrodeExtremesCountEveryElectrode)
{
    // X takes 1e38 from B and a NaN from M in the second row. The NaN must become neither the
    // maximum nor the minimum, so X gives 1e38 and -3.
    const auto ds = MakeDataset({
        {{0, 1, 2}, {5, -1, 0}, {1, 1, 1}, {2, 2, 2}, "", 1},
        {{-3, 0, 0}, {1e38, 0, 0}, {kNaN, 7, 0}, {1, 1, -4}, "R", 1},
    });
    EXPECT_EQ(ds->getElectrodeMaxXYZ(), (TPosition{1e38, 7, 2}));
    EXPECT_EQ(ds->getElectrodeMinXYZ(), (TPosition{-3, -1, -4}));
}

TEST(TaskDataset, UniqueElectrodePositions)
{
    // The repeated position (2,0,0) appears once, and the list comes back ordered by X.
    const auto ds = MakeDataset({{{2, 0, 0}, {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, "", 1}});
    EXPECT_EQ(ds->createUniqueElectrodePositionList({1, 1, 1}),
              (TPositionArray{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));

    // Minus zero equals zero; a position holding NaN equals nothing and sorts last.
    const auto odd = MakeDataset({
        {{0, 0, 0}, {-0.0, 0, 0}, {kNaN, 0, 0}, {kNaN, 0, 0}, "", 1},
        {{1, kNaN, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, "", 1},
    });
    // There are 8 electrodes: (0,0,0) merges with (-0,0,0) and with a later (0,0,0), and (1,0,0)
    // appears twice. The two (NaN,0,0) and the one (1,NaN,0) each stay separate, which gives 5.
    const TPositionArray u = odd->createUniqueElectrodePositionList({});
    ASSERT_EQ(u.size(), 5u);
    EXPECT_EQ(u[0], (TPosition{0, 0, 0}));
    EXPECT_FALSE(std::signbit(u[0].X));  // the first occurrence is kept
    EXPECT_EQ(u[1], (TPosition{1, 0, 0}));
    EXPECT_TRUE(std::isnan(u[2].Y));
    EXPECT_TRUE(std::isnan(u[3].X) && std::isnan(u[4].X));
}

// The list equals the one built by looking every electrode up in the list.
TEST(TaskDataset, UniqueElectrodePositionsMatchTheDirectSearch)
{
    // The fixed seed makes the data repeat. Coordinates run over 0..5.5 in halves, with a 1-in-13
    // chance of NaN, and Y is that value over 4, so NaN also reaches Y.
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> coordinate(0, 12);
    auto value = [&] { const int v = coordinate(rng); return v == 12 ? kNaN : v * 0.5; };
    std::vector<DatasetRow> rows;
    for (int i = 0; i < 3000; ++i) {
        auto p = [&] { return TPosition{value(), value() / 4, 0}; };
        // 3000 rows of four electrodes drawn from few values give many repeats.
        rows.push_back({p(), p(), p(), p(), "", 1});
    }
    const auto ds = MakeDataset(rows);

    TPositionArray expected;
    for (const auto& r : rows) {
        for (const TPosition& p : {r.A, r.B, r.M, r.N}) {
            // std::find uses ==, so a position holding NaN matches nothing and is kept each time,
            // as in the rule the previous test checks.
            if (std::find(expected.begin(), expected.end(), p) == expected.end())
                expected.push_back(p);
        }
    }
    // stable_sort keeps the insertion order among positions that compare alike, such as those
    // holding NaN.
    std::stable_sort(expected.begin(), expected.end(), TPositionComparer());

    const TPositionArray got = ds->createUniqueElectrodePositionList({});
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // Compare is used instead of ==, which is never true for a position holding NaN. The isnan
        // check pins where NaN Y values sit.
        EXPECT_EQ(TPositionComparer::Compare(got[i], expected[i]), 0) << i;
        EXPECT_EQ(std::isnan(got[i].Y), std::isnan(expected[i].Y)) << i;
    }
}

TEST(TaskDataset, IPWindowsFollowTheTaskWindowCount)
{
    TTaskDataset ds(2);
    ds.setNumberOfIPValues(20);
    // Both window columns take their width from the task's window count.
    EXPECT_EQ(ds.IP.Width(), 20);
    EXPECT_EQ(ds.Vip.Width(), 20);
    ds.IP[1].IP(20) = 4;
    // The count is clamped to TIPdata::MaxIP, and the window values already written survive the
    // resize.
    ds.setNumberOfIPValues(500);  // a record holds at most 100
    EXPECT_EQ(ds.number_of_ip_values(), TIPdata::MaxIP);
    EXPECT_EQ(ds.IP[1].IP(20), 4);
}

}  // namespace
}  // namespace qv
