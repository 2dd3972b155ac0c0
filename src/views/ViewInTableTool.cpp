/*
 * Builds a dockable tab that shows one task's dataset in a sortable grid, with a panel of column
 * check boxes and saved column profiles beside it. The constructor builds the widgets and merges
 * the default profiles of the task's measure modes into m_choice. It then creates the model, so
 * the grid columns can be hidden from m_choice at once. Every column change goes through m_choice:
 * ShowChoice redraws the boxes, and UpdateGridColumns hides grid columns and writes the shown
 * kinds into the dataset's filter. A static registry of open tables lets a saved or deleted
 * profile refresh the profile list of every table. The context menu hides or shows data points and
 * opens linked views in new tabs.
 */
#include "views/ViewInTableTool.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "controllers/ProjectHandler.h"
#include "controllers/StatusBarController.h"
#include "controllers/TaskDataset.h"
#include "controllers/ui/ExportForm.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/InternalProject.h"
#include "model/InternalTask.h"
#include "model/UserDialogs.h"
#include "model/UserNotifier.h"
#include "model/ui/ContentScrollArea.h"
#include "model/ui/QtUserInteraction.h"
#include "views/DockableWindow.h"
#include "views/DockableWindowControl.h"
#include "views/PseudoSectionToolFrame.h"
#include "views/ViewIPCurveTool.h"
#include "views/ViewRawWaveformTool.h"
#include "views/ViewInTableModel.h"
#include "views/logic/TableProfileRules.h"

namespace qv {

namespace {

// Width of a vertical scroll bar in the widget's style, used to leave room beside scroll area
// contents.
int ScrollBarWidth(const QWidget* w)
{
    return w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w);
}

// Unit name that Guard records in the error log.
constexpr const char* kUnit = "ViewInTableToolFrame";
// Rows sampled to size a column: the width of every cell is not worth
// measuring on a large task.
constexpr int kSizingSampleRows = 60;
// Upper bound in pixels for an automatically sized column.
constexpr int kMaxColumnWidth = 260;

// Every constructed table tool is added here. It is removed again on startClosing or in its
// destructor, and profile changes walk this list.
std::vector<TViewInTableTool*>& Registry()
{
    static std::vector<TViewInTableTool*> views;
    return views;
}

// The views a row link opens, each in a tab of its own.
TWindowToolBaseFrame* MakeLinkedView(const TTableLinkRequest& request)
{
    using TView = TTableLinkRequest::TView;
    TInternalProject& project = *request.Project;
    // at() throws on a bad task index. The menu actions reach this only through Guard, which
    // reports the error.
    TInternalTask& task = *project.Tasks().at(size_t(request.TaskIndex));
    switch (request.View) {
    case TView::Waveform: {
        auto view = std::make_unique<TViewRawWaveformTool>(project, task);
        view->setMeasureID(request.DatapointID, request.MeasureID, request.Channel);
        // release() hands ownership of the frame to the caller, which wraps it in a dockable
        // window.
        return view.release();
    }
    case TView::IPDecayForDatapoint: {
        // By row: the channels of a multi-channel data point share its id.
        auto view = std::make_unique<TViewIPCurveTool>(project, task);
        view->DrawIPForRow(request.DataRow);
        return view.release();
    }
    case TView::IPDecayForMeasurement: {
        auto view = std::make_unique<TViewIPCurveTool>(project, task);
        view->DrawAllIPForMeasurement(request.MeasureID);
        return view.release();
    }
    case TView::PseudoSection: return new TPseudoSectionToolBaseFrame(project, task);
    }
    // Reached only when the view value matches no case, and then OpenLinkedView opens nothing.
    return nullptr;
}

// Tests put a factory of their own in place of `MakeLinkedView`.
TViewInTableTool::TLinkedViewFactory& InstalledFactory()
{
    // Empty until SetLinkedViewFactory installs a factory. While it is empty, OpenLinkedView falls
    // back to MakeLinkedView.
    static TViewInTableTool::TLinkedViewFactory factory;
    return factory;
}

// Restores a switch when it goes out of scope.
class TRestoreFlag {
public:
    // Saves the current value and then sets the new one. The destructor puts the saved value back,
    // also when the code in between throws.
    TRestoreFlag(bool& flag, bool value) : m_flag(flag), m_saved(flag) { m_flag = value; }
    ~TRestoreFlag() { m_flag = m_saved; }
    // Not copyable, since a copy would restore the flag a second time.
    TRestoreFlag(const TRestoreFlag&) = delete;
    TRestoreFlag& operator=(const TRestoreFlag&) = delete;

private:
    bool& m_flag;
    bool m_saved;
};

}  // namespace

