/*
 * Builds the main window's menu bar and the explorer's popup menus, and runs the commands behind
 * them. Each menu action is created through Action, which sends its trigger through Guarded.
 * Guarded ignores a command while a TLinkWait is active and logs and shows an exception instead of
 * letting it escape. PreparePopup picks the popup for a tree node and sets enabled and checked
 * states from that node's project, task or instrument just before the menu opens. Commands that
 * wait on an instrument wrap the blocking call in a TLinkWait scope. The object also filters the
 * window's and the application's events to catch Ctrl+Tab keys, Show and window state changes.
 */
#include "app/MainCommands.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <filesystem>

#include "app/MainForm.h"
#include "app/MainStatusBar.h"
#include "app/ProjectExplorer.h"
#include "app/logic/ExplorerMenus.h"
#include "app/logic/ExplorerRename.h"
#include "controllers/ProjectHandler.h"
#include "controllers/ui/ExportForm.h"
#include "instrument/InstrumentHandler.h"
#include "instrument/InternalInstrument.h"
#include "instrument/ui/DataTransferForm.h"
#include "instrument/ui/InstrumentIPForm.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/InternalProject.h"
#include "model/InternalTask.h"
#include "model/UserDialogs.h"
#include "model/UserNotifier.h"
#include "model/ui/QtUserInteraction.h"
#include "model/ui/UiHelpers.h"
#include "protocols/ui/ConvertADRtoXMLForm.h"
#include "protocols/ui/ConvertORGtoXMLForm.h"
#include "protocols/ui/ProtocolHandlingForm.h"
#include "protocols/ui/SetTimezoneDialog.h"
#include "protocols/ui/UpdateQuendaline.h"
#include "views/DockableWindow.h"
#include "views/DockableWindowControl.h"
#include "views/ElectrodeContactTestViewerTool.h"
#include "views/ProjectSummaryFrame.h"
#include "views/PropertiesTool.h"
#include "views/PseudoSectionToolFrame.h"
#include "views/ShowOnMapTool.h"
#include "views/ViewElectrodeArrayDataInTableTool.h"
#include "views/ViewIPCurveTool.h"
#include "views/ViewInTableTool.h"
#include "views/ViewRawWaveformTool.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
// The unit name logged with every error that this file adds to AppErrors.
constexpr const char* kUnit = "Mainform";

// Clears the recorded task selection when a task command ends, also on failure.
class ClearSelectionAtEnd {
public:
    // Holding a QPointer means the destructor skips an explorer that was destroyed during the
    // command.
    explicit ClearSelectionAtEnd(TProjectExplorer* explorer) : m_explorer(explorer) {}
    ~ClearSelectionAtEnd()
    {
        if (m_explorer)
            m_explorer->ClearRecordedSelection();
    }

private:
    QPointer<TProjectExplorer> m_explorer;
};

void ExploreFolder(const fs::path& folder)
{
    // The folder is opened as a file URL, so the desktop shows it in its file manager.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QStr(folder.string())));
}

}  // namespace

// While a command waits on an instrument the window stays painted and the
// End key stops that wait; the menus, the explorer and the views are disabled
// and every other command is refused, so nothing else starts meanwhile. The
// window itself stays enabled: a disabled window gets no shortcut.
class TMainCommands::TLinkWait {
public:
    // Members are built in declaration order: busy cursor, menu bar disabled, central widget
    // disabled, then the End shortcut. Setting m_wait makes Guarded refuse every other command
    // until this object is destroyed.
    explicit TLinkWait(TMainCommands& commands)
        : m_commands(commands), m_menusOff(commands.m_main.menuBar()),
          m_contentOff(commands.m_main.centralWidget()),
          m_end(QKeySequence(Qt::Key_End), &commands.m_main)
    {
        // A window-wide context lets End work anywhere in the main window while its central widget
        // is disabled.
        m_end.setContext(Qt::WindowShortcut);
        QObject::connect(&m_end, &QShortcut::activated, &m_end, [this] { Stop(); });
        m_commands.m_wait = this;
        // Says what the window waits for, and how to end the wait.
        if (m_status = m_commands.m_main.StatusBarPanels(); m_status) {
            // The previous status text is kept so the destructor can put it back.
            m_statusBefore = m_status->messageText();
            m_status->SetMessageText(kWaitText);
        }
    }
    ~TLinkWait()
    {
        // The hook is removed first so that no link attaches while the wait is being torn down.
        if (m_handler)
            m_handler->SetLinkHook({});
        // Clears the pump and stop flag from the last link, so that link does not keep pumping
        // events after the wait.
        Attach(nullptr);
        if (m_status)
            m_status->SetMessageText(m_statusBefore.toStdString());
        // Commands run again once this is cleared; the member destructors that follow undo the
        // cursor and the disabling.
        m_commands.m_wait = nullptr;
    }
    static constexpr std::string_view kWaitText = "Waiting for the instrument... Press End to stop.";
    TLinkWait(const TLinkWait&) = delete;
    TLinkWait& operator=(const TLinkWait&) = delete;

    // The link that waits from now on (nullptr: none); the one before is left
    // without the pump and the stop, as whoever offers the stop must leave it.
    void Attach(TKQComm* link)
    {
        // The link before is left with no pump and a cleared stop flag.
        if (m_link) {
            m_link->SetPump({});
            m_link->EscPressed = false;
        }
        m_link = link;
        if (m_link) {
            // A new link starts with the current stop state, so End pressed before it attached
            // still stops it.
            m_link->EscPressed = m_stopped;
            // The pump processes events while the link blocks, which keeps the window painted and
            // lets the End shortcut fire.
            m_link->SetPump([] { QCoreApplication::processEvents(); });
        }
    }
    // Every link that connects in the handler while this wait lives.
    void Watch(TInstrumentHandler& handler)
    {
        // The handler pointer is kept so the destructor can clear the hook again.
        m_handler = &handler;
        handler.SetLinkHook([this](TKQComm* link) { Attach(link); });
    }
    bool Stopped() const { return m_stopped; }

private:
    void Stop()
    {
        // The flag stays set for any link attached later in the same wait, and the current link is
        // told at once.
        m_stopped = true;
        if (m_link)
            m_link->EscPressed = true;
    }

    TMainCommands& m_commands;
    BusyCursor m_busy;
    DisabledWhile m_menusOff;
    DisabledWhile m_contentOff;
    QShortcut m_end;
    TKQComm* m_link = nullptr;
    TInstrumentHandler* m_handler = nullptr;
    QPointer<TMainStatusBar> m_status;
    QString m_statusBefore;
    bool m_stopped = false;
};

// Dialogs run modally through exec unless m_runDialog is replaced. The filter on the window
// catches its state changes and its Show event.
TMainCommands::TMainCommands(TfQuendalineUtilitySoftwareMain& main)
    : QObject(&main), m_main(main), m_runDialog([](QDialog& d) { return d.exec(); })
{
    setObjectName(QStringLiteral("MainCommands"));
    m_main.installEventFilter(this);
}

TMainCommands::~TMainCommands() = default;

