/*
 * A modal Qt dialog for exporting a task. It shows the export options and hands every user action
 * to a TExportDialogLogic object, which holds the state. Each handler passes the action to the
 * logic and then calls Refresh, which rewrites all controls from the logic's Controls() with their
 * signals blocked, so these updates do not re-enter the handlers. The exporter is wrapped so that
 * a busy cursor shows while it runs, and its messages and questions appear under the normal
 * cursor. The logic is activated once, on the first show, and it gets file names through a
 * save-file dialog passed to it as a chooser.
 */
#include "controllers/ui/ExportForm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <string_view>
#include <vector>

#include "model/UserNotifier.h"
#include "model/ui/ContentScrollArea.h"

namespace qv {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Pairs a widget's object name with its caption.
struct TBoxInfo {
    const char* Name;
    const char* Caption;
};

// In the order of `TExportBox`.
constexpr TBoxInfo kBoxes[ExportBoxCount] = {
    {"cbAllArrays", "All arrays"},
    {"cbNestedArrays", "Nested array"},
    {"cbReciprocalNested", "Reciprocal nested array"},
    {"cbDipoleDipole", "Dipole-Dipole"},
    {"cbPoleDipole", "Pole-Dipole"},
    {"cbPolePole", "Pole-Pole"},
    {"cbGamma", "Gamma"},
    {"cbAcceptNegative", "Accept negative resistivity data"},
    {"cbIncludeIPData", "Include IP data"},
    {"cbPadBHData", "Pad BH-data with NULL (XOLLOG)"},
    {"cbIncludeSandM", "Include settings and measurements (TXT)"},
    {"cbExportVisibleColumns", "Export only visible columns (TXT)"},
    {"cbExportIPinmsec", "Export IP in msec"},
};

// In the order of `TExportFileType`.
constexpr TBoxInfo kFileTypes[ExportFileTypeCount] = {
    {"rbTXT", "Text file (.txt)"},
    {"rbUSF", "Universal Sounding Format (.usf)"},
    {"rb2Dinv", "Res2Dinv (.dat)"},
    {"rb3Dinv", "Res3Dinv (.dat)"},
    {"rbBERT", "BERT/GIMLi Unified Data Format (.udf) "},
    {"rbXOLLOG", "XOLLOG (.las)"},
    {"rbtnAGSIni", "AGS Workbench Inifile (.ini)"},
};

// Indexed like m_windowModes; the index is what ChooseWindowMode receives in Connect.
constexpr TBoxInfo kWindowModes[3] = {
    {"rbExportAllWindows", "Export all"},
    {"rbSumIPWindows", "Sum IP windows"},
    {"rbExportIndividualIPWindow", "Export individual time window"},
};

// Indexed like m_topography; the index is what ChooseTopography receives in Connect.
constexpr TBoxInfo kTopography[3] = {
    {"rbnNoTopography", "Don't use topography"},
    {"rbnLocalCoordinates", "Use local coordinates"},
    {"rbnUseECData", "Use world coordinates :"},
};

// The widget is created with a Qt parent, which takes ownership; adding it to a layout later may
// move it to another parent.
template <class W>
W* Make(QWidget* parent, const TBoxInfo& info)
{
    auto* w = new W(QString::fromUtf8(info.Caption), parent);
    w->setObjectName(QString::fromUtf8(info.Name));
    return w;
}

QSpinBox* MakeSpin(QWidget* parent, const char* name)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromUtf8(name));
    // One change per finished entry: typing "12" must not pass through 1.
    spin->setKeyboardTracking(false);
    spin->setMinimumWidth(56);
    return spin;
}

