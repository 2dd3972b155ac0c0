/*
 * Runs the main window's life: the constructor lays out a splitter with the project explorer on
 * the left and the tab host on the right, then FormCreate sets up the error log, the ini settings,
 * the temporary folder, the splash, the status bar controller, both handlers and the menus of
 * TMainCommands. Loading waits for the first show, when FormShow is queued to choose and load the
 * data storage, size the window and start the timer that closes the splash. A failure in
 * FormCreate is only recorded there and reported by FormShow, which then closes the window. Flags
 * such as m_started, m_storageReady and m_busyCursor carry state between these steps, so that
 * closeEvent saves only a started session and the destructor undoes only what was set up. Changing
 * the storage and opening views as tabs run later on the same handlers.
 */
#include "app/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <system_error>

#include "app/AboutBox.h"
#include "app/AppInfo.h"
#include "app/MainCommands.h"
#include "app/MainStatusBar.h"
#include "app/ProjectExplorer.h"
#include "app/SettingsForm.h"
#include "app/Splash.h"
#include "app/WorkAreaKeeper.h"
#include "app/logic/WindowSizeRules.h"
#include "controllers/ProjectHandler.h"
#include "controllers/StatusBarController.h"
#include "instrument/InstrumentHandler.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/Folders.h"
#include "model/Helpers.h"
#include "model/UserNotifier.h"
#include "model/ui/QtUserInteraction.h"
#include "views/DockableWindow.h"
#include "views/DockableWindowControl.h"
#include "views/WindowToolBaseFrame.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

// The unit name attached to every error entry this file adds.
constexpr const char* kUnit = "Mainform";

// The error log is built with this path, so it works before the ini is read; FormCreate writes it
// into the ini when the ini's error log setting contains "Default".
fs::path FixedErrorLogPath()
{
    return Folders().CommonAppData / std::string(kErrorLogFileName);
}

// The session header's time stamp in the user's own formats: short date and
// long time (without the zone, which the log does not need).
std::string UserDateTimeText()
{
    // The system locale is taken explicitly because FormCreate later makes the C locale the
    // default, and QLocale() would then give C formats.
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // " t" goes first so that no space is left behind, then any lone 't'; for example "HH:mm:ss t"
    // becomes "HH:mm:ss", and trimmed() drops any space at either end.
    timeFormat.remove(QStringLiteral(" t")).remove(QLatin1Char('t'));
    return StdStr(locale.toString(now.date(), QLocale::ShortFormat) + ' ' +
                  locale.toString(now.time(), timeFormat.trimmed()));
}

// Counts the warnings of `unit` added to the list since `from`.
bool NewWarningsFrom(TErrors& errors, int from, std::string_view unit)
{
    // Scans only the entries added since the index recorded before an operation; it returns true
    // at the first match, and false when `from` is already at the end.
    for (int i = from; i < errors.Count(); ++i) {
        const TError* e = errors.Item(i);
        // Null entries and entries of other units are skipped; severities ordered at or before
        // eErrSevWarning count.
        if (e && e->CodeUnit == unit && e->Severity <= eErrSevWarning)
            return true;
    }
    return false;
}

}  // namespace

TfQuendalineUtilitySoftwareMain::TfQuendalineUtilitySoftwareMain(QWidget* parent)
    : QMainWindow(parent), m_errorLog(FixedErrorLogPath())
{
    // Before anything can show a window or a message.
    TWorkAreaKeeper::Install();
    // BuildLayout must come first: FormCreate uses the splitter, the status bar and m_commands
    // that it makes.
    BuildLayout();
    FormCreate();
}

