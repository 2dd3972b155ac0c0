#pragma once
// The data table's grid model over a task's dataset. Cells are rendered when
// the view asks for them (only the visible ones); the model keeps just the
// shown order of the rows and one renderer per column, so a task of 100,000
// rows costs a few hundred kilobytes beyond its dataset.

#include <QAbstractTableModel>
#include <QItemSelection>
#include <vector>

#include "views/logic/TableCells.h"
#include "views/logic/TableLayout.h"

namespace qv {

class TTaskDataset;

class TViewInTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The dataset must outlive the model. Rows follow the filter's row order.
    explicit TViewInTableModel(TTaskDataset& dataset, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Reorders the rows by a column; the selection follows its rows.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    const TTableLayout& Layout() const { return m_layout; }
    const TTableColumnCells& Cells(int column) const { return m_cells.at(size_t(column)); }
    // The data row (dataset index) shown in a grid row.
    int DataRow(int row) const { return m_rows.at(size_t(row)); }
    // The cell text of a grid row and column.
    QString CellText(int row, int column) const;

    // Disables or enables the data rows shown in the selected grid rows in
    // the dataset's filter and repaints them.
    void SetRowsActive(const QItemSelection& selection, bool active);

    // The colour of disabled rows.
    static QColor DisabledColor();

private:
    TTaskDataset& m_dataset;
    TTableLayout m_layout;
    std::vector<TTableColumnCells> m_cells;
    std::vector<int> m_rows;
};

}  // namespace qv
