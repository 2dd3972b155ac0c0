#pragma once
// The in-place editor of the explorer: it offers only the name of a group or
// project (never a project's letter) and hands what was typed to the
// explorer, which applies the renaming rules.

#include <QStyledItemDelegate>

namespace qv {

class TProjectExplorer;

class TExplorerRenameDelegate : public QStyledItemDelegate {
public:
    explicit TExplorerRenameDelegate(TProjectExplorer& explorer);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    TProjectExplorer& m_explorer;
};

}  // namespace qv
