/*
 * Shows and edits one task's electrode coordinate layouts in a table. TElectrodeLayoutModel is a
 * thin Qt table model over a TElectrodeLayoutGrid, which supplies the cell text, greying,
 * editability and the modified flag; the tool owns the grid and refreshes the model whenever
 * ShowLayout switches layouts. Cell edits and pastes go through the model, which emits
 * coordinatesChanged so that Save is enabled. The layout buttons change the task's layout list and
 * then call reload, which refills the combo box and shows the layout again. startClosing offers to
 * save unsaved changes and otherwise reads the stored coordinates back into the task.
 */
#include "views/ViewElectrodeArrayDataInTableTool.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <filesystem>

#include "model/AppIni.h"
#include "model/ElectrodeLayout.h"
#include "model/Errors.h"
#include "model/InternalProject.h"
#include "model/NumberFormat.h"
#include "model/UserDialogs.h"
#include "model/UserNotifier.h"
#include "model/ui/QtUserInteraction.h"

namespace qv {

namespace {
// Unit name given to every entry this file adds to the error list.
constexpr const char* kUnit = "ViewElectrodeArrayDataInTableToolFrame";
}

// ------------------------------------------------------------ model

TElectrodeLayoutModel::TElectrodeLayoutModel(TElectrodeLayoutGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), m_grid(grid)
{
}

// The model holds no data of its own; a reset only tells the view that every row and cell may
// differ, for example after the grid has switched layouts.
void TElectrodeLayoutModel::reset()
{
    beginResetModel();
    endResetModel();
}

// A flat table: child indexes have no rows or columns, and the row count always comes from the
// grid.
int TElectrodeLayoutModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_grid.DataRows();
}

int TElectrodeLayoutModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : TElectrodeLayoutGrid::kColumns;
}

QVariant TElectrodeLayoutModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return QStr(m_grid.CellText(index.row(), index.column()));
    case Qt::ForegroundRole:
        return QColor(m_grid.IsGrey(index.row(), index.column()) ? Qt::gray : Qt::black);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignCenter);
    default:
        return {};
    }
}

QVariant TElectrodeLayoutModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return QString::fromUtf8(TElectrodeLayoutGrid::Header(section));
    // Row headers count from 1, so section 0 is shown as 1.
    return section + 1;
}

