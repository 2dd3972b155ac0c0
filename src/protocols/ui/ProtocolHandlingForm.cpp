/*
 * Provides a dialog front end for `TProtocolHandlingLogic`. It shows a PC tree with a folder box,
 * an instrument tree with overwrite and delete controls, a transfer column between them, and a
 * context menu per tree. The logic calls back into the window: keep-alive processes non-user
 * events during long work, busy changes enable or disable controls, and trees-changed rebuilds
 * both trees. Every user command goes through `Run`, which reports exceptions. A check toggle is
 * passed to the logic, and the tree's checks are then rewritten from the logic's tree. `m_filling`
 * is set during those writes so the `itemChanged` signals they cause are ignored. The trees are
 * first read after the first show, and closing is refused while the logic says it cannot close.
 */
#include "protocols/ui/ProtocolHandlingForm.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "model/Errors.h"
#include "model/UserNotifier.h"
#include "model/ui/QtUserInteraction.h"

namespace qv {

namespace {

// Makes a one-column, headerless tree that cannot be edited and emits `customContextMenuRequested`
// instead of showing a built-in menu. The column sizes to its contents and is not stretched, so
// long entries widen it rather than being cut.
QTreeWidget* MakeTree(QWidget* parent, const char* name)
{
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(QString::fromLatin1(name));
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->header()->setStretchLastSection(false);
    return tree;
}

// The object name lets `Connect` find the action later with `findChild`.
QAction* MenuItem(QMenu* menu, const char* name, const char* text)
{
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// Mirrors the node's children recursively, in the same order, which `PathOf` relies on. Nodes in
// `csNone` lose the user-checkable flag, so they get no box and `ContextMenu` shows no menu for
// them. The other nodes get a check state, which makes a box appear.
void AddItems(QTreeWidgetItem* item, const TProtocolTreeNode& node)
{
    for (const auto& child : node.Children) {
        auto* childItem = new QTreeWidgetItem(item, QStringList{QStr(child.Text)});
        if (child.State == csNone)
            childItem->setFlags(childItem->flags() & ~Qt::ItemIsUserCheckable);
        else
            childItem->setCheckState(0, child.State == csTicked ? Qt::Checked : Qt::Unchecked);
        AddItems(childItem, child);
    }
}

}  // namespace

TfrmProtocolHandling::TfrmProtocolHandling(QWidget* parent, TInternalInstrument* instrument)
    : QDialog(parent), m_logic(instrument)
{
    setObjectName(QStringLiteral("frmProtocolHandling"));
    setWindowTitle(QStringLiteral("Quendaline KQ Protocol Handling"));
    BuildControls();
    Connect();
    // Processes pending events except user input, so the window repaints during long logic work
    // while clicks and keys wait.
    m_logic.SetKeepAlive([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    m_logic.SetOnBusyChanged([this](bool busy) { SetBusy(busy); });
    m_logic.SetOnTreesChanged([this] { FillTrees(); });
    // Runs last, after the controls exist and the callbacks are set, because it touches both.
    ApplyMode();
}

void TfrmProtocolHandling::setInstrument(TInternalInstrument* instrument)
{
    m_logic.SetInstrument(instrument);
    // The instrument side's visibility, caption and enabled state depend on the instrument, so the
    // mode is applied again.
    ApplyMode();
}

void TfrmProtocolHandling::setOnlyPC(bool value)
{
    m_logic.SetOnlyPC(value);
    ApplyMode();
}

void TfrmProtocolHandling::BuildControls()
{
    grpComputer = new QGroupBox(QStringLiteral("PC"), this);
    grpComputer->setObjectName(QStringLiteral("grpComputer"));
    edtProtocolPathPC = new QLineEdit(grpComputer);
    edtProtocolPathPC->setObjectName(QStringLiteral("edtProtocolPathPC"));
    btnSelectXMLdirPC = new QPushButton(QStringLiteral("&..."), grpComputer);
    btnSelectXMLdirPC->setObjectName(QStringLiteral("btnSelectXMLdirPC"));
    // Not an auto-default, so Enter in the dialog triggers Close, the default button, rather than
    // this one.
    btnSelectXMLdirPC->setAutoDefault(false);
    btnSelectXMLdirPC->setMaximumWidth(32);
    tvComputerFiles = MakeTree(grpComputer, "tvComputerFiles");
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(edtProtocolPathPC);
    folderRow->addWidget(btnSelectXMLdirPC);
    auto* pcLayout = new QVBoxLayout(grpComputer);
    pcLayout->addLayout(folderRow);
    pcLayout->addWidget(tvComputerFiles);

    grpInstrument = new QGroupBox(QStringLiteral("Instrument"), this);
    grpInstrument->setObjectName(QStringLiteral("grpInstrument"));
    tvInstrumentFiles = MakeTree(grpInstrument, "tvInstrumentFiles");
    tvInstrumentFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cbInstrumentAllowOverwrite = new QCheckBox(QStringLiteral("Allow &Overwrite"), grpInstrument);
    cbInstrumentAllowOverwrite->setObjectName(QStringLiteral("cbInstrumentAllowOverwrite"));
    btnDeleteSelected = new QPushButton(QStringLiteral("&Delete Selected"), grpInstrument);
    btnDeleteSelected->setObjectName(QStringLiteral("btnDeleteSelected"));
    btnDeleteSelected->setAutoDefault(false);
    auto* instrumentRow = new QHBoxLayout;
    instrumentRow->addWidget(cbInstrumentAllowOverwrite);
    instrumentRow->addStretch();
    instrumentRow->addWidget(btnDeleteSelected);
    auto* instrumentLayout = new QVBoxLayout(grpInstrument);
    instrumentLayout->addWidget(tvInstrumentFiles);
    instrumentLayout->addLayout(instrumentRow);

    m_transferColumn = new QWidget(this);
    btnTransferToInstrument = new QPushButton(QStringLiteral("--->"), m_transferColumn);
    btnTransferToInstrument->setObjectName(QStringLiteral("btnTransferToInstrument"));
    btnTransferToInstrument->setAutoDefault(false);
    lblToInstrument = new QLabel(QStringLiteral("To &Instrument"), m_transferColumn);
    lblToInstrument->setObjectName(QStringLiteral("lblToInstrument"));
    // The buddy lets the label's mnemonic move focus to the transfer button below it.
    lblToInstrument->setBuddy(btnTransferToInstrument);
    btnTransferToComputer = new QPushButton(QStringLiteral("<---"), m_transferColumn);
    btnTransferToComputer->setObjectName(QStringLiteral("btnTransferToComputer"));
    btnTransferToComputer->setAutoDefault(false);
    lblToPC = new QLabel(QStringLiteral("To &PC"), m_transferColumn);
    lblToPC->setObjectName(QStringLiteral("lblToPC"));
    lblToPC->setBuddy(btnTransferToComputer);
    for (QPushButton* b : {btnTransferToInstrument, btnTransferToComputer})
        b->setFixedWidth(64);
    auto* transfer = new QVBoxLayout(m_transferColumn);
    transfer->setContentsMargins(0, 0, 0, 0);
    transfer->addStretch();
    transfer->addWidget(lblToInstrument, 0, Qt::AlignHCenter);
    transfer->addWidget(btnTransferToInstrument);
    transfer->addSpacing(24);
    transfer->addWidget(btnTransferToComputer);
    transfer->addWidget(lblToPC, 0, Qt::AlignHCenter);
    transfer->addStretch();

    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);

    mnuComputer = new QMenu(this);
    mnuComputer->setObjectName(QStringLiteral("mnuComputer"));
    MenuItem(mnuComputer, "miComputerAnalyseFile", "&Analyse file");
    MenuItem(mnuComputer, "miComputerDeleteFile", "&Delete file");
    mnuInstrument = new QMenu(this);
    mnuInstrument->setObjectName(QStringLiteral("mnuInstrument"));
    MenuItem(mnuInstrument, "miInstrumentAnalyzeFile", "&Analyse file");
    MenuItem(mnuInstrument, "miInstrumentDeleteFile", "&Delete file");

    auto* sides = new QHBoxLayout;
    sides->addWidget(grpComputer, 1);
    sides->addWidget(m_transferColumn);
    sides->addWidget(grpInstrument, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sides);
    layout->addLayout(bottom);
}

void TfrmProtocolHandling::Connect()
{
    // Close goes through `reject`, so the `CanClose` check also covers this button.
    connect(btnClose, &QPushButton::clicked, this, &TfrmProtocolHandling::reject);
    connect(btnSelectXMLdirPC, &QPushButton::clicked, this, [this] {
        Run("btnSelectXMLdirPCClick", [this] {
            m_logic.SelectComputerFolder();
            // `setText` does not emit `textEdited`, so this does not loop back into `SetPcFolder`.
            // Recording the folder as loaded stops `editingFinished` from reading it again.
            edtProtocolPathPC->setText(QStr(m_logic.PcFolder()));
            m_loadedFolder = m_logic.PcFolder();
        });
    });
    // `textEdited` fires only on user typing, so the logic's folder follows each keystroke.
    connect(edtProtocolPathPC, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_logic.SetPcFolder(StdStr(text)); });
    // A folder typed into the box is read when the user leaves the box.
    connect(edtProtocolPathPC, &QLineEdit::editingFinished, this, [this] {
        // Nothing is read before the first show, or when the typed folder equals the last loaded
        // one. `m_loadedFolder` changes only when the load reports success, so a failed folder is
        // tried again the next time the box is left.
        if (m_loaded && m_logic.PcFolder() != m_loadedFolder)
            Run("edtProtocolPathPCChange", [this] {
                if (m_logic.LoadFromComputer())
                    m_loadedFolder = m_logic.PcFolder();
            });
    });
    connect(cbInstrumentAllowOverwrite, &QCheckBox::toggled, this,
            [this](bool on) { m_logic.AllowOverwrite = on; });
    connect(btnTransferToInstrument, &QPushButton::clicked, this,
            [this] { Run("btnTransferToInstrumentClick", [this] { m_logic.TransferToInstrument(); }); });
    connect(btnTransferToComputer, &QPushButton::clicked, this,
            [this] { Run("btnTransferToComputerClick", [this] { m_logic.TransferToComputer(); }); });
    connect(btnDeleteSelected, &QPushButton::clicked, this,
            [this] { Run("btnDeleteSelectedClick", [this] { m_logic.DeleteSelected(); }); });
    connect(tvComputerFiles, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item) { ItemChanged(tvComputerFiles, item); });
    connect(tvInstrumentFiles, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item) { ItemChanged(tvInstrumentFiles, item); });
    connect(tvComputerFiles, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ContextMenu(tvComputerFiles, mnuComputer, pos); });
    connect(tvInstrumentFiles, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ContextMenu(tvInstrumentFiles, mnuInstrument, pos); });
    // The menus act on the current item. `ContextMenu` makes the right-clicked item current before
    // the popup; with no current item the path is {-1}.
    const auto current = [](QTreeWidget* tree) { return PathOf(tree->currentItem()); };
    connect(findChild<QAction*>(QStringLiteral("miComputerAnalyseFile")), &QAction::triggered, this, [=, this] {
        Run("miComputerAnalyseFileClick", [=, this] { m_logic.AnalyseComputerFile(current(tvComputerFiles)); });
    });
    connect(findChild<QAction*>(QStringLiteral("miComputerDeleteFile")), &QAction::triggered, this, [=, this] {
        Run("miComputerDeleteFileClick", [=, this] { m_logic.DeleteComputerFile(current(tvComputerFiles)); });
    });
    connect(findChild<QAction*>(QStringLiteral("miInstrumentAnalyzeFile")), &QAction::triggered, this, [=, this] {
        Run("miInstrumentAnalyzeFileClick",
            [=, this] { m_logic.AnalyseInstrumentFile(current(tvInstrumentFiles)); });
    });
    connect(findChild<QAction*>(QStringLiteral("miInstrumentDeleteFile")), &QAction::triggered, this, [=, this] {
        Run("miInstrumentDeleteFileClick",
            [=, this] { m_logic.DeleteInstrumentFile(current(tvInstrumentFiles)); });
    });
}