TfQuendalineUtilitySoftwareMain::~TfQuendalineUtilitySoftwareMain()
{
    // Views go before the objects they show, also when the window was never
    // closed in the ordinary way.
    if (m_tabHost)
        m_tabHost->closeAllWindows();
    // The explorer was given the handlers' pointers, so its tree is cleared before FreeHandlers
    // resets them.
    if (m_explorer)
        m_explorer->ClearTree();
    CloseSplash();
    // After an ordinary close, closeEvent has already reset both handlers, and resetting them
    // again does nothing.
    FreeHandlers();
    if (m_busyCursor)
        QGuiApplication::restoreOverrideCursor();
    m_errorLog.Stop();
    // The callback captures this, so it is removed from the global error list before the window
    // goes.
    AppErrors().SetOnNewError(nullptr);
    if (m_statusController) {
        // The global pointer is cleared before the controller is destroyed, so nothing reaches it
        // through StatusBarController() afterwards; the ini below is handled the same way.
        SetStatusBarController(nullptr);
        m_statusController.reset();
    }
    if (m_ini) {
        SetAppIni(nullptr);
        m_ini.reset();
    }
    // The temporary folder is private to this process: never leave it behind.
    if (m_tempFolderMade)
        RemoveTempFolder();
}

// ------------------------------------------------------------------ layout

void TfQuendalineUtilitySoftwareMain::BuildLayout()
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Quendaline Vantrel"));
    resize(kMainFormSize.Width, kMainFormSize.Height);
    // Centred on the primary screen before the first show; ApplyInitialSize may still resize it
    // and centre it again.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));

    spltMain = new QSplitter(Qt::Horizontal, this);
    spltMain->setObjectName(QStringLiteral("spltMain"));
    spltMain->setOpaqueResize(true);
    spltMain->setChildrenCollapsible(true);
    spltMain->setHandleWidth(5);
    setCentralWidget(spltMain);

    m_statusBar = new TMainStatusBar(this);
    setStatusBar(m_statusBar);
    BuildMenus();

    // A single-shot timer, started at the end of FormShow, that closes the splash 1500 ms after
    // loading ends.
    timTimeout = new QTimer(this);
    timTimeout->setObjectName(QStringLiteral("timTimeout"));
    timTimeout->setInterval(1500);
    timTimeout->setSingleShot(true);
    connect(timTimeout, &QTimer::timeout, this, [this] { CloseSplash(); });
}

void TfQuendalineUtilitySoftwareMain::BuildMenus()
{
    // The menus are built once the tab host and the explorer exist (FormCreate).
    m_commands = new TMainCommands(*this);
    // m_commands is the connection's context object, so the connection ends when m_commands is
    // destroyed.
    connect(spltMain, &QSplitter::splitterMoved, m_commands, [this] { m_commands->SplitterMoved(); });
}

void TfQuendalineUtilitySoftwareMain::CreateTabControl()
{
    m_tabHost = new TDockableWindowControl(spltMain);
    pmWindowTabPopup = new QMenu(this);
    pmWindowTabPopup->setObjectName(QStringLiteral("pmWindowTabPopup"));
    m_tabHost->setTabPopup(pmWindowTabPopup);
    spltMain->addWidget(m_tabHost);
    // A stretch factor of 1 here and 0 for the explorer gives any extra width to the tabs when the
    // window is resized.
    spltMain->setStretchFactor(spltMain->indexOf(m_tabHost), 1);
}

// ------------------------------------------------------------------ start

