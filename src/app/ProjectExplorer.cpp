/*
 * Shows the storage as a tree beside a Properties panel that describes the current node. The tree
 * has a root node, a project-groups branch (groups, projects, unavailable projects, tasks) and an
 * instruments branch. Each item holds a TNodeItem that points at the project or instrument handler
 * object it stands for. RedrawProjectTree rebuilds the whole tree from the handlers and reselects
 * the node matching a key recorded from the current node; while m_treeBusy is set, changing the
 * current node records the key but does not fill the panel. Context menus, double-clicks and
 * renames update m_selection, the handlers' objects or the panel, and emit signals. Failures go to
 * the program's error list and, for user actions, to a warning.
 */
#include "app/ProjectExplorer.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <exception>

#include "app/ExplorerImages.h"
#include "app/ExplorerInfoPanel.h"
#include "app/ExplorerRenameDelegate.h"
#include "app/logic/ExplorerMenus.h"
#include "app/logic/ExplorerPanels.h"
#include "app/logic/ExplorerRename.h"
#include "app/logic/WindowSizeRules.h"
#include "controllers/ProjectHandler.h"
#include "instrument/InstrumentHandler.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/UserNotifier.h"
#include "model/ui/QtUserInteraction.h"
#include "model/ui/UiHelpers.h"

