/*
 * Tests the splash screen, the about box and the storage-path dialog as plain widgets, then the
 * main window's storage change, which opens that dialog and asks a question. Widgets are found by
 * their object names, so renaming one in a form breaks these tests. In the main-window tests, the
 * dialog handler (WhenDialogShows) and the notifier's answers must be queued before
 * ChangeDataStorage is called, because that call opens the dialog and asks its question
 * synchronously.
 */
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>

#include "app/AboutBox.h"
#include "app/MainWindowFixture.h"
#include "app/SettingsForm.h"
#include "app/Splash.h"
#include "views/DockableWindowControl.h"
#include "views/WindowToolBaseFrame.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// A missing label yields "<missing>", so a renamed or absent label fails the comparison with a
// readable value instead of crashing on a null pointer.
QString LabelText(const QWidget& w, const char* name)
{
    auto* label = w.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

TEST(Splash, ShowsNameVersionAndNoticeAndCountsDotsWhileEventsRun)
{
    TSplash splash(nullptr, "Quendaline Vantrel", "1.0.0.0");
    EXPECT_EQ(splash.size(), QSize(387, 271));
    EXPECT_TRUE(splash.StayOnTop());
    EXPECT_EQ(LabelText(splash, "lblProductName"), "Quendaline Vantrel");
    EXPECT_EQ(LabelText(splash, "lblVersion"), " Version 1.0.0.0");
    EXPECT_EQ(LabelText(splash, "lblSwInfo"), "Rev 637");
    EXPECT_TRUE(LabelText(splash, "lblCopyright").startsWith(QStringLiteral("\u00A9 20")));
    EXPECT_TRUE(LabelText(splash, "lblCopyright").endsWith(" Quendaline"));
    splash.show();
    // Lets the splash's timers run for a while; the text it shows after that time is what the test
    // checks.
    ProcessEventsFor(1150);
    EXPECT_EQ(LabelText(splash, "lblAction"), "Loading data..");
}

TEST(AboutBox, ShowsTheBuildsNameAndVersionAndCloses)
{
    QPointer<TfrmAboutBox> box = new TfrmAboutBox(nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    EXPECT_EQ(box->windowTitle(), "About");
    EXPECT_EQ(LabelText(*box, "lblProductName"), "Quendaline Vantrel");
    EXPECT_EQ(LabelText(*box, "lblVersion"), " Version 1.0.0.0");
    EXPECT_EQ(LabelText(*box, "lblSwInfo"), "Rev 637");
    // The expected year is taken from the modification date of the test executable itself, not
    // from the clock.
    EXPECT_EQ(LabelText(*box, "lblCopyright"),
              QStringLiteral("\u00A9 %1 Quendaline").arg(QFileInfo(QCoreApplication::applicationFilePath()).lastModified().date().year()));
    auto* close = box->findChild<QPushButton*>("btnOk");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "Close");
    QTest::mouseClick(close, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
}

TEST(StorageDialogForm, MirrorsTheChoiceAndReturnsIt)
{
    TfrmSettings form(nullptr, 2, "/data/b", {"/data/a", "", "/data/b"}, "/home/op/Documents/Quendaline");
    form.show();
    auto* sel = form.findChild<QLabel*>("lblSelPath");
    auto* ok = form.findChild<QPushButton*>("btnSaveSettings");
    auto* combo = form.findChild<QComboBox*>("cboRecent");
    auto* shared = form.findChild<QRadioButton*>("rbtnShared");
    auto* free = form.findChild<QRadioButton*>("rbtnFree");
    ASSERT_TRUE(sel && ok && combo && shared && free);
    EXPECT_EQ(form.windowTitle(), "Tree View Files Path Selection");
    EXPECT_EQ(sel->text(), "/data/b");
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), "/data/b");
    EXPECT_EQ(combo->currentText(), "/data/b");
    EXPECT_TRUE(free->isChecked());
    EXPECT_FALSE(ok->isEnabled());

    // Typed (or pasted) text is checked as it changes.
    combo->lineEdit()->selectAll();
    // A relative path blanks the selection label and keeps OK disabled.
    QTest::keyClicks(combo->lineEdit(), "relative/path");
    EXPECT_EQ(sel->text(), "");
    EXPECT_FALSE(ok->isEnabled());
    combo->lineEdit()->clear();
    // insert() stands in for a paste, so it must trigger the same check as typing.
    combo->lineEdit()->insert("/data/new");
    EXPECT_EQ(sel->text(), "/data/new");
    EXPECT_TRUE(ok->isEnabled());

    // Picking shared disables the combo and shows the fixed shared path; going back to free
    // restores the last typed path.
    shared->click();
    EXPECT_TRUE(shared->isChecked());
    EXPECT_FALSE(free->isChecked());
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_EQ(sel->text(), "/home/op/Documents/Quendaline");
    free->click();
    EXPECT_EQ(sel->text(), "/data/new");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The base stays 2 because the free button was the last one checked before OK.
    EXPECT_EQ(form.ProjTreeBase(), 2);
    EXPECT_EQ(form.ProjTreePath(), "/data/new");
}