void TMainCommands::Guarded(const char* proc, const std::function<void()>& command)
{
    // Refused commands do nothing and give no message.
    if (m_wait)
        return;
    try {
        // Exceptions derived from std::exception are logged with proc as the procedure name and
        // shown to the user. Any other exception is not caught here.
        command();
    } catch (const std::exception& e) {
        AppErrors().Add(eErrorUnknown, eErrSevWarning, e.what(), kUnit, proc, e);
        Notifier().Error(e.what());
    }
}

QAction* TMainCommands::Action(QMenu* menu, const char* name, const char* text, const QKeySequence& shortcut,
                               std::function<void()> command)
{
    auto* action = new QAction(QString::fromUtf8(text), menu);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    // Only the pointer is captured, so name must outlive the action; every caller passes a string
    // literal.
    const char* proc = name;
    connect(action, &QAction::triggered, this, [this, proc, command = std::move(command)] {
        // An empty command leaves the action without any effect when triggered.
        if (command)
            Guarded(proc, command);
    });
    menu->addAction(action);
    return action;
}

void TMainCommands::Build(QMenuBar* bar, QMenu* tabPopup)
{
    // The tab popup is stored before the popups are built from it.
    pmWindowTabPopup = tabPopup;
    BuildMainMenu(bar);
    BuildPopups(tabPopup);
}

void TMainCommands::BuildMainMenu(QMenuBar* bar)
{
    bar->setObjectName(QStringLiteral("menuMain"));
    QMenu* miFile = bar->addMenu(QStringLiteral("&File"));
    miFile->setObjectName(QStringLiteral("miFile"));
    QAction* miNewProjectGroup =
        Action(miFile, "miNewProjectGroup", "&New Project Group", QKeySequence(Qt::CTRL | Qt::Key_N),
               [this] { NewProjectGroup(); });
    // The item is enabled from the storage state at the time the menu is built.
    miNewProjectGroup->setEnabled(m_main.StorageReady());
    Action(miFile, "miEditSettings", "&Data Storage...", QKeySequence(Qt::CTRL | Qt::Key_T),
           [this] { m_main.ChangeDataStorage(); });
    QAction* miSave = Action(miFile, "miSave", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { SaveProjects(); });
    // The Save item is created but hidden and disabled.
    miSave->setVisible(false);
    miSave->setEnabled(false);
    Action(miFile, "mnuLocateAppData", "&Locate App Data...", {}, [this] { LocateAppData(); });
    miFile->addSeparator();
    QAction* miExit = Action(miFile, "miExit", "&Exit", QKeySequence(Qt::ALT | Qt::Key_F4), [this] { m_main.close(); });
    // setShortcuts replaces the single shortcut that Action set, giving Exit both keys.
    miExit->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_Q)});

    QMenu* miTools = bar->addMenu(QStringLiteral("&Tools"));
    miTools->setObjectName(QStringLiteral("miTools"));
    QMenu* miSpreadandProtocol = miTools->addMenu(QStringLiteral("&Spread and Protocol"));
    miSpreadandProtocol->setObjectName(QStringLiteral("miSpreadandProtocol"));
    Action(miSpreadandProtocol, "mnuSpreadandProtocolonPC", "Spread and &Protocol on PC...", {},
           [this] { OpenProtocolHandlingOnPC(); });
    Action(miSpreadandProtocol, "miConvertADRtoXMLSpreadFile", "Convert &ADR to XML Spread File...", {},
           [this] { OpenADRConverter(); });
    Action(miSpreadandProtocol, "miConvertORGtoXMLSpreadFile", "Convert &ORG to XML Protocol File...", {},
           [this] { OpenORGConverter(); });

    QMenu* miWindow = bar->addMenu(QStringLiteral("&View"));
    miWindow->setObjectName(QStringLiteral("miWindow"));
    miProjectTree = Action(miWindow, "miProjectExplorer", "&Project Tree", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
                           [this] { ToggleProjectTree(); });
    miProjectTree->setCheckable(true);
    // The Project Tree item starts ticked; ToggleProjectTree reads this tick after Qt has flipped
    // it.
    miProjectTree->setChecked(true);
    miFullScreen = Action(miWindow, "miFullScreen", "&Full Screen", {}, [this] { ToggleFullScreen(); });
    miFullScreen->setCheckable(true);
    miWindow->addSeparator();
    miNextWindow = Action(miWindow, "miNextWindow", "&Next Tab", QKeySequence(Qt::CTRL | Qt::Key_Tab),
                          [this] { m_main.AppTabHost()->SelectNextPage(true); });
    miPreviousWindow =
        Action(miWindow, "miPreviousWindow", "&Previous Tab", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
               [this] { m_main.AppTabHost()->SelectNextPage(false); });
    // The window sees these keys before its controls: a grid would move its
    // current cell with them, and Ctrl+Shift+Tab may come as Tab with Shift.
    qApp->installEventFilter(this);
    Action(miWindow, "miCloseAll", "&Close All Tabs", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F4),
           [this] { m_main.CloseAllTabs(); });

    QMenu* miHelp = bar->addMenu(QStringLiteral("&Help"));
    miHelp->setObjectName(QStringLiteral("miHelp"));
    Action(miHelp, "miAbout", "&About", {}, [this] { m_main.ShowAbout(); });

    // Menu bar actions have their shortcuts through the bar; the window gets them too.
    for (QMenu* menu : {miFile, miSpreadandProtocol, miWindow, miHelp})
        m_main.addActions(menu->actions());

    // Ctrl+F4 closes the tab the user looks at; the popup item closes the one right-clicked.
    auto* closeCurrent = new QAction(&m_main);
    closeCurrent->setObjectName(QStringLiteral("miCloseCurrentTab"));
    closeCurrent->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    // This action is not made through Action, so it calls Guarded itself to get the same refusal
    // and error handling.
    connect(closeCurrent, &QAction::triggered, this,
            [this] { Guarded("miWindowTabCloseWindowClick", [this] { CloseTab(m_main.AppTabHost()->currentIndex()); }); });
    m_main.addAction(closeCurrent);
}