void TfrmProtocolHandling::ApplyMode()
{
    // In PC-only mode the instrument group and transfer column are hidden and the window narrows
    // from 702 to 340 pixels wide. `SetBusy` then re-evaluates which controls are enabled for the
    // new mode.
    const bool pcOnly = m_logic.OnlyPC();
    grpInstrument->setVisible(!pcOnly);
    m_transferColumn->setVisible(!pcOnly);
    grpInstrument->setTitle(QStr(m_logic.InstrumentCaption()));
    SetBusy(m_logic.Busy());
    resize(pcOnly ? 340 : 702, 670);
}

void TfrmProtocolHandling::SetBusy(bool busy)
{
    // PC-side controls are enabled whenever the logic is not busy. Instrument-side controls also
    // need the dialog not to be PC-only, so in PC-only mode they stay disabled even when idle.
    const bool instrumentSide = !busy && !m_logic.OnlyPC();
    for (QWidget* w : {static_cast<QWidget*>(btnSelectXMLdirPC), static_cast<QWidget*>(edtProtocolPathPC),
                       static_cast<QWidget*>(btnClose), static_cast<QWidget*>(tvComputerFiles)})
        w->setEnabled(!busy);
    for (QWidget* w : {static_cast<QWidget*>(btnTransferToInstrument), static_cast<QWidget*>(btnTransferToComputer),
                       static_cast<QWidget*>(btnDeleteSelected), static_cast<QWidget*>(cbInstrumentAllowOverwrite),
                       static_cast<QWidget*>(tvInstrumentFiles)})
        w->setEnabled(instrumentSide);
}