void TViewInTableTool::SetLinkedViewFactory(TLinkedViewFactory factory)
{
    // Installing an empty factory brings MakeLinkedView back into use.
    InstalledFactory() = std::move(factory);
}

bool TViewInTableTool::LinkAvailable() const
{
    // Linked views need a tab host to open in. Without one, the link menu items stay disabled and
    // OpenLinkedView does nothing.
    return FcDockableWindowController != nullptr;
}

const std::vector<TViewInTableTool*>& TViewInTableTool::OpenTableViews()
{
    return Registry();
}

std::string TViewInTableTool::MakeCaption(const TInternalProject& project, const TInternalTask& task)
{
    // For example, project "North" with task id 7 gives "North Task:7 Table".
    return project.Name() + " Task:" + std::to_string(task.TaskId()) + " " + "Table";
}

// Order matters here. The controls must exist before the profile list and checks are filled, and
// FcTask must be set before the caption. FcDataset must be set before LoadTable builds the model,
// and the model must exist before UpdateGridColumns reads its layout.
TViewInTableTool::TViewInTableTool(TInternalProject& project, int taskIndex, TDockableWindowControl* tabHost,
                                   const TExportDialogState& exportState, TProjectHandler& projectHandler)
    : FcDockableWindowController(tabHost), FrecExportState(exportState), FcProjectHandler(&projectHandler),
      m_taskIndex(taskIndex)
{
    setObjectName(QStringLiteral("TViewInTableTool"));
    SetProject(&project);
    FcTask = project.Tasks().at(size_t(taskIndex)).get();
    BuildControls();

    // The task starts with the default profiles of its measure modes.
    TTableProfiles& profiles = AppIni().TableProfiles();
    // MergeModeProfiles gives the combo row to select, the profiles' current index and the columns
    // to show. setCurrentIndex does not emit activated, so ProfileChosen does not run here.
    const TTableProfileStart start = MergeModeProfiles(profiles, FcTask->MeasureModes());
    FillProfileList(start.Selection);
    comboProfiles->setCurrentIndex(start.Selection);
    profiles.SetCurrIndex(start.CurrIndex);
    m_choice.ApplyProfile(start.Columns);
    ShowChoice();

    SetCaption(MakeCaption(project, *FcTask));
    setHint(FcTask->Name());
    FcDataset = &FcTask->Dataset();

    LoadTable();
    UpdateFilteredLabel();
    Registry().push_back(this);
    UpdateGridColumns();
    UpdateMenuItems();
}

TViewInTableTool::~TViewInTableTool()
{
    auto& views = Registry();
    // Erase-remove drops this tool from the registry. The same pointer may already be gone if
    // startClosing ran first.
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
}

void TViewInTableTool::startClosing()
{
    // Runs once. Later calls return at once.
    if (m_closed)
        return;
    m_closed = true;
    auto& views = Registry();
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    // Turns every data column flag back on, so the flags this table cleared for its hidden columns
    // do not stay behind in the shared dataset filter.
    if (FcDataset)
        FcDataset->Filter->SetAllDataColumns(true);
}

// Runs a handler and turns any std::exception into a warning in the error log, with proc as the
// location, plus a message to the user. Such exceptions never reach the Qt event loop; other
// exception types pass through.
void TViewInTableTool::Guard(const char* proc, const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& e) {
        AppErrors().Add(eErrorUnknown, eErrSevWarning, e.what(), kUnit, proc, e);
        Notifier().Error(e.what());
    }
}