namespace qv {
namespace {

// Unit name written with every entry ReportFailure adds to the error list.
constexpr const char* kUnit = "Mainform";
constexpr int kSplitterMinimum = kExplorerPaneMinimum;

// The split between the tree and the Properties panel follows the explorer's
// height (see ExplorerTreeHeight) until the user drags it; from then on the
// tree keeps the height the user gave it and the panel takes the rest.
class TExplorerSplit : public QSplitter {
public:
    explicit TExplorerSplit(QWidget* parent) : QSplitter(Qt::Vertical, parent)
    {
        connect(this, &QSplitter::splitterMoved, this, [this] { m_userSplit = true; });
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QSplitter::resizeEvent(event);
        // The automatic split only works once both the tree and the lower panel are children.
        // After the user has dragged the handle, resizing leaves the sizes to the stretch factors.
        if (m_userSplit || count() != 2)
            return;
        // The handle is taken off so the two sizes add up to the splitter's height. For example, a
        // height of 600 with a 3 px handle leaves 597 to divide between the tree and the panel.
        const int room = height() - handleWidth();
        const int tree = ExplorerTreeHeight(room);
        setSizes({tree, room - tree});
    }

private:
    bool m_userSplit = false;
};

// Every node can be selected. Only nodes that CanEditNode accepts get ItemIsEditable, and
// QTreeWidget::editItem in StartRename does nothing without that flag.
Qt::ItemFlags NodeFlags(const TNodeItem& node)
{
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (CanEditNode(node))
        flags |= Qt::ItemIsEditable;
    return flags;
}

// Finds the project by pointer identity. Returns -1 when the project is not in the group;
// UpdateNode then keeps the node's old id.
int IndexIn(const TInternalProjectGroup& group, const TInternalProject* project)
{
    for (int i = 0; i < group.Count(); ++i) {
        if (group.Item(i) == project)
            return i;
    }
    return -1;
}

}  // namespace

// ------------------------------------------------------------------ nodes

TNodeTreeItem::TNodeTreeItem(const TNodeItem& node, const QString& text, int image, int expandedImage)
    : QTreeWidgetItem(Type), m_node(node), m_image(image), m_expandedImage(expandedImage)
{
    setText(0, text);
    setFlags(NodeFlags(node));
}

// Replaces both images. m_showExpanded is recomputed, so an open folder switches straight to its
// new expanded image. emitDataChanged makes the view repaint the icon, because data() builds the
// icon from these indices rather than from stored item data.
void TNodeTreeItem::SetImages(int image, int expandedImage)
{
    m_image = image;
    m_expandedImage = expandedImage;
    m_showExpanded = m_expandedImage >= 0 && isExpanded();
    emitDataChanged();
}

// Runs on expand and collapse. It repaints only when the image shown actually changes; a node
// without an expanded image (negative index) never changes.
void TNodeTreeItem::UpdateImage()
{
    const bool show = m_expandedImage >= 0 && isExpanded();
    if (show != m_showExpanded) {
        m_showExpanded = show;
        emitDataChanged();
    }
}

// The icon comes from the image indices chosen by expansion state. Other roles, including the
// text, come from the stored item data.
QVariant TNodeTreeItem::data(int column, int role) const
{
    if (column == 0 && role == Qt::DecorationRole)
        return ExplorerImage(m_showExpanded ? m_expandedImage : m_image);
    return QTreeWidgetItem::data(column, role);
}

// Returns null for a null item or any item that is not a TNodeTreeItem. Callers can therefore pass
// item->parent() of a top-level item without checking it.
TNodeItem* NodeOf(QTreeWidgetItem* item)
{
    if (!item || item->type() != TNodeTreeItem::Type)
        return nullptr;
    return &static_cast<TNodeTreeItem*>(item)->Node();
}

// ------------------------------------------------------------------ panel

TProjectExplorer::TProjectExplorer(TProjectHandler* projects, TInstrumentHandler* instruments, QWidget* parent)
    : QWidget(parent), m_projects(projects), m_instruments(instruments)
{
    setObjectName(QStringLiteral("pnlLeft"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    spltLeft = new TExplorerSplit(this);
    spltLeft->setObjectName(QStringLiteral("spltLeft"));
    spltLeft->setHandleWidth(3);
    spltLeft->setChildrenCollapsible(false);

    tvProjectExplorer = new QTreeWidget(spltLeft);
    tvProjectExplorer->setObjectName(QStringLiteral("tvProjectExplorer"));
    tvProjectExplorer->setHeaderHidden(true);
    tvProjectExplorer->setColumnCount(1);
    tvProjectExplorer->setIndentation(20);
    tvProjectExplorer->setRootIsDecorated(false);
    tvProjectExplorer->setUniformRowHeights(true);
    // Double-clicking is handled by OnDoubleClicked, which toggles expansion itself but keeps an
    // open root open; the built-in toggle would close the root.
    tvProjectExplorer->setExpandsOnDoubleClick(false);
    tvProjectExplorer->setSelectionMode(QAbstractItemView::SingleSelection);
    // F2 and the rename command start editing (see eventFilter).
    tvProjectExplorer->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvProjectExplorer->setContextMenuPolicy(Qt::CustomContextMenu);
    tvProjectExplorer->setMinimumHeight(kSplitterMinimum);
    tvProjectExplorer->setItemDelegate(new TExplorerRenameDelegate(*this));
    // The filter re-fits the root text when the tree is resized and turns F2 into StartRename.
    tvProjectExplorer->installEventFilter(this);

    auto* lower = new QWidget(spltLeft);
    lower->setMinimumHeight(kSplitterMinimum);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(0);
    pnlPropLabel = new QLabel(QStringLiteral("Properties"), lower);
    pnlPropLabel->setObjectName(QStringLiteral("pnlPropLabel"));
    pnlPropLabel->setFixedHeight(17);
    pnlPropLabel->setStyleSheet(QStringLiteral(
        "background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 white, stop:1 silver); padding-left: 4px;"));
    // Created without a parent. QScrollArea::setWidget below makes the scroll area its parent.
    pnlInfo = new TExplorerInfoPanel;
    // Where the window is low the panel's rows scroll instead of squeezing.
    auto* scrInfo = new QScrollArea(lower);
    scrInfo->setObjectName(QStringLiteral("scrInfo"));
    scrInfo->setFrameShape(QFrame::NoFrame);
    scrInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrInfo->setWidgetResizable(true);
    scrInfo->setWidget(pnlInfo);
    // Subtracts the label's fixed height, so the label plus the scroll area fit within the lower
    // pane's minimum height.
    scrInfo->setMinimumHeight(kSplitterMinimum - pnlPropLabel->height());
    lowerLayout->addWidget(pnlPropLabel);
    lowerLayout->addWidget(scrInfo, 1);
    layout->addWidget(spltLeft);

    // After the user has dragged the split, TExplerSplit no longer sets sizes. These factors then
    // give every change in height to the Properties panel and none to the tree.
    spltLeft->setStretchFactor(0, 0);
    spltLeft->setStretchFactor(1, 1);
    // Starting sizes only. The first resize event replaces them with the split from
    // ExplorerTreeHeight.
    spltLeft->setSizes({kExplorerTreeHeight, kExplorerTreeHeight});

    connect(tvProjectExplorer, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { OnCurrentChanged(current); });
    connect(tvProjectExplorer, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { OnContextPopup(pos); });
    connect(tvProjectExplorer, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { OnDoubleClicked(item); });
    connect(tvProjectExplorer, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { OnCollapsed(item); });
    // Expanding only swaps the folder image. Collapsing has its own handler because the root must
    // reopen.
    connect(tvProjectExplorer, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* item) {
        if (item->type() == TNodeTreeItem::Type)
            static_cast<TNodeTreeItem*>(item)->UpdateImage();
    });
}

TProjectExplorer::~TProjectExplorer() = default;

// ------------------------------------------------------------------ drawing

void TProjectExplorer::ClearTree()
{
    // Saves m_treeBusy and puts it back afterwards. Current-item changes while clearing never fill
    // the panel, and a caller that had already set the flag still has it set afterwards.
    const bool was = m_treeBusy;
    m_treeBusy = true;
    // The cached nodes are nulled before clear() deletes the items, so no stale pointer survives
    // the clear.
    m_root = m_groupsRoot = m_instrumentsRoot = m_emptyNode = nullptr;
    // m_selection holds raw pointers to projects that a reload may free.
    m_selection = {};
    tvProjectExplorer->clear();
    pnlInfo->ShowNone();
    m_treeBusy = was;
}

void TProjectExplorer::RedrawProjectTree()
{
    m_treeBusy = true;
    m_emptyNode = nullptr;
    // The recorded key also covers a tree that was cleared for a reload.
    QTreeWidgetItem* selected = tvProjectExplorer->currentItem();
    // A current node gives the key directly. Otherwise the key is m_key, which OnCurrentChanged
    // recorded from the last node that was current.
    const TSelectionKey key = NodeOf(selected) ? KeyOf(selected) : m_key;
    // Stops repaints while the whole tree is torn down and rebuilt.
    tvProjectExplorer->setUpdatesEnabled(false);
    try {
        ClearTree();
        m_treeBusy = true;
        AddRootNodes();
        RestoreSelection(key);
        m_root->setExpanded(true);
        m_groupsRoot->setExpanded(true);
        m_instrumentsRoot->setExpanded(true);
    } catch (const std::exception& e) {
        ReportFailure("RedrawProjectTree", e);
    }
    tvProjectExplorer->setUpdatesEnabled(true);
    m_treeBusy = false;

    // OnCurrentChanged skipped filling the panel while the tree was busy, so the restored node is
    // filled here.
    if (QTreeWidgetItem* current = tvProjectExplorer->currentItem()) {
        // The restored node's values may have changed with the reload.
        FillInfoPanel(current);
        return;
    }
    // No node matched the key. The walk covers every item whether expanded or not: the root first,
    // then its first child. The second item is chosen (normally the project-groups branch), or the
    // root if it is alone. Because m_treeBusy is now false, setCurrentItem fills the panel through
    // OnCurrentChanged.
    QTreeWidgetItemIterator it(tvProjectExplorer);
    QTreeWidgetItem* first = *it;
    QTreeWidgetItem* second = first ? *++it : nullptr;
    if (QTreeWidgetItem* pick = second ? second : first)
        tvProjectExplorer->setCurrentItem(pick);
}

// Draws a root with no text and a single placeholder child. The placeholder's panel is
// NoStoragePanel.
void TProjectExplorer::DrawEmptyTree()
{
    m_treeBusy = true;
    tvProjectExplorer->setUpdatesEnabled(false);
    try {
        ClearTree();
        // Clearing the saved text makes FitRootText keep the root blank if the tree is resized
        // later.
        m_rootText.clear();
        m_root = new TNodeTreeItem(TNodeItem(eNodeRoot, kRootNodeId), QString(), imgStorage);
        tvProjectExplorer->addTopLevelItem(m_root);
        m_emptyNode = new TNodeTreeItem(TNodeItem(eNodeEmpty, kEmptyNodeId), QString(), imgNoStorage);
        m_root->addChild(m_emptyNode);
        m_root->setExpanded(true);
    } catch (const std::exception& e) {
        ReportFailure("DrawEmptyTree", e);
    }
    tvProjectExplorer->setUpdatesEnabled(true);
    m_treeBusy = false;
}

void TProjectExplorer::AddRootNodes()
{
    std::string folder;
    // The folder shown is the ini's tree folder when an ini exists, otherwise the project
    // handler's folder. With neither, the folder is empty.
    if (HasAppIni())
        folder = AppIni().ProjTreeDir();
    else if (m_projects)
        folder = m_projects->ProjectsDir().string();
    m_rootText = QStr(RootNodeText(folder));
    m_root = new TNodeTreeItem(TNodeItem(eNodeRoot, kRootNodeId), m_rootText, imgStorage);
    tvProjectExplorer->addTopLevelItem(m_root);
    // The full text stays in m_rootText; only the shortened version is shown, so later resizes can
    // re-fit it from the original.
    FitRootText();

    // Subtrees are built before they join the tree: one insertion each
    // instead of one per node.
    auto* groups = new TNodeTreeItem(TNodeItem(eNodeProjectGroupsRoot, kProjectGroupsNodeId),
                                     QString::fromLatin1(kProjectGroupsNodeText), imgFolder, imgFolderOpen);
    m_groupsRoot = groups;
    try {
        if (m_projects) {
            auto& list = m_projects->ProjectGroups();
            for (std::size_t i = 0; i < list.size(); ++i) {
                TInternalProjectGroup& group = *list[i];
                // The node id is the group's position in the handler's list at drawing time.
                auto* node = new TNodeTreeItem(TNodeItem(eNodeProjectGroup, int(i), &group), QStr(group.Name()),
                                               imgFolder, imgFolderOpen);
                groups->addChild(node);
                DrawGroup(node, group);
            }
        }
    } catch (...) {
        // On failure the partly built branch is still attached before the exception is rethrown.
        // The tree then owns it (the next clear frees it), and m_groupsRoot points at a node in
        // the tree.
        m_root->addChild(groups);
        throw;
    }
    m_root->addChild(groups);

    auto* instruments = new TNodeTreeItem(TNodeItem(eNodeInstrumentsRoot, kInstrumentsNodeId),
                                          QString::fromLatin1(kInstrumentsNodeText), imgFolder, imgFolderOpen);
    m_instrumentsRoot = instruments;
    try {
        if (m_instruments) {
            for (int i = 0; i < m_instruments->Count(); ++i)
                instruments->addChild(MakeInstrumentNode(m_instruments->Item(i), i));
        }
    } catch (...) {
        // Same as for the groups branch: attach before rethrowing, so the branch is owned by the
        // tree and m_instrumentsRoot is valid.
        m_root->addChild(instruments);
        throw;
    }
    m_root->addChild(instruments);
}

void TProjectExplorer::DrawGroup(QTreeWidgetItem* groupNode, TInternalProjectGroup& group)
{
    // Projects that could not be opened keep their place from the projects file.
    const auto& unavailable = group.UnavailableProjects();
    // Adds, in list order, every unavailable project whose After equals the anchor. Its node id is
    // its index in the unavailable list.
    auto addUnavailableAfter = [&](const TInternalProject* anchor) {
        for (std::size_t u = 0; u < unavailable.size(); ++u) {
            if (unavailable[u]->After == anchor)
                groupNode->addChild(MakeUnavailableNode(unavailable[u].get(), int(u)));
        }
    };
    // Entries with After null come first. Each other entry comes straight after the project it
    // names: projects A and B with U after A draw as A, U, B. An entry whose After names no
    // project in the group is not drawn.
    addUnavailableAfter(nullptr);
    for (int i = 0; i < group.Count(); ++i) {
        DrawProjectInTree(groupNode, group.Item(i), i);
        if (!unavailable.empty())
            addUnavailableAfter(group.Item(i));
    }
}

QTreeWidgetItem* TProjectExplorer::DrawProjectInTree(QTreeWidgetItem* groupNode, TInternalProject* project, int index)
{
    // A null group node or project adds nothing. A failure building one project is recorded and
    // that project is skipped, so the rest of the group still draws.
    if (!groupNode || !project)
        return nullptr;
    try {
        QTreeWidgetItem* node = MakeProjectNode(project, index);
        groupNode->addChild(node);
        return node;
    } catch (const std::exception& e) {
        ReportFailure("DrawProjectInTree", e);
        return nullptr;
    }
}

QTreeWidgetItem* TProjectExplorer::MakeProjectNode(TInternalProject* project, int index)
{
    // The unique_ptr frees the project node if building a task child throws before the node is
    // handed over.
    auto node = std::make_unique<TNodeTreeItem>(TNodeItem(eNodeProject, index, project),
                                                QStr(ProjectNodeText(index, project->Name())),
                                                ProjectImageIndex(*project));
    auto& tasks = project->Tasks();
    QList<QTreeWidgetItem*> children;
    children.reserve(qsizetype(tasks.size()));
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        TInternalTask* task = tasks[i].get();
        // The task node's id is the task's index in Tasks(). ShowInfo and the task-table signal
        // use this index to find the task again.
        children.append(new TNodeTreeItem(TNodeItem(eNodeTask, int(i), task),
                                          QStr(TaskNodeText(task->TaskId(), task->Name())),
                                          TaskImageIndex(task->isBHData())));
    }
    // All task nodes are added in one call instead of one insertion each.
    node->addChildren(children);
    return node.release();
}

QTreeWidgetItem* TProjectExplorer::MakeUnavailableNode(TUnavailableProject* project, int index)
{
    // Has the project node type but carries a TUnavailableProject. Its text is the entry's name,
    // or empty when the entry has no name.
    auto* node = new TNodeTreeItem(TNodeItem(eNodeProject, index, project),
                                   QStr(project->Entry.name.value_or("")), imgProject);
    // Drawn in the palette's disabled text colour so it stands apart from projects that opened.
    node->setForeground(0, tvProjectExplorer->palette().brush(QPalette::Disabled, QPalette::Text));
    return node;
}

QTreeWidgetItem* TProjectExplorer::MakeInstrumentNode(TInternalInstrument* instrument, int index)
{
    // Instrument nodes are labelled with the serial number; their image shows whether the
    // instrument is connected.
    return new TNodeTreeItem(TNodeItem(eNodeInstrument, index, instrument), QStr(instrument->SerialNumber()),
                             InstrumentImageIndex(instrument->IsConnected()));
}

QTreeWidgetItem* TProjectExplorer::AddGroupNode(TInternalProjectGroup* group, int index)
{
    // Appends one group node. The group's projects are not drawn. Returns null when the groups
    // branch is gone or was never drawn, or when the group is null.
    if (!m_groupsRoot || !group)
        return nullptr;
    auto* node = new TNodeTreeItem(TNodeItem(eNodeProjectGroup, index, group), QStr(group->Name()), imgFolder,
                                   imgFolderOpen);
    m_groupsRoot->addChild(node);
    return node;
}

QTreeWidgetItem* TProjectExplorer::AddInstrumentNode(TInternalInstrument* instrument, int index)
{
    // Returns null when the instruments branch does not exist or the instrument is null; otherwise
    // the new node is appended last.
    if (!m_instrumentsRoot || !instrument)
        return nullptr;
    QTreeWidgetItem* node = MakeInstrumentNode(instrument, index);
    m_instrumentsRoot->addChild(node);
    return node;
}

void TProjectExplorer::UpdateNode(QTreeWidgetItem* item)
{
    TNodeItem* node = NodeOf(item);
    if (!node)
        return;
    auto* treeItem = static_cast<TNodeTreeItem*>(item);
    // Refreshes the text and, except for groups, the image from the object the node points at.
    // Nodes that match none of these kinds are left unchanged.
    if (TInternalProjectGroup* group = node->Group()) {
        item->setText(0, QStr(group->Name()));
    } else if (TInternalProject* project = node->Project()) {
        // Renumbers a project node from its current position in its parent group, so the number in
        // the text follows moves. For example, a project now at position 2 is shown as
        // ProjectNodeText(2, name). If the project is not found, the old id is kept.
        if (const TNodeItem* parent = NodeOf(item->parent()); parent && parent->Group()) {
            if (const int index = IndexIn(*parent->Group(), project); index >= 0)
                node->SetId(index);
        }
        item->setText(0, QStr(ProjectNodeText(node->Id(), project->Name())));
        treeItem->SetImages(ProjectImageIndex(*project));
    } else if (TInternalTask* task = node->Task()) {
        item->setText(0, QStr(TaskNodeText(task->TaskId(), task->Name())));
        treeItem->SetImages(TaskImageIndex(task->isBHData()));
    } else if (TInternalInstrument* instrument = node->Instrument()) {
        item->setText(0, QStr(instrument->SerialNumber()));
        treeItem->SetImages(InstrumentImageIndex(instrument->IsConnected()));
    }
}

QTreeWidgetItem* TProjectExplorer::SelectNeighbourNode(QTreeWidgetItem* node)
{
    if (!node)
        return nullptr;
    QTreeWidgetItem* parent = node->parent();
    if (!parent)
        return nullptr;
    const int at = parent->indexOfChild(node);
    // Returns the previous sibling, or the parent when the node is the first child. Nothing is
    // selected here; DeleteNode does that.
    return at > 0 ? parent->child(at - 1) : parent;
}

void TProjectExplorer::DeleteNode(QTreeWidgetItem* node)
{
    if (!node)
        return;
    // Found before deletion, while the node's parent and siblings can still be reached.
    QTreeWidgetItem* neighbour = SelectNeighbourNode(node);
    // Deleting the root is handled as clearing the whole tree.
    if (node == m_root) {
        ClearTree();
        return;
    }
    // Cached branch pointers are nulled so AddGroupNode and AddInstrumentNode return null instead
    // of adding to a deleted node.
    if (node == m_groupsRoot)
        m_groupsRoot = nullptr;
    if (node == m_instrumentsRoot)
        m_instrumentsRoot = nullptr;
    if (node == m_emptyNode)
        m_emptyNode = nullptr;
    // The recorded project may be the one whose node goes.
    m_selection = {};
    // Deleting a QTreeWidgetItem removes it and its subtree from the tree.
    delete node;
    if (neighbour)
        tvProjectExplorer->setCurrentItem(neighbour);
}

QTreeWidgetItem* TProjectExplorer::FindInstrumentNode(const TInternalInstrument& instrument) const
{
    if (!m_instrumentsRoot)
        return nullptr;
    for (int i = 0; i < m_instrumentsRoot->childCount(); ++i) {
        QTreeWidgetItem* child = m_instrumentsRoot->child(i);
        const TNodeItem* node = NodeOf(child);
        // Matches by serial number, not by pointer, and returns the first match in branch order.
        if (node && node->Instrument() && node->Instrument()->SerialNumber() == instrument.SerialNumber())
            return child;
    }
    return nullptr;
}

void TProjectExplorer::FitRootText()
{
    if (!m_root)
        return;
    // Shortens the saved root text with an ellipsis to the tree's width minus kRootTextMargin. The
    // filter calls this on every tree resize.
    const int width = tvProjectExplorer->width() - kRootTextMargin;
    m_root->setText(0, FitTextWithEllipsis(m_rootText, width, tvProjectExplorer->font()));
}

// ------------------------------------------------------------------ selection

int TProjectExplorer::GroupIndexOf(const TInternalProjectGroup* group) const
{
    // Position of the group in the handler's list by pointer identity; -1 when there is no
    // handler, the group is null, or the group is not in the list.
    if (!m_projects || !group)
        return -1;
    const auto& list = m_projects->ProjectGroups();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == group)
            return int(i);
    }
    return -1;
}

