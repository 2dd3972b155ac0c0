#pragma once
// The modal dialog in which the user chooses how one task is exported. The
// rules live in `TExportDialogLogic`; this form shows its controls and hands
// the user's clicks to it.

#include <QDialog>
#include <array>
#include <string>

#include "controllers/ExportDialogLogic.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qv {

class TExportForm : public QDialog {
    Q_OBJECT
public:
    // The project handler writes the file.
    TExportForm(QWidget* parent, TProjectHandler& handler, const std::string& projectName, TInternalTask& task);
    // `exporter` writes the file (by default `ExportTaskToFile`).
    TExportForm(QWidget* parent, TTaskExporter exporter, const std::string& projectName, TInternalTask& task);

    void setState(const TExportDialogState& state);
    TExportDialogState getState() const { return m_logic.getState(); }

    // Replaces the save-file dialog (tests answer without one).
    void setFileChooser(TFileChooser chooser) { m_chooser = std::move(chooser); }
    // The save-file dialog the form uses unless told otherwise.
    TFileChooser SaveFileDialogChooser();

    const TExportDialogLogic& Logic() const { return m_logic; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void Connect();
    void Activate();
    void ExportClicked();
    // Shows the logic's controls; the widgets' signals are blocked meanwhile.
    void Refresh();

    TExportDialogLogic m_logic;
    TFileChooser m_chooser;
    bool m_activated = false;

    std::array<QCheckBox*, ExportBoxCount> m_boxes{};
    QLabel* lblFiltered = nullptr;
    std::array<QRadioButton*, 3> m_windowModes{};
    QSpinBox* spnStartWindow = nullptr;
    QLabel* Label1 = nullptr;
    QSpinBox* spnEndWindow = nullptr;
    QSpinBox* spnSingleWindow = nullptr;
    std::array<QRadioButton*, ExportFileTypeCount> m_fileTypes{};
    QLabel* lblNote = nullptr;
    std::array<QRadioButton*, 3> m_topography{};
    QComboBox* cmbboxECLayout = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnCancel = nullptr;
};

}  // namespace qv