// Checks button `index` of an exclusive set, or none for an index outside it.
// Tab enters the set at its checked button, the arrow keys move within it.
template <std::size_t N>
void CheckRadio(const std::array<QRadioButton*, N>& buttons, int index)
{
    // Only a valid index counts as a checked button; -1 or a value past the set unchecks them all.
    const bool anyChecked = index >= 0 && index < int(N);
    for (std::size_t i = 0; i < N; ++i) {
        QRadioButton* b = buttons[i];
        const QSignalBlocker block(b);
        if (int(i) == index) {
            b->setChecked(true);
        } else if (b->isChecked()) {
            // An exclusive button cannot be unchecked directly.
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(true);
        }
        // Qt otherwise keeps the first button of the set as its tab stop.
        const bool tabStop = !anyChecked || int(i) == index;
        b->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

// The range is set before the value so that a value valid only in the new range is not clamped by
// the old one. Blocking signals keeps this from reaching the logic as a user change.
void ShowSpin(QSpinBox* spin, const TSpinControl& c)
{
    const QSignalBlocker block(spin);
    spin->setRange(c.Minimum, c.Maximum);
    spin->setValue(c.Value);
    spin->setEnabled(c.Enabled);
}

// A cursor over the whole program for the lifetime of the object.
class OverrideCursor {
public:
    // Qt keeps override cursors on a stack and restore removes the latest, so nested objects
    // restore in reverse order of creation.
    explicit OverrideCursor(Qt::CursorShape shape) { QApplication::setOverrideCursor(shape); }
    ~OverrideCursor() { QApplication::restoreOverrideCursor(); }
    OverrideCursor(const OverrideCursor&) = delete;
    OverrideCursor& operator=(const OverrideCursor&) = delete;
};

// Passes messages and questions on with the normal cursor over them: a writer
// may ask or warn while the busy cursor is up.
class NormalCursorNotifier final : public UserNotifier {
public:
    explicit NormalCursorNotifier(UserNotifier& inner) : m_inner(inner) {}
    void Show(TMessageKind kind, std::string_view text, std::string_view caption) override
    {
        // Pushes an arrow cursor over the busy one for the duration of the message; when it is
        // popped, the busy cursor shows again.
        const OverrideCursor normal(Qt::ArrowCursor);
        m_inner.Show(kind, text, caption);
    }
    TAnswer Ask(std::string_view text, bool withCancel, std::string_view caption) override
    {
        const OverrideCursor normal(Qt::ArrowCursor);
        return m_inner.Ask(text, withCancel, caption);
    }

private:
    UserNotifier& m_inner;
};

// Runs `work` under the busy cursor.
template <class F>
auto WhileBusy(F&& work)
{
    // The objects are destroyed in reverse order, so the wrapping notifier goes away before the
    // busy cursor is restored. The wrapper passes messages on to whatever Notifier() returned when
    // the work started.
    const OverrideCursor busy(Qt::WaitCursor);
    NormalCursorNotifier notifier(Notifier());
    const ScopedNotifier scoped(notifier);
    return work();
}

TTaskExporter WithBusyCursor(TTaskExporter exporter)
{
    // An empty exporter falls back to ExportTaskToFile.
    if (!exporter)
        exporter = ExportTaskToFile;
    // The exporter is moved into the returned function, and every call runs under WhileBusy.
    return [exporter = std::move(exporter)](TInternalTask& task, const std::filesystem::path& file,
                                            const std::string& project, TExportFormats format) {
        return WhileBusy([&] { return exporter(task, file, project, format); });
    };
}

}  // namespace

TExportForm::TExportForm(QWidget* parent, TProjectHandler& handler, const std::string& projectName,
                         TInternalTask& task)
    : TExportForm(parent, ProjectHandlerExporter(handler), projectName, task)
{
}

// The chooser and the controls must exist before Connect and Refresh use them. Refresh runs after
// sizing so that the controls first show the logic's state.
TExportForm::TExportForm(QWidget* parent, TTaskExporter exporter, const std::string& projectName, TInternalTask& task)
    : QDialog(parent), m_logic(task, projectName, WithBusyCursor(std::move(exporter)))
{
    setObjectName(QStringLiteral("ExportForm"));
    setWindowTitle(Q(m_logic.Caption()));
    setModal(true);
    m_chooser = SaveFileDialogChooser();
    BuildControls();
    Connect();
    // Its design size, or larger where its options need more and the screen has it.
    resize(QSize(765, 419).expandedTo(sizeHint()));
    Refresh();
}

void TExportForm::BuildControls()
{
    auto* group1 = new QGroupBox(tr("Data filter options"), this);
    group1->setObjectName(QStringLiteral("GroupBox1"));
    // The boxes are created with the dialog as parent and then placed in layouts; the IP-in-msec
    // box goes to the IP group rather than the filter group.
    for (int i = 0; i < ExportBoxCount; ++i)
        m_boxes[std::size_t(i)] = Make<QCheckBox>(this, kBoxes[i]);
    auto* filterLayout = new QVBoxLayout(group1);
    filterLayout->setSpacing(3);
    // Relies on the array-type boxes having consecutive numbers from ebAllArrays to ebGamma.
    for (int b = ebAllArrays; b <= ebGamma; ++b)
        filterLayout->addWidget(m_boxes[std::size_t(b)]);
    filterLayout->addSpacing(8);
    for (int b : {ebAcceptNegative, ebIncludeIPData, ebPadBHData, ebIncludeSandM, ebExportVisibleColumns})
        filterLayout->addWidget(m_boxes[std::size_t(b)]);
    lblFiltered = new QLabel(QStringLiteral("Filtered datapoints:"), group1);
    lblFiltered->setObjectName(QStringLiteral("lblFiltered"));
    filterLayout->addSpacing(8);
    filterLayout->addWidget(lblFiltered);
    filterLayout->addStretch(1);

    auto* group2 = new QGroupBox(tr("IP windows export options"), this);
    group2->setObjectName(QStringLiteral("GroupBox2"));
    for (int i = 0; i < 3; ++i)
        m_windowModes[std::size_t(i)] = Make<QRadioButton>(group2, kWindowModes[i]);
    spnStartWindow = MakeSpin(group2, "spnStartWindow");
    Label1 = new QLabel(QStringLiteral("through"), group2);
    Label1->setObjectName(QStringLiteral("Label1"));
    spnEndWindow = MakeSpin(group2, "spnEndWindow");
    spnSingleWindow = MakeSpin(group2, "spnSingleWindow");
    auto* ipLayout = new QGridLayout(group2);
    ipLayout->setVerticalSpacing(3);
    ipLayout->addWidget(m_windowModes[ewmAll], 0, 0, 1, 4);
    ipLayout->addWidget(m_windowModes[ewmSum], 1, 0, 1, 4);
    ipLayout->addWidget(spnStartWindow, 2, 1);
    ipLayout->addWidget(Label1, 2, 2);
    ipLayout->addWidget(spnEndWindow, 2, 3);
    ipLayout->addWidget(m_windowModes[ewmSingle], 3, 0, 1, 4);
    ipLayout->addWidget(spnSingleWindow, 4, 1);
    ipLayout->addWidget(m_boxes[ebExportIPinmsec], 5, 0, 1, 4);
    ipLayout->setColumnMinimumWidth(0, 14);
    ipLayout->setColumnStretch(4, 1);

    auto* topographyGroupBox = new QGroupBox(tr("Coordinate export options"), this);
    topographyGroupBox->setObjectName(QStringLiteral("topographyGroupBox"));
    for (int i = 0; i < 3; ++i)
        m_topography[std::size_t(i)] = Make<QRadioButton>(topographyGroupBox, kTopography[i]);
    cmbboxECLayout = new QComboBox(topographyGroupBox);
    cmbboxECLayout->setObjectName(QStringLiteral("cmbboxECLayout"));
    cmbboxECLayout->setMinimumWidth(160);
    cmbboxECLayout->view()->setMinimumWidth(300);
    auto* topoLayout = new QGridLayout(topographyGroupBox);
    topoLayout->setVerticalSpacing(3);
    topoLayout->addWidget(m_topography[etoNone], 0, 0, 1, 2);
    topoLayout->addWidget(m_topography[etoLocal], 1, 0, 1, 2);
    topoLayout->addWidget(m_topography[etoWorld], 2, 0, 1, 2);
    topoLayout->addWidget(cmbboxECLayout, 3, 1);
    topoLayout->setColumnMinimumWidth(0, 14);
    topoLayout->setColumnStretch(1, 1);

    auto* group3 = new QGroupBox(tr("Filetype"), this);
    group3->setObjectName(QStringLiteral("GroupBox3"));
    auto* typeLayout = new QVBoxLayout(group3);
    typeLayout->setSpacing(3);
    for (int i = 0; i < ExportFileTypeCount; ++i) {
        m_fileTypes[std::size_t(i)] = Make<QRadioButton>(group3, kFileTypes[i]);
        typeLayout->addWidget(m_fileTypes[std::size_t(i)]);
    }
    lblNote = new QLabel(QStringLiteral("Note! The task has sessions with values that differ. Values from the first "
                                        "session will be included in the ini-file."),
                         group3);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    lblNote->setVisible(false);
    typeLayout->addSpacing(6);
    typeLayout->addWidget(lblNote);
    typeLayout->addStretch(1);

    auto* Label3 =
        new QLabel(QStringLiteral("Note: You can filter datapoints individually in table view  before export"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    btnExport = new QPushButton(QStringLiteral("&Export"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExport->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* middle = new QVBoxLayout;
    middle->addWidget(group2);
    middle->addWidget(topographyGroupBox);
    middle->addStretch(1);
    auto* groups = new QHBoxLayout;
    groups->addWidget(group1, 10);
    groups->addLayout(middle, 9);
    groups->addWidget(group3, 9);
    // On a screen lower or narrower than the dialog the options scroll, and
    // the note wraps, so "Export" and "Cancel" stay in sight.
    auto* options = new QWidget;
    options->setObjectName(QStringLiteral("pnlExportOptions"));
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    optionsLayout->addLayout(groups, 1);
    auto* scroll = new TContentScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrExportOptions"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(options);
    Label3->setWordWrap(true);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label3, 1);
    bottom->addWidget(btnExport);
    bottom->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(scroll, 1);
    main->addLayout(bottom);

    // Tab through the columns from left to right, each from top to bottom.
    std::vector<QWidget*> order;
    // This range takes every filter box up to ebExportVisibleColumns; the IP-in-msec box is added
    // later with its group.
    for (int b = ebAllArrays; b <= ebExportVisibleColumns; ++b)
        order.push_back(m_boxes[std::size_t(b)]);
    order.insert(order.end(), {m_windowModes[ewmAll], m_windowModes[ewmSum], spnStartWindow, spnEndWindow,
                               m_windowModes[ewmSingle], spnSingleWindow, m_boxes[ebExportIPinmsec]});
    order.insert(order.end(), m_topography.begin(), m_topography.end());
    order.push_back(cmbboxECLayout);
    order.insert(order.end(), m_fileTypes.begin(), m_fileTypes.end());
    order.insert(order.end(), {btnExport, btnCancel});
    // Chains each widget to the next, which gives the tab order built above.
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TExportForm::Connect()
{
    for (int i = 0; i < ExportBoxCount; ++i) {
        // clicked is emitted only for user actions, not for setChecked, so Refresh setting a box
        // does not call back into the logic.
        connect(m_boxes[std::size_t(i)], &QCheckBox::clicked, this, [this, i](bool checked) {
            m_logic.ClickBox(TExportBox(i), checked);
            Refresh();
        });
    }
    for (int i = 0; i < 3; ++i) {
        connect(m_windowModes[std::size_t(i)], &QRadioButton::clicked, this, [this, i] {
            m_logic.ChooseWindowMode(i);
            Refresh();
        });
        connect(m_topography[std::size_t(i)], &QRadioButton::clicked, this, [this, i] {
            m_logic.ChooseTopography(i);
            Refresh();
        });
    }
    for (int i = 0; i < ExportFileTypeCount; ++i) {
        connect(m_fileTypes[std::size_t(i)], &QRadioButton::clicked, this, [this, i] {
            m_logic.ChooseFileType(i);
            Refresh();
        });
    }
    const auto bindSpin = [this](QSpinBox* spin, void (TExportDialogLogic::*change)(int)) {
        // With keyboard tracking off, this fires once per finished entry, not on each keystroke.
        connect(spin, &QSpinBox::valueChanged, this, [this, change](int v) {
            (m_logic.*change)(v);
            Refresh();
        });
    };
    bindSpin(spnStartWindow, &TExportDialogLogic::ChangeStartWindow);
    bindSpin(spnEndWindow, &TExportDialogLogic::ChangeEndWindow);
    bindSpin(spnSingleWindow, &TExportDialogLogic::ChangeSingleWindow);
    // activated fires only when the user picks an item, not when Refresh sets the current index.
    connect(cmbboxECLayout, &QComboBox::activated, this, [this](int index) {
        m_logic.ChooseLayout(index);
        Refresh();
    });
    connect(btnExport, &QPushButton::clicked, this, &TExportForm::ExportClicked);
    // reject ends in done, which closes the logic.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TExportForm::setState(const TExportDialogState& state)
{
    m_logic.setState(state);
    Refresh();
}

void TExportForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Once: the dialog shows again after the file dialog closes.
    if (!m_activated) {
        m_activated = true;
        Activate();
    }
}

void TExportForm::Activate()
{
    // The logic's activation runs under the busy cursor; the controls are refreshed afterwards
    // from its results.
    WhileBusy([this] { m_logic.Activate(); });
    Refresh();
}

void TExportForm::ExportClicked()
{
    // A number still being typed counts: Alt+E clicks without taking the focus
    // from the spin box, which passes its text on only when it loses it.
    for (QSpinBox* spin : {spnStartWindow, spnEndWindow, spnSingleWindow})
        spin->interpretText();
    // An exported outcome accepts the dialog and a cancelled one rejects it; any other outcome
    // leaves the dialog open with its controls refreshed.
    const TExportOutcome outcome = m_logic.ExportClicked(m_chooser);
    Refresh();
    if (outcome == TExportOutcome::eoExported)
        accept();
    else if (outcome == TExportOutcome::eoCancelled)
        reject();
}

// accept, reject and the Escape key all end here, so the logic is closed on every way of closing
// the dialog.
void TExportForm::done(int result)
{
    m_logic.Close();
    QDialog::done(result);
}

TFileChooser TExportForm::SaveFileDialogChooser()
{
    // The chooser captures the dialog, so it may be called only while the dialog exists.
    return [this](const TSaveFileRequest& r) -> std::optional<std::string> {
        QFileDialog dialog(this, Q(r.Title), Q(r.Directory));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(Q(r.FilterName) + QStringLiteral(" (") + Q(r.Pattern) + QStringLiteral(")"));
        dialog.setDefaultSuffix(Q(r.DefaultExtension));
        // Proposes the name with its extension; for example, a proposed name "Task1" with the
        // extension "usf" gives "Task1.usf".
        dialog.selectFile(Q(r.ProposedName + "." + r.DefaultExtension));
        // A cancelled dialog, or one returning no file, yields no name.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst().toStdString();
    };
}

void TExportForm::Refresh()
{
    const TExportDialogControls& c = m_logic.Controls();
    for (int i = 0; i < ExportBoxCount; ++i) {
        QCheckBox* box = m_boxes[std::size_t(i)];
        // Blocked so that setting the state here does not reach the logic as a user change.
        const QSignalBlocker block(box);
        box->setChecked(c.Boxes[std::size_t(i)].Checked);
        box->setEnabled(c.Boxes[std::size_t(i)].Enabled);
    }
    lblFiltered->setText(Q(c.FilteredText));

    CheckRadio(m_windowModes, c.WindowMode);
    for (QRadioButton* b : m_windowModes)
        b->setEnabled(c.WindowModeEnabled);
    Label1->setEnabled(c.WindowModeEnabled);
    ShowSpin(spnStartWindow, c.StartWindow);
    ShowSpin(spnEndWindow, c.EndWindow);
    ShowSpin(spnSingleWindow, c.SingleWindow);

    CheckRadio(m_fileTypes, c.FileType);
    for (int i = 0; i < ExportFileTypeCount; ++i)
        m_fileTypes[std::size_t(i)]->setEnabled(c.FileTypeEnabled[std::size_t(i)]);
    lblNote->setVisible(c.NoteVisible);

    CheckRadio(m_topography, c.Topography);
    for (int i = 0; i < 3; ++i)
        m_topography[std::size_t(i)]->setEnabled(c.TopographyEnabled[std::size_t(i)]);
    {
        const QSignalBlocker block(cmbboxECLayout);
        QStringList names;
        for (const std::string& name : c.Layouts)
            names << Q(name);
        QStringList shown;
        for (int i = 0; i < cmbboxECLayout->count(); ++i)
            shown << cmbboxECLayout->itemText(i);
        // The list is rebuilt only when its texts differ, so an unchanged list keeps its items as
        // they are.
        if (shown != names) {
            cmbboxECLayout->clear();
            cmbboxECLayout->addItems(names);
        }
        // An index of -1 leaves the combo box without a current item.
        cmbboxECLayout->setCurrentIndex(c.LayoutIndex);
        cmbboxECLayout->setEnabled(!c.Layouts.empty());
    }
    btnExport->setEnabled(c.ExportEnabled);
}

}  // namespace qv