void TfrmProtocolHandling::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // `m_loaded` limits the first read to one per dialog. Later shows keep the trees as they are,
    // and once set it also enables reloading from the folder box.
    if (m_loaded)
        return;
    m_loaded = true;
    edtProtocolPathPC->setText(QStr(m_logic.PcFolder()));
    // Read once the window is on the screen, so it shows while it reads.
    QTimer::singleShot(0, this, [this] { LoadTrees(); });
}

void TfrmProtocolHandling::LoadTrees()
{
    Run("FormShow", [this] {
        // The PC folder is recorded as loaded whatever the load returns, and the instrument is
        // read only when the dialog is not PC-only.
        m_logic.LoadFromComputer();
        m_loadedFolder = m_logic.PcFolder();
        if (!m_logic.OnlyPC())
            m_logic.LoadFromInstrument();
        tvComputerFiles->setFocus();
    });
}

void TfrmProtocolHandling::FillTrees()
{
    // Both trees are rebuilt, the instrument tree too, even while it is hidden.
    FillTree(tvComputerFiles, m_logic.ComputerTree());
    FillTree(tvInstrumentFiles, m_logic.InstrumentTree());
}

void TfrmProtocolHandling::FillTree(QTreeWidget* tree, const TProtocolTreeNode& top)
{
    // Clearing the tree and setting check states both emit `itemChanged`, and the flag makes
    // `ItemChanged` ignore them. The root item is never checkable, and only it is expanded.
    m_filling = true;
    tree->clear();
    auto* item = new QTreeWidgetItem(tree, QStringList{QStr(top.Text)});
    item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    AddItems(item, top);
    item->setExpanded(true);
    m_filling = false;
}

