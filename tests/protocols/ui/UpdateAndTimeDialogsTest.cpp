#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>

#include "instrument/InternalInstrument.h"
#include "instrument/live/StandInAccess.h"
#include "model/Errors.h"
#include "protocols/ui/SetTimezoneDialog.h"
#include "protocols/ui/UpdateQuendaline.h"
#include "support/RecordingDialogs.h"
#include "support/RecordingNotifier.h"
#include "support/ShownText.h"
#include "views/MessageUI.h"

namespace qv {
namespace {

using namespace qv::test;
namespace fs = std::filesystem;

// Looks up a descendant by object name, since findChild searches recursively by default. A missing
// widget is a non-fatal failure that carries the name, and the null pointer is still returned to
// the caller.
template <class T>
T* Child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

TEST(UpdateDialog, EachCommandShowsItsOwnControlsAndTexts)
{
    // The folder either holds the TX package or lacks it. It is passed on with a trailing "/" as
    // the resource path.
    const fs::path resources = makeTempFolder("res");
    struct Case {
        TUpdateCommand Command;
        bool WithTxPackage;
        const char* Caption;
        const char* Button;
        bool FileControls;
        bool UploadPanel;
        bool ExecuteEnabled;
    };
    // ucEnableTX is listed twice. Without txusbbootmode.tar the file controls show and Execute
    // stays disabled. With the package present the file controls are hidden and Execute is enabled
    // at once.
    const Case cases[] = {
        {TUpdateCommand::ucUpdate, false, "Update Instrument", "&Update", true, false, false},
        {TUpdateCommand::ucEnableTX, false, "Enable TX Update on Instrument", "&Execute", true, false, false},
        {TUpdateCommand::ucEnableTX, true, "Enable TX Update on Instrument", "&Execute", false, false, true},
        {TUpdateCommand::ucDataUpload, false, "Send Data Upload Information", "&Send", false, true, false},
    };
    for (const auto& c : cases) {
        // The package is removed on every round, so a file written for the TX case cannot carry
        // into the data-upload case that follows it.
        fs::remove(resources / "txusbbootmode.tar");
        if (c.WithTxPackage)
            std::ofstream(resources / "txusbbootmode.tar") << "tar";
        // A fresh dialog for each case, so nothing left by an earlier Apply is checked by mistake.
        TfrmUpdateQuendaline dialog;
        // The config is kept because its Instruction is compared below in the package case.
        const TUpdateDialogConfig config = UpdateDialogConfig(c.Command, resources.string() + "/");
        dialog.Apply(config);
        SCOPED_TRACE(c.Caption);
        EXPECT_EQ(dialog.windowTitle().toStdString(), c.Caption);
        EXPECT_EQ(Child<QPushButton>(dialog, "btnExecute")->text().toStdString(), c.Button);
        // The dialog is never shown, so isVisible would always be false. isVisibleTo asks whether
        // the widget would show once the dialog does.
        EXPECT_EQ(Child<QLineEdit>(dialog, "edtFile")->isVisibleTo(&dialog), c.FileControls);
        EXPECT_EQ(Child<QWidget>(dialog, "pnlUpload")->isVisibleTo(&dialog), c.UploadPanel);
        EXPECT_EQ(Child<QPushButton>(dialog, "btnExecute")->isEnabled(), c.ExecuteEnabled);
        if (c.WithTxPackage) {
            EXPECT_EQ(dialog.packageFile(), (resources / "txusbbootmode.tar").string());
            EXPECT_EQ(config.Instruction, TXReadyInstruction);
        }
    }
    // Called with the default resource path. The same filter string must reach the file dialog
    // when Browse is used.
    EXPECT_EQ(UpdateDialogConfig(TUpdateCommand::ucUpdate).PackageTypes,
              "KQ Update Package (*.tar)|*.tar|All Files|*.*");
}

TEST(InstrumentDialogs, TheInstrumentsOwnWordsAreShownAsWritten)
{
    // Each text from kMarkupTexts must appear exactly as written, and no label in either dialog
    // may interpret it as rich text, which an empty LabelsTakingMarkup list confirms.
    for (const char* text : kMarkupTexts) {
        SCOPED_TRACE(text);
        TInternalInstrument instrument(text);
        TfrmUpdateQuendaline update;
        update.setInstrument(&instrument);
        // The instrument's own text is what lblKQ shows, unchanged.
        EXPECT_EQ(Child<QLabel>(update, "lblKQ")->text().toStdString(), text);
        EXPECT_EQ(LabelsTakingMarkup(update), std::vector<std::string>());
        update.setInstrument(nullptr);
        TSetTimezoneDialog time;
        time.setInstrument(&instrument);
        // The clock's reading is the instrument's answer too.
        Child<QLabel>(time, "lblCurrentTime")->setText(QString::fromUtf8(text));
        EXPECT_EQ(LabelsTakingMarkup(time), std::vector<std::string>());
    }
}

// The field edits and the whole string must stay in step in both directions.
TEST(UpdateDialog, UploadFieldsAndTheWholeStringFollowEachOther)
{
    TfrmUpdateQuendaline dialog;
    dialog.Apply(UpdateDialogConfig(TUpdateCommand::ucDataUpload));
    dialog.show();
    auto* whole = Child<QLineEdit>(dialog, "edtConnString");
    EXPECT_EQ(whole->text().toStdString(), "sftp://?:?@?:?/~/?");
    Child<QLineEdit>(dialog, "edtUser")->setText("anna");
    // An "@" in the password would end the user part too early, so the whole string carries it as
    // %40.
    Child<QLineEdit>(dialog, "edtPassword")->setText("a@b");
    EXPECT_EQ(whole->text().toStdString(), "sftp://anna:a%40b@?:?/~/?");
    // Setting the whole string parses it back into the fields. The ftp scheme selects "FTP", and
    // "/data" shows as the folder "data".
    whole->setText("ftp://bob:pw@10.0.0.7:21/data");
    EXPECT_EQ(Child<QComboBox>(dialog, "cboFTP")->currentText().toStdString(), "FTP");
    EXPECT_EQ(Child<QLineEdit>(dialog, "edtIPAddress")->text().toStdString(), "10.0.0.7");
    EXPECT_EQ(Child<QLineEdit>(dialog, "edtFolder")->text().toStdString(), "data");
    EXPECT_EQ(Child<QLineEdit>(dialog, "edtPassword")->text().toStdString(), "pw");
}

// A stored string shows its fields, and an edit of one field rebuilds the
// string with every other field unchanged, whatever the password holds.
TEST(UpdateDialog, EditingOneUploadFieldKeepsTheOthersOfAStoredString)
{
    TfrmUpdateQuendaline dialog;
    dialog.Apply(UpdateDialogConfig(TUpdateCommand::ucDataUpload));
    dialog.show();
    auto* whole = Child<QLineEdit>(dialog, "edtConnString");
    auto* user = Child<QLineEdit>(dialog, "edtUser");
    auto* password = Child<QLineEdit>(dialog, "edtPassword");
    // "ab%40cd" must come back as typed and must not be decoded to an "@", so "%" in a password
    // has to be escaped as well.
    const char* passwords[] = {"it's", "\"", "ab%40cd", "50% \"off\"", "L\xC3\xB8ype:1"};
    for (const char* typed : passwords) {
        SCOPED_TRACE(typed);
        // Each round starts from the same known string, so only the password differs between
        // rounds.
        whole->setText("sftp://survey:pw@10.0.0.5:22/~/data");
        password->setText(QString::fromUtf8(typed));
        const QString stored = whole->text();
        // Clearing the string and setting it again makes the dialog parse it in full, as for a
        // stored string, and the password must survive that round trip.
        whole->clear();
        whole->setText(stored);
        EXPECT_EQ(password->text().toStdString(), typed);
        // Only the user is edited. The IP address field and an independent DeComposeConnString of
        // the rebuilt string must still show every other part unchanged.
        user->setText("anna");
        EXPECT_EQ(Child<QLineEdit>(dialog, "edtIPAddress")->text().toStdString(), "10.0.0.5");
        TDataUploadFields back;
        DeComposeConnString(whole->text().toStdString(), back);
        EXPECT_EQ(back.User, "anna");
        EXPECT_EQ(back.Password, typed);
        EXPECT_EQ(back.IPAddress, "10.0.0.5");
        EXPECT_EQ(back.PortNo, "22");
        EXPECT_EQ(back.Folder, "data");
    }
}

// Covers a package path typed by the user and one cancelled in the file dialog.
TEST(UpdateDialog, ATypedPackagePathIsTheOneUsedAndAMissingOneIsRefused)
{
    RecordingNotifier notifier;
    ScopedNotifier scoped(notifier);
    TfrmUpdateQuendaline dialog;
    dialog.Apply(UpdateDialogConfig(TUpdateCommand::ucUpdate));
    auto* file = Child<QLineEdit>(dialog, "edtFile");
    file->setFocus();
    file->setText("");
    // textEdited is what a user's typing sends.
    emit file->textEdited(QStringLiteral("/no/such/kq-9.tar"));
    // The typed path becomes the package file and enables Execute even though the file does not
    // exist. Whether the file exists is checked only when Execute is clicked, which gives exactly
    // one message that names the path.
    EXPECT_EQ(dialog.packageFile(), "/no/such/kq-9.tar");
    EXPECT_TRUE(Child<QPushButton>(dialog, "btnExecute")->isEnabled());
    dialog.btnExecuteClick();
    ASSERT_EQ(notifier.Messages.size(), 1u);
    EXPECT_EQ(notifier.Messages[0].Text, "The package file \"/no/such/kq-9.tar\" does not exist.");

    // Cancelling the file dialog disables the action.
    RecordingDialogs dialogs;
    // Installs RecordingDialogs so the file request is recorded and no real file dialog opens.
    ScopedDialogs scopedDialogs(dialogs);
    dialog.btnBrowseClick();
    EXPECT_FALSE(Child<QPushButton>(dialog, "btnExecute")->isEnabled());
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    // The filter matches PackageTypes from UpdateDialogConfig.
    EXPECT_EQ(dialogs.Requests[0].Filter, "KQ Update Package (*.tar)|*.tar|All Files|*.*");
}

// A stored string that could not be read is not shown as none: an empty
// field would pass for an instrument without one, and sending replaces it.
TEST(UpdateDialog, AnUploadStringThatCouldNotBeReadIsSaidSo)
{
    QV_REQUIRE_STAND_IN();
    ScopedAppErrors errors;
    RecordingNotifier notifier;
    ScopedNotifier scoped{notifier};
    UnreadableUploadFile unreadable;
    ASSERT_TRUE(unreadable.Connect());
    TfrmUpdateQuendaline dialog;
    dialog.setInstrument(&unreadable.Instrument);
    dialog.Apply(UpdateDialogConfig(TUpdateCommand::ucDataUpload));
    dialog.show();
    // Lets queued events run, so the reading the dialog makes after it is shown has reported
    // before the messages are counted.
    QTest::qWait(50);
    ASSERT_EQ(notifier.Messages.size(), 1u);
    EXPECT_EQ(notifier.Messages[0].Kind, TMessageKind::mkWarning);
    const std::string& text = notifier.Messages[0].Text;
    // rfind with position 0 tests whether the text starts with this sentence. The checks below
    // then look for the file name and the closing warning anywhere in it.
    EXPECT_EQ(text.rfind("The data upload information on the instrument could not be read: ", 0), 0u) << text;
    EXPECT_NE(text.find(std::string(KQDataUploadFile)), std::string::npos) << text;
    EXPECT_NE(text.find(".\n\nWhat is sent replaces the information stored there."), std::string::npos) << text;
    EXPECT_EQ(Child<QLineEdit>(dialog, "edtConnString")->text().toStdString(), "");
}

struct TimeDialogLive : ::testing::Test {
    std::unique_ptr<StandInInstrument> standIn;
    std::unique_ptr<ScopedInstrumentAccess> access;
    ScopedAppErrors errors;
    RecordingNotifier notifier;
    ScopedNotifier scoped{notifier};
    TInternalInstrument instrument;