int TProjectExplorer::InstrumentIndexOf(const TInternalInstrument* instrument) const
{
    // Position of the instrument in the handler by pointer identity; -1 when there is no handler
    // or it is not found.
    if (!m_instruments || !instrument)
        return -1;
    for (int i = 0; i < m_instruments->Count(); ++i) {
        if (m_instruments->Item(i) == instrument)
            return i;
    }
    return -1;
}

TSelectionKey TProjectExplorer::KeyOf(QTreeWidgetItem* item) const
{
    // Builds a key that does not depend on item pointers, so a node can be found again in a
    // rebuilt tree. A non-node item gives an empty key.
    TSelectionKey key;
    const TNodeItem* node = NodeOf(item);
    if (!node)
        return key;
    key.Kind = node->NodeType();
    key.Id = node->Id();
    auto groupOf = [this](QTreeWidgetItem* groupItem) {
        const TNodeItem* g = NodeOf(groupItem);
        return g ? GroupIndexOf(g->Group()) : -1;
    };
    switch (key.Kind) {
    case eNodeProjectGroup:
        // Groups and instruments are keyed by their current list position. If the object is no
        // longer in the list, the node's stored id is kept.
        if (const int index = GroupIndexOf(node->Group()); index >= 0)
            key.Id = index;
        break;
    case eNodeInstrument:
        if (const int index = InstrumentIndexOf(node->Instrument()); index >= 0)
            key.Id = index;
        break;
    // Projects, including unavailable ones, are keyed by ProjectIdentity plus the position of
    // their parent group.
    case eNodeProject:
        if (TInternalProject* project = node->Project())
            key.Project = ProjectIdentity(*project);
        else if (const TUnavailableProject* unavailable = node->UnavailableProject())
            key.Project = ProjectIdentity(*unavailable);
        key.GroupIndex = groupOf(item->parent());
        break;
    // Tasks are keyed by task id, plus the identity of their project and the position of its
    // group.
    case eNodeTask:
        if (TInternalTask* task = node->Task())
            key.TaskId = task->TaskId();
        if (QTreeWidgetItem* projectItem = item->parent()) {
            if (const TNodeItem* p = NodeOf(projectItem); p && p->Project())
                key.Project = ProjectIdentity(*p->Project());
            key.GroupIndex = groupOf(projectItem->parent());
        }
        break;
    default:
        break;
    }
    return key;
}

