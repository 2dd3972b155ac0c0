/*
 * Keeps four independent choices about a task's dataset: the data points left out, the data
 * columns enabled, the array types included and the row order (the sorter array). Left-out points
 * are stored as TmyTreeItem entries in a binary tree, and an empty tree means every point is
 * active. getAllFilteredDataPoints sizes a buffer to the tree's count and resets a running index;
 * TmyTreeItem::list then writes into that buffer through each item's back pointer to the filter.
 */
#include "controllers/DatasetFilter.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "model/Errors.h"
#include "model/UserNotifier.h"

namespace qv {

namespace {

constexpr const char* kUnit = "DatasetFilter";
constexpr const char* kMismatchingLength = "Mismatching length";

// Returns 0 to n-1 in order, so Identity(3) gives {0,1,2}; a negative n gives an empty array.
TIntegerArray Identity(int n)
{
    TIntegerArray out(size_t(std::max(n, 0)));
    std::iota(out.begin(), out.end(), 0);
    return out;
}

// True only when every value lies in 0 to size-1 and occurs once: {2,0,1} passes, {0,0,2} fails on
// the repeated 0, and {0,3} fails on the range; an empty array passes.
bool IsPermutation(const TIntegerArray& arr)
{
    std::vector<bool> seen(arr.size(), false);
    for (int v : arr) {
        if (v < 0 || size_t(v) >= arr.size() || seen[size_t(v)])
            return false;
        seen[size_t(v)] = true;
    }
    return true;
}

}  // namespace

// Gives -1 when this item's value is larger than a's, 1 when it is smaller and 0 when equal.
int TmyTreeItem::Compare(const TBinTreeItem& a) const
{
    const int other = static_cast<const TmyTreeItem&>(a).data;
    return other < data ? -1 : (other > data ? 1 : 0);
}

void TmyTreeItem::copy(TBinTreeItem& ToA) const
{
    static_cast<TmyTreeItem&>(ToA).data = data;
}

// Writes at the filter's running index and advances it, so the buffer must already have a slot for
// every item in the tree.
void TmyTreeItem::list()
{
    TDatasetFilter& f = *listFilter;
    f.m_saveFilteredPoints[size_t(f.m_savedFilterPointsIndex++)] = data;
}

TDatasetFilter::TDatasetFilter() : m_dataColumnsEnabled(DataColumnCount, true)
{
    for (int i = 0; i < DataColumnCount; ++i)
        m_dataColumns[size_t(i)] = TDataColumn(i);
}

// The argument is ignored, and left-out points and the row order stay as they are.
void TDatasetFilter::initializeFilter(int)
{
    std::fill(m_dataColumnsEnabled.begin(), m_dataColumnsEnabled.end(), true);
    enableAllArrayTypes();
}

void TDatasetFilter::enableAllDatapoints()
{
    m_filteredPointsTree.clear();
}

void TDatasetFilter::enableAllArrayTypes()
{
    DoIncludeIPData = true;
    DoIncludeNestedArrays = true;
    DoIncludeDipoleDipole = true;
    DoIncludePoleDipoleArrays = true;
    DoIncludePolePoleArrays = true;
    DoIncludeGammaArrays = true;
    DoIncludeReciprocalNestedArrays = true;
}

// The identity order is built on first use. A stored order of another length logs a notice and is
// reset, so a 5-row order asked for 7 rows becomes {0..6}.
const TIntegerArray& TDatasetFilter::getSorterArray(int nValues)
{
    nValues = std::max(nValues, 0);
    if (m_sorterArray.empty()) {
        m_sorterArray = Identity(nValues);
    } else if (m_sorterArray.size() != size_t(nValues)) {
        AppErrors().Add(eErrorSorterArrayOutOfSync, eErrSevNotice, kMismatchingLength, kUnit,
                        "getSorterArray");
        m_sorterArray = Identity(nValues);
    }
    return m_sorterArray;
}

void TDatasetFilter::setSorterArray(TIntegerArray arr)
{
    // A row order that repeats or skips rows would make views read rows that
    // do not exist.
    if (!IsPermutation(arr)) {
        AppErrors().Add(eErrorSorterArrayOutOfSync, eErrSevNotice, kMismatchingLength, kUnit,
                        "setSorterArray");
        // The identity keeps the row count of the rejected array.
        arr = Identity(int(arr.size()));
    }
    m_sorterArray = std::move(arr);
}

bool TDatasetFilter::getPointIsActive(int index) const
{
    // A point counts as active when the tree is empty or the point is not in it.
    return m_filteredPointsTree.Count() == 0 || !m_filteredPointsTree.search(TmyTreeItem(index));
}

void TDatasetFilter::setPointIsActive(int index, bool active)
{
    if (active) {
        m_filteredPointsTree.remove(TmyTreeItem(index));
        return;
    }
    // The back pointer to this filter is what list uses to reach the output buffer.
    std::unique_ptr<TBinTreeItem> item = std::make_unique<TmyTreeItem>(index, this);
    m_filteredPointsTree.add(item);
}

TIntegerArray TDatasetFilter::getAllFilteredDataPoints()
{
    // One slot per tree item, with the running index starting at 0.
    m_saveFilteredPoints.assign(size_t(m_filteredPointsTree.Count()), 0);
    m_savedFilterPointsIndex = 0;
    m_filteredPointsTree.list();
    TIntegerArray out;
    // The swap hands out the filled buffer and leaves the member empty.
    out.swap(m_saveFilteredPoints);
    m_savedFilterPointsIndex = 0;
    return out;
}

bool TDatasetFilter::CheckColumn(int index, const char* proc)
{
    // An out-of-range index logs a notice with the valid range and returns false, and callers then
    // skip that column.
    if (index >= 0 && index < DataColumnCount)
        return true;
    AppErrors().Add(eErrorInternal, eErrSevNotice,
                    "Column index " + std::to_string(index) + " is outside 0 to " +
                        std::to_string(DataColumnCount - 1) + " and is ignored",
                    kUnit, proc);
    return false;
}

bool TDatasetFilter::isDataColumnActive(int index) const
{
    return CheckColumn(index, "isDataColumnActive") && m_dataColumnsEnabled[size_t(index)];
}

void TDatasetFilter::SetDataColumns(const TIntegerArray& piColumns, bool pbChoice)
{
    for (int c : piColumns) {
        if (CheckColumn(c, "SetDataColumns"))
            m_dataColumnsEnabled[size_t(c)] = pbChoice;
    }
}

void TDatasetFilter::SetAllDataColumns(bool pbChoice)
{
    Trace().Trace(std::string("SetAllDataColumns:  ") + (pbChoice ? "True" : "False"));
    std::fill(m_dataColumnsEnabled.begin(), m_dataColumnsEnabled.end(), pbChoice);
}

std::unique_ptr<TDatasetFilter> TDatasetFilter::Clone() const
{
    // Only the column choices and the row order are copied; left-out points and array-type flags
    // are not.
    auto out = std::make_unique<TDatasetFilter>();
    out->m_dataColumnsEnabled = m_dataColumnsEnabled;
    out->m_sorterArray = m_sorterArray;
    return out;
}

}  // namespace qv
