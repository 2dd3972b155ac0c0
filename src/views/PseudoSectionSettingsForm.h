#pragma once
// The small dialog that edits one section diagram's titles, axis limits,
// tick distances, exaggeration and axis captions. `TPseudoSectionSettingsLogic`
// keeps the edited copy; "&Apply" writes it into the diagram and ends the
// dialog, "&Cancel" leaves the diagram as it was.

#include <QDialog>

#include "views/PseudoSectionPropertyEdits.h"
#include "views/logic/PseudoSectionSettingsLogic.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace qv {

class TCadSurfaceDiagram2D;
class TInternalTask;

class TfrmPseudoSectionSettings : public QDialog {
    Q_OBJECT
public:
    // Fills the controls from `diagram`; the task gives the electrode spacing
    // of the automatic X limits. Neither is owned.
    TfrmPseudoSectionSettings(QWidget* owner, TCadSurfaceDiagram2D& diagram, TInternalTask& task);

    const TPseudoSectionSettingsLogic& Logic() const { return m_logic; }

    void btnApplyClick();

private:
    void BuildControls();
    void ShowFields();
    void PullFields();
    void AutoCheckClick(bool xAxis);

    TPseudoSectionSettingsLogic m_logic;
    TSectionPropertyEdits m_edits;
    QTabWidget* pages = nullptr;
    QLineEdit* txtTitle = nullptr;
    QLineEdit* txtSubtitle = nullptr;
    QComboBox* cboDirectionLeft = nullptr;
    QComboBox* cboDirectionRight = nullptr;
    QLineEdit* txtDirectionTextSize = nullptr;
    QCheckBox* cbDirectionsVisible = nullptr;
    QLineEdit* XMinEdit = nullptr;
    QLineEdit* XMaxEdit = nullptr;
    QLineEdit* YMinEdit = nullptr;
    QLineEdit* YMaxEdit = nullptr;
    QCheckBox* AutoXCheck = nullptr;
    QCheckBox* AutoYCheck = nullptr;
    QLineEdit* txtLabelIntervalX = nullptr;
    QLineEdit* txtLabelIntervalY = nullptr;
    QLineEdit* txtVerticalExaggeration = nullptr;
    QLineEdit* txtGeometricalLabelSize = nullptr;
    QCheckBox* cboLabelVisibleX = nullptr;
    QCheckBox* cboLabelVisibleY = nullptr;
    QLineEdit* txtLabelsTextX = nullptr;
    QLineEdit* txtLabelsTextY = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnCancel = nullptr;
};

}  // namespace qv
