#pragma once
// Lists the tasks of one project in a grid, one row per task, read once when
// the view is made.

#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "views/WindowToolBaseFrame.h"
#include "views/logic/ProjectSummaryRows.h"

class QTableView;

namespace qv {

// The read-only rows of the summary grid.
class TProjectSummaryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TProjectSummaryModel(std::vector<TProjectSummaryRow> rows, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<TProjectSummaryRow> m_rows;
};

class TProjectSummaryFrame : public TWindowToolBaseFrame {
    Q_OBJECT
public:
    static std::string MakeCaption(const TInternalProject& project);

    // Reads the project's summary (progress in the status bar) and fills the
    // grid. Database failures pass out to the opener.
    explicit TProjectSummaryFrame(TInternalProject* project, QWidget* parent = nullptr);

    QTableView* gridTasks = nullptr;
};

}  // namespace qv
