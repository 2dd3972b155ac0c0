#pragma once
// Every command of the main window: the main menu, the popups of the explorer
// nodes and of the tabs, and the hidden service menu. Project and task
// commands open views as tabs; group and project commands change the project
// handler and the tree; instrument commands open the instrument dialogs
// modally for the current instrument.

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

#include "app/logic/MainMenuLogic.h"
#include "protocols/UpdateDialogLogic.h"

class QAction;
class QDialog;
class QMenu;
class QMenuBar;
class QPoint;
class QTreeWidgetItem;

namespace qv {

class TfQuendalineUtilitySoftwareMain;
class TInternalInstrument;
class TInternalProject;
class TInternalTask;
class TProjectExplorer;

class TMainCommands : public QObject {
    Q_OBJECT
public:
    explicit TMainCommands(TfQuendalineUtilitySoftwareMain& main);
    ~TMainCommands() override;

    // Builds the main menu, the node popups, the tab popup's items and the
    // hidden menu; every action is also the main window's, so its shortcut works.
    void Build(QMenuBar* bar, QMenu* tabPopup);
    // Opens the node popups on right-clicks and the default views on double-clicks.
    void ConnectExplorer(TProjectExplorer* explorer);

    // How a modal dialog is run; tests look at the configured dialog instead.
    using TDialogRunner = std::function<int(QDialog& dialog)>;
    void SetDialogRunner(TDialogRunner runner) { m_runDialog = std::move(runner); }

    QMenu* PopupFor(QTreeWidgetItem* node) const;
    // Prepares the node's popup as a right-click does (states, current instrument).
    QMenu* PreparePopup(QTreeWidgetItem* node);
    QMenu* HiddenMenu() const { return popHidden; }

    // ---- Commands ----
    void NewProjectGroup();
    void SaveProjects();
    void LocateAppData();
    void OpenProtocolHandlingOnPC();
    void OpenADRConverter();
    void OpenORGConverter();
    void ToggleProjectTree();
    void ToggleFullScreen();
    void CloseTab(int index);
    void CloseOtherTabs(int index);
    void UndockTab(int index);
    void LinkDatabase();
    void RemoveGroup();
    void RemoveProject();
    void ToggleDormant();
    void OpenProjectSummary(TInternalProject* project);
    // A view of the recorded task; the recorded selection is cleared afterwards.
    void OpenTaskView(TTaskCommand command);
    void ConnectNewInstrument();
    void ConnectInstrument();
    void DisconnectInstrument();
    void RemoveInstrument();
    void ManageProjects();
    void SetTimezone();
    void SpreadAndProtocolOnInstrument();
    void UpdateInstrument(TUpdateCommand command);
    void DeactivateDataUpload();
    void CreateDefaultIniFile();
    void ToggleDataUploadMenus();

    // A command waits on an instrument: no other command starts meanwhile.
    bool Waiting() const { return m_wait != nullptr; }

    // Called after the window state changed: the Full Screen tick follows.
    void WindowStateChanged();
    // Called when the main splitter moved.
    void SplitterMoved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OpenWaveformView(TTaskCommand command, TInternalProject& project, TInternalTask& task);
    QAction* Action(QMenu* menu, const char* name, const char* text, const QKeySequence& shortcut,
                    std::function<void()> command);
    void BuildMainMenu(QMenuBar* bar);
    void BuildPopups(QMenu* tabPopup);
    void Guarded(const char* proc, const std::function<void()>& command);
    TInternalInstrument* CurrentInstrument() const;
    QTreeWidgetItem* SelectedNode() const;
    // Runs an instrument dialog: only with a current instrument, once per class.
    void RunInstrumentDialog(const char* className, const char* proc,
                             const std::function<std::unique_ptr<QDialog>(TInternalInstrument&)>& make,
                             const std::function<void()>& afterwards = {});
    void UpdateInstrumentPopup(TInternalInstrument* instrument);
    // Tells the user why connecting failed: `text`, else the bare message for the address.
    void ConnectFailedMessage(const std::string& address, const std::string& text);
    // Checks the instrument's connection before a command, connecting again
    // when needed, with the window painted and the End key stopping it. False
    // when it is not reached: the user has been told why (not after a stop),
    // and the explorer shows the instrument's state.
    bool Probe(TInternalInstrument& instrument);
    // Shows the instrument's connection state on its node and in the panel.
    void ShowInstrumentState(const TInternalInstrument& instrument);
    // Ctrl+Tab and Ctrl+Shift+Tab pressed anywhere in the main window.
    bool TabKeyPreview(QObject* watched, QEvent* event);

    class TLinkWait;

    TfQuendalineUtilitySoftwareMain& m_main;
    TLinkWait* m_wait = nullptr;
    QPointer<TProjectExplorer> m_explorer;
    TDialogRunner m_runDialog;

    QMenu* pmRootPopup = nullptr;
    QMenu* pmProjectGroupRootPopup = nullptr;
    QMenu* pmProjectGroupPopup = nullptr;
    QMenu* pmProjectPopup = nullptr;
    QMenu* pmTaskPopup = nullptr;
    QMenu* pmInstrumentRootPopup = nullptr;
    QMenu* pmInstrumentPopup = nullptr;
    QMenu* popHidden = nullptr;
    QMenu* pmWindowTabPopup = nullptr;
    QAction* miProjectTree = nullptr;
    QAction* miFullScreen = nullptr;
    QAction* miNextWindow = nullptr;
    QAction* miPreviousWindow = nullptr;
    QAction* miProjectRename = nullptr;
    QAction* mnuProjectDormant = nullptr;
    QAction* mnuEnableDataUpload = nullptr;
    QAction* m_taskItems[tcTaskCommandCount] = {};
    QAction* m_instrumentItems[icInstrumentCommandCount] = {};
    bool m_windowShown = false;
};

}  // namespace qv
