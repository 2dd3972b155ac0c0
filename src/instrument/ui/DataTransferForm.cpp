/*
 * Runs a Qt dialog that lists the projects on an instrument, lets the user check them, and
 * downloads them to PC folders or deletes them, showing progress and a log. A TProjectManagement
 * object holds the list, the options and the commands, and this dialog is handed to it as its
 * view, so it calls back through Ask, Show, ChooseFolder, the log methods, Progress and SizeRead.
 * User commands go through Run and then Wait, which mark the dialog busy, disable the controls,
 * and let the instrument link process events while it waits. Afterwards the list and combos are
 * rebuilt from the logic. A single-shot timer clears the progress and log shortly after idle
 * interaction, unless a download report is being kept.
 */
#include "instrument/ui/DataTransferForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "instrument/InternalInstrument.h"
#include "model/Errors.h"
#include "model/UserDialogs.h"
#include "model/ui/QtUserInteraction.h"

namespace qv {
namespace {

// Item data roles for column 0 of each list row, holding the row tag's node type, id and object
// pointer; they are offset from Qt::UserRole so they don't collide with Qt's own roles.
constexpr int kKindRole = Qt::UserRole;
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kObjectRole = Qt::UserRole + 2;

const char* const kInfoHint =
    "The project(s) to be managed must be checked in the project list.\n"
    "Click on a check box to select or unselect the project.\n"
    "\n"
    "Choices for downloading is made in the \"Download To PC\" panel.\n"
    "\n"
    "Tip: Right click in the project list for more options.\n"
    "\n"
    "At first the project list is loaded without the full waveform data sizes.\n"
    "Sizes can be read later by using the right-click pop up menu of the list.\n"
    "Note! Reading these sizes can be a slow process.\n"
    "\n"
    "Tip: Hoovering the mouse over some of the user\n"
    "        interface elements will display a hint";
const char* const kDestHint =
    "This is the start folder for the placing of downloaded project(s).\n"
    "Subfolders for each downloaded project will be created under this folder.\n"
    "The most recently used start folders are saved and can be selected in the combo box.";
const char* const kFullWFHint =
    "Including full waveform data will increase the download time.\n"
    "The dialog might be unresponsive during the download process.";
const char* const kDeleteHint = "Note! Full waveform data will also be deleted";
const char* const kUseForAllHint =
    "- If checked: All selected projects will be placed under the \"Start Destination\".\n"
    "\n"
    "- If unchecked: A destination can be chosen for each selected project.\n"
    "    A dialog is shown, for each project, from which the destination choice is made.\n"
    "    Cancelling this dialog will make the project be placed under the \"Start Destination\".\n"
    "\n";
const char* const kProjGrpHint =
    "- If checked: The project(s) will automatically be added to \n"
    "     the chosen project group after a completed download.";

// Returns a label showing the style's information icon at 16x16, with the hint as its tooltip; the
// parent owns the label through Qt's parent-child ownership.
QLabel* InfoImage(QWidget* parent, const char* name, const char* hint)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setPixmap(parent->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    label->setToolTip(hint);
    return label;
}

}  // namespace

// The closeAllViews and groupsChanged callbacks may be empty; DownloadClicked tests each one
// before calling it.
TfrmDataTransferKQ::TfrmDataTransferKQ(TInternalInstrument& instrument, TProjectHandler& projects,
                                       std::function<void()> closeAllViews, std::function<void()> groupsChanged,
                                       QWidget* parent)
    : QDialog(parent), m_closeAllViews(std::move(closeAllViews)), m_groupsChanged(std::move(groupsChanged))
{
    BusyCursor busy;
    // The logic gets this dialog as its view. LoadSettings must run before FillCombos and
    // UpdateControls, because both read the destinations, groups, options and control states from
    // the logic.
    m_logic = std::make_unique<TProjectManagement>(instrument, projects, *this);
    setObjectName("TfrmDataTransferKQ");
    setWindowTitle("Manage Projects");
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    BuildControls();
    Connect();
    m_logic->LoadSettings();
    FillCombos();
    ResetProgress();
    UpdateControls();
}

// Close runs at most once: done() sets m_closed after closing the logic, so the destructor only
// closes it when the dialog was destroyed without going through done().
TfrmDataTransferKQ::~TfrmDataTransferKQ()
{
    if (!m_closed)
        m_logic->Close();
}

void TfrmDataTransferKQ::BuildControls()
{
    grpInstrument = new QGroupBox("Instrument", this);
    grpInstrument->setObjectName("grpInstrument");
    lblKQ = new QLabel(grpInstrument);
    lblKQ->setObjectName("lblKQ");
    lblIPNumber = new QLabel(grpInstrument);
    lblIPNumber->setObjectName("lblIPNumber");
    lblKQ->setTextFormat(Qt::PlainText);  // the instrument names itself
    lblIPNumber->setTextFormat(Qt::PlainText);
    imgInfo = InfoImage(this, "imgInfo", kInfoHint);
    auto* instrumentRow = new QHBoxLayout(grpInstrument);
    instrumentRow->addWidget(new QLabel("Serial:", grpInstrument));
    instrumentRow->addWidget(lblKQ);
    instrumentRow->addSpacing(24);
    instrumentRow->addWidget(new QLabel("IP-no:", grpInstrument));
    instrumentRow->addWidget(lblIPNumber);
    instrumentRow->addStretch();
    instrumentRow->addWidget(imgInfo);

    lstProjects = new QTreeWidget(this);
    lstProjects->setObjectName("lstProjects");
    lstProjects->setRootIsDecorated(false);
    lstProjects->setUniformRowHeights(true);
    lstProjects->setSelectionMode(QAbstractItemView::SingleSelection);
    lstProjects->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstProjects->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstProjects->setContextMenuPolicy(Qt::CustomContextMenu);
    lstProjects->setHeaderLabels({"Project Name", "Modified", "DB Size[kB]", "Full WF [Y/N]", "Full WF Size[kB]"});
    // One width per header label; the loop reads widths[c] for every c below pcColumnCount, so the
    // array must have at least that many entries.
    const int widths[] = {220, 125, 100, 95, 115};
    for (int c = 0; c < pcColumnCount; ++c)
        lstProjects->setColumnWidth(c, widths[c]);
    // The name takes what room is left.
    lstProjects->header()->setSectionResizeMode(pcName, QHeaderView::Stretch);
    // Header clicks go to HeaderClicked, which sorts in the logic; the tree never sorts itself,
    // and FillList only mirrors the logic's sort state in the indicator.
    lstProjects->header()->setSectionsClickable(true);
    lstProjects->header()->setSortIndicatorShown(true);
    lstProjects->header()->setStretchLastSection(false);
    QTreeWidgetItem* header = lstProjects->headerItem();
    header->setTextAlignment(pcModified, Qt::AlignHCenter);
    header->setTextAlignment(pcDBSize, Qt::AlignRight);
    header->setTextAlignment(pcFullWF, Qt::AlignHCenter);
    header->setTextAlignment(pcFullWFSize, Qt::AlignRight);
    lstProjects->setMinimumWidth(640);

    // The enabled state of the size actions is set again each time ContextMenu opens the popup.
    popProjectList = new QMenu(this);
    popProjectList->setObjectName("popProjectList");
    mnuRawDataSize = popProjectList->addAction("Get Data &Size");
    mnuRawDataSize->setObjectName("mnuRawDataSize");
    mnuCheckedDataSizes = popProjectList->addAction("Get &Checked Data Size(s)");
    mnuCheckedDataSizes->setObjectName("mnuCheckedDataSizes");
    popProjectList->addSeparator();
    mnuReloadList = popProjectList->addAction("&Reload List With Data Sizes");
    mnuReloadList->setObjectName("mnuReloadList");

    grpDestination = new QGroupBox("Download to PC", this);
    grpDestination->setObjectName("grpDestination");
    auto* lblDestination = new QLabel("&Start Destination:", grpDestination);
    lblDestination->setObjectName("lblDestination");
    cboStartDests = new QComboBox(grpDestination);
    cboStartDests->setObjectName("cboStartDests");
    cboStartDests->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cboStartDests->setMinimumContentsLength(20);
    lblDestination->setBuddy(cboStartDests);
    btnBrowse = new QPushButton("&...", grpDestination);
    btnBrowse->setObjectName("btnBrowse");
    btnBrowse->setFixedWidth(32);
    chkUseForAll = new QCheckBox("&Use Start Destination for All Projects", grpDestination);
    chkUseForAll->setObjectName("chkUseForAll");
    chkIncludeRaw = new QCheckBox("&Include Full Waveform Data ", grpDestination);
    chkIncludeRaw->setObjectName("chkIncludeRaw");
    chkAddToProjGrp = new QCheckBox("&Add to Project Group", grpDestination);
    chkAddToProjGrp->setObjectName("chkAddToProjGrp");
    cboProjectGroup = new QComboBox(grpDestination);
    cboProjectGroup->setObjectName("cboProjectGroup");
    btnNewProjGrp = new QPushButton("&New", grpDestination);
    btnNewProjGrp->setObjectName("btnNewProjGrp");
    // Starts disabled; UpdateControls sets it afterwards from the logic's NewGroup state.
    btnNewProjGrp->setEnabled(false);
    btnDownload = new QPushButton("Do&wnload", grpDestination);
    btnDownload->setObjectName("btnDownload");
    btnDownload->setToolTip("Download selected projects");
    // Column 0 stretches and column 2 holds the info icons, so the combos and check boxes take the
    // spare width.
    auto* dest = new QGridLayout(grpDestination);
    dest->addWidget(lblDestination, 0, 0, 1, 2);
    dest->addWidget(InfoImage(grpDestination, "imgInfoDest", kDestHint), 0, 2, Qt::AlignRight);
    dest->addWidget(cboStartDests, 1, 0, 1, 2);
    dest->addWidget(btnBrowse, 1, 2);
    dest->addWidget(chkUseForAll, 2, 0, 1, 2);
    dest->addWidget(InfoImage(grpDestination, "imgInfoUseForAll", kUseForAllHint), 2, 2, Qt::AlignRight);
    dest->addWidget(chkIncludeRaw, 3, 0, 1, 2);
    dest->addWidget(InfoImage(grpDestination, "imgInfoFullWF", kFullWFHint), 3, 2, Qt::AlignRight);
    dest->addWidget(chkAddToProjGrp, 4, 0, 1, 2);
    dest->addWidget(InfoImage(grpDestination, "imgInfoProjGrp", kProjGrpHint), 4, 2, Qt::AlignRight);
    dest->addWidget(cboProjectGroup, 5, 0);
    dest->addWidget(btnNewProjGrp, 5, 1, 1, 2);
    dest->addWidget(btnDownload, 6, 0, 1, 3, Qt::AlignRight);
    dest->setColumnStretch(0, 1);

    grpRemove = new QGroupBox("Delete From Instrument", this);
    grpRemove->setObjectName("grpRemove");
    lblDelete = new QLabel("The selected project(s) will be deleted.", grpRemove);
    lblDelete->setObjectName("lblDelete");
    lblDelete->setToolTip(kDeleteHint);
    btnDeleteProjects = new QPushButton("&Delete", grpRemove);
    btnDeleteProjects->setObjectName("btnDeleteProjects");
    btnDeleteProjects->setToolTip(kDeleteHint);
    auto* remove = new QHBoxLayout(grpRemove);
    remove->addWidget(lblDelete, 1);
    remove->addWidget(btnDeleteProjects);

    grpProgress = new QGroupBox("Progress", this);
    grpProgress->setObjectName("grpProgress");
    prgProjects = new QProgressBar(grpProgress);
    prgProjects->setObjectName("prgProjects");
    prgProjects->setTextVisible(false);
    lblProjectsToDo = new QLabel(grpProgress);
    lblProjectsToDo->setObjectName("lblProjectsToDo");
    lblFullWF = new QLabel("Full Waveform Data File(s):", grpProgress);
    prgFullWaveform = new QProgressBar(grpProgress);
    prgFullWaveform->setObjectName("prgFullWaveform");
    prgFullWaveform->setTextVisible(false);
    lblFullWFToDo = new QLabel(grpProgress);
    lblFullWFToDo->setObjectName("lblFullWFToDo");
    lblBytes = new QLabel(grpProgress);
    lblBytes->setObjectName("lblBytes");
    // The logic writes here through ClearLog, AddLine and ExtendLine; the line numbers those
    // methods use are the document's block numbers.
    memLog = new QPlainTextEdit(grpProgress);
    memLog->setObjectName("memLog");
    memLog->setReadOnly(true);
    memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Bars on the left, the log beside them, as wide as the dialog.
    auto* bars = new QGridLayout;
    bars->addWidget(new QLabel("Project(s):", grpProgress), 0, 0);
    bars->addWidget(prgProjects, 0, 1);
    bars->addWidget(lblProjectsToDo, 0, 2);
    bars->addWidget(lblFullWF, 1, 0);
    bars->addWidget(prgFullWaveform, 1, 1);
    bars->addWidget(lblFullWFToDo, 1, 2);
    bars->addWidget(lblBytes, 2, 0, 1, 3);
    bars->setRowStretch(3, 1);
    bars->setColumnStretch(1, 1);
    lblProjectsToDo->setMinimumWidth(70);
    lblFullWFToDo->setMinimumWidth(70);
    auto* progress = new QHBoxLayout(grpProgress);
    progress->addLayout(bars, 2);
    progress->addWidget(memLog, 3);
    grpProgress->setMinimumHeight(170);

    btnClose = new QPushButton("&Close", this);
    btnClose->setObjectName("btnClose");
    btnClose->setDefault(true);

    // Restarted by idle user actions; when it fires it may clear the progress display and the log
    // (see its timeout handler in Connect).
    timProgress = new QTimer(this);
    timProgress->setObjectName("timProgress");
    timProgress->setSingleShot(true);
    timProgress->setInterval(500);

    auto* left = new QVBoxLayout;
    left->addWidget(grpInstrument);
    left->addWidget(lstProjects, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(grpDestination);
    right->addWidget(grpRemove);
    right->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(grpProgress);
    layout->addLayout(closeRow);
    resize(1080, 720);
}

void TfrmDataTransferKQ::Connect()
{
    // reject() ends in done(), which refuses to close while a command is running.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnDownload, &QPushButton::clicked, this, &TfrmDataTransferKQ::DownloadClicked);
    connect(btnDeleteProjects, &QPushButton::clicked, this, &TfrmDataTransferKQ::DeleteClicked);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmDataTransferKQ::BrowseClicked);
    connect(lstProjects, &QTreeWidget::itemChanged, this, &TfrmDataTransferKQ::ItemChanged);
    // Only restarts the clear timer; check-box changes reach the logic through itemChanged.
    connect(lstProjects, &QTreeWidget::itemClicked, this, [this] { RestartTimer(); });
    // m_filling keeps current-item changes made while FillList rebuilds the rows from being sent
    // to the logic as a user's choice; a null item is sent as -1.
    connect(lstProjects, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_filling)
            m_logic->Select(item ? lstProjects->indexOfTopLevelItem(item) : -1);
    });
    connect(lstProjects->header(), &QHeaderView::sectionClicked, this, &TfrmDataTransferKQ::HeaderClicked);
    connect(lstProjects, &QWidget::customContextMenuRequested, this, &TfrmDataTransferKQ::ContextMenu);
    // Menu commands go through Run, so they are refused while another command runs, are reported
    // under the given name if they throw, and are followed by a refill of the list.
    connect(mnuRawDataSize, &QAction::triggered, this,
            [this] { Run("mnuRawDataSizeClick", [this] { m_logic->ReadSelectedSize(); }); });
    connect(mnuCheckedDataSizes, &QAction::triggered, this,
            [this] { Run("mnuCheckedDataSizesClick", [this] { m_logic->ReadCheckedSizes(); }); });
    connect(mnuReloadList, &QAction::triggered, this,
            [this] { Run("mnuReloadListClick", [this] { m_logic->ReloadWithSizes(); }); });
    // FillCombos blocks these signals when it sets the boxes, so only user toggles are written
    // back to the logic.
    connect(chkUseForAll, &QCheckBox::toggled, this, [this](bool on) {
        RestartTimer();
        m_logic->SetUseStartForAll(on);
    });
    connect(chkIncludeRaw, &QCheckBox::toggled, this, [this](bool on) {
        RestartTimer();
        m_logic->SetIncludeFullWaveform(on);
    });
    // Only this toggle refreshes the controls, because the enabled state of the group combo and
    // the New button depends on it.
    connect(chkAddToProjGrp, &QCheckBox::toggled, this, [this](bool on) {
        RestartTimer();
        m_logic->SetAddToProjectGroup(on);
        UpdateControls();
    });
    // activated fires only on a user's choice, not on the setCurrentIndex calls in FillCombos.
    connect(cboStartDests, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        RestartTimer();
        m_logic->SelectStartDest(index);
    });
    connect(cboProjectGroup, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        RestartTimer();
        m_logic->SelectGroup(index);
    });
    // Clearing is skipped while a command runs or while a finished download's report is kept. For
    // example, toggling a check box while idle clears the bars and the log 500 ms later.
    connect(timProgress, &QTimer::timeout, this, [this] {
        if (m_running || m_logic->Busy() || m_keepReport)
            return;
        ResetProgress();
        memLog->clear();
    });
    // The window-wide End key reaches StopRequested even during a long command, because Pump keeps
    // processing input events.
    auto* end = new QShortcut(QKeySequence(Qt::Key_End), this);
    end->setContext(Qt::WindowShortcut);
    connect(end, &QShortcut::activated, this, &TfrmDataTransferKQ::StopRequested);
}