// ---------------------------------------------------------------- controls

void TViewInTableTool::BuildControls()
{
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);
    root->setSpacing(4);

    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    gridDataValues = new QTableView(this);
    gridDataValues->setObjectName(QStringLiteral("gridDataValues"));
    QFont font(QStringLiteral("Liberation Sans"));
    // The font family is set by name but keeps the tool's own point size.
    font.setPointSizeF(this->font().pointSizeF());
    gridDataValues->setFont(font);
    gridDataValues->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridDataValues->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gridDataValues->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridDataValues->setWordWrap(false);
    gridDataValues->setAlternatingRowColors(false);
    gridDataValues->verticalHeader()->hide();
    // Fixed rows: measuring every row's height would visit every cell.
    gridDataValues->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font's line height plus 4 pixels of padding.
    gridDataValues->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
    QHeaderView* header = gridDataValues->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Section -1 means no column is sorted at first, so the rows keep the filter's order.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    // Clicking a header changes the indicator, and that change sorts the model. A negative
    // section, meaning a cleared indicator, is ignored.
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int section, Qt::SortOrder order) {
        Guard("gridDataValuesSort", [&] {
            if (m_model && section >= 0) {
                BusyCursor busy;
                m_model->sort(section, order);
            }
        });
    });
    gridDataValues->setContextMenuPolicy(Qt::CustomContextMenu);
    left->addWidget(gridDataValues, 1);

    auto* panel1 = new QWidget(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panelLayout = new QHBoxLayout(panel1);
    panelLayout->setContentsMargins(4, 2, 4, 2);
    lblFiltered = new QLabel(QStringLiteral("Filtered datapoints: "), panel1);
    lblFiltered->setObjectName(QStringLiteral("lblFiltered"));
    // In a narrow tab the count goes to a second line rather than push the
    // column panel out of the tab.
    lblFiltered->setWordWrap(true);
    panelLayout->addWidget(lblFiltered, 1);
    left->addWidget(panel1);
    root->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    // The button reads ">" while the column panel shows and "<" while it is hidden; see
    // ShowHideClicked.
    btnShowHide = new QPushButton(QStringLiteral(">"), this);
    btnShowHide->setObjectName(QStringLiteral("btnShowHide"));
    btnShowHide->setFixedWidth(24);
    connect(btnShowHide, &QPushButton::clicked, this, [this] { ShowHideClicked(); });
    right->addWidget(btnShowHide, 0, Qt::AlignRight | Qt::AlignTop);

    ScrbColumns = new QScrollArea(this);
    ScrbColumns->setObjectName(QStringLiteral("ScrbColumns"));
    ScrbColumns->setWidgetResizable(true);
    ScrbColumns->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(ScrbColumns);
    BuildColumnPanel(content);
    ScrbColumns->setWidget(content);
    // Room for a scroll bar: on a low screen the whole panel scrolls too.
    ScrbColumns->setFixedWidth(content->sizeHint().width() + 2 * ScrbColumns->frameWidth() + ScrollBarWidth(ScrbColumns));
    right->addWidget(ScrbColumns, 1);
    root->addLayout(right);

    BuildMenu();
}