Qt::ItemFlags TElectrodeLayoutModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // The grid decides editability cell by cell; the cells it refuses keep the default flags.
    if (index.isValid() && m_grid.IsEditable(index.row(), index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TElectrodeLayoutModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const std::string text = StdStr(value.toString());
    // The editor starts with the rounded text and hands it back when the user
    // leaves without typing: that is no edit, and must not round the stored
    // coordinate.
    if (text == m_grid.CellText(index.row(), index.column()))
        return true;
    // Any result other than Accepted is a refusal: the user sees a message for this one cell, and
    // returning false tells the view that nothing was stored.
    const auto result = m_grid.SetCoordinate(index.row(), index.column(), text);
    if (result != TElectrodeLayoutGrid::TEdit::Accepted) {
        Notifier().Warning(TElectrodeLayoutGrid::RefusalMessage({{index.row(), index.column(), text, result}}));
        return false;
    }
    emit dataChanged(index, index);
    emit coordinatesChanged();
    return true;
}

void TElectrodeLayoutModel::paste(int row, int column, const std::string& text)
{
    // The flag is cleared before the paste so that it shows afterwards whether this paste changed
    // anything. It is then set to the old value or the new one, so a paste that changes nothing
    // still leaves an earlier unsaved edit flagged.
    const bool before = m_grid.Modified();
    m_grid.SetModified(false);
    const auto refused = m_grid.Paste(row, column, text);
    const bool changed = m_grid.Modified();
    m_grid.SetModified(before || changed);
    if (changed) {
        // The whole layout area is signalled, from the first layout column of row 0 to the last
        // column of the last row; std::max keeps the end row at 0 when the grid has no rows.
        emit dataChanged(index(0, TElectrodeLayoutGrid::kFirstLayoutColumn),
                         index(std::max(0, rowCount() - 1), TElectrodeLayoutGrid::kColumns - 1));
        emit coordinatesChanged();
    }
    // Refused cells are reported even when other cells of the same paste were taken.
    if (!refused.empty())
        Notifier().Warning(TElectrodeLayoutGrid::RefusalMessage(refused));
}

// ------------------------------------------------------------ view

std::string TViewElectrodeArrayDataInTableTool::MakeCaption(const TInternalProject& project, const TInternalTask& task)
{
    return project.Name() + " Task:" + FormatInt(task.TaskId()) + " " + "Electrode Array Data";
}

// Both pointers are dereferenced at once, so neither may be null; the grid is built over the task
// before the model that refers to it is created.
TViewElectrodeArrayDataInTableTool::TViewElectrodeArrayDataInTableTool(TInternalProject* project,
                                                                       TInternalTask* task, QWidget* parent)
    : TWindowToolBaseFrame(parent), _task(task)
{
    setObjectName(QStringLiteral("TViewElectrodeArrayDataInTableTool"));
    SetProject(project);
    SetCaption(MakeCaption(*project, *task));
    setHint(task->Name());
    m_grid = std::make_unique<TElectrodeLayoutGrid>(*task);

    eadProfGrid = new QTableView(this);
    eadProfGrid->setObjectName(QStringLiteral("eadProfGrid"));
    m_model = new TElectrodeLayoutModel(*m_grid, eadProfGrid);
    eadProfGrid->setModel(m_model);
    eadProfGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // Typing any key in a cell starts editing it, as do a double click and the platform edit key.
    eadProfGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);
    eadProfGrid->verticalHeader()->setDefaultSectionSize(eadProfGrid->fontMetrics().height() + 6);
    eadProfGrid->horizontalHeader()->setDefaultSectionSize(110);
    // The filter takes the paste shortcut away from the table; see eventFilter.
    eadProfGrid->installEventFilter(this);
    connect(m_model, &TElectrodeLayoutModel::coordinatesChanged, this, [this] { btnSaveChanges->setEnabled(true); });

    layoutComboBox = new QComboBox(this);
    layoutComboBox->setObjectName(QStringLiteral("layoutComboBox"));
    layoutComboBox->setMinimumContentsLength(24);
    layoutComboBox->view()->setMinimumWidth(300);
    connect(layoutComboBox, &QComboBox::currentIndexChanged, this, [this] { ShowLayout(); });

    // Creates a named push button, parented to the tool, whose clicked signal runs the given
    // member slot.
    auto button = [this](QPushButton*& b, const char* name, const char* text, void (TViewElectrodeArrayDataInTableTool::*slot)()) {
        b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromUtf8(name));
        connect(b, &QPushButton::clicked, this, slot);
    };
    button(ImportFromFileButton, "ImportFromFileButton", "Import from file",
           &TViewElectrodeArrayDataInTableTool::ImportFromFileButtonClick);
    button(btnSaveChanges, "btnSaveChanges", "Save Changes", &TViewElectrodeArrayDataInTableTool::btnSaveChangesClick);
    button(ClearDataButton, "ClearDataButton", "Clear Data", &TViewElectrodeArrayDataInTableTool::ClearDataButtonClick);
    button(AddLayoutButton, "AddLayoutButton", "Add layout", &TViewElectrodeArrayDataInTableTool::AddLayoutButtonClick);
    button(DeleteLayout, "DeleteLayout", "Delete Layout", &TViewElectrodeArrayDataInTableTool::DeleteLayoutClick);

    auto* pnlLayouts = new QWidget(this);
    pnlLayouts->setObjectName(QStringLiteral("pnlLayouts"));
    auto* side = new QVBoxLayout(pnlLayouts);
    side->setContentsMargins(0, 0, 0, 0);
    side->addWidget(layoutComboBox);
    side->addWidget(AddLayoutButton);
    side->addWidget(DeleteLayout);
    side->addSpacing(12);
    side->addWidget(ImportFromFileButton);
    side->addWidget(ClearDataButton);
    side->addSpacing(12);
    side->addWidget(btnSaveChanges);
    side->addStretch(1);
    // In a narrow tab the layout box may be as narrow as the buttons (its
    // list still opens 300 wide); in a wide one the panel keeps its width.
    layoutComboBox->setMinimumWidth(ImportFromFileButton->sizeHint().width());
    // The side panel is held to its natural width so that the grid, not the panel, takes any extra
    // room.
    pnlLayouts->setMaximumWidth(pnlLayouts->sizeHint().width());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(eadProfGrid, 1);
    layout->addWidget(pnlLayouts, 0);
    // Room beyond the grid's columns and the panel stays empty at the right.
    layout->setAlignment(Qt::AlignLeft);

    // FillLayoutCombo blocks the combo box's signals, so ShowLayout is called here explicitly to
    // show the first layout.
    FillLayoutCombo();
    btnSaveChanges->setEnabled(false);
    // Deleting is only offered when the task has coordinate data.
    DeleteLayout->setEnabled(task->hasElectrodeCoordinateData());
    ShowLayout();
}

TViewElectrodeArrayDataInTableTool::~TViewElectrodeArrayDataInTableTool() = default;

int TViewElectrodeArrayDataInTableTool::GridChromeWidth() const
{
    // The frame on both sides plus room for one vertical scroll bar.
    return 2 * eadProfGrid->frameWidth() + eadProfGrid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, eadProfGrid);
}

