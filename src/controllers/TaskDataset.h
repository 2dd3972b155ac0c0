#pragma once
// Every data point of one measured task as a column store: one array per
// quantity, all of the same length, row i being data point i. The database
// reader creates and fills it; views and exporters read it, each row's cells
// as text through `DataValueAsString`. The dataset owns its filter.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "controllers/CellText.h"
#include "controllers/DatasetFilter.h"
#include "controllers/IPColumn.h"
#include "model/Records.h"

namespace qv {

using TTextColumn = std::vector<TCellText>;
using TIntColumn = std::vector<int>;
using TRealColumn = std::vector<double>;
using TPositionColumn = std::vector<TPosition>;

// Data-point id (measure id for borehole tasks) to row.
using TDataPointIDMap = std::unordered_map<int, int>;

// The dataset's column arrays: the one list from which the members and every
// per-column operation (sizing, cloning, copying a row) are made, so that no
// column can be left out of any of them.
#define QV_TASK_DATASET_COLUMNS(X)                                                       \
    X(TTextColumn, MeasTime)         /* measuring time as stored */                      \
    X(TIntColumn, MeasID)            /* measure id */                                    \
    X(TIntColumn, StationId)         /* station of the measure */                        \
    X(TIntColumn, DPID)              /* data-point id (measure id for borehole tasks) */ \
    X(TIntColumn, Channel)           /* receiver channel */                              \
    X(TPositionColumn, ElectrodeArrayA) /* current electrode A, metres */                \
    X(TPositionColumn, ElectrodeArrayB) /* current electrode B, metres */                \
    X(TPositionColumn, ElectrodeArrayM) /* potential electrode M, metres */              \
    X(TPositionColumn, ElectrodeArrayN) /* potential electrode N, metres */              \
    X(TPositionColumn, FocusPoint)   /* plotting point of the data point, metres */      \
    X(TTextColumn, Note)                                                                 \
    X(TRealColumn, I)                /* transmitted current, mA */                       \
    X(TRealColumn, Vout)             /* transmitter output voltage, V */                 \
    X(TRealColumn, Vr)               /* received voltage, V */                           \
    X(TRealColumn, SP)               /* self potential, V */                             \
    X(TRealColumn, R)                /* resistance, Ohm */                               \
    X(TRealColumn, VarCoef)          /* variation of R, %; -1 when R is 0 */             \
    X(TRealColumn, Rho)              /* apparent resistivity, Ohm-m */                   \
    X(TIntColumn, Cycles)            /* measuring cycles */                              \
    X(TRealColumn, IPDelayWindow)    /* not filled by the reader */                      \
    X(TIPColumn, IP)                 /* IP windows, mV/V */                              \
    X(TIPColumn, Vip)                /* IP window voltages, mV */                        \
    X(TRealColumn, Pint)             /* internal power voltage, V */                     \
    X(TRealColumn, Pext)             /* external power voltage, V */                     \
    X(TRealColumn, Temp)             /* instrument temperature, deg C */                 \
    X(TRealColumn, LTemp)            /* logged temperature, deg C */                     \
    X(TRealColumn, Latitude)         /* GPS position of the measure, degrees */          \
    X(TRealColumn, Longitude)                                                            \
    X(TTextColumn, DpKey)            /* electrode-combination key; "R" marks remote */   \
    X(TIntColumn, Mode)              /* measuring mode (borehole tasks) */               \
    X(TRealColumn, Depth)            /* Z of the measure's position (borehole tasks) */  \
    X(TIntColumn, SwAddressesA)      /* switch addresses, 0 when not found */            \
    X(TIntColumn, SwAddressesB)                                                          \
    X(TIntColumn, SwAddressesM)                                                          \
    X(TIntColumn, SwAddressesN)

class TTaskDataset {
public:
    // `number_of_datapoints` rows, every number 0 and every text empty, a new
    // id map and a filter set up for that many rows. A negative count or one
    // that cannot be held throws "Could not initialize arrays in dataset!".
    explicit TTaskDataset(int number_of_datapoints);
    ~TTaskDataset();
    TTaskDataset(const TTaskDataset&) = delete;
    TTaskDataset& operator=(const TTaskDataset&) = delete;

    int number_of_datapoints() const { return m_numberOfDatapoints; }
    // The task's IP windows (0 without IP, at most `TIPdata::MaxIP`). Setting
    // it sizes the rows of `IP` and `Vip` to that many windows.
    int number_of_ip_values() const { return m_numberOfIPValues; }
    void setNumberOfIPValues(int value);

