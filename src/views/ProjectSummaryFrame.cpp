/*
 * A read-only table model serves rows that ReadProjectSummaryRows builds once, in the frame's
 * constructor. The headers, the right alignment and the widths of the columns all come from
 * kProjectSummaryColumns. The frame fills itself with a margin-free table view, gives the view the
 * model and sizes each column. A positive Width fixes a column's width; any other value makes the
 * column stretch.
 */
#include "views/ProjectSummaryFrame.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include "controllers/StatusBarController.h"
#include "model/InternalProject.h"
#include "model/ui/QtUserInteraction.h"

namespace qv {

TProjectSummaryModel::TProjectSummaryModel(std::vector<TProjectSummaryRow> rows, QObject* parent)
    : QAbstractTableModel(parent), m_rows(std::move(rows))
{
}

int TProjectSummaryModel::rowCount(const QModelIndex& parent) const
{
    // In a flat table only the invisible root has rows; any valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TProjectSummaryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(kProjectSummaryColumns.size());
}

QVariant TProjectSummaryModel::data(const QModelIndex& index, int role) const
{
    // Invalid or out-of-range indexes give an empty variant for every role.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return QStr(m_rows[std::size_t(index.row())][std::size_t(index.column())]);
    // Body cells of a right-aligned column are aligned like their header.
    if (role == Qt::TextAlignmentRole && kProjectSummaryColumns[std::size_t(index.column())].RightAligned)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TProjectSummaryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal sections have headers; the vertical header is hidden anyway.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(kProjectSummaryColumns[std::size_t(section)].Header);
    if (role == Qt::TextAlignmentRole && kProjectSummaryColumns[std::size_t(section)].RightAligned)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

std::string TProjectSummaryFrame::MakeCaption(const TInternalProject& project)
{
    return project.Name() + " " + "Project summary";
}

TProjectSummaryFrame::TProjectSummaryFrame(TInternalProject* project, QWidget* parent)
    : TWindowToolBaseFrame(parent)
{
    setObjectName(QStringLiteral("TProjectSummaryFrame"));
    SetProject(project);
    SetCaption(MakeCaption(*project));
    setHint(project->Name());

    gridTasks = new QTableView(this);
    gridTasks->setObjectName(QStringLiteral("gridTasks"));
    gridTasks->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridTasks->setSelectionMode(QAbstractItemView::SingleSelection);
    gridTasks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridTasks->setContextMenuPolicy(Qt::NoContextMenu);
    gridTasks->verticalHeader()->hide();
    // Each row is one text line plus 6 pixels high.
    gridTasks->verticalHeader()->setDefaultSectionSize(gridTasks->fontMetrics().height() + 6);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(gridTasks);

    // The model is parented to the grid, so it is deleted with it. The rows are read here, and
    // progress goes to the status bar while they load.
    auto* model = new TProjectSummaryModel(ReadProjectSummaryRows(*project, StatusBarController()), gridTasks);
    gridTasks->setModel(model);
    QHeaderView* header = gridTasks->horizontalHeader();
    header->setHighlightSections(false);
    for (std::size_t c = 0; c < kProjectSummaryColumns.size(); ++c) {
        const int width = kProjectSummaryColumns[c].Width;
        // A Width of zero or less makes the column take a share of the spare width instead.
        if (width > 0)
            header->resizeSection(static_cast<int>(c), width);
        else
            header->setSectionResizeMode(static_cast<int>(c), QHeaderView::Stretch);
    }
}

}  // namespace qv