void TProjectExplorer::RestoreSelection(const TSelectionKey& key)
{
    // An empty key leaves the tree without a current item, so RedrawProjectTree falls back to its
    // own pick.
    if (key.Empty())
        return;
    if (key.Kind == eNodeRoot) {
        tvProjectExplorer->setCurrentItem(m_root);
        return;
    }
    QTreeWidgetItem* best = nullptr;
    int bestScore = 0;
    // Walks every node of the key's kind; task nodes must also have the same task id. Each
    // candidate is scored with SelectionMatch, and only positive scores count. With no positive
    // match, the current item is left unchanged.
    for (QTreeWidgetItemIterator it(tvProjectExplorer); *it; ++it) {
        const TNodeItem* node = NodeOf(*it);
        if (!node || node->NodeType() != key.Kind)
            continue;
        if (key.Kind == eNodeTask && (!node->Task() || node->Task()->TaskId() != key.TaskId))
            continue;
        // Of equal matches the last one walked wins.
        const int score = SelectionMatch(key, KeyOf(*it));
        if (score > 0 && score >= bestScore) {
            best = *it;
            bestScore = score;
        }
    }
    if (best)
        tvProjectExplorer->setCurrentItem(best);
}

void TProjectExplorer::OnCurrentChanged(QTreeWidgetItem* current)
{
    if (!current || !NodeOf(current))
        return;
    // The key is recorded even while the tree is busy, so a redraw can come back to this node.
    m_key = KeyOf(current);
    if (m_treeBusy)
        return;
    FillInfoPanel(current);
}

