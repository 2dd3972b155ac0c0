#pragma once
// The modal dialog "Manage Projects" of one instrument: its projects with
// their sizes, their download into project folders (and a project group), and
// their deletion on the instrument. What it shows and does is decided by
// `TProjectManagement`; this form shows it and hands it the user's clicks.
//
// While a command runs the form stays painted and shows its progress, but
// every control that could start another command is disabled and closing is
// refused; the End key stops the running command.

#include <QDialog>
#include <functional>
#include <memory>

#include "instrument/ProjectManagement.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QAction;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv {

class TfrmDataTransferKQ : public QDialog, public TDownloadUi {
    Q_OBJECT
public:
    // `closeAllViews` closes every open view of every project: it runs before
    // a download changes the project handler's groups. `groupsChanged` runs
    // once such a download has ended, so that the groups are shown again
    // while the dialog stays open.
    TfrmDataTransferKQ(TInternalInstrument& instrument, TProjectHandler& projects,
                       std::function<void()> closeAllViews, std::function<void()> groupsChanged,
                       QWidget* parent = nullptr);
    ~TfrmDataTransferKQ() override;

    TProjectManagement& Logic() { return *m_logic; }
    // Options a download starts from (tests point the backups elsewhere).
    void SetDownloadOptions(TDownloadOptions options) { m_downloadOptions = std::move(options); }
    const TDownloadResult& LastDownload() const { return m_lastDownload; }

    void done(int result) override;

    // ---- TDownloadUi ----
    TAnswer Ask(TDownloadQuestion question, std::string_view text) override;
    void Show(TMessageKind kind, std::string_view text) override;
    std::optional<std::string> ChooseFolder(std::string_view caption, std::string_view initialDir) override;
    void ClearLog() override;
    int AddLine(std::string_view text) override;
    void ExtendLine(int line, std::string_view text) override;
    void Progress(const TDownloadProgress& progress) override;
    void SizeRead(const TKQProject& project) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void Connect();
    // Runs a command with the busy cursor and the controls disabled; an
    // exception is logged and shown, never passed on.
    void Run(const char* what, const std::function<void()>& command);
    // The waiting part of `Run`: the link pumps the window's events
    // meanwhile; the list and the log stay as they are.
    void Wait(const char* what, const std::function<void()>& command);
    void FillCombos();
    void FillList();
    void UpdateControls();
    void RestartTimer();
    void ResetProgress();
    void EnableFullWFProgress(bool on);
    void Pump();

    void DownloadClicked();
    void DeleteClicked();
    void BrowseClicked();
    void ItemChanged(QTreeWidgetItem* item, int column);
    void HeaderClicked(int column);
    void ContextMenu(const QPoint& at);
    void StopRequested();

    std::unique_ptr<TProjectManagement> m_logic;
    std::function<void()> m_closeAllViews;
    std::function<void()> m_groupsChanged;
    TDownloadOptions m_downloadOptions;
    TDownloadResult m_lastDownload;
    bool m_shown = false;
    bool m_running = false;
    bool m_closed = false;
    bool m_filling = false;
    // What a download wrote and how far it got stays on show until the next command.
    bool m_keepReport = false;

    QGroupBox* grpInstrument = nullptr;
    QLabel* lblKQ = nullptr;
    QLabel* lblIPNumber = nullptr;
    QLabel* imgInfo = nullptr;
    QTreeWidget* lstProjects = nullptr;
    QGroupBox* grpDestination = nullptr;
    QComboBox* cboStartDests = nullptr;
    QPushButton* btnBrowse = nullptr;
    QCheckBox* chkUseForAll = nullptr;
    QCheckBox* chkIncludeRaw = nullptr;
    QCheckBox* chkAddToProjGrp = nullptr;
    QComboBox* cboProjectGroup = nullptr;
    QPushButton* btnNewProjGrp = nullptr;
    QPushButton* btnDownload = nullptr;
    QGroupBox* grpRemove = nullptr;
    QLabel* lblDelete = nullptr;
    QPushButton* btnDeleteProjects = nullptr;
    QGroupBox* grpProgress = nullptr;
    QProgressBar* prgProjects = nullptr;
    QLabel* lblProjectsToDo = nullptr;
    QLabel* lblFullWF = nullptr;
    QProgressBar* prgFullWaveform = nullptr;
    QLabel* lblFullWFToDo = nullptr;
    QLabel* lblBytes = nullptr;
    QPlainTextEdit* memLog = nullptr;
    QPushButton* btnClose = nullptr;
    QMenu* popProjectList = nullptr;
    QAction* mnuRawDataSize = nullptr;
    QAction* mnuCheckedDataSizes = nullptr;
    QAction* mnuReloadList = nullptr;
    QTimer* timProgress = nullptr;
};

}  // namespace qv
