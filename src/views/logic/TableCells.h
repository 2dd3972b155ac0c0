#pragma once
// The cells of the data table, rendered on demand from the dataset's column
// store (nothing is copied per cell), with the number each cell stands for so
// that sorting by a column is numeric and matches what is shown.

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "controllers/TaskDataset.h"

namespace qv {

class TTableColumnCells {
public:
    // How a column writes its numbers.
    enum class TRule {
        Empty,    // no values (I without current, the IP delay without IP, the closing column)
        Text,     // the stored text
        Int,      // the stored integer
        Plain,    // the stored number (general format, 15 digits)
        Round9,   // rounded to 9 significant digits
        Rho,      // as Round9; +infinity is the sentinel -99999
        Round5,   // rounded to 5 significant digits
        IPWindow  // the cut of an IP or IP-voltage window value
    };

    // Column `kind` (window from 1 for the two IP kinds) of `dataset`, which
    // must outlive this object; a kind outside the dataset's columns is empty.
    TTableColumnCells(const TTaskDataset& dataset, int kind, int window = 0);

    TRule Rule() const { return m_rule; }
    bool IsText() const { return m_rule == TRule::Text; }
    bool IsNumeric() const { return m_rule != TRule::Text && m_rule != TRule::Empty; }

    // The cell text of data row `row` (no range check: the caller's rows come
    // from the dataset).
    std::string Text(int row) const;
    // The number the cell shows; NaN for an empty or text cell and for a
    // value that is not a number.
    double Key(int row) const;
    // The stored text of a text column.
    std::string_view TextKey(int row) const { return (*m_source.Texts)[size_t(row)].view(); }

    // The largest number of characters a cell text takes.
    static constexpr int MaxTextChars = 48;

private:
    // Writes the cell text to `out` (at least MaxTextChars) and the number to
    // `key`; returns the text's end. Text columns are not written here.
    char* Render(char* out, int row, double& key) const;
    double Value(int row) const;

    TTaskDataset::TCellSource m_source;
    TRule m_rule = TRule::Empty;
    int m_window = 0;
};

// Stable sort of `rows` (data-row indexes in their shown order) by a
// column's cells: numerically for number columns, by bytes for text columns.
// Cells that are not numbers (NaN, empty) go last in either direction;
// equal cells keep their order.
void SortTableRows(const TTableColumnCells& cells, std::vector<int>& rows, bool descending);

}  // namespace qv
