#pragma once
// Where a task's dataset columns sit in the data table, which check box of the
// column panel stands for which of them, and the texts the table computes.
// Plain C++: the table widget only mirrors what is decided here.

#include <array>
#include <string>

#include "model/Records.h"
#include "model/TableProfiles.h"

namespace qv {

// One table column per dataset column kind (TDataColumn order); the IP and
// IP-voltage kinds take one column per IP window, and a column without a
// title closes the row. Columns keep their place whether shown or hidden.
class TTableLayout {
public:
    // `nIP` IP windows (0 for a task without IP; clamped to 0..MaxIP).
    explicit TTableLayout(int nIP);

    int IPCount() const { return m_nIP; }
    // Every column, the closing one included.
    int ColumnCount() const { return DataColumnCountOf(m_nIP) + 1; }

    // What a table column shows: its kind (-1 for the closing column or a
    // column outside the table) and, for the two IP kinds, the window from 1.
    struct TColumn {
        int Kind = -1;
        int Window = 0;
    };
    TColumn At(int column) const;
    // The first table column of a kind and how many it has (0 for the IP
    // kinds without IP, and for a value outside the kinds).
    int FirstColumn(int kind) const;
    int ColumnsOf(int kind) const;

private:
    static int DataColumnCountOf(int nIP);
    int m_nIP;
};

// The title of a table column ("" for the closing one).
std::string TableColumnTitle(const TTableLayout& layout, int column);

// A check box of the column panel: its profile position (1-based), its
// object name, its caption and the kinds it hides when unchecked.
struct TTableColumnCheck {
    const char* Name;
    const char* Caption;
    std::array<int, 4> Kinds;
    int KindCount;
};
inline constexpr int TableColumnCheckCount = TTableProfile::ColumnCount;
// In profile order: entry i is profile position i + 1.
const std::array<TTableColumnCheck, TableColumnCheckCount>& TableColumnChecks();

// Zero-based indexes into `TableColumnChecks` that the panel treats specially.
enum TTableCheckIndex : int {
    tciElectrodeX = 4,
    tciElectrodeY = 5,
    tciElectrodeZ = 6,
    tciSwitchAddress = 7,
    tciFocusX = 8,
    tciFocusY = 9,
    tciFocusZ = 10,
    tciIpDelayWindow = 20,
    tciIP = 21,
    tciIPdelta = 22,
    tciLTemp = 26,
};

// The two group boxes above their members.
enum class TTableCheckGroup { ElectrodeCoords, FocusCoords };

// The state of the column panel: a check per box, the two group boxes, and
// which boxes can be changed. Mirrors what the user sees and decides what a
// click does; the table then hides `HiddenKinds`.
class TTableColumnChoice {
public:
    // Every box checked and enabled, except the IP delay window box, which is
    // unchecked and disabled: that column has no values to show.
    TTableColumnChoice();

    bool Checked(int index) const { return m_checked.at(size_t(index)); }
    bool Enabled(int index) const { return m_enabled.at(size_t(index)); }
    bool GroupChecked(TTableCheckGroup group) const { return m_group[size_t(group)]; }
    void SetEnabled(int index, bool enabled) { m_enabled.at(size_t(index)) = enabled; }

    // The user clicked a single box: when its group box is checked and the
    // group's members are now all unchecked, the group box is unchecked too.
    void ClickCheck(int index, bool checked);
    // The user clicked a group box: its members follow it.
    void ClickGroup(TTableCheckGroup group, bool checked);
    // "Select All" / "Select None": every enabled box and both group boxes.
    void SetAll(bool checked);
    // Checks the boxes from a profile (disabled boxes keep their state; the
    // IP-voltage box follows the IP box's enabled state). A group box is
    // checked when one of its X, Y, Z members is, and never unchecked here.
    void ApplyProfile(const TTableProfile::TProfileColumns& columns);
    // The boxes' states as profile columns, for saving a profile.
    TTableProfile::TProfileColumns ProfileColumns() const { return m_checked; }

    // The kinds of the unchecked boxes, ascending: what the table hides and
    // what the filter's column flags turn off.
    TIntegerArray HiddenKinds() const;

private:
    static std::array<int, 4> Members(TTableCheckGroup group, int& count);

    std::array<bool, TableColumnCheckCount> m_checked{};
    std::array<bool, TableColumnCheckCount> m_enabled{};
    std::array<bool, 2> m_group{};
};

// "Filtered datapoints: " + the points left out + " of " + all points.
std::string FilteredLabelText(int filtered, int total);

}  // namespace qv