    // The row of a data-point id; an unknown id throws std::out_of_range.
    int getIndexOfDataPointID(int datapointID) const;
    // The row of a data-point id, or nothing for an unknown id.
    std::optional<int> tryGetIndexOfDataPointID(int datapointID) const;

    // A full copy sharing this dataset's id map, with a clone of the filter.
    // On failure the message is shown and the result is nullptr.
    std::unique_ptr<TTaskDataset> Clone() const;
    // Copies every column of row `sourceIndex` into row `destIndex` of
    // `dataset`; the id map and the flags are left alone.
    void CopyDataRow(int sourceIndex, int destIndex, TTaskDataset& dataset) const;

    // The column title with its unit; `piDataIndex` is the IP window number
    // for the two IP columns. Empty for a value outside `TDataColumn`.
    static std::string DataColumnTitle(int peDataColumn, bool pbIPInMSec, int piDataIndex);
    // The cell of column `peDataColumn` in row `piDataIndex`; empty outside
    // the columns or the rows.
    std::string DataValueAsString(int peDataColumn, int piDataIndex) const;

    // Where the cells of one column come from and how they are written
    // (integers in decimal, reals and coordinates in the 6-digit general
    // format, the IP columns by their first window), so that code writing
    // many cells settles it once per column.
    struct TCellSource {
        enum class TKind { Empty, Text, Int, Real, IntAsReal, Coordinate, FirstWindow };
        TKind Kind = TKind::Empty;
        const TTextColumn* Texts = nullptr;
        const TIntColumn* Ints = nullptr;
        const TRealColumn* Reals = nullptr;
        const TPositionColumn* Positions = nullptr;
        double TPosition::*Axis = &TPosition::X;
        const TIPColumn* Windows = nullptr;
    };
    TCellSource CellSource(int peDataColumn) const;

    // Disables in `filter` the columns this task has no values for.
    void initDisabledDataColumnsToFilter(TDatasetFilter& filter) const;
    bool isDataColumnEnabled(int DataColumn) const { return Filter->isDataColumnActive(DataColumn); }
    // A row takes part unless disabled, excluded by the only-positive switch
    // or of an excluded array type. Rows outside the dataset do not.
    bool isDataPointEnabled(int dataPointIndex) const;
    int getNumberOfUnfilteredDataPoints() const;

    // The array type of a row: 6 pole-dipole, 2 pole-pole, 3 dipole-dipole,
    // 16 nested, 17 reciprocal nested, 18 gamma. A row outside the dataset
    // throws std::out_of_range.
    int getDataPointMeasurementType(int dataPointIndex) const;
    // From the X coordinates of A, B, M, N and the electrode key.
    static int getDataPointMeasurementType(double a, double b, double m, double n, std::string_view dpkey);

    // Per axis the largest (smallest) coordinate of A, B, M and N over all
    // rows, remote electrodes included; -1e38 (1e38) without rows.
    TPosition getElectrodeMaxXYZ() const;
    TPosition getElectrodeMinXYZ() const;
    // Each distinct electrode position of the task once, sorted by X, Y, Z
    // (NaN last). The spacing does not change the result.
    TPositionArray createUniqueElectrodePositionList(const TPosition& ESpacing) const;

    // Shared with clones.
    std::shared_ptr<TDataPointIDMap> dataPointIDtoIndex;

#define QV_DECLARE_COLUMN(type, name) type name;
    QV_TASK_DATASET_COLUMNS(QV_DECLARE_COLUMN)
#undef QV_DECLARE_COLUMN

    bool hasCurrent = false;  // the task has transmitter-current values
    bool hasVoltage = false;  // the task has transmitter-voltage values
    bool hasIP = false;
    bool isBHData = false;  // borehole task: rows keyed by measure id

    std::unique_ptr<TDatasetFilter> Filter;

private:
    struct CloneTag {};
    TTaskDataset(const TTaskDataset& source, CloneTag);

    template <class Better>
    TPosition ElectrodeExtremes(double start, Better better) const;
    bool ValidRow(int row) const { return row >= 0 && row < m_numberOfDatapoints; }

    int m_numberOfDatapoints = 0;
    int m_numberOfIPValues = 0;
};

}  // namespace qv
