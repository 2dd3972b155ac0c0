#pragma once
// The grid of the electrode-coordinates view: the task's distinct electrode
// positions beside the coordinates of one of its layouts, which the user
// edits cell by cell or by pasting. Edits go straight into the task's layout
// (it is saved by the task); the grid remembers that there are unsaved ones.

#include <string>
#include <string_view>
#include <vector>

#include "model/Records.h"

namespace qv {

class TInternalTask;
class TElectrodeLayout;

class TElectrodeLayoutGrid {
public:
    static constexpr int kColumns = 6;
    static constexpr int kFirstLayoutColumn = 3;

    // Reads the task's distinct electrode positions; no layout is shown yet.
    explicit TElectrodeLayoutGrid(TInternalTask& task);

    // Reads the positions again (after an import or a reload).
    void ReadPositions();
    // Shows the task's layout at `index`; none when there is no such layout.
    void ShowLayout(int index);
    const TElectrodeLayout* Layout() const { return m_layout; }
    // The shown layout has another number of points than there are positions.
    bool LengthsDiffer() const;

    int PositionCount() const { return static_cast<int>(m_positions.size()); }
    // Rows below the header: the longer of positions and layout.
    int DataRows() const;

    static const char* Header(int column);
    // Rows count from 0 below the header; outside the grid the text is empty.
    std::string CellText(int row, int column) const;
    bool IsGrey(int row, int column) const;
    bool IsEditable(int row, int column) const;

    enum class TEdit { Accepted, NotANumber, NotEditable };
    // Stores the number in the layout's point when the cell is editable and
    // the text reads as a finite number ("." as separator); otherwise
    // nothing changes.
    TEdit SetCoordinate(int row, int column, std::string_view text);

    struct TRefusedCell {
        int Row = 0;
        int Column = 0;
        std::string Text;
        TEdit Why = TEdit::NotANumber;
    };
    // Pastes TAB- and line-separated text with its first cell at (row,
    // column), cell by cell: each cell that `SetCoordinate` refuses (or that
    // falls outside the grid) is listed; the others are stored.
    std::vector<TRefusedCell> Paste(int row, int column, std::string_view text);
    // What the user is told about refused cells, naming them.
    static std::string RefusalMessage(const std::vector<TRefusedCell>& refused);
    // "New X, row 3" (rows counted from 1 as the user sees them).
    static std::string CellName(int row, int column);

    // Edits (or an added layout) not yet saved.
    bool Modified() const { return m_modified; }
    void SetModified(bool value) { m_modified = value; }

private:
    TInternalTask& m_task;
    TPositionArray m_positions;
    TElectrodeLayout* m_layout = nullptr;
    bool m_modified = false;
};

}  // namespace qv