void TfrmDataTransferKQ::FillCombos()
{
    // Blocks the signals of all five widgets until the end of the scope, so filling them does not
    // call back into the logic.
    const QSignalBlocker a(cboStartDests), b(cboProjectGroup), c(chkUseForAll), d(chkIncludeRaw), e(chkAddToProjGrp);
    cboStartDests->clear();
    for (const auto& folder : m_logic->StartDests())
        cboStartDests->addItem(QStr(folder));
    cboStartDests->setCurrentIndex(m_logic->StartDestIndex());
    cboProjectGroup->clear();
    for (const auto& group : m_logic->Groups())
        cboProjectGroup->addItem(QStr(group));
    cboProjectGroup->setCurrentIndex(m_logic->GroupIndex());
    chkUseForAll->setChecked(m_logic->UseStartForAll());
    chkIncludeRaw->setChecked(m_logic->IncludeFullWaveform());
    chkAddToProjGrp->setChecked(m_logic->AddToProjectGroup());
}

// Rebuilds every row from the logic's Rows in their order, so a row's position equals its index in
// the logic. The signal blocker and m_filling keep the new check states and selection from being
// reported back.
void TfrmDataTransferKQ::FillList()
{
    m_filling = true;
    const QSignalBlocker block(lstProjects);
    lstProjects->clear();
    QList<QTreeWidgetItem*> items;
    for (const TProjectRow& row : m_logic->Rows()) {
        auto* item = new QTreeWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        for (int c = 0; c < pcColumnCount; ++c)
            item->setText(c, QStr(row.Cells[std::size_t(c)]));
        item->setTextAlignment(pcModified, Qt::AlignHCenter | Qt::AlignVCenter);
        item->setTextAlignment(pcDBSize, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(pcFullWF, Qt::AlignHCenter | Qt::AlignVCenter);
        item->setTextAlignment(pcFullWFSize, Qt::AlignRight | Qt::AlignVCenter);
        item->setCheckState(0, row.Checked ? Qt::Checked : Qt::Unchecked);
        // The row's tag; the descriptor stays the instrument's.
        item->setData(0, kKindRole, int(row.Tag.NodeType));
        item->setData(0, kIdRole, row.Tag.Id);
        item->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(row.Tag.ObjRef)));
        items.append(item);
    }
    lstProjects->addTopLevelItems(items);
    // Restores the selection only when the index is within the new rows; for example, a Selected()
    // of 3 with two rows leaves no current item.
    if (m_logic->Selected() >= 0 && m_logic->Selected() < items.size()) {
        lstProjects->setCurrentItem(items[m_logic->Selected()]);
        lstProjects->scrollToItem(items[m_logic->Selected()]);
    }
    const TSortState& sort = ProjectSortState();
    lstProjects->header()->setSortIndicator(sort.Column, sort.Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    m_filling = false;
}

