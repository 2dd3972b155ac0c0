/*
 * Builds and runs the pseudosection settings dialog. The constructor lays out three tab pages,
 * fills them from the logic's fields, then connects the handlers. Title, direction and limit
 * widgets go through the shared TSectionPropertyEdits, and PullFields and ShowFields add the axis
 * unit captions. Each Auto toggle and each Apply first pulls every widget into the logic's fields,
 * so typed values survive a refresh. Apply closes the dialog only when the logic accepts the
 * fields.
 */
#include "views/PseudoSectionSettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "model/InternalTask.h"
#include "model/ui/QtUserInteraction.h"
#include "views/PseudoSectionPropertyEdits.h"

namespace qv {

// The logic is built from the diagram and the task's electrode spacing along X before any control
// exists.
TfrmPseudoSectionSettings::TfrmPseudoSectionSettings(QWidget* owner, TCadSurfaceDiagram2D& diagram,
                                                     TInternalTask& task)
    : QDialog(owner), m_logic(diagram, task.ElectrodeSpacing().X)
{
    setObjectName(QStringLiteral("frmPseudoSectionSettings"));
    setWindowTitle(QStringLiteral("Pseudosection settings"));
    setWindowFlag(Qt::Tool);
    // ShowFields dereferences every widget pointer, so BuildControls must run first. The handlers
    // are connected only after the first fill.
    BuildControls();
    ShowFields();
    // Both Auto boxes share AutoCheckClick; the flag says which axis's setting to change.
    connect(AutoXCheck, &QCheckBox::toggled, this, [this] { AutoCheckClick(true); });
    connect(AutoYCheck, &QCheckBox::toggled, this, [this] { AutoCheckClick(false); });
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    // Cancel only rejects. Nothing is pulled or applied.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmPseudoSectionSettings::BuildControls()
{
    auto* outer = new QVBoxLayout(this);
    pages = Named(new QTabWidget(this), "PageControl");
    outer->addWidget(pages, 1);

    auto* general = new QWidget;
    auto* g = new QGridLayout(general);
    g->addWidget(new QLabel(QStringLiteral("Title:")), 0, 0);
    txtTitle = Named(new QLineEdit(general), "txtTitle");
    g->addWidget(txtTitle, 0, 1, 1, 5);
    g->addWidget(new QLabel(QStringLiteral("Subtitle:")), 1, 0);
    txtSubtitle = Named(new QLineEdit(general), "txtSubtitle");
    g->addWidget(txtSubtitle, 1, 1, 1, 5);
    g->addWidget(new QLabel(QStringLiteral("Directions:")), 2, 0);
    g->addWidget(new QLabel(QStringLiteral("Left")), 2, 1);
    // Here the direction combos take free text (true), unlike the panel's combos, which keep to
    // the listed directions.
    cboDirectionLeft = MakeDirectionCombo(general, "cboDirectionLeft", true);
    g->addWidget(cboDirectionLeft, 2, 2);
    g->addWidget(new QLabel(QStringLiteral("Right")), 2, 3);
    cboDirectionRight = MakeDirectionCombo(general, "cboDirectionRight", true);
    g->addWidget(cboDirectionRight, 2, 4);
    g->addWidget(new QLabel(QStringLiteral("Size")), 3, 1);
    txtDirectionTextSize = Named(new QLineEdit(general), "txtDirectionTextSize");
    g->addWidget(txtDirectionTextSize, 3, 2);
    cbDirectionsVisible = Named(new QCheckBox(QStringLiteral("Visible"), general), "cbDirectionsVisible");
    g->addWidget(cbDirectionsVisible, 3, 3, 1, 2);
    g->setRowStretch(4, 1);

    auto* limits = new QWidget;
    auto* l = new QGridLayout(limits);
    l->addWidget(new QLabel(QStringLiteral("Min")), 0, 1);
    l->addWidget(new QLabel(QStringLiteral("Max")), 0, 2);
    l->addWidget(new QLabel(QStringLiteral("X limits")), 1, 0);
    XMinEdit = Named(new QLineEdit(limits), "XMinEdit");
    XMaxEdit = Named(new QLineEdit(limits), "XMaxEdit");
    AutoXCheck = Named(new QCheckBox(QStringLiteral("Auto"), limits), "AutoXCheck");
    l->addWidget(XMinEdit, 1, 1);
    l->addWidget(XMaxEdit, 1, 2);
    l->addWidget(AutoXCheck, 1, 3);
    l->addWidget(new QLabel(QStringLiteral("Y limits")), 2, 0);
    YMinEdit = Named(new QLineEdit(limits), "YMinEdit");
    YMaxEdit = Named(new QLineEdit(limits), "YMaxEdit");
    AutoYCheck = Named(new QCheckBox(QStringLiteral("Auto"), limits), "AutoYCheck");
    l->addWidget(YMinEdit, 2, 1);
    l->addWidget(YMaxEdit, 2, 2);
    l->addWidget(AutoYCheck, 2, 3);
    l->addWidget(new QLabel(QStringLiteral("Label interval")), 3, 0);
    txtLabelIntervalX = Named(new QLineEdit(limits), "txtLabelIntervalX");
    txtLabelIntervalY = Named(new QLineEdit(limits), "txtLabelIntervalY");
    l->addWidget(txtLabelIntervalX, 3, 1);
    l->addWidget(txtLabelIntervalY, 3, 2);
    l->addWidget(new QLabel(QStringLiteral("Vertical exaggeration")), 4, 0);
    txtVerticalExaggeration = Named(new QLineEdit(limits), "txtVerticalExaggeration");
    l->addWidget(txtVerticalExaggeration, 4, 1);
    l->addWidget(new QLabel(QStringLiteral("Label size")), 5, 0);
    txtGeometricalLabelSize = Named(new QLineEdit(limits), "txtGeometricalLabelSize");
    l->addWidget(txtGeometricalLabelSize, 5, 1);
    l->setRowStretch(6, 1);
    {
        // The form starts with both boxes checked and the limits disabled.
        const QSignalBlocker bx(AutoXCheck), by(AutoYCheck);
        AutoXCheck->setChecked(true);
        AutoYCheck->setChecked(true);
    }

    auto* labels = new QWidget;
    auto* b = new QGridLayout(labels);
    b->addWidget(new QLabel(QStringLiteral("X labels")), 0, 0);
    cboLabelVisibleX = Named(new QCheckBox(QStringLiteral("Visible"), labels), "cboLabelVisibleX");
    txtLabelsTextX = Named(new QLineEdit(labels), "txtLabelsTextX");
    b->addWidget(cboLabelVisibleX, 0, 1);
    b->addWidget(new QLabel(QStringLiteral("Unit")), 0, 2);
    b->addWidget(txtLabelsTextX, 0, 3);
    b->addWidget(new QLabel(QStringLiteral("Y labels")), 1, 0);
    cboLabelVisibleY = Named(new QCheckBox(QStringLiteral("Visible"), labels), "cboLabelVisibleY");
    txtLabelsTextY = Named(new QLineEdit(labels), "txtLabelsTextY");
    b->addWidget(cboLabelVisibleY, 1, 1);
    b->addWidget(new QLabel(QStringLiteral("Unit")), 1, 2);
    b->addWidget(txtLabelsTextY, 1, 3);
    b->setRowStretch(2, 1);

    // Aggregate initialisation pairs these widgets with the struct's members by position. The
    // order must follow the struct: Title, SubTitle, DirectionLeft, DirectionRight,
    // DirectionTextSize, DirectionsVisible, XMin … LabelSize. Swapping two line edits would
    // compile and silently exchange their fields.
    m_edits = {txtTitle, txtSubtitle, cboDirectionLeft, cboDirectionRight, txtDirectionTextSize, cbDirectionsVisible,
               XMinEdit, XMaxEdit, YMinEdit, YMaxEdit, txtLabelIntervalX, txtLabelIntervalY,
               txtVerticalExaggeration, txtGeometricalLabelSize};

    pages->addTab(general, QStringLiteral("General info"));
    pages->addTab(limits, QStringLiteral("Geometrical limits"));
    // The Labels page is built and filled but its tab is hidden. Its captions and visibility boxes
    // still pass through ShowFields and PullFields unchanged.
    const int labelsPage = pages->addTab(labels, QStringLiteral("Labels"));
    pages->setTabVisible(labelsPage, false);
    // The dialog opens on the limits page.
    pages->setCurrentWidget(limits);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnApply = Named(new QPushButton(QStringLiteral("&Apply"), this), "btnApply");
    btnCancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel");
    // As the default button, Apply is pressed by Enter in any edit.
    btnApply->setDefault(true);
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);
    resize(498, 305);
}

void TfrmPseudoSectionSettings::ShowFields()
{
    const TSectionPropertyFields& f = m_logic.Fields();
    // Without these blockers, setChecked below would call AutoCheckClick, which calls ShowFields
    // again.
    const QSignalBlocker bx(AutoXCheck), by(AutoYCheck);
    m_edits.Show(f);
    AutoXCheck->setChecked(m_logic.AutoX());
    AutoYCheck->setChecked(m_logic.AutoY());
    // Limits are enabled from the logic's auto flags, the same values just put into the boxes.
    m_edits.EnableLimits(m_logic.AutoX(), m_logic.AutoY());
    cboLabelVisibleX->setChecked(f.LabelUnitXVisible);
    cboLabelVisibleY->setChecked(f.LabelUnitYVisible);
    txtLabelsTextX->setText(QStr(f.LabelUnitX));
    txtLabelsTextY->setText(QStr(f.LabelUnitY));
}

// The edits are written straight into the logic's field record, which it holds by reference.
void TfrmPseudoSectionSettings::PullFields()
{
    TSectionPropertyFields& f = m_logic.Fields();
    m_edits.Read(f);
    f.LabelUnitXVisible = cboLabelVisibleX->isChecked();
    f.LabelUnitYVisible = cboLabelVisibleY->isChecked();
    f.LabelUnitX = StdStr(txtLabelsTextX->text());
    f.LabelUnitY = StdStr(txtLabelsTextY->text());
}

void TfrmPseudoSectionSettings::AutoCheckClick(bool xAxis)
{
    // What the user typed elsewhere stays; the box's axis shows the new limits.
    PullFields();
    // Only the toggled axis changes. For example, unchecking Auto X leaves the logic's Y setting
    // as it was.
    if (xAxis)
        m_logic.SetAutoX(AutoXCheck->isChecked());
    else
        m_logic.SetAutoY(AutoYCheck->isChecked());
    ShowFields();
}

void TfrmPseudoSectionSettings::btnApplyClick()
{
    PullFields();
    // When Apply returns false, the dialog stays open with the user's entries intact.
    if (m_logic.Apply())
        accept();
}

}  // namespace qv