void TfQuendalineUtilitySoftwareMain::FormCreate()
{
    // The stopwatch runs from the start (the member is made first).
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The flag keeps the override cursor to a single restore, done by FormShow, ReportFatal or the
    // destructor, whichever comes first.
    m_busyCursor = true;
    m_started = false;
    m_storageReady = false;
    try {
        // The program has never run for this account when its data folder is
        // missing; the session header makes it below.
        std::error_code ec;
        // The check must come before TAppIni is made and the header is written; an error from
        // exists() counts as missing, and the result becomes TAppIni's first-start flag.
        const bool firstStart = !fs::exists(Folders().CommonAppData, ec);
        // From here on every new entry in the global error list is passed on to the log.
        AppErrors().SetOnNewError([this](TErrors& sender, const TError& entry) { m_errorLog.OnNewError(sender, entry); });
        m_errorLog.SetCriticalHandler([](const std::string& text) { Notifier().Error(text); });
        m_errorLog.WriteSessionHeader(AppErrors(), UserDateTimeText(), StdStr(FileVersion()));

        m_ini = std::make_unique<TAppIni>(Folders().CommonAppData / std::string(kAppIniFileName), firstStart);
        SetAppIni(m_ini.get());
        if (m_ini->ErrorLog().find("Default") != std::string::npos)
            m_ini->SetErrorLog(m_errorLog.FixedFile().string());
        m_ini->SetAppSWVersion(StdStr(FileVersion()));
        m_ini->SetAppName(StdStr(ProductName()));
        m_errorLog.SetSettings(m_ini.get());

        // m_tempFolderMade is set only when TempFolder() returns without throwing, so the
        // destructor removes the folder only then.
        TempFolder();
        m_tempFolderMade = true;

        m_splash = new TSplash(this, QStr(m_ini->AppName()), QStr(m_ini->AppSWVersion()));
        m_splash->show();

        m_closing = false;
        // Numbers and dates are formatted explicitly everywhere; Qt's own
        // widgets read and write "." as the decimal separator.
        QLocale::setDefault(QLocale::c());
        m_fatalAtCreate = false;
        m_fatalMessage.clear();
        m_treeBusy = false;
        m_dataUploadMenus = false;
        m_exportDialogState = TExportDialogState{};

        m_statusController = std::make_unique<TStatusBarControllerClass>(m_statusBar);
        // User input is excluded while the status text is pumped, so clicks cannot start other
        // commands during long work.
        m_statusController->SetPumpHook([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
        SetStatusBarController(m_statusController.get());
        m_statusController->statusBarShowText("Program initializing..");

        // The tab host is added first; inserting the explorer at index 0 below puts it to the left
        // of the tabs.
        CreateTabControl();
        setMinimumSize(kMainFormMinWidth, kMainFormMinHeight);

        m_projects = std::make_unique<TProjectHandler>();
        m_instruments = std::make_unique<TInstrumentHandler>();
        m_explorer = new TProjectExplorer(m_projects.get(), m_instruments.get(), spltMain);
        spltMain->insertWidget(0, m_explorer);
        spltMain->setStretchFactor(0, 0);
        // A window width W gives the explorer kExplorerWidth and the tab host W - kExplorerWidth.
        spltMain->setSizes({kExplorerWidth, kMainFormSize.Width - kExplorerWidth});
        m_explorerWidth = kExplorerWidth;
        // Build runs only now because it needs the tab popup and the explorer that were made
        // above.
        m_commands->Build(menuBar(), pmWindowTabPopup);
        m_commands->ConnectExplorer(m_explorer);
    } catch (const std::exception& e) {
        // Nothing is shown here, since the window is not yet visible; FormShow reports it, and the
        // busy cursor stays until then.
        m_fatalAtCreate = true;
        m_fatalMessage = e.what();
        AddExceptionEntries(AppErrors(), e, kUnit, "FormCreate");
    }
}

void TfQuendalineUtilitySoftwareMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Showing again, for example after being minimized, must not load a second time.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // Loading runs once the window is on the screen, so it can paint its
    // progress; nothing else is queued before it.
    QMetaObject::invokeMethod(this, [this] { FormShow(); }, Qt::QueuedConnection);
}

void TfQuendalineUtilitySoftwareMain::FormShow()
{
    // After a fatal start m_started stays false, so closeEvent stops the log and saves nothing.
    if (m_fatalAtCreate) {
        ReportFatal();
        return;
    }
    try {
        TAppIni& ini = *m_ini;
        const std::string dir = ini.ProjTreeDir();
        std::error_code ec;
        std::string notMade;
        // Only a storage the program chose itself is created here; a missing folder the user chose
        // is never recreated.
        if (!dir.empty() && !fs::is_directory(dir, ec) && ini.StorageChosenByProgram()) {
            // The shared-documents storage is the program's own choice; on a
            // new account neither it nor the documents folder exists yet.
            fs::create_directories(dir, ec);
            if (!fs::is_directory(dir, ec)) {
                // ec holds the error of the last filesystem call, and its message is added only
                // when it is set.
                notMade = "The data storage folder " + dir + " could not be created" +
                          (ec ? ": " + ec.message() : std::string());
                AppErrors().Add(eErrorInternal, eErrSevWarning, notMade, kUnit, "FormShow");
            }
        }
        // Checked again after any attempt to create it, so one branch handles both a missing user
        // folder and a folder that could not be made; notMade picks the message.
        if (!dir.empty() && !fs::is_directory(dir, ec)) {
            // An unmounted disk must not be replaced by a new, empty storage.
            DrawEmptyTree();
            UpdateStorageMenus();
            Notifier().Warning(notMade.empty() ? MissingStorageText(dir)
                                               : notMade + ".\n\nChoose another folder with File/Data Storage...");
        } else if (ini.PathExists() || ini.ProjTreeBaseLocation() == 1) {
            // An empty folder would name files relative to the current folder.
            if (!dir.empty()) {
                m_projects->SetProjectsDir(dir);
                m_instruments->SetProjectsDir(dir);
            }
            // m_storageReady is set inside only when a projects file is known, so
            // UpdateStorageMenus then enables the storage commands.
            LoadDataAndRedraw();
            UpdateStorageMenus();
        } else {
            // Neither an existing path nor base location 1: the storage is not ready and its
            // commands stay disabled.
            DrawEmptyTree();
            UpdateStorageMenus();
            AppErrors().Add(eErrorLog, eErrSevDebug, "Drawing empty tree", kUnit, "FormCreate");
        }
        // Runs on every branch, so the tree always gets focus and a current node.
        SelectStartNode();
    } catch (const std::exception& e) {
        AddExceptionEntries(AppErrors(), e, kUnit, "FormShow");
        Notifier().Error(e.what());
    }
    // Runs even after an exception, so the window is sized, the cursor restored and the splash
    // timer started.
    ApplyInitialSize();
    m_started = true;
    if (m_busyCursor) {
        QGuiApplication::restoreOverrideCursor();
        m_busyCursor = false;
    }
    timTimeout->start();
}

std::string TfQuendalineUtilitySoftwareMain::MissingStorageText(const std::string& folder)
{
    return "The data storage folder " + folder +
           " cannot be found.\n\nIf it lies on a disk that is not connected, connect the disk and start the "
           "program again. Nothing has been created in its place; choose another folder with File/Data Storage...";
}

void TfQuendalineUtilitySoftwareMain::ReportFatal()
{
    // Reported once only, however often FormShow or a close reaches this.
    if (m_fatalReported)
        return;
    m_fatalReported = true;
    if (m_busyCursor) {
        QGuiApplication::restoreOverrideCursor();
        m_busyCursor = false;
    }
    Notifier().Show(TMessageKind::mkWarning,
                    "A fatal error has occurred: " + m_fatalMessage + ". This program will close");
    m_exitCode = 1;
    // close() goes through closeEvent; m_started is false, so only the log is stopped there.
    close();
    // Only a running loop is ended: outside one, exit() would end the next
    // loop that starts instead.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(1);
}

void TfQuendalineUtilitySoftwareMain::DrawEmptyTree()
{
    if (!m_explorer)
        return;
    // The explorer draws the empty-storage node when it offers that step.
    if (m_explorer->metaObject()->indexOfMethod("DrawEmptyTree()") >= 0)
        QMetaObject::invokeMethod(m_explorer, "DrawEmptyTree", Qt::DirectConnection);
    else
        m_explorer->ClearTree();
}

void TfQuendalineUtilitySoftwareMain::SelectStartNode()
{
    if (!m_explorer)
        return;
    QTreeWidget* tree = m_explorer->tree();
    tree->setFocus();
    QTreeWidgetItem* top = tree->topLevelItem(0);
    if (!top)
        return;
    top->setExpanded(true);
    // Under the top node: "Project Groups" and the instruments, or the empty-storage node.
    for (int i = 0; i < top->childCount(); ++i)
        top->child(i)->setExpanded(true);
    // The first child becomes current, such as "Project Groups" or the empty-storage node; the top
    // node itself when it has no children.
    tree->setCurrentItem(top->childCount() > 0 ? top->child(0) : top);
}

void TfQuendalineUtilitySoftwareMain::ApplyInitialSize()
{
    // The window's own screen once it is shown, else the primary one; without either the size is
    // left alone.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    const TWindowSize size =
        InitialWindowSize({avail.width(), avail.height()}, {width(), height()});
    // InitialWindowSize keeps the current size when it fits, and then the window is neither
    // resized nor moved.
    if (size == TWindowSize{width(), height()})
        return;
    resize(size.Width, size.Height);
    // Grown, it is centred in the work area again, and cut to it where the
    // frame would not fit otherwise.
    QRect frame = frameGeometry();
    frame.moveCenter(avail.center());
    move(frame.topLeft());
    TWorkAreaKeeper::Fit(this);
}

// ------------------------------------------------------------------ storage

void TfQuendalineUtilitySoftwareMain::LoadDataAndRedraw()
{
    // The storage counts as ready only when a projects file is known; the tree is redrawn either
    // way, showing whatever was loaded.
    if (!m_projects)
        return;
    if (!m_projects->ProjectsFile().empty()) {
        LoadData();
        m_storageReady = true;
    }
    if (m_explorer)
        m_explorer->RedrawProjectTree();
}

void TfQuendalineUtilitySoftwareMain::LoadData()
{
    // A handler without a file name takes the folder from the ini first; the instruments handler
    // below does the same.
    if (m_projects->ProjectsFile().empty() && HasAppIni() && !AppIni().ProjTreeDir().empty())
        m_projects->SetProjectsDir(AppIni().ProjTreeDir());
    if (!m_projects->ProjectsFile().empty()) {
        StatusBarController().statusBarShowText("Loading projectdata..");
        bool loaded = false;
        try {
            loaded = m_projects->LoadProjectGroups();
        } catch (const std::exception& e) {
            // A projects file that is not well-formed: what was read stays,
            // and the handler keeps a copy of the file before it is rewritten.
            AddExceptionEntries(AppErrors(), e, kUnit, "LoadData");
        }
        // loaded stays false when an exception is thrown, so both a false result and a throw lead
        // to this warning.
        if (!loaded)
            Notifier().Warning("Failed to load project groups");
        // The stopwatch measures from start-up to loaded project data; its totals are cleared
        // after the trace so later uses start from zero.
        m_startupStopWatch.Stop();
        Trace().Trace("Project data loaded " + std::to_string(m_startupStopWatch.ElapsedMillisecs()) +
                      " ms after start");
        m_startupStopWatch.SetAccMS(0);
        m_startupStopWatch.SetAccCount(0);
        StatusBarController().statusBarShowText("");
    }
    if (m_instruments->InstrumentsFile().empty() && HasAppIni() && !AppIni().ProjTreeDir().empty())
        m_instruments->SetProjectsDir(AppIni().ProjTreeDir());
    if (!m_instruments->InstrumentsFile().empty()) {
        try {
            m_instruments->Load();
        } catch (const std::exception& e) {
            // A failed instrument load is only logged; the user gets no message.
            AddExceptionEntries(AppErrors(), e, kUnit, "LoadData");
        }
    }
}

// findChildren searches recursively, so every action with one of these object names, in the menu
// and in the popups, follows m_storageReady.
void TfQuendalineUtilitySoftwareMain::UpdateStorageMenus()
{
    // The commands belong to the menus and popups; whichever exist follow the state.
    for (const char* name : {"miNewProjectGroup", "miProjectGroupRootNew", "miConnectNewInstrument"})
        for (QAction* action : findChildren<QAction*>(QString::fromLatin1(name)))
            action->setEnabled(m_storageReady);
}

void TfQuendalineUtilitySoftwareMain::ChangeDataStorage()
{
    try {
        if (!HasAppIni() || !m_projects)
            return;
        TAppIni& ini = AppIni();
        // The dialog starts from the current base location, folder and folder list, and offers the
        // default folder.
        TfrmSettings dialog(this, ini.ProjTreeBaseLocation(), ini.ProjTreeDir(), ini.TreeDirs(), DefaultDataFolder());
        if (dialog.exec() != QDialog::Accepted)
            return;
        const std::string folder = dialog.ProjTreePath();
        std::error_code ec;
        // A missing folder is created only after the user answers Yes; a refusal or a failed
        // creation leaves the current storage in place.
        if (!fs::is_directory(folder, ec)) {
            if (Notifier().Ask("The given path: " + folder + " does not exist.\nDo you want it to be created?\n\n"
                               "Choosing No will discard this path and leave the old tree view.") != TAnswer::aYes)
                return;
            fs::create_directories(folder, ec);
            if (!fs::is_directory(folder, ec)) {
                Notifier().Warning("The path cannot be created.\n\nPlease check the correctness of the path and "
                                   "try again.\nThe old tree view will remain.");
                return;
            }
        }
        ApplyDataStorage(dialog.ProjTreeBase(), folder);
    } catch (const std::exception& e) {
        AddExceptionEntries(AppErrors(), e, kUnit, "miEditSettingsClick");
        Notifier().Error(e.what());
    }
}

void TfQuendalineUtilitySoftwareMain::ApplyDataStorage(int base, const std::string& folder)
{
    if (!m_projects || !HasAppIni())
        return;
    BusyCursor busy;
    // Views and tree nodes show the handlers' objects, so they go before the handlers are reset.
    CloseAllViews();
    if (m_explorer)
        m_explorer->ClearTree();
    // What changed in the storage left behind (names, disabled points) is
    // kept before its groups are dropped.
    if (m_storageReady)
        SaveHandlers();
    // The ini and both handlers point to the new folder before the resets reload from it.
    AppIni().SetProjTreeBaseLocation(base);
    AppIni().SetProjTreeDir(folder);
    m_projects->SetProjectsDir(folder);
    m_instruments->SetProjectsDir(folder);
    try {
        m_projects->HardReset();
    } catch (const std::exception& e) {
        AddExceptionEntries(AppErrors(), e, kUnit, "miEditSettingsClick");
        Notifier().Warning("Failed to load project groups");
    }
    // Has its own try, so the instruments are reset even when the project reset throws.
    try {
        m_instruments->HardReset();
    } catch (const std::exception& e) {
        AddExceptionEntries(AppErrors(), e, kUnit, "miEditSettingsClick");
    }
    m_storageReady = true;
    if (m_explorer)
        m_explorer->RedrawProjectTree();
    UpdateStorageMenus();
}

// ------------------------------------------------------------------ views

TWindowToolBaseFrame* TfQuendalineUtilitySoftwareMain::OpenViewAsTab(const std::string& caption,
                                                                     const ViewFactory& create,
                                                                     const ViewFollowUp& followUp)
{
    // Without a tab host or a factory nothing is opened and nullptr is returned.
    if (!m_tabHost || !create)
        return nullptr;
    try {
        // The caption is the key: opening the same caption again brings the existing tab forward
        // without calling create or followUp.
        if (m_tabHost->tabExists(caption)) {
            m_tabHost->scrollToTab(caption);
            TfDockableWindow* existing = m_tabHost->getTab(caption);
            return existing ? existing->getFrame() : nullptr;
        }
        BusyCursor busy;
        // The tree is disabled while the view is built, so no double-click opens another view
        // meanwhile; leaving the scope enables it again.
        DisabledWhile treeOff(m_explorer ? m_explorer->tree() : nullptr);
        std::unique_ptr<TWindowToolBaseFrame> view = create();
        if (!view)
            return nullptr;
        // Ownership of the view passes to the dockable window, which becomes the tab page.
        auto* window = new TfDockableWindow(view.release(), m_tabHost);
        m_tabHost->addPage(window);
        TWindowToolBaseFrame* frame = window->getFrame();
        // followUp runs only for a newly made view, after it has been added as a page.
        if (followUp)
            followUp(*frame);
        return frame;
    } catch (const std::exception& e) {
        AddExceptionEntries(AppErrors(), e, kUnit, "OpenViewAsTab");
        Notifier().Error(e.what());
    }
    return nullptr;
}

void TfQuendalineUtilitySoftwareMain::CloseAllViews()
{
    if (m_tabHost)
        m_tabHost->closeAllWindows();
}

void TfQuendalineUtilitySoftwareMain::CloseAllTabs()
{
    if (m_tabHost)
        m_tabHost->closeAllPages();
}

void TfQuendalineUtilitySoftwareMain::ShowAbout()
{
    // Not modal: the box deletes itself when closed.
    auto* box = new TfrmAboutBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

void TfQuendalineUtilitySoftwareMain::ActivateFromSecondInstance()
{
    AppErrors().Add(eErrorLog, eErrSevDebug, "activated by second instance", kUnit, "ActivateFromSecondInstance");
    // A minimized window is restored before it is raised and activated.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TfQuendalineUtilitySoftwareMain::CloseSplash()
{
    if (m_splash) {
        m_splash->close();
        delete m_splash;
    }
    if (timTimeout)
        timTimeout->stop();
}

// ------------------------------------------------------------------ close

void TfQuendalineUtilitySoftwareMain::closeEvent(QCloseEvent* event)
{
    // After a close has run once, later close events are accepted without saving again.
    if (m_closed) {
        event->accept();
        return;
    }
    // A command waiting on an instrument still uses the handlers: the End key ends it first.
    if (m_commands && m_commands->Waiting()) {
        // Ignoring the event keeps the window and its handlers alive until the command ends.
        event->ignore();
        return;
    }
    m_closed = true;
    BusyCursor busy;
    m_closing = true;
    // Entries are still written until the files are saved, without boxes.
    m_errorLog.SetQuiet(true);
    // Only a session whose FormShow has finished has data to save; otherwise only the log is
    // stopped.
    if (m_started) {
        try {
            StatusBarController().statusBarShowText("Closing program..");
            CloseAllViews();
            if (m_explorer)
                m_explorer->ClearTree();
            // Saved after the views are closed and the tree is cleared; if anything throws, the
            // handlers are freed anyway below.
            SaveHandlers();
        } catch (const std::exception& e) {
            AddExceptionEntries(AppErrors(), e, kUnit, "FormClose");
        }
        FreeHandlers();
        m_errorLog.Stop();
        removeContentInTemporaryFolder();
    } else {
        m_errorLog.Stop();
    }
    CloseSplash();
    event->accept();
}

void TfQuendalineUtilitySoftwareMain::SaveHandlers()
{
    if (m_projects && !m_projects->ProjectsFile().empty()) {
        // Save reports failure by its result, and the warning names the file.
        if (!m_projects->Save())
            Notifier().Warning("The project groups could not be saved to " + m_projects->ProjectsFile().string() +
                               ".\n\nThe reason is in the error log.");
    }
    if (m_instruments && !m_instruments->InstrumentsFile().empty()) {
        // Save gives no result for the instruments, so failure is read from warnings of
        // "InstrumentHandler" added during it; with 12 entries before, entries 12 and on are
        // scanned.
        const int before = AppErrors().Count();
        m_instruments->Save();
        if (NewWarningsFrom(AppErrors(), before, "InstrumentHandler"))
            Notifier().Warning("The instruments could not be saved to " + m_instruments->InstrumentsFile().string() +
                               ".\n\nThe reason is in the error log.");
    }
}

void TfQuendalineUtilitySoftwareMain::FreeHandlers()
{
    m_projects.reset();
    m_instruments.reset();
}

void TfQuendalineUtilitySoftwareMain::removeContentInTemporaryFolder()
{
    const fs::path folder = Folders().TempFolder;
    std::error_code ec;
    // An empty path or a folder that is already gone means nothing to remove and no entry.
    if (folder.empty() || !fs::exists(folder, ec))
        return;
    RemoveTempFolder();
    // Checked again after removal; a folder that remains is only logged as a notice, with no
    // message box.
    if (fs::exists(folder, ec))
        AppErrors().Add(eErrorInternal, eErrSevNotice, "Unable to remove temporary files", kUnit,
                        "removeContentInTemporaryFolder");
}

}  // namespace qv