void TfrmProtocolHandling::ShowChecks(QTreeWidget* tree, const TProtocolTreeNode& top)
{
    m_filling = true;
    // Only check states are rewritten, so items, expansion and selection stay. Items and nodes are
    // walked in parallel by index, stopping at the shorter list, and `csNone` nodes are left
    // untouched.
    std::function<void(QTreeWidgetItem*, const TProtocolTreeNode&)> show = [&](QTreeWidgetItem* item,
                                                                            const TProtocolTreeNode& node) {
        if (node.State != csNone)
            item->setCheckState(0, node.State == csTicked ? Qt::Checked : Qt::Unchecked);
        for (int i = 0; i < item->childCount() && std::size_t(i) < node.Children.size(); ++i)
            show(item->child(i), node.Children[std::size_t(i)]);
    };
    // An empty tree is left as it is.
    if (tree->topLevelItemCount() > 0)
        show(tree->topLevelItem(0), top);
    m_filling = false;
}

TTreePath TfrmProtocolHandling::PathOf(const QTreeWidgetItem* item)
{
    TTreePath path;
    // A null item gives {-1}, and the root item gives an empty path.
    if (!item)
        return {-1};
    // Child indexes are collected from the top down, and the top-level item's own index is left
    // out, since `FillTree` makes only one. For example, the second child of the root's third
    // child gives {2, 1}.
    while (item->parent()) {
        path.insert(path.begin(), item->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(item)));
        item = item->parent();
    }
    return path;
}

