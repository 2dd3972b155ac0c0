#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include "instrument/InternalInstrument.h"
#include "instrument/live/StandInAccess.h"
#include "model/Errors.h"
#include "protocols/ManagerFixtures.h"
#include "protocols/ui/ConvertADRtoXMLForm.h"
#include "protocols/ui/ConvertORGtoXMLForm.h"
#include "protocols/ui/ProtocolHandlingForm.h"
#include "support/RecordingDialogs.h"
#include "support/RecordingNotifier.h"

namespace qv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Using EXPECT_NE rather than ASSERT keeps this usable as an expression: a missing child fails the
// test with its name in the message, and null is returned to the caller.
template <class T>
T* Child(QWidget& w, const char* name)
{
    // findChild searches all descendants, not only direct children, so widgets inside group boxes
    // are found too.
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Where the screenshots go, for a look by eye.
void Screenshot(QWidget& w, const char* name)
{
    // Pending events run first so layout and paint updates are in place before grab() renders the
    // widget.
    QApplication::processEvents();
    w.grab().save(QStringLiteral("/tmp/") + QString::fromLatin1(name));
}

// Paths start at the single top-level item, so {} is that item and {0, 1, 0} is its first child's
// second child's first child. A step past the end gives null, and null then stays null for the
// remaining steps.
QTreeWidgetItem* ItemAt(QTreeWidget* tree, const TTreePath& path)
{
    QTreeWidgetItem* item = tree->topLevelItem(0);
    for (const int i : path)
        item = item ? item->child(i) : nullptr;
    return item;
}

// Members are built in declaration order, so each recorder exists before the guard that installs
// it, and the guards are destroyed first.
class ProtocolWindows : public ::testing::Test {
protected:
    test::RecordingNotifier m_notifier;
    test::RecordingDialogs m_dialogs;
    ScopedNotifier m_notify{m_notifier};
    ScopedDialogs m_scopedDialogs{m_dialogs};
    ScopedAppErrors m_errors;
};

TEST_F(ProtocolWindows, ManagerOnThePCShowsItsTreeWithBoxesAndMenus)
{
    const fs::path folder = test::ManagerFolder();
    TfrmProtocolHandling form;
    // A form built without an instrument works on the PC side only, which is why the instrument
    // group and the upload button are hidden below.
    EXPECT_TRUE(form.onlyPC());
    form.Logic().SetPcFolder(folder.string());
    form.show();
    QTest::qWait(50);
    EXPECT_EQ(form.windowTitle(), "Quendaline KQ Protocol Handling");
    EXPECT_FALSE(Child<QGroupBox>(form, "grpInstrument")->isVisible());
    EXPECT_FALSE(Child<QPushButton>(form, "btnTransferToInstrument")->isVisible());
    EXPECT_EQ(Child<QLineEdit>(form, "edtProtocolPathPC")->text().toStdString(), folder.string());
    QTreeWidget* tree = Child<QTreeWidget>(form, "tvComputerFiles");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Spreads");
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    EXPECT_EQ(ItemAt(tree, {0})->text(0), "A.xml");
    EXPECT_EQ(ItemAt(tree, {2})->text(0), "Protocols missing spread");
    // Boxes only on files.
    EXPECT_TRUE(ItemAt(tree, {0})->flags() & Qt::ItemIsUserCheckable);
    // The protocol copy listed under spread A; {0, 0} is A's info node.
    EXPECT_TRUE(ItemAt(tree, {0, 1, 0})->flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(ItemAt(tree, {0, 0})->flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(tree->topLevelItem(0)->flags() & Qt::ItemIsUserCheckable);

    // Ticking the protocol under A ticks A; unticking A unticks it again.
    ItemAt(tree, {0, 1, 0})->setCheckState(0, Qt::Checked);
    EXPECT_EQ(ItemAt(tree, {0})->checkState(0), Qt::Checked);
    // The copy of the same protocol under B is a separate item and stays unticked.
    EXPECT_EQ(ItemAt(tree, {1, 1, 0})->checkState(0), Qt::Unchecked);
    ItemAt(tree, {0})->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(ItemAt(tree, {0, 1, 0})->checkState(0), Qt::Unchecked);
    // Leaves B's protocol ticked so the screenshot shows a ticked box.
    ItemAt(tree, {1, 1, 0})->setCheckState(0, Qt::Checked);
    tree->expandAll();
    Screenshot(form, "protocol_manager_pc.png");

    // Analysis goes by the current item, here spread B; the expected text names the file as b.xml,
    // as it is stored in the fixture folder.
    tree->setCurrentItem(ItemAt(tree, {1}));
    Child<QAction>(form, "miComputerAnalyseFile")->trigger();
    ASSERT_EQ(m_notifier.Messages.size(), 1u);
    EXPECT_THAT(m_notifier.Messages[0].Text, ::testing::StartsWith("Spread  B in b.xml\n"));

    // A folder typed into the box is read when the box is left.
    const fs::path other = test::makeTempFolder("typed");
    test::WriteLocal(other / "z.xml", test::SpreadText("Z"));
    auto* box = Child<QLineEdit>(form, "edtProtocolPathPC");
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QString::fromStdString(other.string()));
    // Emitting the signal directly triggers the re-read without having to move focus out of the
    // box.
    QMetaObject::invokeMethod(box, "editingFinished");
    EXPECT_EQ(ItemAt(tree, {0})->text(0), "z.xml");
    // Only the first folder's two unreadable files were recorded (two entries each).
    EXPECT_EQ(m_errors.Errors().Count(), 4);
}

// A question in the middle of a deletion lets events run: a click on Close
// (or the window's close box) then is refused, and the controls stay off.
TEST_F(ProtocolWindows, ManagerDoesNotCloseWhileAnOperationRuns)
{
    const fs::path folder = test::ManagerFolder();
    TfrmProtocolHandling form;
    form.Logic().SetPcFolder(folder.string());
    form.show();
    QTest::qWait(50);
    // The question arrives while the deletion runs, so this notifier tries both ways of closing
    // there and records whether the window stayed open and whether Close was disabled at that
    // moment. It then answers through the base class, and DefaultAnswer aYes lets the deletion go
    // on.
    struct Closing : test::RecordingNotifier {
        TfrmProtocolHandling* form = nullptr;
        bool visible = false;
        bool closeEnabled = true;
        TAnswer Ask(std::string_view text, bool withCancel, std::string_view caption) override
        {
            form->close();
            form->reject();
            visible = form->isVisible();
            closeEnabled = form->findChild<QPushButton*>(QStringLiteral("btnClose"))->isEnabled();
            return test::RecordingNotifier::Ask(text, withCancel, caption);
        }
    } closing;
    closing.form = &form;
    closing.DefaultAnswer = TAnswer::aYes;
    // This guard replaces the fixture's notifier until the end of the test.
    ScopedNotifier notify(closing);
    QTreeWidget* tree = Child<QTreeWidget>(form, "tvComputerFiles");
    tree->setCurrentItem(ItemAt(tree, {1}));
    Child<QAction>(form, "miComputerDeleteFile")->trigger();
    EXPECT_TRUE(closing.visible);
    EXPECT_FALSE(closing.closeEnabled);
    // The confirmed deletion still took place despite the close attempts.
    EXPECT_FALSE(fs::exists(folder / "b.xml"));
    // After the operation the Close button is enabled again, so the close that follows succeeds.
    EXPECT_TRUE(Child<QPushButton>(form, "btnClose")->isEnabled());
    form.close();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(ProtocolWindows, ManagerWithAnInstrumentCopiesTickedFiles)
{
    QV_REQUIRE_STAND_IN();
    test::StandInInstrument standIn;
    ScopedInstrumentAccess access(test::AccessTo(standIn));
    const std::string remote = "/home/root/protocols/";
    standIn.WriteFile(remote + "line1.xml", test::SpreadText("line1", "Profile 1, 64 electrodes"));
    standIn.WriteFile(remote + "wenner1.xml", test::ProtocolText("wenner1", {"line1.xml"}));
    standIn.WriteFile(remote + "dd1.xml", test::ProtocolText("dd1", {"line1.xml"}));
    TInternalInstrument instrument;
    ASSERT_TRUE(instrument.Connect(test::AddressOf(standIn)));
    const fs::path folder = test::ManagerFolder();

    // Passing the connected instrument shows the instrument group, titled with the instrument's
    // number and address.
    TfrmProtocolHandling form(nullptr, &instrument);
    form.Logic().SetPcFolder(folder.string());
    form.show();
    QTest::qWait(50);
    EXPECT_FALSE(form.onlyPC());
    auto* group = Child<QGroupBox>(form, "grpInstrument");
    EXPECT_TRUE(group->isVisible());
    EXPECT_EQ(group->title().toStdString(), "Instrument: 1234 IP: " + test::AddressOf(standIn));
    QTreeWidget* tree = Child<QTreeWidget>(form, "tvInstrumentFiles");
    EXPECT_EQ(ItemAt(tree, {0})->text(0), "line1.xml");
    // Under line1's Protocols node, dd1 comes at index 0 and wenner1 at index 1.
    EXPECT_EQ(ItemAt(tree, {0, 1, 0})->text(0), "dd1.xml");
    EXPECT_EQ(tree->selectionMode(), QAbstractItemView::ExtendedSelection);

    // Only wenner1 is ticked; the transfer also brings its spread line1 but not dd1.
    ItemAt(tree, {0, 1, 1})->setCheckState(0, Qt::Checked);
    Child<QTreeWidget>(form, "tvComputerFiles")->expandAll();
    tree->expandAll();
    Screenshot(form, "protocol_manager_instrument.png");
    QTest::mouseClick(Child<QPushButton>(form, "btnTransferToComputer"), Qt::LeftButton);
    EXPECT_EQ(test::LocalFile(folder / "wenner1.xml"), standIn.ReadFile(remote + "wenner1.xml"));
    EXPECT_EQ(test::LocalFile(folder / "line1.xml"), standIn.ReadFile(remote + "line1.xml"));
    EXPECT_FALSE(fs::exists(folder / "dd1.xml"));
    EXPECT_THAT(m_notifier.Messages, ElementsAre());
    // Controls are usable again, and the window closes.
    EXPECT_TRUE(Child<QPushButton>(form, "btnClose")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(form, "btnTransferToInstrument")->isEnabled());
    QTest::mouseClick(Child<QPushButton>(form, "btnClose"), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(ProtocolWindows, AdrConverterWritesTheSpreadAndShowsItsLog)
{
    const fs::path folder = test::makeTempFolder("adr");
    fs::copy_file(test::sourceDir() / "tests/protocols/fixtures/grid.adr", folder / "grid.adr");
    // The form deletes itself on close, and the QPointer turns null when that happens, which the
    // end of the test checks.
    QPointer<TfrmConvertADRtoXML> form = new TfrmConvertADRtoXML;
    EXPECT_EQ(form->windowTitle(), "Convert Ombe Imaging System Address File to Spread Description in XML-format");
    EXPECT_TRUE(form->testAttribute(Qt::WA_DeleteOnClose));
    form->show();
    EXPECT_TRUE(Child<QGroupBox>(*form, "gbxFirstElectrodeCoord")->isVisible());
    EXPECT_TRUE(Child<QCheckBox>(*form, "chbBoreholeArray")->isVisible());
    Child<QSpinBox>(*form, "sedX0")->setValue(100);
    Child<QSpinBox>(*form, "sedY0")->setValue(-5);
    // The first answer goes to the open dialog for the address file and the second to the save
    // dialog for the XML.
    m_dialogs.Answers.push_back((folder / "grid.adr").string());
    m_dialogs.Answers.push_back((folder / "grid.xml").string());
    QTest::mouseClick(Child<QPushButton>(*form, "btnStart"), Qt::LeftButton);
    ASSERT_EQ(m_dialogs.Requests.size(), 2u);
    EXPECT_EQ(m_dialogs.Requests[0].Filter, "Ombe Imaging System address file|*.adr");
    EXPECT_EQ(m_dialogs.Requests[1].Filter, "Quendaline KQ address file|*.xml");
    // The save dialog is offered a name taken from the input file, with the .xml extension.
    EXPECT_EQ(fs::path(m_dialogs.Requests[1].FileName).filename(), "grid.xml");
    const std::string xml = test::LocalFile(folder / "grid.xml");
    // The spin box values end up as the first electrode's coordinates in the written XML.
    EXPECT_THAT(xml, HasSubstr("<X> 100 </X>\r\n<Y> -5 </Y>"));
    const QString log = Child<QPlainTextEdit>(*form, "Memo1")->toPlainText();
    EXPECT_TRUE(log.startsWith("Reading address file: grid.ADR\nNo of cables: 2  Take-outs per cable: 4\n"));
    EXPECT_TRUE(log.endsWith("8 128 2-4"));
    EXPECT_THAT(m_notifier.Messages, ElementsAre());
    EXPECT_THAT(Child<QLabel>(*form, "lblDateCompiled")->text().toStdString(), HasSubstr("Quendaline Vantrel, 20"));
    Screenshot(*form, "convert_adr.png");

    // A broken file: its messages, no file.
    test::WriteLocal(folder / "bad.adr", "2 3\n1 3\n0\n");
    // This input is malformed: the converter reports two messages, the first an error, and writes
    // no output file.
    m_dialogs.Answers.push_back((folder / "bad.adr").string());
    m_dialogs.Answers.push_back((folder / "bad.xml").string());
    QTest::mouseClick(Child<QPushButton>(*form, "btnStart"), Qt::LeftButton);
    EXPECT_EQ(m_notifier.Messages.size(), 2u);
    EXPECT_EQ(m_notifier.Messages[0].Kind, TMessageKind::mkError);
    EXPECT_FALSE(fs::exists(folder / "bad.xml"));

    form->close();
    // close() with WA_DeleteOnClose only posts a deferred delete; sending it here deletes the form
    // so the QPointer can be checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
}

TEST_F(ProtocolWindows, OrgConverterShowsItsNoteAndConverts)
{
    const fs::path folder = test::makeTempFolder("org");
    for (const char* name : {"seven.org", "addr.adr"})
        fs::copy_file(test::sourceDir() / "tests/protocols/fixtures" / name, folder / name);
    QPointer<TfrmConvertORGtoXML> form = new TfrmConvertORGtoXML;
    EXPECT_EQ(form->windowTitle(),
              "Convert Ombe Imaging System ORG Protocol File to XML-format Measuring Sequence File");
    form->show();
    // The short wait lets the information note shown after the window opens come through.
    QTest::qWait(20);
    ASSERT_EQ(m_notifier.Messages.size(), 1u);
    EXPECT_EQ(m_notifier.Messages[0].Kind, TMessageKind::mkInformation);
    EXPECT_THAT(m_notifier.Messages[0].Text, ::testing::StartsWith("NOTE:\nThis conversion routine"));
    EXPECT_FALSE(Child<QPlainTextEdit>(*form, "memInputProtocol")->isVisible());
    EXPECT_FALSE(Child<QCheckBox>(*form, "chbXMLformat")->isVisible());

    m_dialogs.Answers.push_back((folder / "seven.org").string());
    m_dialogs.Answers.push_back((folder / "seven.xml").string());
    QTest::mouseClick(Child<QPushButton>(*form, "btnRun"), Qt::LeftButton);
    EXPECT_EQ(m_dialogs.Requests[0].Filter, "Ombe Imaging System protocol file|*.org");
    EXPECT_EQ(fs::path(m_dialogs.Requests[1].FileName).filename(), "seven.xml");
    // A successful run adds no message; the single one is still the note.
    EXPECT_EQ(m_notifier.Messages.size(), 1u);
    const QString log = Child<QPlainTextEdit>(*form, "memOutputProtocol")->toPlainText();
    EXPECT_TRUE(log.contains("Measuring channels: 7\n"));
    EXPECT_TRUE(log.endsWith("No of measurements in created protocol file = 14\nNo of errors detected in "
                             "protocol file = 0"));
    EXPECT_TRUE(Child<QPlainTextEdit>(*form, "memInputProtocol")->toPlainText().startsWith(
        QString::fromStdString((folder / "seven.org").string())));
    EXPECT_TRUE(fs::exists(folder / "seven.xml"));
    Screenshot(*form, "convert_org.png");

    // The same file as input and output is refused.
    m_dialogs.Answers.push_back((folder / "seven.org").string());
    m_dialogs.Answers.push_back((folder / "seven.org").string());
    QTest::mouseClick(Child<QPushButton>(*form, "btnRun"), Qt::LeftButton);
    EXPECT_EQ(m_notifier.Messages.back().Text, "ERROR: Output protocol name cannot be same as input protocol name!");
    form->close();
}

}  // namespace
}  // namespace qv