void TMainCommands::BuildPopups(QMenu* tabPopup)
{
    // Popups are owned by the main window and named so they can be found by object name.
    auto popup = [this](const char* name) {
        auto* m = new QMenu(&m_main);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };

    if (tabPopup) {
        QAction* close = Action(tabPopup, "miWindowTabCloseWindow", "&Close tab", QKeySequence(Qt::CTRL | Qt::Key_F4),
                                [this] { CloseTab(m_main.AppTabHost()->getMenuTag()); });
        // Only while the popup is open: the window's own Ctrl+F4 acts on the current tab.
        close->setShortcutContext(Qt::WidgetShortcut);
        Action(tabPopup, "miWindowTabCloseAllWindows", "Close &All", {}, [this] { m_main.CloseAllTabs(); });
        Action(tabPopup, "miWindowTabCloseOtherWindows", "Close All &Other Tabs", {},
               [this] { CloseOtherTabs(m_main.AppTabHost()->getMenuTag()); });
        Action(tabPopup, "miWindowTabPopupWindow", "&Undock Tab", {},
               [this] { UndockTab(m_main.AppTabHost()->getMenuTag()); });
    }

    pmRootPopup = popup("pmRootPopup");

    pmProjectGroupRootPopup = popup("pmProjectGroupRootPopup");
    Action(pmProjectGroupRootPopup, "miProjectGroupRootNew", "&Create Project Group", {}, [this] { NewProjectGroup(); })
        ->setEnabled(m_main.StorageReady());

    pmProjectGroupPopup = popup("pmProjectGroupPopup");
    Action(pmProjectGroupPopup, "miProjectGroupRename", "&Rename", {}, [this] {
        if (m_explorer)
            m_explorer->StartRename();
    });
    Action(pmProjectGroupPopup, "miProjectGroupRemove", "Re&move", {}, [this] { RemoveGroup(); });
    // The group's Delete item has no command and is hidden and disabled.
    QAction* groupDelete = Action(pmProjectGroupPopup, "miProjectGroupDelete", "&Delete", {}, {});
    groupDelete->setVisible(false);
    groupDelete->setEnabled(false);
    QAction* link = Action(pmProjectGroupPopup, "miProjectLinkDatabase", "&Add Project...", {}, [this] { LinkDatabase(); });
    // The default action is shown as the menu's default item.
    pmProjectGroupPopup->setDefaultAction(link);
    QAction* groupLocate = Action(pmProjectGroupPopup, "miProjectGroupOpenExplorer", "&Locate Project Database...", {}, [this] {
        // Each step of the chain is checked for null: selected node, node item, group.
        if (QTreeWidgetItem* node = SelectedNode())
            if (TInternalProjectGroup* group = NodeOf(node) ? NodeOf(node)->Group() : nullptr)
                ExploreFolder(group->Path());
    });
    // The group's Locate item keeps its command but stays hidden and disabled.
    groupLocate->setVisible(false);
    groupLocate->setEnabled(false);

    pmProjectPopup = popup("pmProjectPopup");
    QAction* summary = Action(pmProjectPopup, "miProjectSummary", "&Summary", {}, [this] {
        QTreeWidgetItem* node = SelectedNode();
        if (TNodeItem* item = node ? NodeOf(node) : nullptr)
            OpenProjectSummary(item->Project());
    });
    pmProjectPopup->setDefaultAction(summary);
    miProjectRename = Action(pmProjectPopup, "miProjectRename", "&Rename", {}, [this] {
        if (m_explorer)
            m_explorer->StartRename();
    });
    Action(pmProjectPopup, "miProjectRemove", "Re&move", {}, [this] { RemoveProject(); });
    mnuProjectDormant = Action(pmProjectPopup, "mnuProjectDormant", "D&ormant", {}, [this] { ToggleDormant(); });
    mnuProjectDormant->setCheckable(true);
    QAction* projectDelete = Action(pmProjectPopup, "miProjectDelete", "&Delete", {}, {});
    projectDelete->setVisible(false);
    projectDelete->setEnabled(false);
    QAction* locate = Action(pmProjectPopup, "miProjectOpenExplorer", "&Locate Project Database...", {}, [this] {
        QTreeWidgetItem* node = SelectedNode();
        // The project's Locate item opens the folder given by the project's FullPath.
        if (TInternalProject* p = node && NodeOf(node) ? NodeOf(node)->Project() : nullptr)
            ExploreFolder(p->FullPath());
    });
    locate->setToolTip(QStringLiteral("Opens the directory of this project in the file manager"));

    pmTaskPopup = popup("pmTaskPopup");
    // Each row's command is the index under which its action is stored in m_taskItems, and the row
    // order is the menu order. PreparePopup enables the items by these indexes.
    const struct {
        TTaskCommand Command;
        const char* Name;
        const char* Text;
    } taskItems[] = {
        {tcSummary, "miViewTaskProperties", "&Summary"},
        {tcPseudosection, "miTaskShowPseudoSection", "&Pseudosection"},
        {tcIPDecayCurves, "miViewIPDecayCurves", "&IP Decay Curves"},
        {tcFullWaveform, "miTaskViewRawWaveform", "Full &Waveform"},
        {tcContactTest, "miTaskViewElectrodeContactTest", "Electrode &Contact Test"},
        {tcTable, "miViewInTable", "&Table"},
        {tcShowOnMap, "miTaskShowonmap", "Show on &Map"},
        {tcEditCoordinates, "miEditElectrodeCoordinates", "E&dit Electrode Coordinates"},
        {tcExport, "miTaskExportFiltered", "&Export..."},
    };
    for (const auto& item : taskItems) {
        TTaskCommand command = item.Command;
        // The command is copied per row so that each lambda opens its own view.
        m_taskItems[command] = Action(pmTaskPopup, item.Name, item.Text, {}, [this, command] { OpenTaskView(command); });
    }
    // Table is the popup's default item.
    pmTaskPopup->setDefaultAction(m_taskItems[tcTable]);

    pmInstrumentRootPopup = popup("pmInstrumentRootPopup");
    Action(pmInstrumentRootPopup, "miConnectNewInstrument", "&Connect New Instrument", {}, [this] { ConnectNewInstrument(); })
        ->setEnabled(m_main.StorageReady());

    pmInstrumentPopup = popup("pmInstrumentPopup");
    const struct {
        TInstrumentCommand Command;
        const char* Name;
        const char* Text;
        // An empty Run, as for Summary, makes an item that does nothing when triggered.
        std::function<void()> Run;
    } instrumentItems[] = {
        {icSummary, "miInstrumentView", "Summar&y", {}},
        {icConnect, "miInstrumentConnect", "&Connect", [this] { ConnectInstrument(); }},
        {icDisconnect, "miInstrumentDisconnect", "&Disconnect", [this] { DisconnectInstrument(); }},
        {icRemove, "miInstrumentDelete", "&Remove", [this] { RemoveInstrument(); }},
        {icManageProjects, "miInstrumentImportProject", "&Manage Projects...", [this] { ManageProjects(); }},
        {icSetTimezone, "miInstrumentSetTimezone", "Set time&zone and time...", [this] { SetTimezone(); }},
        {icSpreadProtocol, "miInstrumentImportExportSpreadProtocol", "&Import/Export Spread and Protocol...",
         [this] { SpreadAndProtocolOnInstrument(); }},
        {icUpdate, "miInstrumentUpdateFirmware", "&Update...", [this] { UpdateInstrument(TUpdateCommand::ucUpdate); }},
        {icEnableTXUpdate, "mnuEnableTXUpdate", "Enable T&X Updating...",
         [this] { UpdateInstrument(TUpdateCommand::ucEnableTX); }},
        {icSendDataUpload, "miSendDataUploadText", "&Configure and Activate Data Upload...",
         [this] { UpdateInstrument(TUpdateCommand::ucDataUpload); }},
        {icDeactivateDataUpload, "mnuTurnOffDataUpload", "Deactivate Data Upload", [this] { DeactivateDataUpload(); }},
    };
    for (const auto& item : instrumentItems) {
        m_instrumentItems[item.Command] = Action(pmInstrumentPopup, item.Name, item.Text, {}, item.Run);
        // A hidden separator follows Summary.
        if (item.Command == icSummary)
            pmInstrumentPopup->addSeparator()->setVisible(false);
    }
    // Starts with the states for no instrument: treated as not connected and without an upload
    // file.
    UpdateInstrumentPopup(nullptr);

    popHidden = popup("popHidden");
    Action(popHidden, "mnuCreateDefaultInifile", "&Create Default Inifile", {}, [this] { CreateDefaultIniFile(); });
    mnuEnableDataUpload = Action(popHidden, "mnuEnableDataUpload", "&Enable Data Upload Menu Items", {},
                                 [this] { ToggleDataUploadMenus(); });
    mnuEnableDataUpload->setCheckable(true);
    // Ctrl+Alt+9 opens the hidden menu at the centre of the window's screen, or of the primary
    // screen, or at the origin when there is no screen.
    auto* chord = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_9), &m_main);
    chord->setObjectName(QStringLiteral("popHiddenChord"));
    connect(chord, &QShortcut::activated, this, [this] {
        QScreen* screen = m_main.screen() ? m_main.screen() : QGuiApplication::primaryScreen();
        popHidden->popup(screen ? screen->geometry().center() : QPoint());
    });
}

