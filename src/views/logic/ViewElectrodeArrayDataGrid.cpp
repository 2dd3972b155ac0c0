/*
 * Serves the electrode-coordinates grid. It has six columns: the task's distinct electrode
 * positions on the left and the points of one chosen layout on the right, with the text, grey
 * state and editability of each cell. The positions are held as a copy read from the task. The
 * layout is a pointer into the task's own layout list, so SetCoordinate and Paste write straight
 * into the task and only raise the modified flag. Paste splits text into cells and sends each
 * through SetCoordinate, and RefusalMessage turns the refused cells into the text shown to the
 * user.
 */
#include "views/logic/ViewElectrodeArrayDataGrid.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "model/InternalTask.h"
#include "model/NumberFormat.h"
#include "model/TextFile.h"

namespace qv {

namespace {

// Columns below kFirstLayoutColumn show the task's positions; the rest show the layout's points.
constexpr std::array<const char*, TElectrodeLayoutGrid::kColumns> kHeaders = {
    "Electrode X", "Electrode Y", "Electrode Z", "New X", "New Y", "New Z"};

double Axis(const TPosition& p, int axis)
{
    // Any axis other than 0 or 1 reads Z, which is what the third column of each half needs.
    return axis == 0 ? p.X : axis == 1 ? p.Y : p.Z;
}

std::string Coordinate(double v) { return FormatPattern(v, "0.###"); }

}  // namespace

TElectrodeLayoutGrid::TElectrodeLayoutGrid(TInternalTask& task) : m_task(task) { ReadPositions(); }

// Replaces the copy of the positions but keeps the shown layout, so DataRows and LengthsDiffer can
// change afterwards.
void TElectrodeLayoutGrid::ReadPositions() { m_positions = m_task.getUniqueElectrodeCoordinates(); }

// When no layout is found m_layout is null, and the layout columns fall back to grey, read-only
// cells.
void TElectrodeLayoutGrid::ShowLayout(int index) { m_layout = m_task.ElectrodeCoordinateData().Item(index); }

bool TElectrodeLayoutGrid::LengthsDiffer() const
{
    // Without a layout the lengths never count as different.
    return m_layout && m_layout->data.size() != m_positions.size();
}

int TElectrodeLayoutGrid::DataRows() const
{
    const std::size_t layout = m_layout ? m_layout->data.size() : 0;
    // Example: 12 positions and a layout of 10 points give 12 rows; rows 10 and 11 show positions
    // beside empty layout cells.
    return static_cast<int>(std::max(layout, m_positions.size()));
}

const char* TElectrodeLayoutGrid::Header(int column)
{
    return column >= 0 && column < kColumns ? kHeaders[std::size_t(column)] : "";
}

std::string TElectrodeLayoutGrid::CellText(int row, int column) const
{
    if (row < 0 || column < 0 || column >= kColumns)
        return {};
    const auto r = static_cast<std::size_t>(row);
    // Rows past the shorter list give empty text instead of failing, since the grid asks for every
    // row up to the longer one.
    if (column < kFirstLayoutColumn)
        return r < m_positions.size() ? Coordinate(Axis(m_positions[r], column)) : std::string();
    // Without a layout, each row that has a position shows "0" in the layout columns; rows beyond
    // the positions stay empty.
    if (!m_layout)
        return r < m_positions.size() ? "0" : "";
    return r < m_layout->data.size() ? Coordinate(Axis(m_layout->data[r], column - kFirstLayoutColumn))
                                     : std::string();
}

bool TElectrodeLayoutGrid::IsGrey(int /*row*/, int column) const
{
    // The row plays no part: layout cells past the end of a shorter layout are not grey, even
    // though IsEditable refuses them.
    return column < kFirstLayoutColumn || !m_layout;
}

bool TElectrodeLayoutGrid::IsEditable(int row, int column) const
{
    // Only existing layout points can be edited; the grid never adds a point.
    return m_layout && column >= kFirstLayoutColumn && column < kColumns && row >= 0 &&
           static_cast<std::size_t>(row) < m_layout->data.size();
}

TElectrodeLayoutGrid::TEdit TElectrodeLayoutGrid::SetCoordinate(int row, int column, std::string_view text)
{
    // The editability check comes before parsing, so an edit outside the layout reports
    // NotEditable even when its text is not a number.
    if (!IsEditable(row, column))
        return TEdit::NotEditable;
    const auto value = ParseDouble(text);
    // NaN and infinities are refused as well, so a stored coordinate is always finite.
    if (!value || !std::isfinite(*value))
        return TEdit::NotANumber;
    // IsEditable has already limited the column to 3, 4 or 5, so the final branch of the choice
    // below is Z.
    TPosition& p = m_layout->data[static_cast<std::size_t>(row)];
    (column == 3 ? p.X : column == 4 ? p.Y : p.Z) = *value;
    // Raised only for an accepted edit; a refusal leaves the flag as it was.
    m_modified = true;
    return TEdit::Accepted;
}

std::vector<TElectrodeLayoutGrid::TRefusedCell> TElectrodeLayoutGrid::Paste(int row, int column,
                                                                             std::string_view text)
{
    std::vector<TRefusedCell> refused;
    const std::vector<std::string> lines = SplitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        // A spreadsheet ends a copied block with a line end; a last empty
        // line is that end, not a cell.
        if (line.empty() && i + 1 == lines.size())
            break;
        // Line i goes to row `row + i`, and each TAB moves one column to the right whether or not
        // the cell before was accepted. An empty line that is not the last still yields one empty
        // cell, which goes through SetCoordinate like any other.
        int c = column;
        const int r = row + static_cast<int>(i);
        for (std::size_t start = 0;; ++c) {
            const std::size_t tab = line.find('\t', start);
            // With no further TAB the substring runs to the end of the line.
            const std::string_view cell = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
            const TEdit result = SetCoordinate(r, c, cell);
            // A refused cell is listed and the paste goes on. Example: "1\t2\t3\t4" pasted at the
            // layout's X column stores three values and refuses the fourth cell as NotEditable,
            // because it falls on column 6, past the grid.
            if (result != TEdit::Accepted)
                refused.push_back({r, c, std::string(cell), result});
            if (tab == std::string_view::npos)
                break;
            start = tab + 1;
        }
    }
    return refused;
}

std::string TElectrodeLayoutGrid::CellName(int row, int column)
{
    // Columns outside the grid, which Paste can list, are named by their number counted from 1.
    // Example: row 2, column 6 gives "Column 7, row 3".
    const std::string name = column >= 0 && column < kColumns ? kHeaders[std::size_t(column)]
                                                               : "Column " + FormatInt(column + 1);
    return name + ", row " + FormatInt(row + 1);
}

std::string TElectrodeLayoutGrid::RefusalMessage(const std::vector<TRefusedCell>& refused)
{
    if (refused.empty())
        return {};
    // Example: 13 refused cells give the first ten, one per line, followed by "... and 3 more".
    constexpr std::size_t kNamed = 10;
    std::string text = refused.size() == 1 ? "This cell was not changed:" : "These cells were not changed:";
    for (std::size_t i = 0; i < refused.size() && i < kNamed; ++i) {
        const TRefusedCell& r = refused[i];
        text += "\n" + CellName(r.Row, r.Column) + ": ";
        // The only other reason is NotEditable, which is reported as having no layout point to
        // set.
        text += r.Why == TEdit::NotANumber ? "\"" + r.Text + "\" is not a number" : "no layout point to set";
    }
    if (refused.size() > kNamed)
        text += "\n... and " + FormatInt(static_cast<long long>(refused.size() - kNamed)) + " more";
    return text;
}

}  // namespace qv