void TProjectExplorer::FillInfoPanel(QTreeWidgetItem* item)
{
    const TNodeItem* node = NodeOf(item);
    if (!node)
        return;
    // Reading the node's values may take a while, so the busy cursor is shown for the duration.
    BusyCursor busy;
    try {
        ShowInfo(item);
    } catch (const std::exception& e) {
        // Nothing of a node that cannot be read stays on show.
        switch (node->NodeType()) {
        case eNodeProject:
            pnlInfo->ShowProject({});
            break;
        case eNodeTask:
            pnlInfo->ShowTask({});
            break;
        case eNodeInstrument:
            pnlInfo->ShowInstrument({});
            break;
        default:
            pnlInfo->ShowNone();
            break;
        }
        ReportFailure("tvProjectExplorerChange", e);
        Notifier().Warning(e.what());
    }
}

void TProjectExplorer::ShowInfo(QTreeWidgetItem* item)
{
    // Callers only pass items for which NodeOf is not null, so dereferencing here is valid.
    const TNodeItem& node = *NodeOf(item);
    switch (node.NodeType()) {
    case eNodeRoot:
        pnlInfo->ShowNone();
        break;
    case eNodeProjectGroupsRoot:
        pnlInfo->ShowOther(GroupsRootPanel(m_projects ? int(m_projects->ProjectGroups().size()) : 0));
        break;
    case eNodeProjectGroup: {
        const TInternalProjectGroup* group = node.Group();
        // The count includes the projects that could not be opened, matching the nodes DrawGroup
        // adds.
        pnlInfo->ShowOther(GroupPanel(group ? group->Count() + int(group->UnavailableProjects().size()) : 0));
        break;
    }
    case eNodeProject:
        if (TInternalProject* project = node.Project())
            pnlInfo->ShowProject(ProjectPanel(*project));
        else if (const TUnavailableProject* unavailable = node.UnavailableProject())
            pnlInfo->ShowOther(UnavailableProjectPanel(*unavailable));
        else
            pnlInfo->ShowProject({});
        break;
    case eNodeTask: {
        // The task is the parent project's task at the node's index.
        const TNodeItem* parent = NodeOf(item->parent());
        TInternalProject* project = parent ? parent->Project() : nullptr;
        const int id = node.Id();
        // The bounds check covers a node id beyond the project's current task list, which then
        // shows an empty task panel.
        if (project && id >= 0 && std::size_t(id) < project->Tasks().size())
            pnlInfo->ShowTask(TaskPanel(*project->Tasks()[std::size_t(id)]));
        else
            pnlInfo->ShowTask({});
        break;
    }
    case eNodeInstrumentsRoot:
        pnlInfo->ShowOther(InstrumentsRootPanel(m_instruments ? m_instruments->Count() : 0));
        break;
    case eNodeInstrument:
        if (TInternalInstrument* instrument = node.Instrument()) {
            pnlInfo->ShowInstrument(InstrumentPanel(*instrument));
            // Showing an instrument also makes it the handler's current instrument, found by
            // position.
            if (m_instruments)
                m_instruments->SetCurrIndex(InstrumentIndexOf(instrument));
        } else {
            pnlInfo->ShowInstrument({});
        }
        break;
    case eNodeEmpty:
        pnlInfo->ShowOther(NoStoragePanel());
        break;
    default:
        break;
    }
}