void TMainCommands::ConnectExplorer(TProjectExplorer* explorer)
{
    // Passing nullptr only forgets the explorer, and no connections are made for it.
    m_explorer = explorer;
    if (!explorer)
        return;
    connect(explorer, &TProjectExplorer::popupRequested, this, [this](QTreeWidgetItem* node, const QPoint& pos) {
        Guarded("tvProjectExplorerContextPopup", [&] {
            // A popup with no actions is not opened.
            if (QMenu* menu = PreparePopup(node); menu && !menu->isEmpty())
                menu->popup(pos);
        });
    });
    connect(explorer, &TProjectExplorer::projectSummaryRequested, this,
            [this](TInternalProject* project) { OpenProjectSummary(project); });
    connect(explorer, &TProjectExplorer::taskTableRequested, this,
            [this](TInternalProject*, int) { OpenTaskView(tcTable); });
}

QMenu* TMainCommands::PopupFor(QTreeWidgetItem* node) const
{
    TNodeItem* item = node ? NodeOf(node) : nullptr;
    if (!item)
        return nullptr;
    // The qualified name reaches the free function that the member PopupFor hides, mapping the
    // node type to a popup kind.
    switch (qv::PopupFor(item->NodeType())) {
    case TExplorerPopup::Root: return pmRootPopup;
    case TExplorerPopup::GroupsRoot: return pmProjectGroupRootPopup;
    case TExplorerPopup::Group: return pmProjectGroupPopup;
    case TExplorerPopup::Project: return pmProjectPopup;
    case TExplorerPopup::Task: return pmTaskPopup;
    case TExplorerPopup::InstrumentsRoot: return pmInstrumentRootPopup;
    case TExplorerPopup::Instrument: return pmInstrumentPopup;
    case TExplorerPopup::None: break;
    }
    return nullptr;
}

QMenu* TMainCommands::PreparePopup(QTreeWidgetItem* node)
{
    QMenu* menu = PopupFor(node);
    TNodeItem* item = node ? NodeOf(node) : nullptr;
    if (!menu || !item)
        return menu;
    if (menu == pmProjectPopup) {
        const TProjectMenuState state = ProjectMenuState(item->Project());
        // Summary and Locate are found by object name because no field holds them; Rename and
        // Dormant use their fields.
        for (QAction* a : pmProjectPopup->actions()) {
            const QString name = a->objectName();
            if (name == QLatin1String("miProjectSummary"))
                a->setEnabled(state.Summary);
            else if (name == QLatin1String("miProjectOpenExplorer"))
                a->setEnabled(state.Locate);
        }
        miProjectRename->setEnabled(state.Rename);
        mnuProjectDormant->setEnabled(state.Dormant);
        mnuProjectDormant->setChecked(state.DormantChecked);
    } else if (menu == pmTaskPopup) {
        const TExplorerSelection& sel = m_explorer ? m_explorer->RecordedSelection() : TExplorerSelection{};
        TInternalTask* task = item->Task();
        TInternalProject* project = sel.Project;
        // All items stay disabled unless both the task node and the recorded project are known.
        std::array<bool, tcTaskCommandCount> on{};
        if (task && project)
            on = TaskCommandsEnabled(TaskFacts(*project, *task));
        for (int c = 0; c < tcTaskCommandCount; ++c)
            m_taskItems[c]->setEnabled(on[c]);
    } else if (menu == pmInstrumentPopup) {
        TInternalInstrument* instrument = item->Instrument();
        // Makes the right-clicked instrument the handler's current one, because every instrument
        // command acts on CurrentInstrument().
        if (instrument && m_main.AppInstrumentHandler()) {
            int index = m_main.AppInstrumentHandler()->IndexOf(*instrument);
            if (index >= 0)
                m_main.AppInstrumentHandler()->SetCurrIndex(index);
        }
        UpdateInstrumentPopup(instrument);
    }
    return menu;
}

void TMainCommands::UpdateInstrumentPopup(TInternalInstrument* instrument)
{
    // A null instrument counts as not connected and without an upload file.
    const bool connected = instrument && instrument->IsConnected();
    const auto states =
        InstrumentCommandStates(connected, m_main.DataUploadMenus(), instrument && instrument->HasUploadFile());
    for (int c = 0; c < icInstrumentCommandCount; ++c) {
        // Slots with no action are skipped.
        if (!m_instrumentItems[c])
            continue;
        m_instrumentItems[c]->setVisible(states[c].Visible);
        m_instrumentItems[c]->setEnabled(states[c].Enabled);
    }
}

QTreeWidgetItem* TMainCommands::SelectedNode() const
{
    return m_explorer ? m_explorer->tree()->currentItem() : nullptr;
}

TInternalInstrument* TMainCommands::CurrentInstrument() const
{
    TInstrumentHandler* handler = m_main.AppInstrumentHandler();
    return handler ? handler->CurrItem() : nullptr;
}

bool TMainCommands::TabKeyPreview(QObject* watched, QEvent* event)
{
    // Only key presses to widgets are looked at; anything else passes on untouched.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    // Needs Tab or Backtab with Ctrl and without Alt or Meta; Shift may be present.
    if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) || !(modifiers & Qt::ControlModifier) ||
        (modifiers & (Qt::AltModifier | Qt::MetaModifier)))
        return false;
    // A floating view is still one of the window's views: the keys switch
    // the window's tabs from it as from a docked one.
    QWidget* window = static_cast<QWidget*>(watched)->window();
    if (window != &m_main) {
        const TDockableWindowControl* host = m_main.AppTabHost();
        const auto* floating = qobject_cast<TfDockableWindow*>(window);
        // Keys in windows that are neither the main window nor one of the host's floating windows
        // are left alone.
        if (!host || !floating || !std::ranges::count(host->FloatingWindows(), floating))
            return false;
    }
    // Ctrl+Shift+Tab arriving as Key_Tab with Shift still goes back: Shift set gives back = true,
    // so Previous Tab runs.
    const bool back = key->key() == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
    if (QAction* action = back ? miPreviousWindow : miNextWindow; action && action->isEnabled())
        action->trigger();
    // The key is consumed even when the action is disabled, so a grid never sees Ctrl+Tab.
    return true;
}