// While a command runs, every control is disabled, including Close and the list; otherwise each
// widget follows the logic's states.
void TfrmDataTransferKQ::UpdateControls()
{
    const bool busy = m_running || m_logic->Busy();
    TControlStates states = m_logic->Controls();
    if (busy)
        states = {false, false, false, false, false, false, false, false, false};
    btnClose->setEnabled(states.Close);
    btnBrowse->setEnabled(states.Browse);
    lstProjects->setEnabled(states.List);
    cboStartDests->setEnabled(states.StartDests);
    chkUseForAll->setEnabled(states.CheckBoxes);
    chkIncludeRaw->setEnabled(states.CheckBoxes);
    chkAddToProjGrp->setEnabled(states.CheckBoxes);
    cboProjectGroup->setEnabled(states.GroupList);
    btnNewProjGrp->setEnabled(states.NewGroup);
    btnDownload->setEnabled(states.Download);
    btnDeleteProjects->setEnabled(states.Delete);
}

// No clear is scheduled while a command runs, so a click during a transfer cannot wipe its
// progress.
void TfrmDataTransferKQ::RestartTimer()
{
    if (!m_running && !m_logic->Busy())
        timProgress->start();
}

// A 0..1 range with value 0 shows an empty bar; a 0..0 range would make QProgressBar show a busy
// indicator instead.
void TfrmDataTransferKQ::ResetProgress()
{
    prgProjects->setRange(0, 1);
    prgProjects->setValue(0);
    lblProjectsToDo->setText(QStr(ProgressLabel(0, 0)));
    prgFullWaveform->setRange(0, 1);
    prgFullWaveform->setValue(0);
    lblFullWFToDo->setText(QStr(ProgressLabel(0, 0)));
    lblBytes->clear();
    EnableFullWFProgress(false);
}