// ------------------------------------------------------------------ tree events

void TProjectExplorer::OnContextPopup(const QPoint& pos)
{
    // Right-clicking empty space does nothing. Right-clicking a node first makes it current, which
    // fills the panel.
    QTreeWidgetItem* item = tvProjectExplorer->itemAt(pos);
    if (!item)
        return;
    tvProjectExplorer->setCurrentItem(item);
    const TNodeItem* node = NodeOf(item);
    if (!node)
        return;
    try {
        switch (node->NodeType()) {
        case eNodeProject:
            // m_selection records the project and task the menu commands act on. Other node kinds
            // leave it unchanged.
            m_selection.Project = node->Project();
            break;
        case eNodeTask: {
            const TNodeItem* parent = NodeOf(item->parent());
            m_selection.Project = parent ? parent->Project() : nullptr;
            m_selection.TaskIndex = node->Id();
            break;
        }
        case eNodeInstrument:
            if (m_instruments)
                m_instruments->SetCurrIndex(InstrumentIndexOf(node->Instrument()));
            break;
        default:
            break;
        }
        // The position comes in viewport coordinates, so it is mapped to global coordinates from
        // the viewport, not from the tree widget.
        emit popupRequested(item, tvProjectExplorer->viewport()->mapToGlobal(pos));
    } catch (const std::exception& e) {
        ReportFailure("tvProjectExplorerContextPopup", e);
        Notifier().Warning(e.what());
    }
}

