/*
 * Implements the column-store dataset. The column-list macro drives each per-column operation:
 * sizing every array to the row count, copying each member for a clone, and copying one row
 * between datasets. A cell is shown as text in two steps: a column number is first resolved to a
 * TCellSource, which names the array and the formatting, and that source is then indexed by row.
 * Whether a row takes part combines the filter's per-point flag, the only-positive switch and an
 * array type classified from the electrodes' X coordinates and key. The file also computes
 * electrode extremes and a sorted list of distinct electrode positions.
 */
#include "controllers/TaskDataset.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "model/Comparers.h"
#include "model/NumberFormat.h"
#include "model/UserNotifier.h"

namespace qv {

namespace {

// The per-column operations, one overload per kind of column.
template <class T>
void SizeColumn(std::vector<T>& column, int rows)
{
    // Value-initialised elements make every number 0 and every text its default.
    column.assign(size_t(rows), T{});
}
void SizeColumn(TIPColumn& column, int rows)
{
    column.Resize(rows);
}

template <class T>
void CopyCell(const std::vector<T>& from, int source, std::vector<T>& to, int dest)
{
    to[size_t(dest)] = from[size_t(source)];
}
void CopyCell(const TIPColumn& from, int source, TIPColumn& to, int dest)
{
    from.CopyRow(source, to, dest);
}

// Every column in the list expands to "+1", so the expression becomes 0 +1 +1 ... and equals the
// number of columns.
#define QV_COUNT_COLUMN(type, name) +1
constexpr int kColumnArrays = 0 QV_TASK_DATASET_COLUMNS(QV_COUNT_COLUMN);
#undef QV_COUNT_COLUMN
// A change to the column list stops the build until this count is updated along with the code that
// maps columns by hand, such as CellSource.
static_assert(kColumnArrays == 35, "a column array was added or lost");

// Indexed by the column number. The titles holding ?NUMBER? receive the IP window number in
// DataColumnTitle.
constexpr std::array<const char*, DataColumnCount> kTitles = {
    "Time",         "MeasID",         "DPID",         "Channel",
    "A(x)",         "A(y)",           "A(z)",         "A(adr)",
    "B(x)",         "B(y)",           "B(z)",         "B(adr)",
    "M(x)",         "M(y)",           "M(z)",         "M(adr)",
    "N(x)",         "N(y)",           "N(z)",         "N(adr)",
    "F(x)",         "F(y)",           "F(z)",         "Note",
    "I(mA)",        "Uout(V)",        "U(V)",         "SP(V)",
    "R(Ohm)",       "Var(%)",         "Rho-a(Ohm-m)", "Cycles",
    "IP Delay Window(mV/V)",          "IP #?NUMBER?(mV/V)",
    "IP dV #?NUMBER?(mV)",            "Pint(V)",      "Pext(V)",
    "T int(deg C)", "T log(deg C)",   "Latitude",     "Longitude",
};

// Only the first occurrence is replaced; a text without `what` is left unchanged.
void ReplaceFirst(std::string& text, std::string_view what, std::string_view with)
{
    const size_t at = text.find(what);
    if (at != std::string::npos)
        text.replace(at, what.size(), with);
}

std::string Numeric(double value)
{
    return FormatGeneral(value, 6);
}

std::string Decimal(int value)
{
    return FormatInt(value);
}

// Positions that compare equal coordinate by coordinate hash alike (minus
// zero is taken as zero).
uint64_t HashPosition(const TPosition& p)
{
    uint64_t h = 0x9E3779B97F4A7C15ull;
    // Adding 0.0 turns -0.0 into +0.0, so the two zeros, which compare equal with ==, also give
    // the same bits and hash alike. Each coordinate's bit pattern is mixed in turn.
    for (double c : {p.X + 0.0, p.Y + 0.0, p.Z + 0.0}) {
        h ^= std::bit_cast<uint64_t>(c);
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    return h;
}

// NaN never compares equal, not even to itself, so a position holding it could never be found in
// the hash table.
bool HasNaN(const TPosition& p)
{
    return std::isnan(p.X) || std::isnan(p.Y) || std::isnan(p.Z);
}

}  // namespace

TTaskDataset::TTaskDataset(int number_of_datapoints)
{
    // Every std::exception raised here is turned into the one runtime_error below. That includes
    // the length_error for a negative count and allocation failures while sizing.
    try {
        // Converted to size_t, a negative count would become a huge size, so it is rejected before
        // any column is sized.
        if (number_of_datapoints < 0)
            throw std::length_error("negative row count");
        // Each new dataset gets its own empty map; only clones share one.
        dataPointIDtoIndex = std::make_shared<TDataPointIDMap>();
#define QV_SIZE_COLUMN(type, name) SizeColumn(name, number_of_datapoints);
        QV_TASK_DATASET_COLUMNS(QV_SIZE_COLUMN)
#undef QV_SIZE_COLUMN
        Filter = std::make_unique<TDatasetFilter>();
        Filter->initializeFilter(number_of_datapoints);
        m_numberOfDatapoints = number_of_datapoints;
    } catch (const std::exception&) {
        throw std::runtime_error("Could not initialize arrays in dataset!");
    }
}

TTaskDataset::~TTaskDataset() = default;

#define QV_COPY_COLUMN(type, name) name(source.name),
// The members are initialised in declaration order. The id map is shared through its shared_ptr,
// so clones see the same map, while the filter is cloned into a new object.
TTaskDataset::TTaskDataset(const TTaskDataset& source, CloneTag)
    : dataPointIDtoIndex(source.dataPointIDtoIndex),
      QV_TASK_DATASET_COLUMNS(QV_COPY_COLUMN) hasCurrent(source.hasCurrent),
      hasVoltage(source.hasVoltage),
      hasIP(source.hasIP),
      isBHData(source.isBHData),
      Filter(source.Filter->Clone()),
      m_numberOfDatapoints(source.m_numberOfDatapoints),
      m_numberOfIPValues(source.m_numberOfIPValues)
{
}
#undef QV_COPY_COLUMN

void TTaskDataset::setNumberOfIPValues(int value)
{
    // A negative value becomes 0 and a value above MaxIP becomes MaxIP before the IP and Vip rows
    // are resized.
    m_numberOfIPValues = std::clamp(value, 0, TIPdata::MaxIP);
    IP.SetWidth(m_numberOfIPValues);
    Vip.SetWidth(m_numberOfIPValues);
}

int TTaskDataset::getIndexOfDataPointID(int datapointID) const
{
    // Delegates to the optional lookup and turns "not found" into an exception naming the id.
    if (const auto row = tryGetIndexOfDataPointID(datapointID))
        return *row;
    throw std::out_of_range("Data point id " + std::to_string(datapointID) + " not found");
}

std::optional<int> TTaskDataset::tryGetIndexOfDataPointID(int datapointID) const
{
    const auto it = dataPointIDtoIndex->find(datapointID);
    if (it == dataPointIDtoIndex->end())
        return std::nullopt;
    return it->second;
}

std::unique_ptr<TTaskDataset> TTaskDataset::Clone() const
{
    try {
        // Uses plain new because the clone constructor is private, and std::make_unique could not
        // reach it.
        return std::unique_ptr<TTaskDataset>(new TTaskDataset(*this, CloneTag{}));
    } catch (const std::exception& e) {
        Notifier().Plain(e.what());
        return nullptr;
    }
}

void TTaskDataset::CopyDataRow(int sourceIndex, int destIndex, TTaskDataset& dataset) const
{
    // Both rows are checked against their own datasets before any cell is written, so a bad index
    // leaves the destination untouched.
    if (!ValidRow(sourceIndex) || !dataset.ValidRow(destIndex))
        throw std::out_of_range("CopyDataRow: row " + std::to_string(sourceIndex) + " to row " +
                                std::to_string(destIndex) + " is outside the datasets");
// Each column uses its own CopyCell overload; the IP columns copy through TIPColumn::CopyRow.
#define QV_COPY_CELL(type, name) CopyCell(name, sourceIndex, dataset.name, destIndex);
    QV_TASK_DATASET_COLUMNS(QV_COPY_CELL)
#undef QV_COPY_CELL
}

std::string TTaskDataset::DataColumnTitle(int peDataColumn, bool pbIPInMSec, int piDataIndex)
{
    if (peDataColumn < 0 || peDataColumn >= DataColumnCount)
        return {};
    std::string title = kTitles[size_t(peDataColumn)];
    // For example, "IP #?NUMBER?(mV/V)" with piDataIndex 3 becomes "IP #3(mV/V)", and with
    // pbIPInMSec it becomes "IP #3(mSec)". The delay-window title changes its unit the same way.
    ReplaceFirst(title, "?NUMBER?", Decimal(piDataIndex));
    if (pbIPInMSec)
        ReplaceFirst(title, "mV/V", "mSec");
    return title;
}

TTaskDataset::TCellSource TTaskDataset::CellSource(int peDataColumn) const
{
    using TKind = TCellSource::TKind;
    TCellSource s;
    // Each helper fills the one local `s`; a column that matches no case keeps Kind Empty. Passing
    // `present` as false marks the column Empty, so a task without current or voltage values shows
    // blank cells.
    auto real = [&](const TRealColumn& values, bool present = true) {
        s.Kind = present ? TKind::Real : TKind::Empty;
        s.Reals = &values;
    };
    auto coordinate = [&](const TPositionColumn& positions, double TPosition::*axis) {
        s.Kind = TKind::Coordinate;
        s.Positions = &positions;
        s.Axis = axis;
    };
    auto integer = [&](const TIntColumn& values, TKind kind = TKind::Int) {
        s.Kind = kind;
        s.Ints = &values;
    };
    auto text = [&](const TTextColumn& values) {
        s.Kind = TKind::Text;
        s.Texts = &values;
    };
    auto firstWindow = [&](const TIPColumn& windows) {
        s.Kind = TKind::FirstWindow;
        s.Windows = &windows;
    };
    // Relies on each electrode's four columns following one another in the order X, Y, Z, address,
    // as in the titles. For example, offset 6 gives electrode 6 / 4 = 1 (B) and field 6 % 4 = 2
    // (Z), which is B(z).
    if (peDataColumn >= eDataColAX && peDataColumn <= eDataColNAddress) {
        // A, B, M, N: X, Y, Z and the switch address of each.
        const int electrode = (peDataColumn - eDataColAX) / 4;
        const int field = (peDataColumn - eDataColAX) % 4;
        const TPositionColumn* positions[] = {&ElectrodeArrayA, &ElectrodeArrayB, &ElectrodeArrayM,
                                              &ElectrodeArrayN};
        const TIntColumn* addresses[] = {&SwAddressesA, &SwAddressesB, &SwAddressesM, &SwAddressesN};
        if (field == 3)
            integer(*addresses[electrode]);
        else
            coordinate(*positions[electrode], field == 0 ? &TPosition::X : field == 1 ? &TPosition::Y : &TPosition::Z);
        return s;
    }
    switch (peDataColumn) {
    case eDataColMeasTime: text(MeasTime); break;
    case eDataColMeasId: integer(MeasID); break;
    case eDataColDPId: integer(DPID); break;
    case eDataColChannel: integer(Channel); break;
    case eDataColFX: coordinate(FocusPoint, &TPosition::X); break;
    case eDataColFY: coordinate(FocusPoint, &TPosition::Y); break;
    case eDataColFZ: coordinate(FocusPoint, &TPosition::Z); break;
    case eDataColNote: text(Note); break;
    case eDataColI: real(I, hasCurrent); break;
    case eDataColVOut: real(Vout, hasVoltage); break;
    case eDataColVR: real(Vr); break;
    case eDataColSP: real(SP); break;
    case eDataColR: real(R); break;
    case eDataColVarCoEff: real(VarCoef); break;
    case eDataColRHO: real(Rho); break;
    // Cycles are stored as integers but written in the general real format.
    case eDataColCycles: integer(Cycles, TKind::IntAsReal); break;
    case eDataColIPDelayWindow: real(IPDelayWindow, hasIP); break;
    // Both IP columns show only their first window.
    case eDataColIP: firstWindow(IP); break;
    case eDataColVIP: firstWindow(Vip); break;
    case eDataColPInt: real(Pint); break;
    case eDataColPExt: real(Pext); break;
    case eDataColTemp: real(Temp); break;
    case eDataColLTemp: real(LTemp); break;
    case eDataColLatitude: real(Latitude); break;
    case eDataColLongitude: real(Longitude); break;
    default: break;
    }
    return s;
}

std::string TTaskDataset::DataValueAsString(int peDataColumn, int piDataIndex) const
{
    // Rows are checked here; a column outside the enumeration comes back from CellSource as Empty.
    if (!ValidRow(piDataIndex))
        return {};
    const size_t r = size_t(piDataIndex);
    const TCellSource s = CellSource(peDataColumn);
    using TKind = TCellSource::TKind;
    switch (s.Kind) {
    case TKind::Empty: return {};
    case TKind::Text: return (*s.Texts)[r].str();
    case TKind::Int: return Decimal((*s.Ints)[r]);
    case TKind::Real: return Numeric((*s.Reals)[r]);
    case TKind::IntAsReal: return Numeric((*s.Ints)[r]);
    case TKind::Coordinate: return Numeric((*s.Positions)[r].*s.Axis);
    // Window 1 is the first IP window of the row.
    case TKind::FirstWindow: return Numeric(s.Windows->Window(piDataIndex, 1));
    }
    return {};
}

// Only switches columns off; columns of present quantities keep whatever state the filter already
// has.
void TTaskDataset::initDisabledDataColumnsToFilter(TDatasetFilter& filter) const
{
    if (!hasIP)
        filter.SetDataColumns({eDataColIPDelayWindow, eDataColIP, eDataColVIP}, false);
    if (!hasCurrent)
        filter.SetDataColumns({eDataColI}, false);
    if (!hasVoltage)
        filter.SetDataColumns({eDataColVOut}, false);
}

int TTaskDataset::getDataPointMeasurementType(double a, double b, double m, double n,
                                              std::string_view dpkey)
{
    // One 'R' in the key means one remote electrode (pole-dipole), and two mean pole-pole. Any
    // other count is classified by geometry below.
    const auto remotes = std::count(dpkey.begin(), dpkey.end(), 'R');
    if (remotes == 1)
        return 6;  // pole-dipole
    if (remotes == 2)
        return 2;  // pole-pole
    // Strict comparisons: coinciding coordinates fall through, finally to gamma.
    if ((a > m && a > n && m < b && n < b) || (a < m && a < n && m > b && n > b))
        return 3;  // M and N both outside A and B, on the same side
    // For example, a = 0, b = 30, m = 10, n = 20 fails the first test but passes here with a < m,
    // a < n, m < b and n < b, giving 16.
    if ((a > m && a > n && m > b && n > b) || (a < m && a < n && m < b && n < b))
        return 16;  // M and N between A and B
    // For example, a = 10, b = 20, m = 0, n = 30 passes here with a > m, a < n, m < b and n > b,
    // giving 17.
    if ((a > m && a < n && m < b && n > b) || (a < m && a > n && m > b && n < b))
        return 17;  // A and B between M and N
    // Reached by any other layout, for example a = 0, m = 10, b = 20, n = 30. It is also reached
    // by any NaN coordinate, since every comparison with NaN is false.
    return 18;
}

// Only the X coordinates of A, B, M and N take part, besides the key.
int TTaskDataset::getDataPointMeasurementType(int dataPointIndex) const
{
    if (!ValidRow(dataPointIndex))
        throw std::out_of_range("Data point " + std::to_string(dataPointIndex) + " is outside the dataset");
    const size_t r = size_t(dataPointIndex);
    return getDataPointMeasurementType(ElectrodeArrayA[r].X, ElectrodeArrayB[r].X, ElectrodeArrayM[r].X,
                                       ElectrodeArrayN[r].X, DpKey[r]);
}

bool TTaskDataset::isDataPointEnabled(int dataPointIndex) const
{
    if (!ValidRow(dataPointIndex) || !Filter->getPointIsActive(dataPointIndex))
        return false;
    const TDatasetFilter& f = *Filter;
    // Written as !(Rho >= 0) so that a NaN resistivity is also excluded when only positive data
    // are wanted; a zero value passes.
    if (f.IsOnlyPositiveDataEnabled && !(Rho[size_t(dataPointIndex)] >= 0))
        return false;
    // With every array kind included the kind need not be worked out.
    if (f.DoIncludeNestedArrays && f.DoIncludeReciprocalNestedArrays && f.DoIncludeDipoleDipole &&
        f.DoIncludePoleDipoleArrays && f.DoIncludePolePoleArrays && f.DoIncludeGammaArrays)
        return true;
    // Every value the classifier can return has its own case.
    switch (getDataPointMeasurementType(dataPointIndex)) {
    case 16: return f.DoIncludeNestedArrays;
    case 17: return f.DoIncludeReciprocalNestedArrays;
    case 3: return f.DoIncludeDipoleDipole;
    case 6: return f.DoIncludePoleDipoleArrays;
    case 2: return f.DoIncludePolePoleArrays;
    case 18: return f.DoIncludeGammaArrays;
    default: return true;
    }
}

int TTaskDataset::getNumberOfUnfilteredDataPoints() const
{
    int count = 0;
    // Visits every row, including the filter and classification for each.
    for (int i = 0; i < m_numberOfDatapoints; ++i)
        count += isDataPointEnabled(i) ? 1 : 0;
    return count;
}

// Each axis is tracked on its own, so the result may combine coordinates from different
// electrodes. A NaN coordinate never replaces the current value, because `better` is false for it.
template <class Better>
TPosition TTaskDataset::ElectrodeExtremes(double start, Better better) const
{
    TPosition out{start, start, start};
    for (const TPositionColumn* column : {&ElectrodeArrayA, &ElectrodeArrayB, &ElectrodeArrayM, &ElectrodeArrayN}) {
        for (const TPosition& p : *column) {
            out.X = better(p.X, out.X) ? p.X : out.X;
            out.Y = better(p.Y, out.Y) ? p.Y : out.Y;
            out.Z = better(p.Z, out.Z) ? p.Z : out.Z;
        }
    }
    return out;
}

TPosition TTaskDataset::getElectrodeMaxXYZ() const
{
    return ElectrodeExtremes(-1e38, std::greater<double>());
}

TPosition TTaskDataset::getElectrodeMinXYZ() const
{
    return ElectrodeExtremes(1e38, std::less<double>());
}

TPositionArray TTaskDataset::createUniqueElectrodePositionList(const TPosition&) const
{
    // First occurrences in row order (A, B, M, N within a row) through an
    // open-addressing table of indexes into `unique`; a position holding NaN
    // equals nothing and is always added. Sorting the distinct positions
    // afterwards gives the same list as searching the list for every
    // electrode, in O(n) instead of O(n * distinct).
    TPositionArray unique;
    // The table size stays a power of two, so `& mask` takes the place of a modulo; -1 marks an
    // empty slot.
    std::vector<int> slots(64, -1);
    size_t mask = slots.size() - 1;
    // Used only when rehashing. The entries are already distinct there, so it just finds a free
    // slot without comparing.
    auto place = [&](int index) {
        size_t h = HashPosition(unique[size_t(index)]) & mask;
        while (slots[h] >= 0)
            h = (h + 1) & mask;
        slots[h] = index;
    };
    auto addPosition = [&](const TPosition& p) {
        if (HasNaN(p)) {
            unique.push_back(p);
            return;
        }
        size_t h = HashPosition(p) & mask;
        // Linear probing. The loop always ends because the table is grown once it is more than
        // half full.
        for (; slots[h] >= 0; h = (h + 1) & mask) {
            if (unique[size_t(slots[h])] == p)
                return;
        }
        slots[h] = int(unique.size());
        unique.push_back(p);
        // For example, the 33rd distinct position in 64 slots makes 66 > 64. The table then
        // doubles to 128 slots and every non-NaN entry is placed again; NaN entries never occupy a
        // slot.
        if (unique.size() * 2 > slots.size()) {
            slots.assign(slots.size() * 2, -1);
            mask = slots.size() - 1;
            for (size_t i = 0; i < unique.size(); ++i) {
                if (!HasNaN(unique[i]))
                    place(int(i));
            }
        }
    };
    // A, B, M, N in that order per row, so "first occurrence" follows row order and then electrode
    // order.
    for (size_t r = 0; r < size_t(m_numberOfDatapoints); ++r) {
        addPosition(ElectrodeArrayA[r]);
        addPosition(ElectrodeArrayB[r]);
        addPosition(ElectrodeArrayM[r]);
        addPosition(ElectrodeArrayN[r]);
    }
    // The stable sort keeps first-occurrence order among positions the comparer does not
    // distinguish.
    std::stable_sort(unique.begin(), unique.end(), TPositionComparer());
    return unique;
}

}  // namespace qv