void TViewInTableTool::BuildColumnPanel(QWidget* panel)
{
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);

    grpColumns = new QGroupBox(QStringLiteral("Columns"), panel);
    grpColumns->setObjectName(QStringLiteral("grpColumns"));
    auto* group = new QVBoxLayout(grpColumns);
    // Only the boxes scroll, so "Select All", "Select None" and the profiles
    // stay in sight below them on a low screen.
    auto* checksArea = new TContentScrollArea(grpColumns);
    checksArea->setObjectName(QStringLiteral("scrColumnChecks"));
    checksArea->setWidgetResizable(true);
    checksArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    checksArea->setFrameShape(QFrame::NoFrame);
    auto* checks = new QWidget(checksArea);
    checks->setObjectName(QStringLiteral("pnlColumnChecks"));
    auto* columns = new QVBoxLayout(checks);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(1);
    const auto& checkList = TableColumnChecks();
    // Adds a group box that ticks or clears a whole set of coordinate columns through m_choice,
    // then refreshes the boxes and the grid.
    auto addGroupBox = [&](const char* name, const char* caption, TTableCheckGroup checkGroup) {
        auto* box = new QCheckBox(QString::fromUtf8(caption), checks);
        box->setObjectName(QString::fromUtf8(name));
        connect(box, &QCheckBox::clicked, this, [this, checkGroup](bool checked) {
            Guard("cbGroupClick", [&] {
                m_choice.ClickGroup(checkGroup, checked);
                ShowChoice();
                UpdateGridColumns();
            });
        });
        columns->addWidget(box);
        return box;
    };
    for (int i = 0; i < TableColumnCheckCount; ++i) {
        // Each group box is inserted just before the first check of its group, so it sits above
        // its members.
        if (i == tciElectrodeX)
            cbElectrodeCoords = addGroupBox("cbElectrodeCoords", "Electrode Coords", TTableCheckGroup::ElectrodeCoords);
        if (i == tciFocusX)
            cbFocusCoords = addGroupBox("cbFocusCoords", "Focus Coords", TTableCheckGroup::FocusCoords);
        auto* box = new QCheckBox(QString::fromUtf8(checkList[size_t(i)].Caption), checks);
        box->setObjectName(QString::fromUtf8(checkList[size_t(i)].Name));
        connect(box, &QCheckBox::clicked, this, [this, i](bool checked) {
            Guard("cbColShowClick", [&] {
                m_choice.ClickCheck(i, checked);
                ShowChoice();
                UpdateGridColumns();
            });
        });
        // The coordinate checks, tciElectrodeX through tciFocusZ, get an 18-pixel left margin
        // under their group box.
        const bool member = i >= tciElectrodeX && i <= tciFocusZ;
        if (member) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(18, 0, 0, 0);
            row->addWidget(box);
            columns->addLayout(row);
        } else {
            columns->addWidget(box);
        }
        // m_checks is indexed by check number. ShowChoice and the sizing below read it back.
        m_checks[size_t(i)] = box;
    }
    // The IP delay window has no values to show.
    m_checks[tciIpDelayWindow]->setVisible(false);

    auto* buttons = new QHBoxLayout;
    btnSelectAll = new QPushButton(QStringLiteral("Select All"), grpColumns);
    btnSelectAll->setObjectName(QStringLiteral("btnSelectAll"));
    btnSelectNone = new QPushButton(QStringLiteral("Select None"), grpColumns);
    btnSelectNone->setObjectName(QStringLiteral("btnSelectNone"));
    connect(btnSelectAll, &QPushButton::clicked, this, [this] { Guard("btnSelectAllClick", [&] { SetAllColumnChecks(true); }); });
    connect(btnSelectNone, &QPushButton::clicked, this, [this] { Guard("btnSelectNoneClick", [&] { SetAllColumnChecks(false); }); });
    buttons->addWidget(btnSelectAll);
    buttons->addWidget(btnSelectNone);
    checksArea->setWidget(checks);
    // Wide enough for the boxes beside its scroll bar; a few boxes at least.
    checksArea->setMinimumWidth(checks->sizeHint().width() + ScrollBarWidth(checksArea));
    // The check area stays at least four check box heights tall.
    checksArea->setMinimumHeight(4 * m_checks[0]->sizeHint().height());
    group->addWidget(checksArea, 1);
    group->addSpacing(4);
    group->addLayout(buttons);
    layout->addWidget(grpColumns);

    grpProfiles = new QGroupBox(QStringLiteral("Profiles"), panel);
    grpProfiles->setObjectName(QStringLiteral("grpProfiles"));
    auto* profiles = new QVBoxLayout(grpProfiles);
    comboProfiles = new QComboBox(grpProfiles);
    comboProfiles->setObjectName(QStringLiteral("comboProfiles"));
    comboProfiles->setEditable(false);
    // activated fires only on a user's choice, not on setCurrentIndex.
    connect(comboProfiles, &QComboBox::activated, this, [this](int index) { ProfileChosen(index); });
    profiles->addWidget(comboProfiles);
    auto* profileButtons = new QHBoxLayout;
    btnDeleteProfile = new QPushButton(QStringLiteral("Delete"), grpProfiles);
    btnDeleteProfile->setObjectName(QStringLiteral("btnDeleteProfile"));
    btnSaveProfile = new QPushButton(QStringLiteral("Save as.."), grpProfiles);
    btnSaveProfile->setObjectName(QStringLiteral("btnSaveProfile"));
    connect(btnDeleteProfile, &QPushButton::clicked, this, [this] { DeleteProfile(); });
    connect(btnSaveProfile, &QPushButton::clicked, this, [this] { SaveProfile(); });
    profileButtons->addWidget(btnDeleteProfile);
    profileButtons->addWidget(btnSaveProfile);
    profiles->addLayout(profileButtons);
    layout->addWidget(grpProfiles);
    layout->addStretch(1);
}

