#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/NumberFormat.h"
#include "views/logic/TableCells.h"

namespace qv {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One row per value, the value written into the column of `kind`.
std::unique_ptr<TTaskDataset> Column(int kind, const std::vector<double>& values, int window = 0)
{
    auto ds = std::make_unique<TTaskDataset>(int(values.size()));
    ds->hasCurrent = ds->hasVoltage = ds->hasIP = true;
    ds->setNumberOfIPValues(3);
    for (size_t r = 0; r < values.size(); ++r) {
        const double v = values[r];
        switch (kind) {
        case eDataColR: ds->R[r] = v; break;
        case eDataColRHO: ds->Rho[r] = v; break;
        case eDataColI: ds->I[r] = v; break;
        case eDataColVarCoEff: ds->VarCoef[r] = v; break;
        case eDataColTemp: ds->Temp[r] = v; break;
        case eDataColAX: ds->ElectrodeArrayA[r].X = v; break;
        case eDataColFZ: ds->FocusPoint[r].Z = v; break;
        case eDataColIP: ds->IP[int(r)].IP(window) = v; break;
        case eDataColVIP: ds->Vip[int(r)].IP(window) = v; break;
        case eDataColCycles: ds->Cycles[r] = int(v); break;
        default: ADD_FAILURE() << "no such column in the fixture";
        }
    }
    return ds;
}

TEST(TableCellsTest, CellsShowTheirColumnsRule)
{
    struct Case {
        int kind;
        int window;
        double value;
        const char* text;
    };
    const Case cases[] = {
        // Nine significant digits, written and read back.
        {eDataColR, 0, 1234.567891234, "1234.56789"},
        {eDataColFZ, 0, -0.000123456789012, "-0.000123456789"},
        {eDataColI, 0, 2e6, "2000000"},
        // Five significant digits; -1 marks a zero resistance.
        {eDataColVarCoEff, 0, 0.123456789, "0.12346"},
        {eDataColVarCoEff, 0, -1, "-1"},
        {eDataColTemp, 0, 23.456789, "23.457"},
        // Electrode coordinates are not rounded.
        {eDataColAX, 0, 1.23456789012345, "1.23456789012345"},
        {eDataColAX, 0, 1e38, "1E38"},
        {eDataColCycles, 0, 7, "7"},
        // An infinite resistivity is the sentinel; other non-finite values
        // show as what they are instead of stopping the table.
        {eDataColRHO, 0, kInf, "-99999"},
        {eDataColRHO, 0, -kInf, "-INF"},
        {eDataColRHO, 0, kNaN, "NAN"},
        {eDataColR, 0, kNaN, "NAN"},
        // IP windows: the general text cut to nine characters (not rounded).
        {eDataColIP, 1, 12.3456789012, "12.345678"},
        {eDataColIP, 2, -12.3456789012, "-12.34567"},
        {eDataColIP, 3, 2e6, "2000000"},
        {eDataColVIP, 2, 123456789.5, "123456789"},
        // The cut would change the magnitude of these: six digits instead.
        {eDataColIP, 1, 1.23456789012e-6, "1.23457E-6"},
        {eDataColIP, 1, -1.2345e-5, "-0.000012"},
        {eDataColVIP, 1, 123456789012.5, "1.23457E11"},
        {eDataColIP, 1, 1e16, "1E16"},
        {eDataColIP, 1, kInf, "INF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const auto ds = Column(c.kind, {c.value}, c.window);
        const TTableColumnCells cells(*ds, c.kind, c.window);
        EXPECT_EQ(cells.Text(0), c.text);
        // Sorting is by the number shown.
        const double key = cells.Key(0);
        if (const auto shown = ParseDouble(c.text))
            EXPECT_EQ(key, *shown);
        else if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(key));
        else
            EXPECT_EQ(key, c.value);
    }
}

TEST(TableCellsTest, ColumnsWithoutValuesAreEmpty)
{
    auto ds = Column(eDataColI, {12.5});
    ds->Note[0] = "line\nbreak";
    EXPECT_EQ(TTableColumnCells(*ds, eDataColI).Text(0), "12.5");
    EXPECT_EQ(TTableColumnCells(*ds, eDataColNote).Text(0), "line\nbreak");
    EXPECT_TRUE(TTableColumnCells(*ds, eDataColNote).IsText());
    ds->hasCurrent = false;
    ds->hasIP = false;
    for (auto [kind, window] : {std::pair{int(eDataColI), 0}, {int(eDataColIPDelayWindow), 0}, {int(eDataColIP), 4}, {-1, 0}}) {
        const TTableColumnCells cells(*ds, kind, window);
        EXPECT_EQ(cells.Text(0), "") << kind;
        EXPECT_TRUE(std::isnan(cells.Key(0))) << kind;
        EXPECT_FALSE(cells.IsNumeric()) << kind;
    }
}

TEST(TableCellsTest, SortingIsNumericStableAndPutsNonNumbersLast)
{
    //                                  0    1     2     3    4     5
    const auto ds = Column(eDataColRHO, {10, kNaN, -kInf, 2.5, 10, kInf});
    const TTableColumnCells cells(*ds, eDataColRHO);
    std::vector<int> rows{0, 1, 2, 3, 4, 5};
    SortTableRows(cells, rows, false);
    // +inf shows as -99999 and sorts as that; ties keep their order.
    EXPECT_EQ(rows, (std::vector<int>{2, 5, 3, 0, 4, 1}));
    SortTableRows(cells, rows, true);
    EXPECT_EQ(rows, (std::vector<int>{0, 4, 3, 5, 2, 1}));

    // "9" before "10": by number, not by text.
    const auto cycles = Column(eDataColCycles, {10, 9, 100});
    std::vector<int> byCycles{0, 1, 2};
    SortTableRows(TTableColumnCells(*cycles, eDataColCycles), byCycles, false);
    EXPECT_EQ(byCycles, (std::vector<int>{1, 0, 2}));
}

TEST(TableCellsTest, TextColumnsSortByTheirText)
{
    TTaskDataset ds(4);
    ds.MeasTime[0] = "2024-05-17 10:00:00";
    ds.MeasTime[1] = "2024-05-17 09:00:00";
    ds.MeasTime[2] = "2024-05-17 10:00:00";
    ds.MeasTime[3] = "2024-05-16 23:59:59";
    const TTableColumnCells cells(ds, eDataColMeasTime);
    std::vector<int> rows{2, 0, 1, 3};  // already sorted once: the order of equal times stays
    SortTableRows(cells, rows, false);
    EXPECT_EQ(rows, (std::vector<int>{3, 1, 2, 0}));
    SortTableRows(cells, rows, true);
    EXPECT_EQ(rows, (std::vector<int>{2, 0, 1, 3}));
}

}  // namespace
}  // namespace qv
