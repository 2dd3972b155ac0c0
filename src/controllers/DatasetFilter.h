#pragma once
// The view and export filter of one task dataset: which columns are shown and
// in which order the rows are listed, which rows the user disabled, which
// electrode-array types take part, and the options the export dialog sets
// before an exporter runs.

#include <array>
#include <memory>

#include "controllers/BinTree.h"
#include "model/Records.h"

namespace qv {

// The columns that views and exporters show, in order.
enum TDataColumn : int {
    eDataColMeasTime,
    eDataColMeasId,
    eDataColDPId,
    eDataColChannel,
    eDataColAX,
    eDataColAY,
    eDataColAZ,
    eDataColAAddress,
    eDataColBX,
    eDataColBY,
    eDataColBZ,
    eDataColBAddress,
    eDataColMX,
    eDataColMY,
    eDataColMZ,
    eDataColMAddress,
    eDataColNX,
    eDataColNY,
    eDataColNZ,
    eDataColNAddress,
    eDataColFX,
    eDataColFY,
    eDataColFZ,
    eDataColNote,
    eDataColI,
    eDataColVOut,
    eDataColVR,
    eDataColSP,
    eDataColR,
    eDataColVarCoEff,
    eDataColRHO,
    eDataColCycles,
    eDataColIPDelayWindow,
    eDataColIP,
    eDataColVIP,
    eDataColPInt,
    eDataColPExt,
    eDataColTemp,
    eDataColLTemp,
    eDataColLatitude,
    eDataColLongitude,
};
inline constexpr int DataColumnCount = eDataColLongitude + 1;

class TDatasetFilter;

// A disabled row in the filter's tree.
class TmyTreeItem : public TBinTreeItem {
public:
    explicit TmyTreeItem(int pData, TDatasetFilter* pListFilter = nullptr)
        : data(pData), listFilter(pListFilter)
    {
    }
    int Compare(const TBinTreeItem& a) const override;
    void copy(TBinTreeItem& ToA) const override;
    // Appends `data` to the listing filter's scratch array.
    void list() override;

    int data;
    TDatasetFilter* listFilter;
};

class TDatasetFilter {
public:
    // All columns enabled in their natural order, no row disabled, every
    // switch off and every number 0.
    TDatasetFilter();
    TDatasetFilter(const TDatasetFilter&) = delete;
    TDatasetFilter& operator=(const TDatasetFilter&) = delete;

    // Every column enabled and every array type included; how a dataset sets
    // up its filter. The row count is not used.
    void initializeFilter(int numberOfDatapoints);
    // Every row enabled again.
    void enableAllDatapoints();
    // IP data and the six array types included.
    void enableAllArrayTypes();

    // The order in which rows are listed. An empty order becomes the identity
    // of `nValues` rows; one of another length adds the notice "Mismatching
    // length" and becomes the identity as well.
    const TIntegerArray& getSorterArray(int nValues);
    // A row order that is not a permutation of its own indexes adds the
    // notice "Mismatching length" and is replaced by the identity.
    void setSorterArray(TIntegerArray arr);

    // False when the row is disabled; rows never disabled are active.
    bool getPointIsActive(int index) const;
    // Disabling a row twice only raises its count; enabling removes it
    // whatever the count.
    void setPointIsActive(int index, bool active);
    // The disabled rows in ascending order.
    TIntegerArray getAllFilteredDataPoints();

    // Column flags. An index outside 0..40 is ignored (reads as false) with
    // a notice.
    bool isDataColumnActive(int index) const;
    void SetDataColumns(const TIntegerArray& piColumns, bool pbChoice);
    void SetAllDataColumns(bool pbChoice);

    // A new filter with the same column flags and row order. The disabled
    // rows, the array-type switches and the export options keep the values of
    // a new filter.
    std::unique_ptr<TDatasetFilter> Clone() const;

    // Position i holds column i.
    const std::array<TDataColumn, DataColumnCount>& DataColumns() const { return m_dataColumns; }
    const TBooleanArray& DataColumnsEnabled() const { return m_dataColumnsEnabled; }

    bool DoIncludeIPData = false;
    bool DoIncludeNestedArrays = false;           // array type 16
    bool DoIncludeDipoleDipole = false;           // array type 3
    bool DoIncludePoleDipoleArrays = false;       // array type 6
    bool DoIncludePolePoleArrays = false;         // array type 2
    bool DoIncludeGammaArrays = false;            // array type 18
    bool DoIncludeReciprocalNestedArrays = false; // array type 17
    // Only rows with an apparent resistivity of 0 or more take part.
    bool IsOnlyPositiveDataEnabled = false;
    // Export options.
    bool DoSumIpData = false;
    bool ExportIPinmsec = false;
    int StartIPSumWindow = 0;
    int EndIPSumWindow = 0;
    bool DoPadBHData = false;
    bool DoIncludeSettingsAndMeasurementData = false;
    bool ExportOnlyVisibleColumns = false;
    bool ExportTopographyData = false;
    bool ExportLocalCoordinates = false;
    int ECLayoutIndex = 0;

private:
    friend class TmyTreeItem;
    static bool CheckColumn(int index, const char* proc);

    std::array<TDataColumn, DataColumnCount> m_dataColumns;
    TBooleanArray m_dataColumnsEnabled;
    TIntegerArray m_sorterArray;
    TBinTree m_filteredPointsTree;
    TIntegerArray m_saveFilteredPoints;  // filled by the tree's in-order walk
    int m_savedFilterPointsIndex = 0;
};

}  // namespace qv
