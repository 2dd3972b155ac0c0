#pragma once
// The data table of one measured task: every data point as a row, one column
// per dataset column (one per IP window for the IP kinds). A panel at the
// right chooses the shown columns, singly, by group or by a named profile of
// the settings file. From the grid's context menu the user disables and
// enables data points, exports the visible columns and opens the waveform,
// IP decay and pseudosection views of the first selected row.
//
// The view works on the task's own dataset filter: the points disabled here
// are the ones the exporters skip and the projects file stores, and the
// shown columns are the filter's column flags while the view is open.

#include <functional>
#include <string>
#include <vector>

#include "controllers/ExportDialogLogic.h"
#include "views/WindowToolBaseFrame.h"
#include "views/logic/TableLayout.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QTableView;

namespace qv {

class TDockableWindowControl;
class TInternalProject;
class TInternalTask;
class TProjectHandler;
class TTableProfile;
class TTaskDataset;
class TViewInTableModel;

// What the table asks of another view for its first selected row.
struct TTableLinkRequest {
    enum class TView { Waveform, IPDecayForDatapoint, IPDecayForMeasurement, PseudoSection };
    TView View = TView::Waveform;
    TInternalProject* Project = nullptr;
    int TaskIndex = 0;
    int DataRow = 0;  // the row's index in the task's dataset
    int MeasureID = 0;
    int DatapointID = 0;
    int Channel = 0;
};

class TViewInTableTool : public TWindowToolBaseFrame {
    Q_OBJECT
public:
    // The task at `taskIndex` of the project's tasks; its dataset is read
    // here when it was not yet, and a failure to read it passes out.
    // `exportState` is the caller's export-dialog state, of which the table
    // keeps its own copy.
    TViewInTableTool(TInternalProject& project, int taskIndex, TDockableWindowControl* tabHost,
                     const TExportDialogState& exportState, TProjectHandler& projectHandler);
    ~TViewInTableTool() override;

    // "<project> Task:<task id> Table".
    static std::string MakeCaption(const TInternalProject& project, const TInternalTask& task);

    // Gives the filter every column back: views and exports after the table
    // see all columns again. Disabled data points stay disabled.
    void startClosing() override;

    // Builds the view a row link opens, to be carried in a new tab; nullptr
    // when that view cannot be made. By default the program's own waveform,
    // IP decay and pseudosection views are made (in one place, beside the
    // table); tests install their own. An empty factory restores the default.
    using TLinkedViewFactory = std::function<TWindowToolBaseFrame*(const TTableLinkRequest&)>;
    static void SetLinkedViewFactory(TLinkedViewFactory factory);

    // The user's commands.
    void SetDatapointActiveState(bool active);
    void ExportVisible();
    void SaveProfile();
    void DeleteProfile();
    void SetAllColumnChecks(bool checked);
    void ApplyProfile(const TTableProfile& profile);
    void OpenLinkedView(TTableLinkRequest::TView view);

    QTableView* Grid() const { return gridDataValues; }
    TViewInTableModel* Model() const { return m_model; }
    const TExportDialogState& ExportState() const { return FrecExportState; }
    const TTableColumnChoice& ColumnChoice() const { return m_choice; }
    TTaskDataset& Dataset() const { return *FcDataset; }
    // The views of the table that are open, oldest first.
    static const std::vector<TViewInTableTool*>& OpenTableViews();

private:
    void BuildControls();
    void BuildColumnPanel(QWidget* panel);
    void BuildMenu();
    void LoadTable();
    void SizeColumns();
    void ShowChoice();
    void UpdateGridColumns();
    void UpdateFilteredLabel();
    void UpdateMenuItems();
    // Clears and refills the profile list; `select` is the entry to show
    // (-1 keeps the one of the same name, when it is still there).
    void FillProfileList(int select = -1);
    void ProfileChosen(int index);
    void ShowHideClicked();
    int TopSelectedRow() const;
    // Opened views need the tab host.
    bool LinkAvailable() const;
    // Runs a command; a failure is logged and shown, never thrown into Qt.
    void Guard(const char* proc, const std::function<void()>& command);

    TInternalTask* FcTask = nullptr;
    TTaskDataset* FcDataset = nullptr;
    TDockableWindowControl* FcDockableWindowController = nullptr;
    TExportDialogState FrecExportState;
    TProjectHandler* FcProjectHandler = nullptr;
    int m_taskIndex = 0;
    bool m_closed = false;

    TTableColumnChoice m_choice;
    TViewInTableModel* m_model = nullptr;

    QTableView* gridDataValues = nullptr;
    QLabel* lblFiltered = nullptr;
    QPushButton* btnShowHide = nullptr;
    QScrollArea* ScrbColumns = nullptr;
    QGroupBox* grpColumns = nullptr;
    QGroupBox* grpProfiles = nullptr;
    std::array<QCheckBox*, TableColumnCheckCount> m_checks{};
    QCheckBox* cbElectrodeCoords = nullptr;
    QCheckBox* cbFocusCoords = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnSelectNone = nullptr;
    QComboBox* comboProfiles = nullptr;
    QPushButton* btnDeleteProfile = nullptr;
    QPushButton* btnSaveProfile = nullptr;

    QMenu* pmGridPopup = nullptr;
    QAction* miHidedatapoints = nullptr;
    QAction* miShowdatapoints = nullptr;
    QAction* miSelectAll = nullptr;
    QAction* miExportVisible = nullptr;
    QAction* miViewPseudoSection = nullptr;
    QAction* miViewWaveform = nullptr;
    QAction* miViewIPCurve = nullptr;
    QAction* miViewIPDecayForMeasureID = nullptr;
    QAction* mnuETD = nullptr;
};

}  // namespace qv