void TViewInTableTool::BuildMenu()
{
    pmGridPopup = new QMenu(this);
    pmGridPopup->setObjectName(QStringLiteral("pmGridPopup"));
    // Creates a popup action whose command runs through Guard under the action's name. An action
    // with a shortcut is also added to the grid with a widget-with-children context, so its key
    // works only while focus is inside the grid.
    auto add = [&](const char* name, const char* caption, const QKeySequence& keys, auto command) {
        auto* action = new QAction(QString::fromUtf8(caption), this);
        action->setObjectName(QString::fromUtf8(name));
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            gridDataValues->addAction(action);
        }
        connect(action, &QAction::triggered, this, [this, name, command] { Guard(name, [&] { command(); }); });
        pmGridPopup->addAction(action);
        return action;
    };
    using TView = TTableLinkRequest::TView;
    miHidedatapoints = add("miHidedatapoints", "&Filter Datapoint(s)", QKeySequence(Qt::CTRL | Qt::Key_F),
                           [this] { SetDatapointActiveState(false); });
    miShowdatapoints = add("miShowdatapoints", "&Show Datapoint(s)", QKeySequence(Qt::CTRL | Qt::Key_D),
                           [this] { SetDatapointActiveState(true); });
    miSelectAll = add("miSelectAll", "Select &All", QKeySequence(Qt::CTRL | Qt::Key_A),
                      [this] { gridDataValues->selectAll(); });
    miExportVisible = add("miExportVisible", "&Export Visible", QKeySequence(Qt::CTRL | Qt::Key_E),
                          [this] { ExportVisible(); });
    pmGridPopup->addSeparator();
    miViewPseudoSection = add("miViewPseudoSection", "&View Pseudo Section", {},
                              [this] { OpenLinkedView(TView::PseudoSection); });
    miViewPseudoSection->setVisible(false);
    miViewWaveform = add("miViewWaveform", "View Full &Waveform For First Selected", {},
                         [this] { OpenLinkedView(TView::Waveform); });
    miViewIPCurve = add("miViewIPCurve", "View IP Decay Curve For First Selected &Datapoint", {},
                        [this] { OpenLinkedView(TView::IPDecayForDatapoint); });
    miViewIPDecayForMeasureID = add("miViewIPDecayForMeasureID", "View IP Decay Curve For First Selected &Measurement",
                                    {}, [this] { OpenLinkedView(TView::IPDecayForMeasurement); });
    pmGridPopup->addSeparator();
    mnuETD = add("mnuETD", "Show Ele&ctrode Test Data", {}, [] {});
    mnuETD->setEnabled(false);

    connect(gridDataValues, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Enabled states are recomputed right before each popup, so they match the current
        // selection and project.
        UpdateMenuItems();
        pmGridPopup->popup(gridDataValues->viewport()->mapToGlobal(pos));
    });
}