void TProjectExplorer::OnDoubleClicked(QTreeWidgetItem*)
{
    // Acts on the current item, which the click has already made current; the clicked item passed
    // in is not used.
    QTreeWidgetItem* item = tvProjectExplorer->currentItem();
    if (!item)
        return;
    // An open root is not toggled; every other item switches between open and closed.
    const bool keepOpen = item == m_root && item->isExpanded();
    if (!keepOpen) {
        tvProjectExplorer->setUpdatesEnabled(false);
        item->setExpanded(!item->isExpanded());
        tvProjectExplorer->setUpdatesEnabled(true);
    }
    const TNodeItem* node = NodeOf(item);
    if (!node)
        return;
    try {
        if (node->NodeType() == eNodeProject) {
            if (TInternalProject* project = node->Project())
                emit projectSummaryRequested(project);
        } else if (node->NodeType() == eNodeTask) {
            const TNodeItem* parent = NodeOf(item->parent());
            TInternalProject* project = parent ? parent->Project() : nullptr;
            m_selection.Project = project;
            m_selection.TaskIndex = node->Id();
            // The task table is requested only for a task with data. The selection is recorded
            // either way.
            if (project && node->Task() && node->Task()->hasData())
                emit taskTableRequested(project, node->Id());
        }
    } catch (const std::exception& e) {
        ReportFailure("tvProjectExplorerDblClick", e);
        Notifier().Warning(e.what());
    }
}