void TfrmProtocolHandling::ItemChanged(QTreeWidget* tree, QTreeWidgetItem* item)
{
    if (m_filling || !item)
        return;
    // Qt has flipped the box already; the logic decides what follows.
    const TTreePath path = PathOf(item);
    if (tree == tvComputerFiles) {
        m_logic.ToggleComputerNode(path);
        // Whatever state the logic decided, including the old one, replaces the state Qt has just
        // set.
        ShowChecks(tree, m_logic.ComputerTree());
    } else {
        m_logic.ToggleInstrumentNode(path);
        ShowChecks(tree, m_logic.InstrumentTree());
    }
}

void TfrmProtocolHandling::ContextMenu(QTreeWidget* tree, QMenu* menu, const QPoint& pos)
{
    QTreeWidgetItem* item = tree->itemAt(pos);
    if (!item)
        return;
    // The item becomes current even when no menu follows. The root and `csNone` items are not
    // checkable, so they get no menu.
    tree->setCurrentItem(item);
    if (!(item->flags() & Qt::ItemIsUserCheckable))
        return;
    // The request position is in viewport coordinates, so it is mapped from the viewport to place
    // the popup.
    menu->popup(tree->viewport()->mapToGlobal(pos));
}

void TfrmProtocolHandling::Run(const char* proc, const std::function<void()>& command)
{
    try {
        // The busy cursor is restored during unwinding. Errors are recorded under
        // `kProtocolHandlingUnit`, with `proc` naming the command.
        BusyCursor busy;
        command();
    } catch (const std::exception& e) {
        AppErrors().Add(eErrorUnknown, eErrSevWarning, e.what(), kProtocolHandlingUnit, proc, e);
        Notifier().Error(e.what());
    }
}

// Escape and the Close button both arrive here, and while the logic refuses to close, the dialog
// stays open.
void TfrmProtocolHandling::reject()
{
    // A running transfer or deletion walks what the window holds.
    if (!m_logic.CanClose())
        return;
    QDialog::reject();
}

void TfrmProtocolHandling::closeEvent(QCloseEvent* event)
{
    if (!m_logic.CanClose()) {
        // Ignoring the event keeps the window open when it is closed from the title bar during an
        // operation.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace qv