// ---------------------------------------------------------------- grid

void TViewInTableTool::LoadTable()
{
    StatusBarController().statusBarShowText("Loading to table ...");
    // The model is parented to the tool, so it is deleted with the tool.
    m_model = new TViewInTableModel(*FcDataset, this);
    gridDataValues->setModel(m_model);
    // The grid has a selection model only after setModel, so this connection must follow it.
    connect(gridDataValues->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateMenuItems(); });
    SizeColumns();
    StatusBarController().statusBarShowText("Done");
}

void TViewInTableTool::SizeColumns()
{
    const QFontMetrics cells(gridDataValues->font());
    const QFontMetrics titles(gridDataValues->horizontalHeader()->font());
    // Number texts are digits, signs, "." and "E", which take about the width
    // of a digit each: their longest text is measured once per column. Only
    // stored texts (times, notes) are measured one by one.
    const int digit = cells.horizontalAdvance(QLatin1Char('0'));
    const int rows = m_model->rowCount();
    // Only every step-th row is measured. With 100,000 rows the step is 1,666, so 61 rows per
    // column are measured. With fewer than 60 rows the step is 1 and every row is measured.
    const int step = std::max(1, rows / kSizingSampleRows);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const TTableColumnCells& column = m_model->Cells(c);
        // Room for the sort indicator beside the title.
        int width = titles.horizontalAdvance(m_model->headerData(c, Qt::Horizontal).toString()) + 24;
        size_t longest = 0;
        for (int r = 0; r < rows; r += step) {
            const int data = m_model->DataRow(r);
            if (column.IsText())
                width = std::max(width, cells.horizontalAdvance(QStr(column.TextKey(data))) + 12);
            else
                longest = std::max(longest, column.Text(data).size());
        }
        // For example, a longest text of 9 characters with a digit 7 pixels wide gives 9 × 7 + 12
        // = 75 pixels, which is then capped at kMaxColumnWidth.
        width = std::max(width, int(longest) * digit + 12);
        gridDataValues->setColumnWidth(c, std::min(width, kMaxColumnWidth));
    }
}

void TViewInTableTool::UpdateGridColumns()
{
    TDatasetFilter& filter = *FcDataset->Filter;
    // All flags are set on first, so only the kinds that are hidden now end up cleared.
    filter.SetAllDataColumns(true);
    const TIntegerArray hidden = m_choice.HiddenKinds();
    const TTableLayout& layout = m_model->Layout();
    for (int c = 0; c < layout.ColumnCount(); ++c) {
        const int kind = layout.At(c).Kind;
        // Columns with a negative kind are never hidden. std::binary_search needs HiddenKinds
        // sorted in ascending order.
        gridDataValues->setColumnHidden(c, kind >= 0 && std::binary_search(hidden.begin(), hidden.end(), kind));
    }
    // The filter's column flags then name exactly the shown kinds, which the
    // exporters' "visible columns only" option reads.
    filter.SetDataColumns(hidden, false);
}

void TViewInTableTool::UpdateFilteredLabel()
{
    // Points left out by the only-positive switch are not counted here.
    int unfiltered = 0;
    {
        // The switch is off only for the count. It is put back at the end of the block, also if
        // counting throws.
        TRestoreFlag onlyPositive(FcDataset->Filter->IsOnlyPositiveDataEnabled, false);
        unfiltered = FcDataset->getNumberOfUnfilteredDataPoints();
    }
    const int total = FcDataset->number_of_datapoints();
    // For example, 500 points with 480 of them unfiltered pass 20 and 500.
    lblFiltered->setText(QStr(FilteredLabelText(total - unfiltered, total)));
}

void TViewInTableTool::UpdateMenuItems()
{
    // Checked for null, because the grid has no selection model until a model is set.
    const bool selected = gridDataValues->selectionModel() && gridDataValues->selectionModel()->hasSelection();
    miHidedatapoints->setEnabled(selected);
    miShowdatapoints->setEnabled(selected);
    const bool links = LinkAvailable();
    miViewPseudoSection->setEnabled(links);
    miViewWaveform->setEnabled(selected && links && Project()->HasRawData());
    const bool ip = selected && links && FcDataset && FcDataset->hasIP;
    miViewIPCurve->setEnabled(ip);
    miViewIPDecayForMeasureID->setEnabled(ip);
}