void TProjectExplorer::OnCollapsed(QTreeWidgetItem* item)
{
    // The storage node always stays open.
    if (item == m_root) {
        // The root is reopened straight away; other nodes only update their folder image.
        item->setExpanded(true);
        return;
    }
    if (item->type() == TNodeTreeItem::Type)
        static_cast<TNodeTreeItem*>(item)->UpdateImage();
}

void TProjectExplorer::StartRename()
{
    QTreeWidgetItem* item = tvProjectExplorer->currentItem();
    const TNodeItem* node = NodeOf(item);
    // Only nodes that CanEditNode accepts start the editor, matching the editable flag from
    // NodeFlags.
    if (node && CanEditNode(*node))
        tvProjectExplorer->editItem(item);
}

void TProjectExplorer::OnEdited(QTreeWidgetItem* item, const QString& text)
{
    TNodeItem* node = NodeOf(item);
    if (!node)
        return;
    const std::string entered = StdStr(text);
    std::string message;
    try {
        if (TInternalProjectGroup* group = node->Group()) {
            // With a project handler, a group's new name is checked against names already taken.
            // Without one, every name counts as free.
            TRenameOutcome outcome = m_projects ? RenameGroup(group->Name(), entered, GroupNameTaken(*m_projects))
                                                : RenameGroup(group->Name(), entered, [](const std::string&) {
                                                      return false;
                                                  });
            // The object is renamed only when the outcome reports a change. Of the outcomes, only
            // a group rename's message is shown.
            if (outcome.Changed)
                group->SetName(outcome.Name);
            message = outcome.Message;
        } else if (TInternalProject* project = node->Project()) {
            const TRenameOutcome outcome = RenameProject(project->Name(), entered);
            if (outcome.Changed)
                project->SetName(outcome.Name);
        }
        // Rewrites the text from the object, including the stored name when it was not changed.
        UpdateNode(item);
        // The panel names the project; it follows the new name.
        if (item == tvProjectExplorer->currentItem() && !m_treeBusy && node->Project())
            ShowInfo(item);
    } catch (const std::exception& e) {
        ReportFailure("OnEdited", e);
        message = e.what();
    }
    // Shown once the editor has closed: a message box taking the focus from
    // a still open editor would commit it a second time.
    if (!message.empty())
        QMetaObject::invokeMethod(
            this, [message] { Notifier().Error(message); }, Qt::QueuedConnection);
}

bool TProjectExplorer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tvProjectExplorer) {
        if (event->type() == QEvent::Resize) {
            FitRootText();
        } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) {
            StartRename();
            // F2 is consumed here, so the view's own key handling never sees it. A resize is
            // passed on to the base filter.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TProjectExplorer::ReportFailure(const char* proc, const std::exception& e)
{
    // Recorded as a warning under this unit, with proc naming the handler that failed.
    AppErrors().Add(eErrorUnknown, eErrSevWarning, e.what(), kUnit, proc, e);
}

}  // namespace qv
