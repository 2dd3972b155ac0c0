#pragma once
// The left panel of the main window: the project explorer tree over the
// caption bar and the information panel of the selected node.
//
// The tree shows the data-storage folder, its project groups with their
// projects and tasks, and the known instruments. Each node owns a `TNodeItem`
// that refers to (never owns) the handlers' objects, so the tree is cleared
// before those objects go away and rebuilt from the handlers afterwards.

#include <QPoint>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QWidget>

#include "app/logic/ExplorerNodes.h"
#include "app/logic/NodeItem.h"
// Complete, since the signals carry projects.
#include "model/InternalProject.h"

class QLabel;
class QSplitter;

namespace qv {

class TProjectHandler;
class TInstrumentHandler;
class TInternalInstrument;
class TExplorerInfoPanel;

// A tree node with its payload and its pictures (normal and, for folders,
// expanded).
class TNodeTreeItem : public QTreeWidgetItem {
public:
    static constexpr int Type = QTreeWidgetItem::UserType + 1;

    TNodeTreeItem(const TNodeItem& node, const QString& text, int image, int expandedImage = -1);

    TNodeItem& Node() { return m_node; }
    const TNodeItem& Node() const { return m_node; }
    int ImageIndex() const { return m_image; }
    int ExpandedImageIndex() const { return m_expandedImage; }
    void SetImages(int image, int expandedImage = -1);
    // Shows the expanded picture while the node is expanded.
    void UpdateImage();

    // The picture is given from the image index rather than stored in each
    // node: a large tree is rebuilt noticeably faster.
    QVariant data(int column, int role) const override;

private:
    TNodeItem m_node;
    int m_image;
    int m_expandedImage;
    bool m_showExpanded = false;
};

// The payload of a node; nullptr for a node without one.
TNodeItem* NodeOf(QTreeWidgetItem* item);

// What the last right-click or double-click on a project or task chose, for
// the commands that act on it. It refers to the handler's objects and is
// forgotten whenever the tree is cleared.
struct TExplorerSelection {
    TInternalProject* Project = nullptr;
    int TaskIndex = -1;
};

class TProjectExplorer : public QWidget {
    Q_OBJECT
public:
    TProjectExplorer(TProjectHandler* projects, TInstrumentHandler* instruments, QWidget* parent = nullptr);
    ~TProjectExplorer() override;

    // Rebuilds the whole tree from the handlers and selects the node that was
    // selected before (or "Project Groups").
    void RedrawProjectTree();
    // The tree for a missing storage folder: the root and the help node.
    Q_INVOKABLE void DrawEmptyTree();
    // Empties the tree; called before the handlers free the objects the nodes refer to.
    void ClearTree();

    QTreeWidget* tree() const { return tvProjectExplorer; }
    TExplorerInfoPanel* InfoPanel() const { return pnlInfo; }

    // Adds the project with its tasks as the last child of a group node; Id
    // = index. nullptr on failure (reported in the error list).
    QTreeWidgetItem* DrawProjectInTree(QTreeWidgetItem* groupNode, TInternalProject* project, int index);
    // A new group node under "Project Groups" and a new instrument node under
    // "KQ Instruments", as a redraw would make them.
    QTreeWidgetItem* AddGroupNode(TInternalProjectGroup* group, int index);
    QTreeWidgetItem* AddInstrumentNode(TInternalInstrument* instrument, int index);
    // Text and pictures of a project, task or instrument node again from its
    // object (after a rename, dormant switch or connection change).
    void UpdateNode(QTreeWidgetItem* node);
    // The node to select after `node` is deleted: its previous sibling, else its parent.
    static QTreeWidgetItem* SelectNeighbourNode(QTreeWidgetItem* node);
    // Deletes the node (with its payload and children) and selects its neighbour.
    void DeleteNode(QTreeWidgetItem* node);
    // The first instrument node with the same serial number.
    QTreeWidgetItem* FindInstrumentNode(const TInternalInstrument& instrument) const;

