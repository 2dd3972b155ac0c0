/*
 * Tests TDatasetFilter: its default and initialised state, per-row disabling where disables are
 * counted, the check of a stored row order against a row count, what Clone carries over, and how
 * column indexes outside the column range are reported. Notices are read from a ScopedAppErrors
 * installed for each test or case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controllers/DatasetFilter.h"
#include "model/Errors.h"
#include "support/RecordingNotifier.h"

namespace qv {
namespace {

// Error texts in list order, so a whole expected sequence can be compared at once.
std::vector<std::string> texts(TErrors& errors)
{
    std::vector<std::string> out;
    for (int i = 0; i < errors.Count(); ++i)
        out.push_back(errors.Item(i)->Text);
    return out;
}

TEST(DatasetFilter, NewFilterAndInitialisedFilter)
{
    TDatasetFilter f;
    // A new filter has every column active and maps each column to its own index.
    for (int c = 0; c < DataColumnCount; ++c) {
        EXPECT_TRUE(f.isDataColumnActive(c));
        EXPECT_EQ(f.DataColumns()[size_t(c)], c);
    }
    EXPECT_FALSE(f.DoIncludeIPData || f.DoIncludeNestedArrays || f.DoIncludeDipoleDipole ||
                 f.DoIncludePoleDipoleArrays || f.DoIncludePolePoleArrays || f.DoIncludeGammaArrays ||
                 f.DoIncludeReciprocalNestedArrays);
    // initializeFilter(10) turns back on the columns that SetAllDataColumns(false) turned off and
    // sets every include flag, with positive-only off and no row disabled.
    f.SetAllDataColumns(false);
    f.initializeFilter(10);
    EXPECT_TRUE(f.isDataColumnActive(17));
    EXPECT_TRUE(f.DoIncludeIPData && f.DoIncludeNestedArrays && f.DoIncludeDipoleDipole &&
                f.DoIncludePoleDipoleArrays && f.DoIncludePolePoleArrays && f.DoIncludeGammaArrays &&
                f.DoIncludeReciprocalNestedArrays);
    EXPECT_FALSE(f.IsOnlyPositiveDataEnabled);
    EXPECT_TRUE(f.getPointIsActive(0));
    EXPECT_TRUE(f.getAllFilteredDataPoints().empty());
}

TEST(DatasetFilter, DisabledRows)
{
    TDatasetFilter f;
    for (int row : {9, 2, 5})
        f.setPointIsActive(row, false);
    // Listed in ascending order, though the rows were disabled as 9, 2, 5.
    EXPECT_EQ(f.getAllFilteredDataPoints(), (TIntegerArray{2, 5, 9}));
    EXPECT_EQ(f.getAllFilteredDataPoints(), (TIntegerArray{2, 5, 9}));  // the listing leaves no trace

    // A second disabling only raises the count; one enabling still enables.
    f.setPointIsActive(5, false);
    EXPECT_FALSE(f.getPointIsActive(5));
    f.setPointIsActive(5, true);
    EXPECT_TRUE(f.getPointIsActive(5));
    f.setPointIsActive(7, true);  // never disabled: nothing happens
    EXPECT_EQ(f.getAllFilteredDataPoints(), (TIntegerArray{2, 9}));

    f.enableAllDatapoints();
    EXPECT_TRUE(f.getAllFilteredDataPoints().empty());
    EXPECT_TRUE(f.getPointIsActive(2));
}

TEST(DatasetFilter, SorterArrayFallsBackToTheIdentity)
{
    struct Case {
        const char* name;
        TIntegerArray stored;
        int nValues;
        TIntegerArray expected;
        std::vector<std::string> notices;
    };
    // A stored order comes back only when it is a permutation of 0..nValues-1. Anything else,
    // including a repeated or a negative row, yields the identity and one notice. An empty store
    // yields the identity with no notice.
    const Case cases[] = {
        {"empty", {}, 3, {0, 1, 2}, {}},
        {"kept", {2, 0, 1}, 3, {2, 0, 1}, {}},
        {"other length", {0, 1, 2, 3}, 3, {0, 1, 2}, {"Mismatching length"}},
        {"repeated row", {0, 0, 2}, 3, {0, 1, 2}, {"Mismatching length"}},
        {"row outside", {0, 1, 7}, 3, {0, 1, 2}, {"Mismatching length"}},
        {"negative row", {-1, 0, 1}, 3, {0, 1, 2}, {"Mismatching length"}},
        {"no rows", {}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh error list per case keeps notices from piling up across cases.
        ScopedAppErrors errors;
        TDatasetFilter f;
        f.setSorterArray(c.stored);
        EXPECT_EQ(f.getSorterArray(c.nValues), c.expected);
        EXPECT_EQ(texts(errors.Errors()), c.notices);
        for (int i = 0; i < errors.Errors().Count(); ++i) {
            EXPECT_EQ(errors.Errors().Item(i)->EType, eErrorSorterArrayOutOfSync);
            EXPECT_EQ(errors.Errors().Item(i)->Severity, eErrSevNotice);
            EXPECT_EQ(errors.Errors().Item(i)->CodeUnit, "DatasetFilter");
        }
    }
}

TEST(DatasetFilter, CloneKeepsColumnsAndRowOrderOnly)
{
    TDatasetFilter f;
    f.initializeFilter(3);
    f.SetDataColumns({0}, false);
    f.setSorterArray({2, 1, 0});
    f.setPointIsActive(1, false);
    f.IsOnlyPositiveDataEnabled = true;
    f.ExportIPinmsec = true;
    f.ECLayoutIndex = 2;

    // The clone keeps the column switches and the row order, but not the disabled row, the include
    // flags set by initializeFilter, or the export settings.
    const auto c = f.Clone();
    EXPECT_FALSE(c->isDataColumnActive(0));
    EXPECT_TRUE(c->isDataColumnActive(1));
    EXPECT_EQ(c->getSorterArray(3), (TIntegerArray{2, 1, 0}));
    EXPECT_TRUE(c->getPointIsActive(1));
    EXPECT_FALSE(c->DoIncludeGammaArrays);
    EXPECT_FALSE(c->IsOnlyPositiveDataEnabled);
    EXPECT_FALSE(c->ExportIPinmsec);
    EXPECT_EQ(c->ECLayoutIndex, 0);
}

TEST(DatasetFilter, ColumnIndexesOutsideTheColumnsAreIgnoredWithANotice)
{
    ScopedAppErrors errors;
    test::RecordingNotifier rec;
    ScopedNotifier scope(rec, rec);
    TDatasetFilter f;
    // Of these, only 3 is a column; -1, 41 and 1000000 each add a notice, three in all.
    f.SetDataColumns({-1, 3, 41, 1000000}, false);
    EXPECT_FALSE(f.isDataColumnActive(3));
    EXPECT_EQ(errors.Errors().Count(), 3);
    // Querying column 41 adds a fourth notice, raised in isDataColumnActive, and the enabled list
    // keeps its length.
    EXPECT_FALSE(f.isDataColumnActive(41));
    EXPECT_EQ(errors.Errors().Count(), 4);
    EXPECT_EQ(errors.Errors().CurrItem()->Proc, "isDataColumnActive");
    EXPECT_EQ(f.DataColumnsEnabled().size(), size_t(DataColumnCount));

    f.SetAllDataColumns(false);
    EXPECT_FALSE(f.isDataColumnActive(40));
    // SetAllDataColumns records a trace on the installed notifier.
    EXPECT_EQ(rec.Traces, (std::vector<std::string>{"SetAllDataColumns:  False"}));
}

}  // namespace
}  // namespace qv