void TfrmDataTransferKQ::EnableFullWFProgress(bool on)
{
    for (QWidget* w : {static_cast<QWidget*>(prgFullWaveform), static_cast<QWidget*>(lblFullWFToDo),
                       static_cast<QWidget*>(lblFullWF)})
        w->setEnabled(on);
}

void TfrmDataTransferKQ::Pump()
{
    // Everything that could start a second command is disabled meanwhile;
    // input still arrives so that the End key can stop a transfer.
    QCoreApplication::processEvents();
}

// Refuses re-entry, which can happen because Pump lets clicks through during a command. Afterwards
// the list, combos and controls are refilled, since the command may have changed rows, selection,
// folders or groups.
void TfrmDataTransferKQ::Run(const char* what, const std::function<void()>& command)
{
    if (m_running || m_logic->Busy())
        return;
    timProgress->stop();
    // Run clears the flag that DownloadClicked sets, so a kept report lasts only until the next
    // command starts.
    m_keepReport = false;
    Wait(what, command);
    FillList();
    FillCombos();
    UpdateControls();
}

void TfrmDataTransferKQ::Wait(const char* what, const std::function<void()>& command)
{
    // Controls are disabled before the command starts, so events processed by the pump cannot
    // start a second command.
    BusyCursor busy;
    m_running = true;
    UpdateControls();
    // While the link waits on the instrument the window stays painted and
    // the End key arrives.
    TKQComm& link = m_logic->Instrument().Connector();
    link.SetPump([this] { Pump(); });
    try {
        command();
    } catch (const std::exception& e) {
        // Exceptions derived from std::exception are recorded in the application error list under
        // the command's name and also shown to the user; the command's partial results still get
        // refilled by Run.
        AppErrors().Add(eErrorUnknown, eErrSevWarning, e.what(), kDownloadUnit, what, e);
        Notifier().Error(e.what());
    }
    // The pump is removed before m_running is cleared, so the link stops calling back into the
    // dialog once the command is over.
    link.SetPump({});
    m_running = false;
    UpdateControls();
}