    QTreeWidgetItem* GroupsRootNode() const { return m_groupsRoot; }
    QTreeWidgetItem* InstrumentsRootNode() const { return m_instrumentsRoot; }
    QTreeWidgetItem* EmptyNode() const { return m_emptyNode; }

    // While set, selection changes leave the information panel alone; commands
    // that change the tree set it and refill the panel themselves afterwards.
    bool TreeBusy() const { return m_treeBusy; }
    void SetTreeBusy(bool busy) { m_treeBusy = busy; }
    // Fills the information panel for the node (as a selection change does).
    void FillInfoPanel(QTreeWidgetItem* node);

    // Starts in-place editing of the selected node when it may be renamed.
    void StartRename();

    const TExplorerSelection& RecordedSelection() const { return m_selection; }
    void ClearRecordedSelection() { m_selection = {}; }
    // What identifies the selected node across a redraw; kept on every
    // selection change, so it survives a reload of the handlers.
    const TSelectionKey& SelectionKey() const { return m_key; }

signals:
    // A right-click chose a node with a payload (now selected and recorded);
    // the main window opens the node's popup menu at `globalPos`.
    void popupRequested(QTreeWidgetItem* node, const QPoint& globalPos);
    // A double-click on a project node asks for its summary.
    void projectSummaryRequested(TInternalProject* project);
    // A double-click on a task with data asks for its table (selection recorded).
    void taskTableRequested(TInternalProject* project, int taskIndex);

private:
    friend class TExplorerRenameDelegate;

    void OnCurrentChanged(QTreeWidgetItem* current);
    void OnContextPopup(const QPoint& pos);
    void OnDoubleClicked(QTreeWidgetItem* item);
    void OnCollapsed(QTreeWidgetItem* item);
    // The editor closed with `text` on `item`.
    void OnEdited(QTreeWidgetItem* item, const QString& text);
    bool eventFilter(QObject* watched, QEvent* event) override;

    void AddRootNodes();
    QTreeWidgetItem* MakeProjectNode(TInternalProject* project, int index);
    QTreeWidgetItem* MakeUnavailableNode(TUnavailableProject* project, int index);
    QTreeWidgetItem* MakeInstrumentNode(TInternalInstrument* instrument, int index);
    void DrawGroup(QTreeWidgetItem* groupNode, TInternalProjectGroup& group);
    void FitRootText();
    TSelectionKey KeyOf(QTreeWidgetItem* item) const;
    void RestoreSelection(const TSelectionKey& key);
    void ShowInfo(QTreeWidgetItem* node);
    void ReportFailure(const char* proc, const std::exception& e);
    int GroupIndexOf(const TInternalProjectGroup* group) const;
    int InstrumentIndexOf(const TInternalInstrument* instrument) const;

    TProjectHandler* m_projects;
    TInstrumentHandler* m_instruments;
    QTreeWidget* tvProjectExplorer = nullptr;
    QSplitter* spltLeft = nullptr;
    QLabel* pnlPropLabel = nullptr;
    TExplorerInfoPanel* pnlInfo = nullptr;

    QTreeWidgetItem* m_root = nullptr;
    QTreeWidgetItem* m_groupsRoot = nullptr;
    QTreeWidgetItem* m_instrumentsRoot = nullptr;
    QTreeWidgetItem* m_emptyNode = nullptr;
    QString m_rootText;
    bool m_treeBusy = false;
    TExplorerSelection m_selection;
    TSelectionKey m_key;
};

// Sets `TreeBusy` while it lives and puts back what was there before.
class TTreeBusy {
public:
    explicit TTreeBusy(TProjectExplorer& explorer) : m_explorer(explorer), m_was(explorer.TreeBusy())
    {
        explorer.SetTreeBusy(true);
    }
    ~TTreeBusy() { m_explorer.SetTreeBusy(m_was); }
    TTreeBusy(const TTreeBusy&) = delete;
    TTreeBusy& operator=(const TTreeBusy&) = delete;

private:
    TProjectExplorer& m_explorer;
    bool m_was;
};

}  // namespace qv
