#pragma once
// The main window. Creating it builds the program-wide services in a fixed
// order and opens the session in the error log; showing it loads the data
// storage into the explorer; closing it closes every view, saves the projects
// and instruments files and removes the temporary folder. It owns the project
// handler, the instrument handler and the tab host for the whole run and
// writes every entry of the error list to the error log.

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "app/logic/ErrorLogWriter.h"
#include "controllers/ExportDialogLogic.h"
#include "controllers/StopWatch.h"

class QAction;
class QMenu;
class QSplitter;
class QTimer;

namespace qv {

class TAppIni;
class TDockableWindowControl;
class TInstrumentHandler;
class TMainCommands;
class TMainStatusBar;
class TProjectExplorer;
class TProjectHandler;
class TSplash;
class TStatusBarControllerClass;
class TWindowToolBaseFrame;

class TfQuendalineUtilitySoftwareMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfQuendalineUtilitySoftwareMain(QWidget* parent = nullptr);
    ~TfQuendalineUtilitySoftwareMain() override;

    // The services of the run; the handlers are gone once the window closed.
    TProjectHandler* AppProjectHandler() const { return m_projects.get(); }
    TInstrumentHandler* AppInstrumentHandler() const { return m_instruments.get(); }
    TDockableWindowControl* AppTabHost() const { return m_tabHost; }
    TProjectExplorer* Explorer() const { return m_explorer; }
    TMainStatusBar* StatusBarPanels() const { return m_statusBar; }
    TMainCommands* Commands() const { return m_commands; }
    TExportDialogState& exportDialogState() { return m_exportDialogState; }
    const TErrorLogWriter& ErrorLog() const { return m_errorLog; }

    bool Started() const { return m_started; }
    bool Closing() const { return m_closing; }
    bool StorageReady() const { return m_storageReady; }
    bool FatalAtCreate() const { return m_fatalAtCreate; }
    const std::string& FatalMessage() const { return m_fatalMessage; }
    bool TreeBusy() const { return m_treeBusy; }
    void SetTreeBusy(bool busy) { m_treeBusy = busy; }
    bool DataUploadMenus() const { return m_dataUploadMenus; }
    void SetDataUploadMenus(bool on) { m_dataUploadMenus = on; }
    int ExplorerWidth() const { return m_explorerWidth; }
    void SetExplorerWidth(int width) { m_explorerWidth = width; }
    // Non-zero once a failed start has told the program to end.
    int ExitCode() const { return m_exitCode; }

    // Opens a view as a tab. The caption is the view's identity (its class's
    // `MakeCaption`): a docked tab with that caption is brought to the front
    // instead. Otherwise, behind the busy cursor and with the tree disabled,
    // `create` makes the view, it is docked as the last tab and `followUp`
    // (when given) runs. A failure is recorded and shown; nothing is thrown.
    // Returns the view shown, nullptr on failure.
    using ViewFactory = std::function<std::unique_ptr<TWindowToolBaseFrame>()>;
    using ViewFollowUp = std::function<void(TWindowToolBaseFrame&)>;
    TWindowToolBaseFrame* OpenViewAsTab(const std::string& caption, const ViewFactory& create,
                                        const ViewFollowUp& followUp = {});

    // Closes every view, docked (last to first) and floating, each after its
    // `startClosing`. Call it before the handlers free or reload the objects
    // the views show.
    void CloseAllViews();
    // Closes the docked tabs from the last to the first.
    void CloseAllTabs();

    // Loads the storage folder the handlers point at (when they point at one)
    // and redraws the tree.
    void LoadDataAndRedraw();
    // Enables the commands that need a loaded storage folder.
    void UpdateStorageMenus();
    // Runs the data-storage dialog and applies the choice.
    void ChangeDataStorage();
    // Makes `folder` the storage folder of kind `base` and loads it; the
    // folder exists. Views are closed and the previous storage is saved first.
    void ApplyDataStorage(int base, const std::string& folder);
    // Shows a new about box without waiting.
    void ShowAbout();
    // Brings the window forward (a second start of the program asked for it).
    void ActivateFromSecondInstance();

    // The text shown when the configured storage folder cannot be found.
    static std::string MissingStorageText(const std::string& folder);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void BuildLayout();
    void BuildMenus();
    void CreateTabControl();
    void FormShow();
    void ReportFatal();
    void LoadData();
    void DrawEmptyTree();
    void SelectStartNode();
    void ApplyInitialSize();
    void SaveHandlers();
    void FreeHandlers();
    void removeContentInTemporaryFolder();
    void CloseSplash();

    // Services, in the order they are created.
    TStopWatch m_startupStopWatch{true};
    TErrorLogWriter m_errorLog;
    std::unique_ptr<TAppIni> m_ini;
    std::unique_ptr<TStatusBarControllerClass> m_statusController;
    std::unique_ptr<TProjectHandler> m_projects;
    std::unique_ptr<TInstrumentHandler> m_instruments;
    TExportDialogState m_exportDialogState;

    // Widgets; owned by the window.
    QSplitter* spltMain = nullptr;
    TProjectExplorer* m_explorer = nullptr;
    TDockableWindowControl* m_tabHost = nullptr;
    TMainStatusBar* m_statusBar = nullptr;
    TMainCommands* m_commands = nullptr;
    QMenu* pmWindowTabPopup = nullptr;
    QPointer<TSplash> m_splash;
    QTimer* timTimeout = nullptr;

    bool m_started = false;
    bool m_closing = false;
    bool m_closed = false;
    bool m_storageReady = false;
    bool m_fatalAtCreate = false;
    std::string m_fatalMessage;
    bool m_fatalReported = false;
    bool m_treeBusy = false;
    bool m_dataUploadMenus = false;
    bool m_shownOnce = false;
    bool m_busyCursor = false;
    bool m_tempFolderMade = false;
    int m_explorerWidth = 0;
    int m_exitCode = 0;
};

}  // namespace qv
