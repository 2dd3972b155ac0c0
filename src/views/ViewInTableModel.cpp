/*
 * Serves a task's dataset to a Qt table view as a flat grid. The constructor builds one cell
 * renderer per layout column and copies the filter's row order into m_rows. Every query maps a
 * grid row through m_rows to a dataset index before asking that column's renderer. Sorting
 * permutes only m_rows and moves persistent indexes along with their dataset rows. SetRowsActive
 * writes the active flag into the dataset's filter, and data() reads that flag back as a grey
 * foreground.
 */
#include "views/ViewInTableModel.h"

#include <QColor>
#include <cmath>

#include "controllers/TaskDataset.h"
#include "model/ui/QtUserInteraction.h"
#include "views/logic/TableLayout.h"

namespace qv {

// The layout is given the IP value count only when the dataset has IP, otherwise 0. The filter's
// row order is copied once here, so later changes to the sorter array do not reach this model.
TViewInTableModel::TViewInTableModel(TTaskDataset& dataset, QObject* parent)
    : QAbstractTableModel(parent), m_dataset(dataset), m_layout(dataset.hasIP ? dataset.number_of_ip_values() : 0)
{
    m_cells.reserve(size_t(m_layout.ColumnCount()));
    for (int c = 0; c < m_layout.ColumnCount(); ++c) {
        const auto column = m_layout.At(c);
        m_cells.emplace_back(dataset, column.Kind, column.Window);
    }
    const int n = dataset.number_of_datapoints();
    const TIntegerArray& order = dataset.Filter->getSorterArray(n);
    m_rows.assign(order.begin(), order.end());
}

QColor TViewInTableModel::DisabledColor()
{
    return QColor(192, 192, 192);
}

int TViewInTableModel::rowCount(const QModelIndex& parent) const
{
    // Flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TViewInTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_layout.ColumnCount();
}

QString TViewInTableModel::CellText(int row, int column) const
{
    // Out-of-range coordinates give an empty string. DataRow and Cells throw instead, because they
    // use at().
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return QStr(m_cells[size_t(column)].Text(m_rows[size_t(row)]));
}

QVariant TViewInTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const TTableColumnCells& cells = m_cells[size_t(index.column())];
    const int row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return QStr(cells.Text(row));
    case Qt::ForegroundRole:
        // Activity is stored per dataset row, so a disabled point stays grey wherever sorting
        // moves it.
        if (!m_dataset.Filter->getPointIsActive(row))
            return DisabledColor();
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(cells.IsNumeric() ? Qt::AlignRight | Qt::AlignVCenter
                                                     : Qt::AlignLeft | Qt::AlignVCenter);
    // UserRole carries the sort key. Text columns give their text key and numeric columns give a
    // double. A NaN key becomes an invalid QVariant.
    case Qt::UserRole: {
        if (cells.IsText())
            return QStr(cells.TextKey(row));
        const double key = cells.Key(row);
        return std::isnan(key) ? QVariant() : QVariant(key);
    }
    default: return {};
    }
}

QVariant TViewInTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return QStr(TableColumnTitle(m_layout, section));
}

void TViewInTableModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The persistent indexes (the selection, the current cell) follow the
    // data row they show.
    const QModelIndexList before = persistentIndexList();
    // The dataset rows behind the persistent indexes must be recorded before the sort, because
    // m_rows is about to be permuted.
    std::vector<int> dataRows;
    dataRows.reserve(size_t(before.size()));
    for (const QModelIndex& i : before)
        dataRows.push_back(m_rows[size_t(i.row())]);

    SortTableRows(m_cells[size_t(column)], m_rows, order == Qt::DescendingOrder);

    if (!before.isEmpty()) {
        // Inverse of the new order: shownAt[dataRow] is the grid row that now shows that dataset
        // row. For example, m_rows {2,0,1} gives shownAt {1,2,0}.
        std::vector<int> shownAt(m_rows.size());
        for (size_t r = 0; r < m_rows.size(); ++r)
            shownAt[size_t(m_rows[r])] = int(r);
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            after.push_back(index(shownAt[size_t(dataRows[size_t(i)])], before[i].column()));
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TViewInTableModel::SetRowsActive(const QItemSelection& selection, bool active)
{
    const int lastColumn = columnCount() - 1;
    for (const QItemSelectionRange& range : selection) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            m_dataset.Filter->setPointIsActive(m_rows[size_t(r)], active);
        // One dataChanged is sent per selection range, and only for ForegroundRole. The view
        // repaints the colours without re-reading any texts.
        emit dataChanged(index(range.top(), 0), index(range.bottom(), lastColumn), {Qt::ForegroundRole});
    }
}

}  // namespace qv
