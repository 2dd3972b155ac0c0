/*
 * Runs the storage-folder dialog as a thin view over `TStorageDialogLogic`: the constructor builds
 * the widgets and wires each control to one call on `m_logic`. After every user action `Mirror`
 * copies the logic's state back into the radio buttons, combo box, path label and Ok button, so
 * the logic alone decides what is checked, enabled and shown. `m_mirroring` stops the combo's own
 * change signal from feeding `Mirror`'s writes back into the logic. Ok calls `OkClicked` before
 * accepting, while Cancel only rejects.
 */
#include "app/SettingsForm.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "model/ui/QtUserInteraction.h"

namespace qv {

TfrmSettings::TfrmSettings(QWidget* owner, int base, const std::string& dir,
                           const std::vector<std::string>& treeDirs, const std::string& defaultFolder)
    : QDialog(owner), m_logic(base, dir, treeDirs, defaultFolder)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Tree View Files Path Selection"));

    auto* selCaption = new QLabel(QStringLiteral("Selected Path:"), this);
    lblSelPath = new QLabel(this);
    lblSelPath->setObjectName(QStringLiteral("lblSelPath"));
    lblSelPath->setFrameShape(QFrame::StyledPanel);
    lblSelPath->setFrameShadow(QFrame::Sunken);
    lblSelPath->setTextFormat(Qt::PlainText);
    // A long folder breaks after its slashes rather than widen the dialog past the screen.
    lblSelPath->setWordWrap(true);
    lblSelPath->setMinimumHeight(22);
    lblSelPath->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* group = new QGroupBox(QStringLiteral("Select Path for Tree View Files"), this);
    rbtnShared = new QRadioButton(QStringLiteral("Use &Shared Documents"), group);
    rbtnShared->setObjectName(QStringLiteral("rbtnShared"));
    rbtnFree = new QRadioButton(QStringLiteral("&Browse, or select from the drop-down list, or manually enter a path:"),
                                group);
    rbtnFree->setObjectName(QStringLiteral("rbtnFree"));
    // Neither is ticked for an unknown storage kind.
    auto* kinds = new QButtonGroup(this);
    kinds->setExclusive(false);
    kinds->addButton(rbtnShared);
    kinds->addButton(rbtnFree);
    cboRecent = new QComboBox(group);
    cboRecent->setObjectName(QStringLiteral("cboRecent"));
    cboRecent->setEditable(true);
    // No completer and no insertion: typed text is neither auto-completed nor added to the list,
    // and each keystroke goes to the logic as it stands.
    cboRecent->setCompleter(nullptr);
    cboRecent->setInsertPolicy(QComboBox::NoInsert);
    cboRecent->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    btnBrowse = new QPushButton(QStringLiteral("&..."), group);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setFixedWidth(32);
    auto* groupLayout = new QGridLayout(group);
    groupLayout->addWidget(rbtnShared, 0, 0, 1, 2);
    groupLayout->addWidget(rbtnFree, 1, 0, 1, 2);
    groupLayout->addWidget(cboRecent, 2, 0);
    groupLayout->addWidget(btnBrowse, 2, 1);
    groupLayout->setColumnStretch(0, 1);

    btnInfo = new QPushButton(QStringLiteral("&Info..."), this);
    btnInfo->setObjectName(QStringLiteral("btnInfo"));
    btnSaveSettings = new QPushButton(QStringLiteral("&Ok"), this);
    btnSaveSettings->setObjectName(QStringLiteral("btnSaveSettings"));
    btnSaveSettings->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* selRow = new QHBoxLayout;
    selRow->addWidget(selCaption);
    selRow->addWidget(lblSelPath, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnInfo);
    buttons->addStretch(1);
    buttons->addWidget(btnSaveSettings);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(selRow);
    layout->addWidget(group);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // The list is filled before the signals are connected, so the edit-text changes caused by
    // adding items never reach `ComboTextEdited`.
    for (const std::string& folder : m_logic.RecentFolders())
        cboRecent->addItem(QStr(folder));

    connect(rbtnShared, &QRadioButton::clicked, this, [this] {
        m_logic.SharedClicked();
        Mirror();
    });
    connect(rbtnFree, &QRadioButton::clicked, this, [this] {
        m_logic.FreeClicked();
        Mirror();
    });
    // Every change of the text, typed or pasted, is checked.
    connect(cboRecent, &QComboBox::editTextChanged, this, [this](const QString& text) {
        // Set while `Mirror` writes the edit text; without this guard that write would be reported
        // to the logic as a user edit.
        if (m_mirroring)
            return;
        m_logic.ComboTextEdited(StdStr(text));
        Mirror();
    });
    // `activated` fires only for a pick from the list, so the chosen entry's text goes to
    // `ComboChosen` rather than `ComboTextEdited`.
    connect(cboRecent, &QComboBox::activated, this, [this](int index) {
        m_logic.ComboChosen(StdStr(cboRecent->itemText(index)));
        Mirror();
    });
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        m_logic.BrowseClicked();
        Mirror();
        // Focus moves to Ok only when the browsed folder made it enabled, so Enter then confirms
        // the choice.
        if (btnSaveSettings->isEnabled())
            btnSaveSettings->setFocus();
    });
    connect(btnInfo, &QPushButton::clicked, this, [this] { m_logic.InfoClicked(); });
    connect(btnSaveSettings, &QPushButton::clicked, this, [this] {
        m_logic.OkClicked();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Brings every control into line with the state the logic was built with.
    Mirror();
    // `adjustSize` settles the height the layout needs; only the width is then forced.
    adjustSize();
    // 613 wide where the screen has room; on a narrower one as wide as its controls need.
    resize(613, height());
}

void TfrmSettings::Mirror()
{
    // Set before any widget is touched, because `setEditText` and `setCurrentIndex` emit
    // `editTextChanged`.
    m_mirroring = true;
    rbtnShared->setChecked(m_logic.SharedChecked());
    rbtnFree->setChecked(m_logic.FreeChecked());
    cboRecent->setEnabled(m_logic.ComboEnabled());
    btnBrowse->setEnabled(m_logic.BrowseEnabled());
    const QString combo = QStr(m_logic.ComboText());
    // The text is rewritten only when it differs: replacing identical text while the user types
    // would move the caret to the end on every keystroke.
    if (cboRecent->currentText() != combo) {
        // An exact, case-sensitive match selects the list entry; `setEditText` then still shows
        // the logic's text, whether or not it is in the list.
        const int index = cboRecent->findText(combo, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            cboRecent->setCurrentIndex(index);
        cboRecent->setEditText(combo);
    }
    lblSelPath->setText(QStr(m_logic.SelectedPath()));
    btnSaveSettings->setEnabled(m_logic.OkEnabled());
    m_mirroring = false;
}

void TfrmSettings::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The shared choice focuses its radio button; base values 2 and 3 focus the combo box; any
    // other value leaves focus where Qt put it.
    if (m_logic.InitialTreeBase() == TStorageDialogLogic::kShared)
        rbtnShared->setFocus();
    else if (m_logic.InitialTreeBase() == 2 || m_logic.InitialTreeBase() == 3)
        cboRecent->setFocus();
}

}  // namespace qv
