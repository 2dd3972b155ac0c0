/*
 * Maps table columns to dataset column kinds for a task with a given number of IP windows, and
 * keeps the state of the column panel's check boxes. TTableLayout does the mapping with plain
 * arithmetic. Kinds up to the IP delay window keep their number as their column. The IP and
 * IP-voltage kinds each spread over one column per window, and every later kind moves right by
 * 2·nIP − 2. TableColumnChecks is the fixed table of boxes in profile order. TTableColumnChoice
 * holds checked, enabled and group flags indexed by that same order and turns the unchecked boxes
 * into HiddenKinds, so the TTableCheckIndex values must match positions in that table.
 */
#include "views/logic/TableLayout.h"

#include <algorithm>

#include "controllers/DatasetFilter.h"
#include "controllers/TaskDataset.h"
#include "model/NumberFormat.h"

namespace qv {

namespace {

// The kinds before the IP columns keep their own number as column.
constexpr int kLastPlainKind = eDataColIPDelayWindow;

}  // namespace

// A negative count becomes 0, which makes both IP kinds vanish from the table; a count above MaxIP
// is cut to MaxIP.
TTableLayout::TTableLayout(int nIP) : m_nIP(std::clamp(nIP, 0, TIPdata::MaxIP)) {}

int TTableLayout::DataColumnCountOf(int nIP)
{
    // Each of the two IP kinds is replaced by nIP columns. Example: with 3 windows the count is
    // DataColumnCount + 4, and with none it is DataColumnCount − 2. The closing column is not
    // counted here.
    return DataColumnCount - 2 + 2 * nIP;
}

// Walks the three regions from left to right. The arithmetic treats eDataColIP and eDataColVIP as
// the two kinds right after kLastPlainKind, so the first kind after the IP block is kLastPlainKind
// + 3. Example with k = kLastPlainKind and 3 windows: column k + 2 is IP window 2, k + 5 is
// IP-voltage window 2, and k + 7 is kind k + 3. With 0 windows neither IP branch can match, and
// column k + 1 is already kind k + 3.
TTableLayout::TColumn TTableLayout::At(int column) const
{
    // The closing column sits at exactly DataColumnCountOf, so it lands here and gets Kind −1 like
    // a column outside the table.
    if (column < 0 || column >= DataColumnCountOf(m_nIP))
        return {};
    if (column <= kLastPlainKind)
        return {column, 0};
    if (column <= kLastPlainKind + m_nIP)
        return {eDataColIP, column - kLastPlainKind};
    if (column <= kLastPlainKind + 2 * m_nIP)
        return {eDataColVIP, column - kLastPlainKind - m_nIP};
    return {column + 2 - 2 * m_nIP, 0};
}

// Inverse of At for the first column of a kind. Example with k = kLastPlainKind and 3 windows:
// eDataColVIP starts at k + 4, and kind k + 3 starts at k + 3 − 2 + 6 = k + 7, as At gives. A
// kind's columns run from FirstColumn to FirstColumn + ColumnsOf − 1.
int TTableLayout::FirstColumn(int kind) const
{
    if (kind < 0 || kind >= DataColumnCount)
        return -1;
    if (kind <= kLastPlainKind)
        return kind;
    if (kind == eDataColIP)
        return m_nIP > 0 ? kLastPlainKind + 1 : -1;
    if (kind == eDataColVIP)
        return m_nIP > 0 ? kLastPlainKind + 1 + m_nIP : -1;
    return kind - 2 + 2 * m_nIP;
}

// Together with FirstColumn this gives a kind's run of columns. Without IP windows the IP kinds
// give 0 here and −1 there.
int TTableLayout::ColumnsOf(int kind) const
{
    if (kind < 0 || kind >= DataColumnCount)
        return 0;
    return kind == eDataColIP || kind == eDataColVIP ? m_nIP : 1;
}

std::string TableColumnTitle(const TTableLayout& layout, int column)
{
    const auto c = layout.At(column);
    // Kind −1 covers both the closing column and any column outside the table, so both get an
    // empty title.
    if (c.Kind < 0)
        return {};
    return TTaskDataset::DataColumnTitle(c.Kind, false, c.Window);
}

// Built once, on the first call, and returned by reference, so every caller reads the same
// entries.
const std::array<TTableColumnCheck, TableColumnCheckCount>& TableColumnChecks()
{
    // Entry positions must match TTableCheckIndex: entry 4 is the electrode X box, 20 the IP delay
    // window, 21 IP, 22 IP voltage and 26 the Temp Log box. Only the first KindCount slots of
    // Kinds mean anything. The other slots are zero from aggregate initialisation, and zero is
    // itself a kind, so every reader has to stop at KindCount.
    static const std::array<TTableColumnCheck, TableColumnCheckCount> checks = {{
        {"cbTime", "Time", {eDataColMeasTime}, 1},
        {"cbMeasureID", "Measure ID", {eDataColMeasId}, 1},
        {"cbDatapointID", "Datapoint ID", {eDataColDPId}, 1},
        {"cbChannel", "Channel", {eDataColChannel}, 1},
        {"cbElectrodesX", "X", {eDataColAX, eDataColBX, eDataColMX, eDataColNX}, 4},
        {"cbElectrodesY", "Y", {eDataColAY, eDataColBY, eDataColMY, eDataColNY}, 4},
        {"cbElectrodesZ", "Z", {eDataColAZ, eDataColBZ, eDataColMZ, eDataColNZ}, 4},
        {"chkSwitchAddress", "Switch Address", {eDataColAAddress, eDataColBAddress, eDataColMAddress, eDataColNAddress}, 4},
        {"cbFocusX", "X", {eDataColFX}, 1},
        {"cbFocusY", "Y", {eDataColFY}, 1},
        {"cbFocusZ", "Z", {eDataColFZ}, 1},
        {"cbNote", "Note", {eDataColNote}, 1},
        {"cbCurrent", "I (mA)", {eDataColI}, 1},
        {"cbVoltageOut", "U Out (V)", {eDataColVOut}, 1},
        {"cbVoltageIn", "U In (V)", {eDataColVR}, 1},
        {"cbSP", "SP (V)", {eDataColSP}, 1},
        {"cbResistance", "R (\u03A9)", {eDataColR}, 1},
        {"cbVariance", "Variance", {eDataColVarCoEff}, 1},
        {"cbAppResistance", "Rhoa (\u03A9m)", {eDataColRHO}, 1},
        {"cbCycles", "Cycles", {eDataColCycles}, 1},
        {"cbIpDelayWindow", "IP Delay Window", {eDataColIPDelayWindow}, 1},
        {"cbIP", "IP (mV/V)", {eDataColIP}, 1},
        {"cbIPdelta", "IP \u0394 U (V)", {eDataColVIP}, 1},
        {"cbPInt", "P Int (V)", {eDataColPInt}, 1},
        {"cbPExt", "P Ext (V)", {eDataColPExt}, 1},
        {"cbTemp", "Temp Int (\u00B0C)", {eDataColTemp}, 1},
        {"cbLTemp", "Temp Log (\u00B0C)", {eDataColLTemp}, 1},
        {"cbLongLat", "Longitude / Latitude", {eDataColLatitude, eDataColLongitude}, 2},
    }};
    return checks;
}

TTableColumnChoice::TTableColumnChoice()
{
    // The two group boxes start checked together with all their members.
    m_checked.fill(true);
    m_enabled.fill(true);
    m_group.fill(true);
    m_checked[tciIpDelayWindow] = false;
    m_enabled[tciIpDelayWindow] = false;
}

// Only the first `count` entries are members. The focus group fills its fourth slot with 0, which
// is the Time box's index, so a loop that reads past `count` would act on the Time box.
std::array<int, 4> TTableColumnChoice::Members(TTableCheckGroup group, int& count)
{
    if (group == TTableCheckGroup::ElectrodeCoords) {
        count = 4;
        return {tciElectrodeX, tciElectrodeY, tciElectrodeZ, tciSwitchAddress};
    }
    count = 3;
    return {tciFocusX, tciFocusY, tciFocusZ, 0};
}

void TTableColumnChoice::ClickCheck(int index, bool checked)
{
    // at() throws std::out_of_range for an index outside the table before any state changes. The
    // group loop below indexes without checks because Members only yields valid indexes.
    m_checked.at(size_t(index)) = checked;
    // The two groups share no member, so at most one pass does any work. Only unchecking is
    // handled: checking a box never re-checks its group box. Example: electrode group on, X, Y and
    // Z off, Switch Address on; unchecking Switch Address leaves no member checked, so the group
    // box turns off.
    for (auto group : {TTableCheckGroup::ElectrodeCoords, TTableCheckGroup::FocusCoords}) {
        int count = 0;
        const auto members = Members(group, count);
        const auto begin = members.begin(), end = members.begin() + count;
        // Skips groups the box is not in, and groups whose box is already unchecked.
        if (std::find(begin, end, index) == end || !m_group[size_t(group)])
            continue;
        if (std::none_of(begin, end, [&](int m) { return m_checked[size_t(m)]; }))
            m_group[size_t(group)] = false;
    }
}

void TTableColumnChoice::ClickGroup(TTableCheckGroup group, bool checked)
{
    // Members follow the group both ways, whatever their enabled flags. The electrode group
    // includes the Switch Address box.
    m_group[size_t(group)] = checked;
    int count = 0;
    const auto members = Members(group, count);
    for (int i = 0; i < count; ++i)
        m_checked[size_t(members[size_t(i)])] = checked;
}

void TTableColumnChoice::SetAll(bool checked)
{
    for (int i = 0; i < TableColumnCheckCount; ++i) {
        // The IP-voltage box goes with the IP box.
        const int governing = i == tciIPdelta ? tciIP : i;
        // A disabled box keeps its state. The IP-voltage box follows the IP box's enabled flag
        // rather than its own. The group boxes are set whatever their members' flags.
        if (m_enabled[size_t(governing)])
            m_checked[size_t(i)] = checked;
    }
    m_group.fill(checked);
}

void TTableColumnChoice::ApplyProfile(const TTableProfile::TProfileColumns& columns)
{
    // Only these four boxes respect the enabled flags; every other box takes the profile's value
    // even when it is disabled. Example: with the IP box disabled, a profile that checks IP and IP
    // voltage leaves both boxes as they were.
    for (int i = 0; i < TableColumnCheckCount; ++i) {
        const bool guarded = i == tciIpDelayWindow || i == tciIP || i == tciLTemp || i == tciIPdelta;
        const int governing = i == tciIPdelta ? tciIP : i;
        if (!guarded || m_enabled[size_t(governing)])
            m_checked[size_t(i)] = columns[size_t(i)];
    }
    // Switch Address alone does not turn the electrode group on. Nothing here turns a group off,
    // so a group box that was checked stays checked when the profile clears all its members.
    if (m_checked[tciElectrodeX] || m_checked[tciElectrodeY] || m_checked[tciElectrodeZ])
        m_group[size_t(TTableCheckGroup::ElectrodeCoords)] = true;
    if (m_checked[tciFocusX] || m_checked[tciFocusY] || m_checked[tciFocusZ])
        m_group[size_t(TTableCheckGroup::FocusCoords)] = true;
}

TIntegerArray TTableColumnChoice::HiddenKinds() const
{
    TIntegerArray hidden;
    // Appends every kind of each unchecked box in profile order, and the sort then puts the result
    // in ascending kind order. Example: with the X and Note boxes unchecked the result holds
    // eDataColAX, eDataColBX, eDataColMX, eDataColNX and eDataColNote, sorted by value.
    for (int i = 0; i < TableColumnCheckCount; ++i) {
        if (m_checked[size_t(i)])
            continue;
        const auto& check = TableColumnChecks()[size_t(i)];
        hidden.insert(hidden.end(), check.Kinds.begin(), check.Kinds.begin() + check.KindCount);
    }
    std::sort(hidden.begin(), hidden.end());
    return hidden;
}

std::string FilteredLabelText(int filtered, int total)
{
    return "Filtered datapoints: " + FormatInt(filtered) + " of " + FormatInt(total);
}

}  // namespace qv