void TViewElectrodeArrayDataInTableTool::FillLayoutCombo()
{
    // Without the blocker, clearing the combo box and adding its items would fire
    // currentIndexChanged and run ShowLayout several times; each caller runs ShowLayout once
    // afterwards.
    const QSignalBlocker block(layoutComboBox);
    layoutComboBox->clear();
    const TElectrodeLayoutList& layouts = _task->ElectrodeCoordinateData();
    for (int i = 0; i < layouts.Count(); ++i)
        layoutComboBox->addItem(QStr(layouts.Item(i)->name));
    // Index -1 when the task has no layouts; ShowLayout then passes -1 to the grid.
    layoutComboBox->setCurrentIndex(layouts.Count() > 0 ? 0 : -1);
}

void TViewElectrodeArrayDataInTableTool::ShowLayout()
{
    m_grid->ShowLayout(layoutComboBox->currentIndex());
    m_model->reset();
    // Sized once per layout shown, not per edit: sizing walks every row.
    eadProfGrid->resizeColumnsToContents();
    int columns = 0;
    for (int c = 0; c < TElectrodeLayoutGrid::kColumns; ++c) {
        // Each column is at least 100 wide: a column that fits its contents in 80 becomes 100, and
        // one that needs 130 stays at 130.
        eadProfGrid->setColumnWidth(c, std::max(eadProfGrid->columnWidth(c), 100));
        columns += eadProfGrid->columnWidth(c);
    }
    // Wide enough for every column and no wider, so the buttons stay beside
    // it; in a narrow tab it keeps room for one column and scrolls sideways
    // rather than run under the buttons.
    const int chrome = eadProfGrid->verticalHeader()->sizeHint().width() + GridChromeWidth();
    // For example, with 60 for the header and chrome and a first column of 100, the grid never
    // gets narrower than 160.
    eadProfGrid->setMinimumWidth(chrome + eadProfGrid->columnWidth(0));
    eadProfGrid->setMaximumWidth(chrome + columns);
    // The warning is shown each time a layout whose lengths differ is shown, including after every
    // reload.
    if (m_grid->LengthsDiffer())
        Notifier().Warning("Warning: Number of positions and number of imported coordinates differ!");
}

// Called after the task's layout list has changed, so the combo box, the Delete button and the
// table all follow the task again.
void TViewElectrodeArrayDataInTableTool::reload()
{
    FillLayoutCombo();
    DeleteLayout->setEnabled(_task->hasElectrodeCoordinateData());
    ShowLayout();
}

void TViewElectrodeArrayDataInTableTool::PasteText(const std::string& text)
{
    // A paste starts at the current cell; with no current cell it starts in the first layout
    // column of row 0.
    QModelIndex at = eadProfGrid->currentIndex();
    if (!at.isValid())
        at = m_model->index(0, TElectrodeLayoutGrid::kFirstLayoutColumn);
    m_model->paste(at.row(), at.column(), text);
}

bool TViewElectrodeArrayDataInTableTool::eventFilter(QObject* watched, QEvent* event)
{
    // Only the standard paste shortcut on the table is handled here; returning true keeps the
    // table from handling the key itself, and every other event goes to the base class.
    if (watched == eadProfGrid && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        PasteText(StdStr(QApplication::clipboard()->text()));
        return true;
    }
    return TWindowToolBaseFrame::eventFilter(watched, event);
}

// Logs the exception as a warning and shows the message followed by e.what(), so each caller ends
// its message with a space or a colon.
void TViewElectrodeArrayDataInTableTool::Failed(const char* proc, const std::exception& e, const std::string& message)
{
    AppErrors().Add(eErrorUnknown, eErrSevWarning, e.what(), kUnit, proc, e);
    Notifier().Error(message + e.what());
}

void TViewElectrodeArrayDataInTableTool::AddLayoutButtonClick()
{
    // A cancelled dialog gives an empty name. Line breaks are removed before the check, so a name
    // made only of line breaks also gets the warning.
    std::string name = Dialogs().InputText("Layout name", "Please enter name of new layout:", "New layout").value_or("");
    std::erase_if(name, [](char c) { return c == '\r' || c == '\n'; });
    if (name.empty()) {
        Notifier().Warning("Must enter a non-empty name!");
        return;
    }
    auto layout = std::make_unique<TElectrodeLayout>();
    layout->name = name;
    // The new layout has one default position for each electrode position of the grid.
    layout->data.assign(static_cast<std::size_t>(m_grid->PositionCount()), TPosition{});
    _task->addElectrodeCoordinateLayout(name, std::move(layout));
    // Flagging the grid and enabling Save makes the new layout count as unsaved, so startClosing
    // will ask about it.
    m_grid->SetModified(true);
    reload();
    // Selecting the last entry fires currentIndexChanged, so ShowLayout runs again for that entry.
    layoutComboBox->setCurrentIndex(layoutComboBox->count() - 1);
    btnSaveChanges->setEnabled(true);
}