// Returns the smallest top row of all selection ranges in grid order, or -1 when nothing is
// selected. With ranges 5–7 and 2–3 it returns 2.
int TViewInTableTool::TopSelectedRow() const
{
    int top = -1;
    for (const QItemSelectionRange& range : gridDataValues->selectionModel()->selection())
        if (top < 0 || range.top() < top)
            top = range.top();
    return top;
}

void TViewInTableTool::SetDatapointActiveState(bool active)
{
    const QItemSelection selection = gridDataValues->selectionModel()->selection();
    if (selection.isEmpty())
        return;
    BusyCursor busy;
    m_model->SetRowsActive(selection, active);
    // The label is recounted, since the change of activity alters the unfiltered count.
    UpdateFilteredLabel();
}

// ---------------------------------------------------------------- columns

void TViewInTableTool::ShowChoice()
{
    for (int i = 0; i < TableColumnCheckCount; ++i) {
        // Signals are blocked while the boxes are set from m_choice, so these programmatic changes
        // emit nothing.
        QSignalBlocker block(m_checks[size_t(i)]);
        m_checks[size_t(i)]->setChecked(m_choice.Checked(i));
        m_checks[size_t(i)]->setEnabled(m_choice.Enabled(i));
    }
    QSignalBlocker blockElectrodes(cbElectrodeCoords);
    QSignalBlocker blockFocus(cbFocusCoords);
    // The group boxes show m_choice's state for the whole group.
    cbElectrodeCoords->setChecked(m_choice.GroupChecked(TTableCheckGroup::ElectrodeCoords));
    cbFocusCoords->setChecked(m_choice.GroupChecked(TTableCheckGroup::FocusCoords));
}

void TViewInTableTool::SetAllColumnChecks(bool checked)
{
    m_choice.SetAll(checked);
    ShowChoice();
    UpdateGridColumns();
}

void TViewInTableTool::ApplyProfile(const TTableProfile& profile)
{
    m_choice.ApplyProfile(profile.Columns());
    ShowChoice();
    UpdateGridColumns();
}

void TViewInTableTool::ShowHideClicked()
{
    // Toggles the panel: a hidden panel is shown and a shown panel is hidden.
    const bool show = ScrbColumns->isHidden();
    ScrbColumns->setVisible(show);
    btnShowHide->setText(show ? QStringLiteral(">") : QStringLiteral("<"));
}

// ---------------------------------------------------------------- profiles

void TViewInTableTool::FillProfileList(int select)
{
    // The shown name and whether anything was selected are taken before clear() wipes them.
    const QString shown = comboProfiles->currentText();
    const bool hadSelection = comboProfiles->currentIndex() >= 0;
    QSignalBlocker block(comboProfiles);
    comboProfiles->clear();
    const TTableProfiles& profiles = AppIni().TableProfiles();
    for (int i = 0; i < profiles.Count(); ++i)
        comboProfiles->addItem(QStr(profiles.Item(i)->Name()));
    // With a negative select, the previous name is selected again by exact, case-sensitive match.
    // If that name is gone or nothing was selected, the combo is left with no current row.
    if (select < 0 && hadSelection)
        select = comboProfiles->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive);
    comboProfiles->setCurrentIndex(select);
}

void TViewInTableTool::ProfileChosen(int index)
{
    Guard("comboProfilesClick", [&] {
        TTableProfiles& profiles = AppIni().TableProfiles();
        const auto profile = profiles.Item(index);
        // A falsy result from Item leaves the current profile and the columns unchanged.
        if (!profile)
            return;
        profiles.SetCurrIndex(index);
        ApplyProfile(*profile);
    });
}