    void SetUp() override
    {
        QV_REQUIRE_STAND_IN();
        standIn = std::make_unique<StandInInstrument>();
        access = std::make_unique<ScopedInstrumentAccess>(AccessTo(*standIn));
        // A fatal failure in SetUp stops googletest from running the test body.
        ASSERT_TRUE(instrument.Connect(AddressOf(*standIn)));
    }
};

TEST_F(TimeDialogLive, ReadsZonesByRegionAndSetsTheClockAndZone)
{
    TSetTimezoneDialog dialog;
    dialog.setInstrument(&instrument);
    // Reads the time data directly rather than through show, so the checks that follow need no
    // waiting.
    dialog.LoadTimeData();
    auto* regions = Child<QComboBox>(dialog, "cboTypes");
    auto* zones = Child<QComboBox>(dialog, "cboZones");
    ASSERT_EQ(regions->count(), 3);
    EXPECT_EQ(regions->itemText(0).toStdString(), "America");
    EXPECT_EQ(zones->itemText(0).toStdString(), "New_York");
    // "--" is the label's text while the time is unknown.
    EXPECT_NE(Child<QLabel>(dialog, "lblCurrentTime")->text().toStdString(), "--");

    // Changing the region refills the zone list, and Europe has two zones.
    regions->setCurrentText("Europe");
    EXPECT_EQ(zones->count(), 2);
    zones->setCurrentText("Oslo");
    dialog.btnSetTimezoneClick();
    // The chosen zone is written as "Region/Zone" plus a newline, and success adds no message.
    EXPECT_EQ(standIn->ReadFile("/etc/timezone"), "Europe/Oslo\n");
    EXPECT_TRUE(notifier.Messages.empty());

    // Neither source chosen: the PC's clock.
    dialog.btnSynchronizeClick();
    EXPECT_NE(standIn->Record("date").find("set "), std::string::npos);
    ASSERT_EQ(notifier.Messages.size(), 1u);
    EXPECT_EQ(notifier.Messages.back().Text, "Update successful!");

    // With NTP chosen and a server that does not sync, the synchronize step reports "Update
    // failed!".
    Child<QRadioButton>(dialog, "rbtnNTP")->setChecked(true);
    Child<QLineEdit>(dialog, "edtNTPServer")->setText("nosync.invalid");
    dialog.btnSynchronizeClick();
    EXPECT_EQ(notifier.Messages.back().Text, "Update failed!");
    // This server text fails as well, and the ntpdate record holds only the first server, so the
    // second text never reached ntpdate.
    Child<QLineEdit>(dialog, "edtNTPServer")->setText("time.example; reboot");
    dialog.btnSynchronizeClick();
    EXPECT_EQ(notifier.Messages.back().Text, "Update failed!");
    EXPECT_EQ(standIn->Record("ntpdate"), "nosync.invalid\n");
}

// Readings that fail after the instrument was reached leave the latest time
// unknown and the zone lists empty, and are said in one message.
TEST_F(TimeDialogLive, WhatCouldNotBeReadIsSaidOnceAndShownUnknown)
{
    {
        // Mode 0 makes listing the zone folder fail. The mode is restored right after the reading
        // so the rest of the test sees a normal folder.
        standIn->SetMode("/usr/share/zoneinfo", 0);
        TSetTimezoneDialog dialog;
        dialog.setInstrument(&instrument);
        dialog.LoadTimeData();
        standIn->SetMode("/usr/share/zoneinfo", 0755);
        // The clock still reads, so only the zones fail, in one message that quotes ls's error.
        EXPECT_NE(Child<QLabel>(dialog, "lblCurrentTime")->text().toStdString(), "--");
        EXPECT_EQ(Child<QComboBox>(dialog, "cboTypes")->count(), 0);
        EXPECT_EQ(notifier.Texts(), std::vector<std::string>{"The instrument's time zones could not be read: the "
                                                             "instrument listed none (ls: /usr/share/zoneinfo/*/*: "
                                                             "Permission denied)."});
    }
    // Cleared so the second part counts its own messages from zero.
    notifier.Messages.clear();
    TSetTimezoneDialog dialog;
    dialog.setInstrument(&instrument);
    standIn->Stop();
    dialog.LoadTimeData();
    EXPECT_EQ(Child<QLabel>(dialog, "lblCurrentTime")->text().toStdString(), "--");
    EXPECT_EQ(Child<QComboBox>(dialog, "cboTypes")->count(), 0);
    EXPECT_EQ(Child<QComboBox>(dialog, "cboZones")->count(), 0);
    // The reconnect says why once; nothing more is asked of the instrument.
    const std::string told = "A connection cannot be made using IP address " + AddressOf(*standIn) +
                             ": the connection was refused (is the instrument switched on?).";
    ASSERT_EQ(notifier.Messages.size(), 1u);
    EXPECT_EQ(notifier.Messages[0].Text, told);
    EXPECT_EQ(notifier.Messages[0].Kind, TMessageKind::mkError);
    // A refresh reports the same error once more and leaves the label at "--".
    dialog.btnRefreshTimeClick();
    ASSERT_EQ(notifier.Messages.size(), 2u);
    EXPECT_EQ(notifier.Messages[1].Text, told);
    EXPECT_EQ(Child<QLabel>(dialog, "lblCurrentTime")->text().toStdString(), "--");
}

// The instrument switched off while the dialog is open: each command says
// why at once and ends, with no "Update failed!" or "could not be set" after it.
TEST_F(TimeDialogLive, ACommandForAnInstrumentThatCannotBeReachedSaysWhyAndEnds)
{
    TSetTimezoneDialog dialog;
    dialog.setInstrument(&instrument);
    dialog.LoadTimeData();
    // The first load gave no messages, so every message counted later comes from the three
    // commands.
    ASSERT_TRUE(notifier.Messages.empty());
    standIn->Stop();
    // Open sessions are ended as well, so each command meets the refused connection.
    standIn->KillSessions();
    const std::string told = "A connection cannot be made using IP address " + AddressOf(*standIn) +
                             ": the connection was refused (is the instrument switched on?).";
    dialog.btnSetTimezoneClick();
    dialog.btnSynchronizeClick();
    dialog.btnRefreshTimeClick();
    std::vector<std::string> texts;
    for (const auto& m : notifier.Messages)
        texts.push_back(m.Text);
    // Exactly one message per command, each one the connection error, with nothing after it.
    EXPECT_EQ(texts, (std::vector<std::string>{told, told, told}));
}

TEST_F(TimeDialogLive, TimeZonePackagesAreInstalledOnceAndFailuresNamed)
{
    TSetTimezoneDialog dialog;
    dialog.setInstrument(&instrument);
    const fs::path folder = makeTempFolder("ipk");
    // A folder that does not exist is reported with its path.
    dialog.setPackagesFolder((folder / "missing").string());
    dialog.btnUploadTimezonesClick();
    EXPECT_EQ(notifier.Messages.back().Text, "The IPK directory " + (folder / "missing").string() + " does not exist.");

    dialog.setPackagesFolder(folder.string());
    // An empty folder has nothing to install.
    dialog.btnUploadTimezonesClick();
    EXPECT_EQ(notifier.Messages.back().Text, "No timezone-packages needed to be updated.");
    // An upper-case .IPK extension is accepted. The first click installs the package, and a second
    // click finds nothing new.
    std::ofstream(folder / "tzdata-europe_2024a-r0_all.IPK") << "package";
    dialog.btnUploadTimezonesClick();
    EXPECT_EQ(notifier.Messages.back().Text, "All timezone-packages are up to date.");
    dialog.btnUploadTimezonesClick();
    EXPECT_EQ(notifier.Messages.back().Text, "No timezone-packages needed to be updated.");

    std::ofstream(folder / "tzdata-asia_2024b-r0_all.ipk") << "package";
    // Only the new package is named as failed. The europe package was already installed and is not
    // tried again.
    standIn->FailPackageInstalls();
    dialog.btnUploadTimezonesClick();
    EXPECT_EQ(notifier.Messages.back().Text,
              "These time-zone packages could not be installed: tzdata-asia_2024b-r0_all.ipk.");
}

TEST_F(TimeDialogLive, TheWaitingNoticeShowsUntilTheFirstReadingEnded)
{
    TSetTimezoneDialog dialog;
    dialog.setInstrument(&instrument);
    // Showing the dialog brings up the waiting notice and starts the first reading.
    dialog.show();
    ASSERT_NE(dialog.messageWindow(), nullptr);
    EXPECT_TRUE(dialog.messageWindow()->SetUp());
    // Polls for at most 100 rounds of 50 ms, about five seconds: first until the data is loaded,
    // then until the notice has gone.
    for (int i = 0; i < 100 && !dialog.dataLoaded(); ++i)
        QTest::qWait(50);
    ASSERT_TRUE(dialog.dataLoaded());
    for (int i = 0; i < 100 && dialog.messageWindow()->isVisible(); ++i)
        QTest::qWait(50);
    EXPECT_FALSE(dialog.messageWindow()->isVisible());
    // SetUp() reports true while the notice is up and false once it has closed.
    EXPECT_FALSE(dialog.messageWindow()->SetUp());
    EXPECT_NE(Child<QLabel>(dialog, "lblSystemTime")->text().toStdString(), "--");
}

}  // namespace
}  // namespace qv