bool TViewElectrodeArrayDataInTableTool::Save()
{
    try {
        // On failure the flag and the Save button stay as they were, so the changes still count as
        // unsaved; startClosing relies on the false result.
        _task->writeElectrodeCoordinateData();
    } catch (const std::exception& e) {
        Failed("btnSaveChangesClick", e, "The electrode coordinates were not saved; the stored ones are unchanged. ");
        return false;
    }
    m_grid->SetModified(false);
    btnSaveChanges->setEnabled(false);
    return true;
}

void TViewElectrodeArrayDataInTableTool::btnSaveChangesClick()
{
    Save();
}

void TViewElectrodeArrayDataInTableTool::ClearDataButtonClick()
{
    // With nothing to clear, no question is asked.
    if (!_task->hasElectrodeCoordinateData())
        return;
    if (Notifier().Ask("Are you sure you want to clear all data?") != TAnswer::aYes)
        return;
    // The flag is cleared only when the clear succeeds; reload runs either way, so the table shows
    // what the task holds now.
    try {
        _task->clearElectrodeCoordinateData();
        m_grid->SetModified(false);
        btnSaveChanges->setEnabled(false);
    } catch (const std::exception& e) {
        Failed("ClearDataButtonClick", e, "The electrode coordinates could not be cleared: ");
    }
    reload();
}

void TViewElectrodeArrayDataInTableTool::DeleteLayoutClick()
{
    // Deleting needs the task to have coordinate data and the grid to show a layout.
    if (!_task->hasElectrodeCoordinateData() || !m_grid->Layout())
        return;
    if (Notifier().Ask("Are you sure you want to delete current layout?") != TAnswer::aYes)
        return;
    try {
        // The task stores the remaining layouts, edits included.
        _task->removeElectrodeCoordinateLayout(m_grid->Layout());
        m_grid->SetModified(false);
        btnSaveChanges->setEnabled(false);
    } catch (const std::exception& e) {
        Failed("DeleteLayoutClick", e, "The layout could not be deleted: ");
    }
    reload();
}

void TViewElectrodeArrayDataInTableTool::ImportFromFileButtonClick()
{
    // The busy cursor is held for the whole function, including the time the file dialog is open.
    BusyCursor busy;
    TFileDialogRequest request;
    request.Filter = "Electrode coordinate files|*.xyz";
    // The topography text filter is added only when the task is not a BT task.
    if (!_task->isBTTask())
        request.Filter += std::string("|Topography text files|*") + ".txt";
    request.InitialDir = AppIni().LastUsedDir();
    const std::optional<std::string> file = Dialogs().OpenFile(request);
    if (!file)
        return;
    try {
        // An accepted import clears the flag. A rejected file sets the flag back to its value
        // before the call and shows an error. In both cases the folder is remembered; it is not
        // remembered when the import throws.
        const bool wasModified = m_grid->Modified();
        if (_task->createElectrodeCoordinateDataFromFile(*file))
            m_grid->SetModified(false);  // the import stores the whole list
        else {
            m_grid->SetModified(wasModified);
            Notifier().Error("Invalid fileformat in file  " + std::filesystem::path(*file).filename().string() + " !");
        }
        AppIni().SetLastUsedDir(std::filesystem::path(*file).parent_path().string());
    } catch (const std::exception& e) {
        Failed("ImportFromFileButtonClick", e, "The coordinate file could not be imported: ");
    }
    // Whatever the outcome, the Save button follows the grid's flag.
    btnSaveChanges->setEnabled(m_grid->Modified());
    reload();
}

void TViewElectrodeArrayDataInTableTool::startClosing()
{
    // Nothing is asked when the grid was never built or has no changes.
    if (!m_grid || !m_grid->Modified())
        return;
    try {
        if (Notifier().Ask("The electrode coordinates of task " + _task->Name() +
                           " have changes that are not saved. Save them?") == TAnswer::aYes) {
            // Only a successful save returns here; a No answer or a failed save goes on to read
            // the stored coordinates back. Exceptions are logged only, neither shown nor passed
            // on.
            if (Save())
                return;
        }
        // Dropped (or not savable): the task goes back to what is stored, so
        // that exports do not use coordinates the user never saved.
        _task->readElectrodeCoordinateData();
        m_grid->SetModified(false);
    } catch (const std::exception& e) {
        AppErrors().Add(eErrorUnknown, eErrSevWarning, e.what(), kUnit, "startClosing", e);
    }
}

}  // namespace qv