void TViewInTableTool::SaveProfile()
{
    Guard("btnSaveProfileClick", [&] {
        const auto typed = Dialogs().InputText("KQ Vantrel", "Please enter profile name", "");
        // With no text returned, nothing is saved.
        if (!typed)
            return;
        TTableProfiles& profiles = AppIni().TableProfiles();
        // The check either refuses the name with a message, asks to replace the profile at
        // check.Index, or accepts check.Name for a new profile.
        const TProfileNameCheck check = CheckProfileName(profiles, *typed);
        using TOutcome = TProfileNameCheck::TOutcome;
        if (check.Outcome == TOutcome::Refused) {
            Notifier().Information(check.Message);
            return;
        }
        if (check.Outcome == TOutcome::AskReplace) {
            if (Notifier().Ask(kProfileReplaceQuestion) != TAnswer::aYes)
                return;
            // Replacing writes over the existing profile by making it the current one.
            profiles.SetCurrIndex(check.Index);
        } else {
            profiles.Add();
            profiles.CurrItem()->SetName(check.Name);
        }
        const int saved = profiles.CurrIndex();
        const auto columns = m_choice.ProfileColumns();
        // Profile columns are numbered from 1, so check i is stored as column i + 1.
        for (int i = 0; i < TableColumnCheckCount; ++i)
            profiles.CurrItem()->SetColumn(i + 1, columns[size_t(i)]);
        // The lists show the profile even when the file could not be written.
        for (TViewInTableTool* view : Registry())
            view->FillProfileList(view == this ? saved : -1);
        AppIni().Save();
    });
}

void TViewInTableTool::DeleteProfile()
{
    Guard("btnDeleteProfileClick", [&] {
        const int index = comboProfiles->currentIndex();
        TTableProfiles& profiles = AppIni().TableProfiles();
        const auto profile = profiles.Item(index);
        // Nothing is deleted when the combo has no profile selected.
        if (!profile)
            return;
        if (Notifier().Ask(ProfileDeleteQuestion(profile->Name())) != TAnswer::aYes)
            return;
        profiles.Delete(index);
        {
            // Clearing this combo first leaves its refill no previous name to select again. Other
            // tables lose their selection only if they showed the deleted profile.
            QSignalBlocker block(comboProfiles);
            comboProfiles->setCurrentIndex(-1);
        }
        for (TViewInTableTool* view : Registry())
            view->FillProfileList();
    });
}

// ---------------------------------------------------------------- other views

void TViewInTableTool::ExportVisible()
{
    TExportForm form(this, *FcProjectHandler, Project()->Name(), *FcTask);
    // ExportVisible is forced on before the form opens. The form's state is stored back after exec
    // returns, whatever the result.
    FrecExportState.ExportVisible = true;
    form.setState(FrecExportState);
    form.exec();
    FrecExportState = form.getState();
}

void TViewInTableTool::OpenLinkedView(TTableLinkRequest::TView view)
{
    if (!LinkAvailable())
        return;
    TTableLinkRequest request;
    request.View = view;
    request.Project = Project();
    request.TaskIndex = m_taskIndex;
    // A pseudo section needs no row. The other views take their ids from the topmost selected grid
    // row, mapped to its dataset index.
    if (view != TTableLinkRequest::TView::PseudoSection) {
        const int row = TopSelectedRow();
        if (row < 0)
            return;
        const size_t data = size_t(m_model->DataRow(row));
        request.DataRow = int(data);
        request.MeasureID = FcDataset->MeasID[data];
        request.DatapointID = FcDataset->DPID[data];
        request.Channel = FcDataset->Channel[data];
    }
    BusyCursor busy;
    const auto& installed = InstalledFactory();
    // An installed factory takes the place of MakeLinkedView. A null frame opens no tab.
    TWindowToolBaseFrame* frame = installed ? installed(request) : MakeLinkedView(request);
    if (!frame)
        return;
    // A new tab every time: the opened view lives on its own, also after
    // the table closes.
    FcDockableWindowController->addPage(new TfDockableWindow(frame, FcDockableWindowController));
}

}  // namespace qv