bool TMainCommands::eventFilter(QObject* watched, QEvent* event)
{
    // The tab keys are checked for every watched object, because the filter sits on the
    // application as well as on the window.
    if (TabKeyPreview(watched, event))
        return true;
    if (watched == &m_main && event->type() == QEvent::WindowStateChange)
        WindowStateChanged();
    if (watched == &m_main && event->type() == QEvent::Show)
        m_windowShown = true;
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- file and view

void TMainCommands::NewProjectGroup()
{
    TProjectHandler* handler = m_main.AppProjectHandler();
    if (!m_main.StorageReady() || !handler)
        return;
    // The dialog proposes UniqueName(); a cancelled dialog returns no value and ends the command.
    auto entered = Dialogs().InputText(NewGroupCaption, NewGroupPrompt, handler->UniqueName());
    if (!entered)
        return;
    // The same rules as renaming: an empty name is refused.
    if (entered->find_first_not_of(" \t") == std::string::npos) {
        Notifier().Error(kEmptyGroupNameMessage);
        return;
    }
    // FreeGroupName is given a test for names already taken, so the stored name does not repeat an
    // existing group's name.
    const std::string name = FreeGroupName(*entered, GroupNameTaken(*handler));
    // The group is stored with an empty path and saved before the tree changes.
    handler->ProjectGroups().push_back(std::make_unique<TInternalProjectGroup>(name, fs::path()));
    handler->Save();
    if (m_explorer) {
        TTreeBusy busy(*m_explorer);
        // The new group is the last one: with three groups after the push, its node index is 2.
        const int index = static_cast<int>(handler->ProjectGroups().size()) - 1;
        if (QTreeWidgetItem* node = m_explorer->AddGroupNode(handler->ProjectGroups().back().get(), index)) {
            m_explorer->tree()->setCurrentItem(node);
            // The panel is filled here directly while the tree is busy, rather than left to the
            // selection change.
            m_explorer->FillInfoPanel(node);
        }
    }
    if (m_explorer)
        m_explorer->tree()->viewport()->update();
}

void TMainCommands::SaveProjects()
{
    // The message appears only when Save reports success and a status bar exists.
    if (TProjectHandler* handler = m_main.AppProjectHandler(); handler && handler->Save())
        if (m_main.StatusBarPanels())
            m_main.StatusBarPanels()->SetMessageText("Project saved..");
}

void TMainCommands::LocateAppData()
{
    // Opens the folder of the error log file.
    if (HasAppIni())
        ExploreFolder(fs::path(AppIni().ErrorLog()).parent_path());
}

void TMainCommands::OpenProtocolHandlingOnPC()
{
    // An open dialog of this class is raised instead of opening a second one.
    if (BringOwnWindowToFront("qv::TfrmProtocolHandling"))
        return;
    std::unique_ptr<TfrmProtocolHandling> dialog;
    {
        BusyCursor busy;
        dialog = std::make_unique<TfrmProtocolHandling>(&m_main);
        dialog->setOnlyPC(true);
    }
    m_runDialog(*dialog);
}

void TMainCommands::OpenADRConverter()
{
    if (BringOwnWindowToFront("qv::TfrmConvertADRtoXML"))
        return;
    auto* window = new TfrmConvertADRtoXML(&m_main);
    // The converters run modeless and free themselves when closed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void TMainCommands::OpenORGConverter()
{
    if (BringOwnWindowToFront("qv::TfrmConvertORGtoXML"))
        return;
    auto* window = new TfrmConvertORGtoXML(&m_main);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void TMainCommands::ToggleProjectTree()
{
    auto* splitter = m_main.findChild<QSplitter*>(QStringLiteral("spltMain"));
    // The tree and the views must be the first two panes of the splitter.
    if (!splitter || splitter->count() < 2)
        return;
    QList<int> sizes = splitter->sizes();
    const int total = sizes[0] + sizes[1];
    // Qt has already flipped the tick: unticked means hide, so the width is stored and the tree
    // gets 0 of the total.
    if (miProjectTree->isChecked() == false) {
        // The action toggled itself already: it was ticked, the tree goes.
        m_main.SetExplorerWidth(sizes[0]);
        splitter->setSizes({0, total});
    } else {
        // Without a stored width the tree gets 250: a total of 1000 gives {250, 750}, and a total
        // of 200 gives {250, 0}, because max keeps the views at 0 or more.
        const int width = m_main.ExplorerWidth() > 0 ? m_main.ExplorerWidth() : 250;
        splitter->setSizes({width, std::max(0, total - width)});
    }
}

void TMainCommands::SplitterMoved()
{
    auto* splitter = m_main.findChild<QSplitter*>(QStringLiteral("spltMain"));
    if (!splitter || !miProjectTree)
        return;
    // The tick follows whether the tree pane is at least 2 px wide; an empty size list counts as
    // 0.
    miProjectTree->setChecked(splitter->sizes().value(0) >= 2);
}

void TMainCommands::ToggleFullScreen()
{
    // A maximised or minimised window returns to normal, and any other window is maximised.
    if (m_main.isMaximized() || m_main.isMinimized())
        m_main.showNormal();
    else
        m_main.showMaximized();
    // The tick is synced here as well as from the window state change event.
    WindowStateChanged();
}

void TMainCommands::WindowStateChanged()
{
    if (miFullScreen)
        miFullScreen->setChecked(m_main.isMaximized());
}

void TMainCommands::CloseTab(int index)
{
    if (TDockableWindowControl* host = m_main.AppTabHost())
        host->closePage(index);
}

void TMainCommands::CloseOtherTabs(int index)
{
    TDockableWindowControl* host = m_main.AppTabHost();
    if (!host || !host->getPage(index))
        return;
    // The window stays disabled until every other page is closed.
    DisabledWhile off(&m_main);
    host->closeOtherPages(index);
}

void TMainCommands::UndockTab(int index)
{
    if (TDockableWindowControl* host = m_main.AppTabHost())
        host->popupWindow(index);
}

// ---------------------------------------------------------------- groups and projects

void TMainCommands::LinkDatabase()
{
    TProjectHandler* handler = m_main.AppProjectHandler();
    QTreeWidgetItem* groupNode = SelectedNode();
    TInternalProjectGroup* group = groupNode && NodeOf(groupNode) ? NodeOf(groupNode)->Group() : nullptr;
    if (!handler || !m_explorer || !group)
        return;
    // The tree stays busy through the file dialog and the node update.
    TTreeBusy treeBusy(*m_explorer);
    TFileDialogRequest request;
    request.Caption = "Open";
    request.Filter = LinkDatabaseFilter;
    request.InitialDir = HasAppIni() ? AppIni().LastUsedDir() : std::string();
    const auto file = Dialogs().OpenFile(request);
    if (!file)
        return;
    {
        BusyCursor busy;
        // The count is compared because the link call may add nothing: 4 before and 4 after means
        // no node is drawn.
        const int before = group->Count();
        handler->LinkDatabaseToProjectGroup(*file, *group);
        handler->Save();
        // Only a project that was really added gets a node.
        if (group->Count() > before) {
            if (QTreeWidgetItem* node = m_explorer->DrawProjectInTree(groupNode, group->CurrItem(), group->CurrIndex())) {
                m_explorer->tree()->setCurrentItem(node);
                // The busy state is lifted only for filling the panel and expanding the node, then
                // set again for the rest of the scope.
                m_explorer->SetTreeBusy(false);
                m_explorer->FillInfoPanel(node);
                node->setExpanded(true);
                m_explorer->SetTreeBusy(true);
            }
        }
    }
    if (HasAppIni())
        AppIni().SetLastUsedDir(fs::path(*file).parent_path().string() + "/");
}

void TMainCommands::RemoveGroup()
{
    TProjectHandler* handler = m_main.AppProjectHandler();
    QTreeWidgetItem* node = SelectedNode();
    TInternalProjectGroup* group = node && NodeOf(node) ? NodeOf(node)->Group() : nullptr;
    if (!handler || !m_explorer || !group)
        return;
    TTreeBusy treeBusy(*m_explorer);
    // Any answer other than yes leaves everything unchanged.
    if (Notifier().Ask(RemoveGroupQuestion(group->Name())) != TAnswer::aYes)
        return;
    // Every view of the group's projects is closed before the projects go.
    for (const auto& project : group->Projects())
        m_main.AppTabHost()->closePages(project.get());
    // The nodes go before the objects they refer to.
    m_explorer->ClearRecordedSelection();
    m_explorer->DeleteNode(node);
    // The group is removed only after its node has been deleted.
    handler->RemoveProjectGroup(group);
    handler->Save();
    // The neighbour was selected while the tree was busy.
    m_explorer->FillInfoPanel(SelectedNode());
}

void TMainCommands::RemoveProject()
{
    TProjectHandler* handler = m_main.AppProjectHandler();
    QTreeWidgetItem* node = SelectedNode();
    TNodeItem* item = node ? NodeOf(node) : nullptr;
    TNodeItem* parent = node && node->parent() ? NodeOf(node->parent()) : nullptr;
    TInternalProjectGroup* group = parent ? parent->Group() : nullptr;
    if (!handler || !m_explorer || !item || !group)
        return;
    TTreeBusy treeBusy(*m_explorer);
    // An unavailable project has no views to close: only its node and its list entry, matched by
    // pointer, are removed.
    if (TUnavailableProject* missing = item->UnavailableProject()) {
        // A missing name is asked about as an empty string.
        if (Notifier().Ask(RemoveProjectQuestion(missing->Entry.name.value_or(""))) != TAnswer::aYes)
            return;
        m_explorer->DeleteNode(node);
        auto& list = group->UnavailableProjects();
        std::erase_if(list, [missing](const auto& p) { return p.get() == missing; });
        handler->Save();
        m_explorer->FillInfoPanel(SelectedNode());
        return;
    }
    TInternalProject* project = item->Project();
    if (!project)
        return;
    if (Notifier().Ask(RemoveProjectQuestion(project->Name())) != TAnswer::aYes)
        return;
    // The project's views close before the node and the object are removed.
    m_main.AppTabHost()->closePages(project);
    m_explorer->ClearRecordedSelection();
    m_explorer->DeleteNode(node);
    // Neither way touches a file on disk.
    if (project->isLinked())
        handler->UnLinkProject(*group, project);
    else
        handler->RemoveProject(*group, project);
    handler->Save();
    // The neighbour was selected while the tree was busy.
    m_explorer->FillInfoPanel(SelectedNode());
}

void TMainCommands::ToggleDormant()
{
    QTreeWidgetItem* node = SelectedNode();
    TInternalProject* project = node && NodeOf(node) ? NodeOf(node)->Project() : nullptr;
    if (!project)
        return;
    // The tick is read back from the project, so it shows the stored state.
    project->SetDormant(!project->Dormant());
    mnuProjectDormant->setChecked(project->Dormant());
    if (m_explorer) {
        m_explorer->UpdateNode(node);
        m_explorer->FillInfoPanel(node);
    }
}

void TMainCommands::OpenProjectSummary(TInternalProject* project)
{
    if (!project)
        return;
    // The factory captures the project pointer and builds the summary frame for the tab.
    m_main.OpenViewAsTab(TProjectSummaryFrame::MakeCaption(*project),
                         [project] { return std::make_unique<TProjectSummaryFrame>(project); });
}

void TMainCommands::OpenTaskView(TTaskCommand command)
{
    // Created first, so the recorded selection is cleared on every return, including the early
    // ones and exceptions.
    ClearSelectionAtEnd clear(m_explorer);
    if (!m_explorer)
        return;
    const TExplorerSelection sel = m_explorer->RecordedSelection();
    TInternalProject* project = sel.Project;
    // With three tasks, indexes 0 to 2 pass; -1 or 3 end the command.
    if (!project || sel.TaskIndex < 0 || sel.TaskIndex >= static_cast<int>(project->Tasks().size()))
        return;
    const int index = sel.TaskIndex;
    TInternalTask* task = project->Tasks()[static_cast<size_t>(index)].get();
    TDockableWindowControl* host = m_main.AppTabHost();
    using Frame = std::unique_ptr<TWindowToolBaseFrame>;
    switch (command) {
    case tcSummary:
        // The extra callback calls InitFrame on the properties frame that was built.
        m_main.OpenViewAsTab(
            TPropertiesTool::MakeCaption(*project, *task),
            [=] { return Frame(std::make_unique<TPropertiesTool>(project, index, host)); },
            [](TWindowToolBaseFrame& f) { static_cast<TPropertiesTool&>(f).InitFrame(); });
        break;
    case tcPseudosection:
        m_main.OpenViewAsTab(TPseudoSectionToolBaseFrame::MakeCaption(*project, *task),
                             [=] { return Frame(std::make_unique<TPseudoSectionToolBaseFrame>(*project, *task)); });
        break;
    case tcIPDecayCurves:
    case tcFullWaveform:
        OpenWaveformView(command, *project, *task);
        break;
    case tcContactTest:
        m_main.OpenViewAsTab(
            TElectrodeContactTestViewerTool::MakeCaption(*project, *task),
            [=] { return Frame(std::make_unique<TElectrodeContactTestViewerTool>(project, index)); });
        break;
    case tcTable: {
        TProjectHandler* handler = m_main.AppProjectHandler();
        // The export state is copied now; the handler pointer is dereferenced only when the frame
        // is built.
        TExportDialogState state = m_main.exportDialogState();
        m_main.OpenViewAsTab(TViewInTableTool::MakeCaption(*project, *task), [=] {
            return Frame(std::make_unique<TViewInTableTool>(*project, index, host, state, *handler));
        });
        break;
    }
    case tcShowOnMap: {
        // The map is no tab: creating the tool opens the browser, once.
        BusyCursor busy;
        DisabledWhile treeOff(m_explorer->tree());
        // The map tool exists only in this scope, with the tree disabled and a busy cursor while
        // it is constructed.
        TShowOnMapTool map(project, index);
        break;
    }
    case tcEditCoordinates:
        m_main.OpenViewAsTab(TViewElectrodeArrayDataInTableTool::MakeCaption(*project, *task), [=] {
            return Frame(std::make_unique<TViewElectrodeArrayDataInTableTool>(project, task));
        });
        break;
    case tcExport: {
        std::unique_ptr<TExportForm> form;
        {
            BusyCursor busy;
            DisabledWhile treeOff(m_explorer->tree());
            // The form is built under a busy cursor, then run with the tree disabled.
            form = std::make_unique<TExportForm>(&m_main, *m_main.AppProjectHandler(), project->Name(), *task);
            form->setState(m_main.exportDialogState());
        }
        DisabledWhile treeOff(m_explorer->tree());
        m_runDialog(*form);
        // The state is read back so that the next export and table view start from what the user
        // chose.
        m_main.exportDialogState() = form->getState();
        break;
    }
    case tcTaskCommandCount: break;
    }
}

void TMainCommands::OpenWaveformView(TTaskCommand command, TInternalProject& project, TInternalTask& task)
{
    using Frame = std::unique_ptr<TWindowToolBaseFrame>;
    // Pointers are copied so the lambdas capture pointers rather than references.
    TInternalProject* p = &project;
    TInternalTask* t = &task;
    if (command == tcFullWaveform)
        m_main.OpenViewAsTab(TViewRawWaveformTool::MakeCaption(project, task),
                             [=] { return Frame(std::make_unique<TViewRawWaveformTool>(*p, *t)); });
    else
        m_main.OpenViewAsTab(
            TViewIPCurveTool::MakeCaption(project, task),
            [=] { return Frame(std::make_unique<TViewIPCurveTool>(*p, *t)); },
            [](TWindowToolBaseFrame& f) { static_cast<TViewIPCurveTool&>(f).DrawIP(); });
}

// ---------------------------------------------------------------- instruments

void TMainCommands::ConnectFailedMessage(const std::string& address, const std::string& text)
{
    // When the instrument gives no text, a generic text naming the address is used.
    Notifier().Information(text.empty() ? ConnectionFailedText(address) : text);
}

void TMainCommands::ShowInstrumentState(const TInternalInstrument& instrument)
{
    if (!m_explorer)
        return;
    // The node is refreshed; the info panel only when it is the selected node, and the popup only
    // when this is the current instrument.
    if (QTreeWidgetItem* node = m_explorer->FindInstrumentNode(instrument)) {
        m_explorer->UpdateNode(node);
        if (node == SelectedNode())
            m_explorer->FillInfoPanel(node);
    }
    if (&instrument == CurrentInstrument())
        UpdateInstrumentPopup(CurrentInstrument());
}

bool TMainCommands::Probe(TInternalInstrument& instrument)
{
    bool alive = false, stopped = false;
    {
        // The wait is scoped so that the menus and the status text are back before any message
        // shows.
        TLinkWait wait(*this);
        wait.Attach(&instrument.Connector());
        alive = instrument.FixAlive();
        // The stop state is read inside the scope, while the wait still exists.
        stopped = wait.Stopped();
    }
    if (alive)
        return true;
    ShowInstrumentState(instrument);
    // No failure message appears when the user pressed End.
    if (!stopped)
        ConnectFailedMessage(instrument.IpNo(), instrument.ConnectFailedText());
    return false;
}

void TMainCommands::ConnectNewInstrument()
{
    TInstrumentHandler* handler = m_main.AppInstrumentHandler();
    if (!m_main.StorageReady() || !handler || !m_explorer)
        return;
    TTreeBusy treeBusy(*m_explorer);
    TInstrumentIPForm form(&m_main);
    if (HasAppIni())
        form.SetIPAddress(AppIni().RecUsedIPNo());
    if (QTreeWidgetItem* node = SelectedNode()) {
        const QRect r = m_explorer->tree()->visualItemRect(node);
        // The address dialog opens under the selected node.
        form.move(m_explorer->tree()->viewport()->mapToGlobal(r.bottomLeft()));
    }
    if (m_runDialog(form) != QDialog::Accepted)
        return;
    const std::string address = form.IPAddress();
    TeNewInstrument result = eNewStopped;
    {
        TLinkWait wait(*this);
        // Watch is used instead of Attach because the link only exists once the handler creates
        // it.
        wait.Watch(*handler);
        result = handler->ConnectNewInstrument(address);
    }
    {
        DisabledWhile treeOff(m_explorer->tree());
        TInternalInstrument* instrument = handler->CurrItem();
        auto selectNode = [&](QTreeWidgetItem* node) {
            if (!node)
                return;
            m_explorer->UpdateNode(node);
            m_explorer->tree()->scrollToItem(node);
            m_explorer->tree()->setCurrentItem(node);
            // The busy state is lifted only while the panel is filled, as in LinkDatabase.
            m_explorer->SetTreeBusy(false);
            m_explorer->FillInfoPanel(node);
            m_explorer->SetTreeBusy(true);
        };
        switch (result) {
        case eNewExists:
            if (instrument)
                selectNode(m_explorer->FindInstrumentNode(*instrument));
            break;
        case eNewConnFailed:
        case eNewStopped:
            // A known instrument that answered at this address and then failed is disconnected now.
            for (int i = 0; i < handler->Count(); ++i)
                ShowInstrumentState(*handler->Item(i));
            if (result == eNewConnFailed)
                ConnectFailedMessage(address, handler->ConnectFailedText());
            break;
        case eNewUsed:
            Notifier().Information(AlreadyConnectedText(instrument ? instrument->SerialNumber() : "", address));
            if (instrument)
                selectNode(m_explorer->FindInstrumentNode(*instrument));
            break;
        case eNewSuccess:
            if (instrument)
                selectNode(m_explorer->AddInstrumentNode(instrument, handler->CurrIndex()));
            break;
        }
        // The handler is saved after every result.
        handler->Save();
    }
    m_explorer->tree()->setFocus();
    m_main.UpdateStorageMenus();
}

void TMainCommands::ConnectInstrument()
{
    TInstrumentHandler* handler = m_main.AppInstrumentHandler();
    TInternalInstrument* instrument = CurrentInstrument();
    if (!handler || !instrument || !m_explorer)
        return;
    TTreeBusy treeBusy(*m_explorer);
    TInstrumentIPForm form(&m_main);
    // A remembered address is preset only when there is one.
    if (!instrument->LastUsedIP().empty())
        form.SetIPAddress(instrument->LastUsedIP());
    if (QTreeWidgetItem* node = SelectedNode()) {
        const QRect r = m_explorer->tree()->visualItemRect(node);
        form.move(m_explorer->tree()->viewport()->mapToGlobal(r.bottomLeft()));
    }
    if (m_runDialog(form) == QDialog::Accepted) {
        const std::string address = form.IPAddress();
        bool connected = false, stopped = false;
        {
            TLinkWait wait(*this);
            wait.Watch(*handler);
            connected = handler->ConnectInstrument(*instrument, address);
            stopped = wait.Stopped();
        }
        // A failed connect may have left it disconnected; a stopped one as it was.
        ShowInstrumentState(*instrument);
        // The handler is saved only after a successful connection.
        if (connected)
            handler->Save();
        else if (!stopped)
            ConnectFailedMessage(address, handler->ConnectFailedText());
    }
    m_main.UpdateStorageMenus();
}

void TMainCommands::DisconnectInstrument()
{
    TInternalInstrument* instrument = CurrentInstrument();
    if (!instrument || !m_main.AppInstrumentHandler())
        return;
    // The selected node is refreshed, taken to be the node of the current instrument.
    m_main.AppInstrumentHandler()->DisconnectInstrument(*instrument);
    if (QTreeWidgetItem* node = SelectedNode(); node && m_explorer) {
        m_explorer->UpdateNode(node);
        m_explorer->FillInfoPanel(node);
    }
    m_main.UpdateStorageMenus();
}

void TMainCommands::RemoveInstrument()
{
    TInstrumentHandler* handler = m_main.AppInstrumentHandler();
    TInternalInstrument* instrument = CurrentInstrument();
    QTreeWidgetItem* node = SelectedNode();
    if (!handler || !instrument || !m_explorer || !node)
        return;
    {
        // The tree is busy only while the node goes, which happens before the instrument it refers
        // to is deleted.
        TTreeBusy treeBusy(*m_explorer);
        m_explorer->DeleteNode(node);
    }
    handler->DeleteInstrument(*instrument);
    m_explorer->FillInfoPanel(SelectedNode());
    handler->Save();
}

void TMainCommands::RunInstrumentDialog(const char* className, const char* proc,
                                        const std::function<std::unique_ptr<QDialog>(TInternalInstrument&)>& make,
                                        const std::function<void()>& afterwards)
{
    // The steps run in order: current instrument, raising an existing window, probe, building
    // under a busy cursor, running, destroying, then afterwards.
    TInternalInstrument* instrument = CurrentInstrument();
    if (!instrument)
        return;
    if (BringOwnWindowToFront(className))
        return;
    std::unique_ptr<QDialog> dialog;
    // Exceptions from the probe or from building the dialog are logged here with proc; exceptions
    // from running it reach Guarded.
    try {
        // An instrument that cannot be reached opens no dialog: it would show nothing of it.
        if (!Probe(*instrument))
            return;
        BusyCursor busy;
        dialog = make(*instrument);
    } catch (const std::exception& e) {
        AppErrors().Add(eErrorUnknown, eErrSevWarning, e.what(), kUnit, proc, e);
        Notifier().Error(e.what());
        return;
    }
    if (!dialog)
        return;
    m_runDialog(*dialog);
    // The dialog is destroyed before afterwards runs.
    dialog.reset();
    if (afterwards)
        afterwards();
}

void TMainCommands::ManageProjects()
{
    TProjectHandler* projects = m_main.AppProjectHandler();
    if (!projects)
        return;
    // Redraws the tree both from inside the dialog and once it has closed.
    const auto redrawTree = [this] {
        if (m_explorer)
            m_explorer->RedrawProjectTree();
    };
    RunInstrumentDialog(
        "qv::TfrmDataTransferKQ", "miInstrumentImportProjectClick",
        [this, projects, redrawTree](TInternalInstrument& instrument) {
            // Before a download reloads the groups, no view and no node may keep their objects.
            auto closeAll = [this] {
                // The dialog calls this before a download to drop every view and node that refers
                // to the groups.
                m_main.CloseAllViews();
                if (m_explorer)
                    m_explorer->ClearTree();
            };
            return std::unique_ptr<QDialog>(
                new TfrmDataTransferKQ(instrument, *projects, closeAll, redrawTree, &m_main));
        },
        redrawTree);
}

void TMainCommands::SetTimezone()
{
    RunInstrumentDialog("qv::TSetTimezoneDialog", "miInstrumentSetTimezoneClick", [this](TInternalInstrument& instrument) {
        auto dialog = std::make_unique<TSetTimezoneDialog>(&m_main);
        dialog->setInstrument(&instrument);
        return std::unique_ptr<QDialog>(std::move(dialog));
    });
}

void TMainCommands::SpreadAndProtocolOnInstrument()
{
    RunInstrumentDialog("qv::TfrmProtocolHandling", "miInstrumentImportExportSpreadProtocolClick",
                        [this](TInternalInstrument& instrument) {
                            auto dialog = std::make_unique<TfrmProtocolHandling>(&m_main, &instrument);
                            dialog->setOnlyPC(false);
                            return std::unique_ptr<QDialog>(std::move(dialog));
                        });
}

void TMainCommands::UpdateInstrument(TUpdateCommand command)
{
    // The instrument is taken before the dialog runs; afterwards uses it to set the Deactivate
    // item from HasUploadFile.
    TInternalInstrument* instrument = CurrentInstrument();
    RunInstrumentDialog(
        "qv::TfrmUpdateQuendaline", "miInstrumentUpdateFirmwareClick",
        [this, command](TInternalInstrument& target) {
            auto dialog = std::make_unique<TfrmUpdateQuendaline>(&m_main);
            dialog->setInstrument(&target);
            dialog->Apply(UpdateDialogConfig(command));
            return std::unique_ptr<QDialog>(std::move(dialog));
        },
        [this, command, instrument] {
            if (command == TUpdateCommand::ucDataUpload && instrument && m_instrumentItems[icDeactivateDataUpload])
                m_instrumentItems[icDeactivateDataUpload]->setEnabled(instrument->HasUploadFile());
        });
}

void TMainCommands::DeactivateDataUpload()
{
    TInternalInstrument* instrument = CurrentInstrument();
    if (!instrument)
        return;
    // An instrument that does not answer ends the command after Probe has shown its state.
    if (!Probe(*instrument))
        return;
    bool removed = false, stopped = false;
    {
        TLinkWait wait(*this);
        wait.Attach(&instrument->Connector());
        removed = instrument->Connector().DeleteFile(std::string(KQDataUploadFile));
        stopped = wait.Stopped();
    }
    // A stop with nothing removed is silent; a stop after the file was removed still counts as
    // success.
    if (stopped && !removed)
        return;
    if (removed) {
        m_instrumentItems[icDeactivateDataUpload]->setEnabled(false);
        // On success the item is disabled and the instrument's upload flag is cleared.
        instrument->SetUploadFile(false, {});
        return;
    }
    // A failure without a stop is logged as a communication error and shown.
    AppErrors().Add(eErrorInstrumentComm, eErrSevWarning, "The data upload could not be deactivated", kUnit,
                    "mnuTurnOffDataUploadClick");
    Notifier().Error("The data upload could not be deactivated on the instrument.");
}

void TMainCommands::CreateDefaultIniFile()
{
    // DefaultApp.ini is written into the folder of the current ini file.
    if (HasAppIni())
        AppIni().CreateDefaultIni(AppIni().Filename().parent_path() / "DefaultApp.ini");
}

void TMainCommands::ToggleDataUploadMenus()
{
    m_main.SetDataUploadMenus(!m_main.DataUploadMenus());
    // The tick is read back from the window's flag, so it matches the state now in use.
    mnuEnableDataUpload->setChecked(m_main.DataUploadMenus());
}

}  // namespace qv
