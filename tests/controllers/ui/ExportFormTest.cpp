/*
 * Tests the export dialog by driving it with real mouse clicks and key presses, then checking
 * captions, which widgets are enabled, tab order, the filter the dialog writes into the task's
 * dataset, and how an export ends. Most tests open a task from the shared ExportDialogProject and
 * build the form through Open, whose writer only records each file and format in m_calls and
 * reports success. Tests replace the file chooser with a lambda so no save dialog blocks them,
 * except the last one, which shows the real dialog and closes it from a timer. SetUp gives every
 * test its own ini file, so any LastExportDir a test reads was written during that test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <iterator>

#include "controllers/ExportDialogProject.h"
#include "controllers/ProjectHandler.h"
#include "controllers/ui/ExportForm.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "support/RecordingNotifier.h"

namespace qv {
namespace {

using test::ExportDialogProject;

// One recorded call of the export writer: where it was told to write and in which format.
struct ExportCall {
    std::filesystem::path File;
    TExportFormats Format;
};

class ExportFormTest : public ::testing::Test {
protected:
    // A fresh temp folder per test keeps ini values from leaking between tests; ScopedAppIni makes
    // this ini the one the form reads and writes, which is how a test can check LastExportDir
    // through m_ini.
    void SetUp() override
    {
        m_ini = std::make_unique<TAppIni>(test::makeTempFolder("ini") / "VantrelApp.ini");
        m_scopedIni = std::make_unique<ScopedAppIni>(*m_ini);
        m_notifier.Messages.clear();
    }

    // A function-local static, so the project is built once, on first use, and shared by every
    // test; a test that must damage its project makes its own ExportDialogProject instead.
    static ExportDialogProject& Project()
    {
        static ExportDialogProject project;
        return project;
    }

    // A form whose writer only records what it was asked.
    std::unique_ptr<TExportForm> Open(TInternalTask& task, const TExportDialogState& state = {})
    {
        // The writer returns true so the form treats every export as written; the state is applied
        // before the form is shown, and the default {} is used when a test passes none.
        auto form = std::make_unique<TExportForm>(
            nullptr,
            [this](TInternalTask&, const std::filesystem::path& file, const std::string&, TExportFormats format) {
                m_calls.push_back({file, format});
                return true;
            },
            "Survey", task);
        form->setState(state);
        form->show();
        return form;
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void; a missing widget records a failure naming it and yields nullptr, so callers
    // that go on to dereference must check first.
    template <class W>
    static W* Child(QWidget& form, const char* name)
    {
        W* w = form.findChild<W*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // The next widget that Tab can reach.
    static QWidget* NextTabStop(QWidget* w)
    {
        // Walks the focus chain until it comes back round to w and returns nullptr if nothing
        // qualifies. It skips widgets without Tab focus, disabled or hidden ones, and those with a
        // focus proxy, since focus would go to the proxy. This reads only the static chain; real
        // Tab handling inside radio groups is tested with key presses in
        // TabEntersEachSetOfButtonsAtTheCheckedOne.
        for (QWidget* next = w->nextInFocusChain(); next && next != w; next = next->nextInFocusChain()) {
            if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled() && next->isVisible() && !next->focusProxy())
                return next;
        }
        return nullptr;
    }

    static void Click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        // Clicks 8 pixels from the left edge, at mid-height, to stay on the indicator side, which
        // check boxes and radio buttons react to even when the widget is stretched wider than its
        // caption.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }

    // Members are built in declaration order and destroyed in reverse, so m_notifier exists before
    // m_scopedNotifier refers to it and outlives it.
    ScopedAppErrors m_errors;
    test::RecordingNotifier m_notifier;
    ScopedNotifier m_scopedNotifier{m_notifier};
    // m_ini is declared before m_scopedIni for the same reason: the scope ends before the ini it
    // points at is destroyed.
    std::unique_ptr<TAppIni> m_ini;
    std::unique_ptr<ScopedAppIni> m_scopedIni;
    std::vector<ExportCall> m_calls;
};

TEST_F(ExportFormTest, ShowsTheCaptionsAtItsSize)
{
    auto task = Project().Open(Project().IPLine, true);
    auto form = Open(*task);
    // The title is built from the project name passed to Open and the task's name.
    EXPECT_EQ(form->windowTitle(), "Export Project: Survey Task: IP line");
    // 765 x 419 unless the captions need more room in the user's font.
    EXPECT_EQ(form->height(), 419);
    EXPECT_GE(form->width(), 765);
    EXPECT_LE(form->width(), 900);
    EXPECT_TRUE(form->isModal());

    const std::pair<const char*, const char*> buttons[] = {
        {"btnExport", "&Export"},
        {"btnCancel", "&Cancel"},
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
        {"rbExportAllWindows", "Export all"},
        {"rbSumIPWindows", "Sum IP windows"},
        {"rbExportIndividualIPWindow", "Export individual time window"},
        {"cbExportIPinmsec", "Export IP in msec"},
        {"rbTXT", "Text file (.txt)"},
        {"rbUSF", "Universal Sounding Format (.usf)"},
        {"rb2Dinv", "Res2Dinv (.dat)"},
        {"rb3Dinv", "Res3Dinv (.dat)"},
        {"rbBERT", "BERT/GIMLi Unified Data Format (.udf) "},
        {"rbXOLLOG", "XOLLOG (.las)"},
        {"rbtnAGSIni", "AGS Workbench Inifile (.ini)"},
        {"rbnNoTopography", "Don't use topography"},
        {"rbnLocalCoordinates", "Use local coordinates"},
        {"rbnUseECData", "Use world coordinates :"},
    };
    // ASSERT stops the test at the first missing button, since the next lines dereference it.
    for (const auto& [name, caption] : buttons) {
        auto* b = Child<QAbstractButton>(*form, name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text().toStdString(), caption) << name;
        EXPECT_TRUE(b->isVisible()) << name;
    }
    const std::pair<const char*, const char*> groups[] = {
        {"GroupBox1", "Data filter options"},
        {"GroupBox2", "IP windows export options"},
        {"GroupBox3", "Filetype"},
        {"topographyGroupBox", "Coordinate export options"},
    };
    for (const auto& [name, caption] : groups)
        EXPECT_EQ(Child<QGroupBox>(*form, name)->title().toStdString(), caption) << name;
    EXPECT_EQ(Child<QLabel>(*form, "Label1")->text(), "through");
    EXPECT_EQ(Child<QLabel>(*form, "Label3")->text(),
              "Note: You can filter datapoints individually in table view  before export");
    // The note starts hidden; ClicksGoThroughTheLogic shows that it only appears while the AGS ini
    // file type is chosen.
    EXPECT_FALSE(Child<QLabel>(*form, "lblNote")->isVisible());
    EXPECT_EQ(Child<QLabel>(*form, "lblFiltered")->text(), "Filtered datapoints: 0 of " +
                                                               QString::number(task->Dataset().number_of_datapoints()));
    EXPECT_TRUE(Child<QPushButton>(*form, "btnExport")->isDefault());
    auto* layouts = Child<QComboBox>(*form, "cmbboxECLayout");
    EXPECT_EQ(layouts->count(), 2);
    EXPECT_EQ(layouts->itemText(1), "Profile");
    // Tab goes down the left column, then on to the IP options.
    EXPECT_EQ(NextTabStop(Child<QWidget>(*form, "cbExportVisibleColumns")), Child<QWidget>(*form, "rbExportAllWindows"));
    EXPECT_EQ(NextTabStop(Child<QWidget>(*form, "cbExportIPinmsec")), Child<QWidget>(*form, "rbnNoTopography"));
    EXPECT_EQ(NextTabStop(Child<QWidget>(*form, "rbtnAGSIni")), Child<QWidget>(*form, "btnExport"));
    // Every control fits: nothing is squeezed below its own size.
    for (QWidget* w : form->findChildren<QWidget*>()) {
        // Group boxes are left out of the size check.
        if (w->isVisible() && !qobject_cast<QGroupBox*>(w)) {
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
        }
    }
}

TEST_F(ExportFormTest, WidgetsShowWhatTheTaskAllows)
{
    auto hole = Project().Open(Project().Borehole, false);
    auto form = Open(*hole);
    // For this borehole task XOLLOG is the format already chosen, and the formats and options the
    // task cannot use are disabled.
    EXPECT_TRUE(Child<QRadioButton>(*form, "rbXOLLOG")->isChecked());
    for (const char* name : {"rbUSF", "rb2Dinv", "rb3Dinv", "rbBERT", "cbAllArrays", "cbGamma", "cbIncludeIPData",
                             "rbSumIPWindows", "spnStartWindow", "cbExportIPinmsec", "rbnLocalCoordinates"})
        EXPECT_FALSE(Child<QWidget>(*form, name)->isEnabled()) << name;
    for (const char* name : {"rbTXT", "rbXOLLOG", "rbtnAGSIni", "cbPadBHData", "btnExport"})
        EXPECT_TRUE(Child<QWidget>(*form, name)->isEnabled()) << name;
    EXPECT_FALSE(Child<QCheckBox>(*form, "cbIncludeIPData")->isChecked());
}

TEST_F(ExportFormTest, ClicksGoThroughTheLogic)
{
    auto task = Project().OpenMixed();
    auto form = Open(*task);
    auto* all = Child<QCheckBox>(*form, "cbAllArrays");
    auto* label = Child<QLabel>(*form, "lblFiltered");
    EXPECT_TRUE(all->isChecked());
    // The mixed task has 120 points, and 5 are filtered out with every array type allowed.
    EXPECT_EQ(label->text(), "Filtered datapoints: 5 of 120");

    Click(Child<QCheckBox>(*form, "cbPoleDipole"));
    EXPECT_FALSE(all->isChecked());
    // Turning Pole-Dipole off clears All arrays and filters 30 more points (35 − 5).
    EXPECT_EQ(label->text(), "Filtered datapoints: 35 of 120");
    Click(Child<QCheckBox>(*form, "cbPoleDipole"));
    // Turning a single type back on does not check All arrays again, even when every type is on.
    EXPECT_FALSE(all->isChecked());
    Click(all);
    Click(all);  // off, and so every array type off
    EXPECT_FALSE(Child<QCheckBox>(*form, "cbNestedArrays")->isChecked());
    // With every array type off, all 120 points are filtered out.
    EXPECT_EQ(label->text(), "Filtered datapoints: 120 of 120");

    Click(Child<QRadioButton>(*form, "rbtnAGSIni"));
    EXPECT_TRUE(Child<QLabel>(*form, "lblNote")->isVisible());
    Click(Child<QRadioButton>(*form, "rb3Dinv"));
    EXPECT_FALSE(Child<QLabel>(*form, "lblNote")->isVisible());
    EXPECT_TRUE(Child<QRadioButton>(*form, "rb3Dinv")->isChecked());
    EXPECT_FALSE(Child<QRadioButton>(*form, "rbtnAGSIni")->isChecked());
    // The radio buttons are exclusive, and getState reports the chosen type and the cleared All
    // arrays.
    EXPECT_EQ(form->getState().exportType, eftRes3dinv);
    EXPECT_FALSE(form->getState().AllArrays);
}

TEST_F(ExportFormTest, TabEntersEachSetOfButtonsAtTheCheckedOne)
{
    auto task = Project().OpenMixed();
    TExportDialogState s;
    s.exportType = eftAGSIni;
    auto form = Open(*task, s);
    form->activateWindow();
    // Focus and key events only reach an active window, so the test waits for activation before
    // pressing Tab.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Gives Tab focus to the named widget, presses Tab and returns the name of whatever now has
    // focus, or an empty string if nothing does.
    const auto tabFrom = [&](const char* name) -> std::string {
        QWidget* from = Child<QWidget>(*form, name);
        from->setFocus(Qt::TabFocusReason);
        QTest::keyClick(from, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        return now ? now->objectName().toStdString() : std::string();
    };
    // Not the first file type, which Space would then choose.
    EXPECT_EQ(tabFrom("rbnNoTopography"), "rbtnAGSIni");
    // One more Tab leaves the file-type group entirely instead of stepping through its other
    // buttons.
    EXPECT_EQ(tabFrom("rbtnAGSIni"), "btnExport");
    Click(Child<QRadioButton>(*form, "rb3Dinv"));
    // After a click picks another type, Tab enters the group at that button.
    EXPECT_EQ(tabFrom("rbnNoTopography"), "rb3Dinv");
}

TEST_F(ExportFormTest, WindowNumbersStayOrdered)
{
    auto task = Project().Open(Project().IPLine, false);
    TExportDialogState s;
    s.sumIP = ewmSum;
    auto form = Open(*task, s);
    auto* start = Child<QSpinBox>(*form, "spnStartWindow");
    auto* end = Child<QSpinBox>(*form, "spnEndWindow");
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(Child<QSpinBox>(*form, "spnSingleWindow")->isEnabled());
    // In sum mode the range starts at window 1 and ends at window 5, the most this task allows.
    EXPECT_EQ(start->value(), 1);
    EXPECT_EQ(end->value(), 5);
    EXPECT_EQ(end->maximum(), 5);
    end->setValue(3);
    // Start is raised above end (4 > 3) and is held back to 3; lowering end below start (2 < 3) is
    // likewise held at 3, so start never exceeds end.
    start->setValue(4);
    EXPECT_EQ(start->value(), 3);
    end->setValue(2);
    EXPECT_EQ(end->value(), 3);

    // Unchecking Include IP data disables every IP window control, the "through" label included.
    Click(Child<QCheckBox>(*form, "cbIncludeIPData"));
    EXPECT_FALSE(start->isEnabled());
    EXPECT_FALSE(Child<QRadioButton>(*form, "rbSumIPWindows")->isEnabled());
    EXPECT_FALSE(Child<QLabel>(*form, "Label1")->isEnabled());
}

TEST_F(ExportFormTest, AWindowNumberTypedJustBeforeAltEIsExported)
{
    auto task = Project().Open(Project().IPLine, false);
    TExportDialogState s;
    s.sumIP = ewmSingle;
    auto form = Open(*task, s);
    form->setFileChooser(
        [](const TSaveFileRequest&) { return std::optional<std::string>((test::makeTempFolder("out") / "l").string()); });
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto* single = Child<QSpinBox>(*form, "spnSingleWindow");
    single->setFocus(Qt::TabFocusReason);
    single->selectAll();
    // The "4" is typed but the spin box never loses focus before Alt+E, so the export has to read
    // the value still being edited.
    QTest::keyClicks(single, "4");
    QTest::keyClick(single, Qt::Key_E, Qt::AltModifier);
    for (int i = 0; i < 100 && m_calls.empty(); ++i)
        QTest::qWait(10);  // the shortcut animates the click first
    // In single-window mode the one number is written as both the start and the end of the IP sum
    // range.
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(task->Dataset().Filter->StartIPSumWindow, 4);
    EXPECT_EQ(task->Dataset().Filter->EndIPSumWindow, 4);
}

TEST_F(ExportFormTest, ChoosingRes2dinvAndExportingClosesWithOk)
{
    auto task = Project().Open(Project().IPLine, false);
    auto form = Open(*task);
    const auto folder = test::makeTempFolder("out");
    std::vector<TSaveFileRequest> asked;
    // Records every request and answers with a path that has no extension.
    form->setFileChooser([&](const TSaveFileRequest& r) -> std::optional<std::string> {
        asked.push_back(r);
        return (folder / "line").string();
    });
    Click(Child<QRadioButton>(*form, "rb2Dinv"));
    Click(Child<QPushButton>(*form, "btnExport"));

    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Title, "Save as Res2Dinv file");
    // The proposed name is the project name, an underscore and the task name.
    EXPECT_EQ(asked[0].ProposedName, "Survey_IP line");
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].Format, TExportFormats::RES2DINV);
    // The form adds the Res2Dinv extension to the chosen path.
    EXPECT_EQ(m_calls[0].File, folder / "line.dat");
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->getState().exportType, eftRes2dinv);
    // The folder of the chosen file is remembered as the last export folder.
    EXPECT_EQ(m_ini->LastExportDir(), folder.string());
}

TEST_F(ExportFormTest, ExportsARes2dinvFileThroughTheProjectHandler)
{
    auto task = Project().Open(Project().IPLine, false);
    TProjectHandler handler;
    // The real project handler writes the file, so this test checks actual output rather than
    // recorded calls.
    TExportForm form(nullptr, handler, "Survey", *task);
    TExportDialogState s;
    s.sumIP = ewmSingle;
    form.setState(s);
    const auto file = test::makeTempFolder("out") / "line.dat";
    form.setFileChooser([&](const TSaveFileRequest&) { return std::optional<std::string>(file.string()); });
    form.show();
    auto* single = Child<QSpinBox>(form, "spnSingleWindow");
    single->setValue(2);
    Click(Child<QRadioButton>(form, "rb2Dinv"));
    Click(Child<QPushButton>(form, "btnExport"));
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The streamed text is only built if the expectation fails, so front() runs only when there is
    // a message.
    EXPECT_TRUE(m_notifier.Messages.empty()) << m_notifier.Texts().front();

    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file starts with the task name and a CRLF line ending.
    EXPECT_EQ(text.substr(0, 9), "IP line\r\n");
    // The time line of window 2 alone (its delay, then its length), and one
    // data line per point.
    EXPECT_NE(text.find("Chargeability\r\nmV/V\r\n0.01 0.023\r\n"), std::string::npos);
    int dataLines = 0;
    // Counts lines beginning with "4" and a tab; the test expects one per data point.
    for (std::size_t at = text.find("\n4\t"); at != std::string::npos; at = text.find("\n4\t", at + 1))
        ++dataLines;
    EXPECT_EQ(dataLines, task->Dataset().number_of_datapoints());
    // The file ends with eight lines of "0", 24 bytes at three bytes each.
    EXPECT_EQ(text.substr(text.size() - 24), "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n");
}

TEST_F(ExportFormTest, CancellingTheFileDialogClosesWithCancel)
{
    auto task = Project().Open(Project().IPLine, false);
    auto form = Open(*task);
    // An empty optional acts as a cancelled save dialog.
    form->setFileChooser([](const TSaveFileRequest&) { return std::optional<std::string>(); });
    Click(Child<QCheckBox>(*form, "cbGamma"));
    // Filter options are written into the dataset as soon as they are clicked.
    EXPECT_FALSE(task->Dataset().Filter->DoIncludeGammaArrays);
    Click(Child<QPushButton>(*form, "btnExport"));
    EXPECT_TRUE(m_calls.empty());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_FALSE(form->isVisible());
    // Cancelling undoes that change and restores the filter as it was before the dialog opened.
    EXPECT_TRUE(task->Dataset().Filter->DoIncludeGammaArrays);
}

TEST_F(ExportFormTest, AFailedExportKeepsTheDialogOpen)
{
    auto task = Project().Open(Project().IPLine, false);
    TExportForm form(
        nullptr,
        [](TInternalTask&, const std::filesystem::path&, const std::string&, TExportFormats) -> bool {
            // A writer exception stands for a failed write.
            throw std::runtime_error("Disk full");
        },
        "Survey", *task);
    form.setFileChooser([](const TSaveFileRequest&) { return std::optional<std::string>("/tmp/x.txt"); });
    form.show();
    Click(Child<QPushButton>(form, "btnExport"));
    EXPECT_TRUE(form.isVisible());
    // The exception's text is shown through the notifier and the dialog stays open, so the test
    // closes it itself.
    EXPECT_EQ(m_notifier.Texts(), std::vector<std::string>{"Disk full"});
    form.reject();
}

TEST_F(ExportFormTest, MessagesShowWithTheNormalCursorWhileTheDialogIsBusy)
{
    // The cursor over the whole program when a message or question shows.
    struct CursorNotifier : test::RecordingNotifier {
        std::vector<Qt::CursorShape> Shapes;
        static Qt::CursorShape Current()
        {
            const QCursor* c = QApplication::overrideCursor();
            // No override cursor means the normal arrow is showing.
            return c ? c->shape() : Qt::ArrowCursor;
        }
        void Show(TMessageKind kind, std::string_view text, std::string_view caption) override
        {
            Shapes.push_back(Current());
            RecordingNotifier::Show(kind, text, caption);
        }
        TAnswer Ask(std::string_view text, bool withCancel, std::string_view caption) override
        {
            Shapes.push_back(Current());
            return RecordingNotifier::Ask(text, withCancel, caption);
        }
    } notifier;
    const ScopedNotifier scoped(notifier);
    auto task = Project().Open(Project().IPLine, false);
    Qt::CursorShape writing = Qt::ArrowCursor;
    TExportForm form(
        nullptr,
        [&](TInternalTask&, const std::filesystem::path&, const std::string&, TExportFormats) {
            writing = CursorNotifier::Current();
            if (Notifier().Ask("Some electrodes have no coordinates. Export anyway?") == TAnswer::aNo)
                Notifier().Information("Nothing was written.");
            return false;
        },
        "Survey", *task);
    form.setFileChooser([](const TSaveFileRequest&) { return std::optional<std::string>("/tmp/x.txt"); });
    form.show();
    Click(Child<QPushButton>(form, "btnExport"));
    // The writer runs under a wait cursor, yet both the question and the message it raises were
    // shown with the arrow, and no override is left once the export ends.
    EXPECT_EQ(writing, Qt::WaitCursor);
    EXPECT_EQ(notifier.Shapes, (std::vector<Qt::CursorShape>{Qt::ArrowCursor, Qt::ArrowCursor}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    form.reject();

    // Activation, which also runs busy, reports a task it cannot read.
    ExportDialogProject own;
    auto unreadable = own.Open(own.IPLine, false);
    // Deleting the project file makes the task unreadable for the form opened next.
    std::filesystem::remove(own.File());
    notifier.Shapes.clear();
    auto broken = Open(*unreadable);
    // Opening the form reports the problem once, with the arrow cursor, and leaves Export
    // disabled.
    EXPECT_EQ(notifier.Shapes, std::vector<Qt::CursorShape>{Qt::ArrowCursor});
    EXPECT_FALSE(Child<QPushButton>(*broken, "btnExport")->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ExportFormTest, TheSaveDialogOffersTheTypeAndProposesAName)
{
    auto task = Project().Open(Project().IPLine, false);
    auto form = Open(*task);
    const auto folder = test::makeTempFolder("exports");
    m_ini->SetLastExportDir(folder.string());
    // Uses the form's own save dialog instead of a stub, so the real QFileDialog appears.
    form->setFileChooser(form->SaveFileDialogChooser());
    Click(Child<QRadioButton>(*form, "rbBERT"));

    QString title, filter, proposed, directory;
    // A zero-delay timer runs once the modal file dialog's event loop is running, reads what it
    // offers and rejects it; the ASSERT inside only leaves the lambda.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        filter = dialog->nameFilters().join(";");
        directory = dialog->directory().absolutePath();
        proposed = dialog->selectedFiles().value(0);
        dialog->reject();
    });
    Click(Child<QPushButton>(*form, "btnExport"));
    EXPECT_EQ(title, "Save as UDF file");
    EXPECT_EQ(filter, "UDF file (*.udf)");
    // The dialog opens in the last export folder taken from the ini and proposes project_task with
    // the .udf extension.
    EXPECT_EQ(directory, QString::fromStdString(folder.string()));
    EXPECT_EQ(proposed, QString::fromStdString((folder / "Survey_IP line.udf").string()));
    EXPECT_EQ(form->result(), QDialog::Rejected);
}

}  // namespace
}  // namespace qv