using MainWindowDialogs = MainWindowFixture;

TEST_F(MainWindowDialogs, TheSplashClosesAfterTheWindowIsShown)
{
    WriteSettings(2, "");
    auto window = Start();
    QPointer<TSplash> splash = window->findChild<TSplash*>();
    ASSERT_FALSE(splash.isNull());
    EXPECT_TRUE(splash->isVisible());
    ProcessEventsFor(1000);
    EXPECT_FALSE(splash.isNull());
    ProcessEventsFor(700);
    EXPECT_TRUE(splash.isNull());
}

// A view that notes its closing.
class NotingView : public TWindowToolBaseFrame {
public:
    // The flag belongs to the test and is set while ChangeDataStorage closes the views, so it must
    // outlive that call.
    explicit NotingView(bool* closed) : m_closed(closed) { SetCaption("A view"); }
    void startClosing() override { *m_closed = true; }

private:
    bool* m_closed;
};

TEST_F(MainWindowDialogs, ChangingTheStorageClosesTheViewsKeepsTheOldStorageAndLoadsTheNewOne)
{
    const fs::path oldStorage = MakeStorage(1);
    WriteSettings(2, oldStorage.string());
    auto window = Start();
    ASSERT_TRUE(window->StorageReady());
    bool viewClosed = false;
    window->OpenViewAsTab("A view", [&] { return std::make_unique<NotingView>(&viewClosed); });
    window->AppProjectHandler()->ProjectGroups()[0]->SetName("Renamed before the change");

    const fs::path newStorage = root / "new storage";
    // The dialog: the user types the new folder and confirms; the folder is made on request.
    WhenDialogShows<TfrmSettings>([&](TfrmSettings* form) {
        auto* combo = form->findChild<QComboBox*>("cboRecent");
        combo->lineEdit()->clear();
        combo->lineEdit()->insert(QString::fromStdString(newStorage.string()));
        QTest::mouseClick(form->findChild<QPushButton*>("btnSaveSettings"), Qt::LeftButton);
    });
    // One Yes answer for the single create-folder question; with no answer queued, the question
    // would have nothing to consume.
    notifier.Answers.push_back(TAnswer::aYes);
    window->ChangeDataStorage();

    ASSERT_EQ(notifier.Questions.size(), 1u);
    EXPECT_EQ(notifier.Questions[0], "The given path: " + newStorage.string() +
                                         " does not exist.\nDo you want it to be created?\n\n"
                                         "Choosing No will discard this path and leave the old tree view.");
    EXPECT_TRUE(viewClosed);
    EXPECT_EQ(window->AppTabHost()->count(), 0);
    EXPECT_NE(ReadTextFileDecoded(oldStorage / "projects.olmaproj").find("Renamed before the change"),
              std::string::npos);
    EXPECT_EQ(AppIni().ProjTreeDir(), newStorage.string());
    EXPECT_EQ(AppIni().ProjTreeBaseLocation(), 2);
    EXPECT_TRUE(fs::exists(newStorage / "projects.olmaproj"));
    // The new, freshly made storage loads with no project groups, yet it counts as ready.
    EXPECT_TRUE(window->AppProjectHandler()->ProjectGroups().empty());
    EXPECT_TRUE(window->StorageReady());
    window->close();
}

TEST_F(MainWindowDialogs, DecliningToCreateTheFolderLeavesTheOldStorage)
{
    const fs::path oldStorage = MakeStorage(1);
    WriteSettings(2, oldStorage.string());
    auto window = Start();
    WhenDialogShows<TfrmSettings>([&](TfrmSettings* form) {
        auto* combo = form->findChild<QComboBox*>("cboRecent");
        combo->lineEdit()->clear();
        combo->lineEdit()->insert("/no/such/storage");
        QTest::mouseClick(form->findChild<QPushButton*>("btnSaveSettings"), Qt::LeftButton);
    });
    // No discards the new path: no folder is made, the settings keep the old folder and its one
    // group stays loaded.
    notifier.Answers.push_back(TAnswer::aNo);
    window->ChangeDataStorage();
    EXPECT_EQ(notifier.Questions.size(), 1u);
    EXPECT_FALSE(fs::exists("/no/such/storage"));
    EXPECT_EQ(AppIni().ProjTreeDir(), oldStorage.string());
    EXPECT_EQ(window->AppProjectHandler()->ProjectGroups().size(), 1u);
    window->close();
}

}  // namespace
}  // namespace qv::test