void TfrmDataTransferKQ::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_shown limits the rest to the first show; later shows only run the base handler.
    if (m_shown)
        return;
    m_shown = true;
    lblKQ->setText(QStr(m_logic->SerialText()));
    lblIPNumber->setText(QStr(m_logic->AddressText()));
    // Listed once, after the window has been painted.
    QTimer::singleShot(0, this, [this] {
        Run("FormActivate", [this] {
            // The listing's progress stays on show until the next click.
            ResetProgress();
            m_logic->FirstShow();
        });
        lstProjects->setFocus();
    });
}

// The window's close button is ignored while a command runs, matching done().
void TfrmDataTransferKQ::closeEvent(QCloseEvent* event)
{
    if (m_running || m_logic->Busy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmDataTransferKQ::done(int result)
{
    // Escape and the close button wait until the running command ends.
    if (m_running || m_logic->Busy())
        return;
    // m_closed makes the logic close only once. The list is refilled afterwards so it reflects the
    // closed state.
    if (!m_closed) {
        m_closed = true;
        m_logic->Close();
        FillList();
    }
    QDialog::done(result);
}

void TfrmDataTransferKQ::DownloadClicked()
{
    // Clears the last report, then enables the full-waveform row only when full waveform data is
    // included in this download.
    ResetProgress();
    memLog->clear();
    EnableFullWFProgress(m_logic->IncludeFullWaveform());
    bool groupsChanging = false;
    // Wraps the close-all-views callback to record that the logic asked for it; that request is
    // taken to mean the project groups are about to change.
    const auto closeAllViews = [this, &groupsChanging] {
        groupsChanging = true;
        if (m_closeAllViews)
            m_closeAllViews();
    };
    // The captures by reference are valid because Run finishes the command before returning.
    Run("DownloadProjects", [&] { m_lastDownload = m_logic->Download(closeAllViews, m_downloadOptions); });
    // Set after Run, so the timer leaves the download report on show until the next command resets
    // the flag.
    m_keepReport = true;
    // The explorer emptied its groups before they changed: it shows them
    // again now, not only when the dialog closes.
    if (groupsChanging && m_groupsChanged) {
        try {
            m_groupsChanged();
        } catch (const std::exception& e) {
            // A failed group refresh is only recorded in the error list, not shown to the user,
            // because the download itself has already finished.
            AppErrors().Add(eErrorUnknown, eErrSevWarning, e.what(), kDownloadUnit, "DownloadProjects", e);
        }
    }
}

void TfrmDataTransferKQ::DeleteClicked()
{
    RestartTimer();
    // The checked projects are deleted through Run, so the list is rebuilt afterwards.
    Run("btnDeleteProjectsClick", [this] { m_logic->DeleteChecked(); });
    // A deletion moves no full-waveform files.
    EnableFullWFProgress(false);
}

void TfrmDataTransferKQ::BrowseClicked()
{
    // Browse runs outside Run: the dialog is not marked busy and the list is not refilled. Only
    // the combos are refilled, because the choice may add a start folder.
    RestartTimer();
    try {
        m_logic->Browse();
    } catch (const std::exception& e) {
        AppErrors().Add(eErrorUnknown, eErrSevWarning, e.what(), kDownloadUnit, "btnBrowseClick", e);
        Notifier().Error(e.what());
    }
    FillCombos();
}

void TfrmDataTransferKQ::ItemChanged(QTreeWidgetItem* item, int column)
{
    // Only check-state changes in column 0 count, and only when they come from the user while
    // idle.
    if (m_filling || column != 0 || m_running || m_logic->Busy())
        return;
    RestartTimer();
    // The row's position is its index in the logic, because FillList adds the rows in the logic's
    // order.
    m_logic->SetChecked(lstProjects->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
    UpdateControls();
}

void TfrmDataTransferKQ::HeaderClicked(int column)
{
    if (m_running || m_logic->Busy())
        return;
    // The logic reorders its rows, and the widget is rebuilt in the new order.
    m_logic->SortByColumn(column);
    FillList();
}

void TfrmDataTransferKQ::ContextMenu(const QPoint& at)
{
    RestartTimer();
    if (m_running || m_logic->Busy())
        return;
    mnuRawDataSize->setEnabled(m_logic->SizeCommandEnabled());
    mnuCheckedDataSizes->setEnabled(m_logic->CheckedSizesEnabled());
    // The requested position is in viewport coordinates, so it is mapped from the viewport, not
    // from the tree.
    popProjectList->popup(lstProjects->viewport()->mapToGlobal(at));
}

void TfrmDataTransferKQ::StopRequested()
{
    if (m_running || m_logic->Busy()) {
        // During a command the key only asks the logic to stop; the running command ends by
        // itself, and Run then refills the dialog.
        m_logic->RequestStop();
        return;
    }
    // Nothing runs: the key checks the connection, which may reconnect (or,
    // before the first listing has started, stops that listing); what the
    // last command reported stays on show.
    Wait("FormKeyUp", [this] { m_logic->RequestStop(); });
}

// ---- What the commands show ---------------------------------------------------

TAnswer TfrmDataTransferKQ::Ask(TDownloadQuestion question, std::string_view text)
{
    // Only a dqRetryFile question asks with the retry flag set; every other kind passes false.
    return Notifier().Ask(text, question == TDownloadQuestion::dqRetryFile);
}

void TfrmDataTransferKQ::Show(TMessageKind kind, std::string_view text) { Notifier().Show(kind, text); }

std::optional<std::string> TfrmDataTransferKQ::ChooseFolder(std::string_view caption, std::string_view initialDir)
{
    // Forwards to the application's folder dialog, and its optional result is returned unchanged
    // to the logic.
    return Dialogs().ChooseFolder(caption, initialDir);
}

void TfrmDataTransferKQ::ClearLog()
{
    // Each log change pumps events, so new text shows during a long command.
    memLog->clear();
    Pump();
}

int TfrmDataTransferKQ::AddLine(std::string_view text)
{
    memLog->appendPlainText(QStr(text));
    Pump();
    // Returns the block number of the new line, which ExtendLine takes later; after a clear, the
    // first appended line returns 0.
    return memLog->document()->blockCount() - 1;
}

void TfrmDataTransferKQ::ExtendLine(int line, std::string_view text)
{
    // A number that no longer exists, for example after a clear, is ignored.
    QTextBlock block = memLog->document()->findBlockByNumber(line);
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(QStr(text));
    Pump();
}

void TfrmDataTransferKQ::Progress(const TDownloadProgress& progress)
{
    // The project bar has kProjectBarScale steps per project, so partial progress inside a project
    // can show. With 3 projects the range is 0..3*kProjectBarScale, and with 0 projects max()
    // keeps it at one project's steps so it never becomes 0..0. The value is clamped to the range.
    const int projectsBar = std::max(progress.ProjectsTotal, 1) * kProjectBarScale;
    prgProjects->setRange(0, projectsBar);
    prgProjects->setValue(std::min(m_logic->ProjectBar(progress), projectsBar));
    lblProjectsToDo->setText(QStr(ProgressLabel(progress.ProjectsWhole, progress.ProjectsTotal)));
    // The file bar changes only when there are full-waveform files; otherwise it keeps its reset
    // state.
    if (progress.FilesTotal > 0) {
        prgFullWaveform->setRange(0, progress.FilesTotal);
        prgFullWaveform->setValue(std::min(progress.FilesDone, progress.FilesTotal));
        lblFullWFToDo->setText(QStr(ProgressLabel(progress.FilesDone, progress.FilesTotal)));
    }
    lblBytes->setText(QStr(TransferText(progress)));
    Pump();
}

void TfrmDataTransferKQ::SizeRead(const TKQProject& project)
{
    const int row = m_logic->RowOfProject(project);
    // Rows are found through the logic; a project without a row in the current list is ignored.
    if (row < 0 || row >= lstProjects->topLevelItemCount())
        return;
    // Blocks itemChanged, so changing the text is not taken as a check-box change by ItemChanged.
    const QSignalBlocker block(lstProjects);
    // Read while a download prepares: every size of the project is known now.
    lstProjects->topLevelItem(row)->setText(pcFullWFSize, QStr(ProjectRowTexts(project, true, true)[pcFullWFSize]));
    Pump();
}

}  // namespace qv
