/*
 * Lets the explorer tree edit node names in place. createEditor offers a frameless line edit only
 * for nodes that CanEditNode accepts. setEditorData fills the editor with the group's or project's
 * stored name and selects all of it. setModelData never writes to the model: it passes the typed
 * text and the tree item to the explorer's OnEdited.
 */
#include "app/ExplorerRenameDelegate.h"

#include <QLineEdit>

#include "app/ProjectExplorer.h"
#include "app/logic/ExplorerMenus.h"
#include "model/InternalProject.h"
#include "model/ui/QtUserInteraction.h"

namespace qv {

TExplorerRenameDelegate::TExplorerRenameDelegate(TProjectExplorer& explorer)
    : QStyledItemDelegate(&explorer), m_explorer(explorer)
{
}

QWidget* TExplorerRenameDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const
{
    const TNodeItem* node = NodeOf(m_explorer.tree()->itemFromIndex(index));
    // Returning nullptr means no editor opens, so items without a node, or nodes that cannot be
    // edited, stay read-only.
    if (!node || !CanEditNode(*node))
        return nullptr;
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("edtNodeName"));
    editor->setFrame(false);
    (void)option;
    return editor;
}

void TExplorerRenameDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    const TNodeItem* node = NodeOf(m_explorer.tree()->itemFromIndex(index));
    if (!edit || !node)
        return;
    // A group's name wins when the node has both. A node with neither leaves the editor empty.
    if (TInternalProjectGroup* group = node->Group())
        edit->setText(QStr(group->Name()));
    else if (TInternalProject* project = node->Project())
        edit->setText(QStr(project->Name()));
    edit->selectAll();
}

void TExplorerRenameDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        m_explorer.OnEdited(m_explorer.tree()->itemFromIndex(index), edit->text());
}

}  // namespace qv
