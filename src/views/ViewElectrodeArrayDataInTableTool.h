#pragma once
// Keeps the electrode-coordinate layouts of one task: the task's distinct
// electrode positions beside the coordinates of the chosen layout, which the
// user edits, pastes, adds, deletes, imports from a coordinate file, clears
// and saves. The task owns the layouts and stores them; the view edits them.

#include <QAbstractTableModel>
#include <memory>
#include <string>

#include "views/WindowToolBaseFrame.h"
#include "views/logic/ViewElectrodeArrayDataGrid.h"

class QComboBox;
class QTableView;

namespace qv {

class TInternalTask;

// The grid's cells over the layout grid: editable where a layout point is.
class TElectrodeLayoutModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TElectrodeLayoutModel(TElectrodeLayoutGrid& grid, QObject* parent = nullptr);
    void reset();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An edit that does not read as a number is refused and reported.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    // Pastes from the cell at (row, column); refused cells are reported.
    void paste(int row, int column, const std::string& text);

signals:
    void coordinatesChanged();

private:
    TElectrodeLayoutGrid& m_grid;
};

class TViewElectrodeArrayDataInTableTool : public TWindowToolBaseFrame {
    Q_OBJECT
public:
    static std::string MakeCaption(const TInternalProject& project, const TInternalTask& task);

    TViewElectrodeArrayDataInTableTool(TInternalProject* project, TInternalTask* task, QWidget* parent = nullptr);
    ~TViewElectrodeArrayDataInTableTool() override;

    // Unsaved edits are saved or dropped as the user answers; dropped ones
    // are read again from the project database, so the task holds what is
    // stored.
    void startClosing() override;

    void reload();
    void FillLayoutCombo();
    void ShowLayout();
    // Pastes text at the current cell (the first "New X" cell when none).
    void PasteText(const std::string& text);

    void AddLayoutButtonClick();
    void btnSaveChangesClick();
    void ClearDataButtonClick();
    void DeleteLayoutClick();
    void ImportFromFileButtonClick();

    const TElectrodeLayoutGrid& Grid() const { return *m_grid; }

    QTableView* eadProfGrid = nullptr;
    QComboBox* layoutComboBox = nullptr;
    QPushButton* ImportFromFileButton = nullptr;
    QPushButton* btnSaveChanges = nullptr;
    QPushButton* ClearDataButton = nullptr;
    QPushButton* AddLayoutButton = nullptr;
    QPushButton* DeleteLayout = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Save();
    // The grid's frame and vertical scroll bar, beside its columns.
    int GridChromeWidth() const;
    void Failed(const char* proc, const std::exception& e, const std::string& message);

    TInternalTask* _task;
    std::unique_ptr<TElectrodeLayoutGrid> m_grid;
    TElectrodeLayoutModel* m_model = nullptr;
};

}  // namespace qv
