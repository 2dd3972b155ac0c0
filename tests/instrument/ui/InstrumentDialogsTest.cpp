#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "controllers/ProjectHandler.h"
#include "controllers/StatusBarController.h"
#include "instrument/InternalInstrument.h"
#include "instrument/live/StandInAccess.h"
#include "instrument/live/StandInProjects.h"
#include "instrument/ui/DataTransferForm.h"
#include "instrument/ui/InstrumentIPForm.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "support/RecordingDialogs.h"
#include "support/RecordingNotifier.h"
#include "support/RecordingStatusView.h"
#include "support/ShownText.h"
#include "support/fixtures/MisbehavingServer.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace qv::test;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Screenshots for looking at the dialogs: written when QV_SCREENSHOTS names a folder.
void Screenshot(QWidget& widget, const char* name)
{
    if (const char* folder = std::getenv("QV_SCREENSHOTS"))
        widget.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
}

class InstrumentDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_ini = std::make_unique<TAppIni>(makeTempFolder("ini") / "VantrelApp.ini");
        m_scopedIni = std::make_unique<ScopedAppIni>(*m_ini);
    }
    RecordingNotifier Notifier;
    ScopedNotifier ScopedNotify{Notifier, Notifier};
    RecordingDialogs FileDialogs;
    ScopedDialogs ScopedFileDialogs{FileDialogs};
    ScopedAppErrors Errors;
    std::unique_ptr<TAppIni> m_ini;
    std::unique_ptr<ScopedAppIni> m_scopedIni;
};

TEST_F(InstrumentDialogs, AddressIsCheckedAndReadBackTrimmed)
{
    m_ini->SetRecUsedIPNo("192.168.23.1");
    {
        TInstrumentIPForm form;
        EXPECT_EQ(form.windowTitle(), "Connect instrument");
        EXPECT_EQ(form.IPAddress(), "192.168.23.1");
        auto* combo = form.findChild<QComboBox*>("cboIPAddress");
        ASSERT_TRUE(combo && combo->isEditable());
        EXPECT_EQ(combo->count(), 1);
        form.show();
        Screenshot(form, "instrument_address_dialog");
    }
    struct Case {
        const char* Typed;
        bool Enter;  // Enter in the field instead of a click on "Connect"
        int Result;
        const char* Read;
    };
    const Case cases[] = {
        {" 10.0.0.5 ", false, QDialog::Accepted, "10.0.0.5"},
        {"10.0.0.6", true, QDialog::Accepted, "10.0.0.6"},
        {"", false, QDialog::Rejected, nullptr},
        {"1.2.3", true, QDialog::Rejected, nullptr},
        {"1.2.3.4.5", false, QDialog::Rejected, nullptr},
        {"10.0.0.5:22", false, QDialog::Rejected, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        Notifier.Messages.clear();
        TInstrumentIPForm form;
        form.SetIPAddress(c.Typed);
        form.show();
        if (c.Enter)
            QTest::keyClick(form.findChild<QComboBox*>("cboIPAddress")->lineEdit(), Qt::Key_Return);
        else
            QTest::mouseClick(form.findChild<QPushButton*>("btnConnect"), Qt::LeftButton);
        EXPECT_EQ(form.result(), c.Result);
        EXPECT_FALSE(form.isVisible());
        if (c.Read) {
            EXPECT_EQ(form.IPAddress(), c.Read);
        }
        EXPECT_EQ(Notifier.Texts(), c.Read ? std::vector<std::string>{} : std::vector<std::string>{"Invalid IP"});
    }
}

// The project-management dialog on a stand-in instrument.
class ManageDialog : public InstrumentDialogs {
protected:
    void SetUp() override
    {
        QV_REQUIRE_STAND_IN();
        InstrumentDialogs::SetUp();
        m_standIn = std::make_unique<StandInInstrument>();
        m_access = std::make_unique<ScopedInstrumentAccess>(AccessTo(*m_standIn));
        m_root = makeTempFolder("dialog");
        Store = m_root / "store";
        Start = m_root / "Surveys";
        fs::create_directories(Store);
        Handler.SetProjectsDir(Store);
        for (const char* name : {"Field 2024", "Test lines"})
            Handler.ProjectGroups().push_back(std::make_unique<TInternalProjectGroup>(name, Store));
        ASSERT_TRUE(Handler.Save());
        m_ini->SetImportDir((m_root / "Older").string());
        m_ini->SetImportDir(Start.string());
        m_ini->SetUseStartForAll(true);
        m_ini->SetImportFullWaveform(true);
        m_ini->SetAddToProjGrp(true);
        m_ini->SetRecUsedProjGrp("Field 2024");
        WriteStandInProject(*m_standIn, "p1", "Riverbank line 1", ManyRawFiles(2, 6, 40000));
        WriteStandInProject(*m_standIn, "p2", "Riverbank line 2", ManyRawFiles(3, 9, 70000));
        WriteStandInProject(*m_standIn, "p3", "Quarry test");
        WriteStandInProject(*m_standIn, "p4", "Borehole B7", ManyRawFiles(1, 2, 1000));
        ASSERT_TRUE(Instrument.Connect(AddressOf(*m_standIn)));
    }

    std::unique_ptr<TfrmDataTransferKQ> Open()
    {
        auto form = std::make_unique<TfrmDataTransferKQ>(
            Instrument, Handler, [this] { ++ViewsClosed; }, [this] { GroupsShown.push_back(ShownProjects()); });
        form->show();
        for (int waited = 0; waited < 10000 && !Log(*form).contains("Project list read"); waited += 20)
            QTest::qWait(20);
        EXPECT_TRUE(Log(*form).contains("Project list read"));
        return form;
    }
    static QString Log(QWidget& form) { return form.findChild<QPlainTextEdit*>("memLog")->toPlainText(); }
    static QTreeWidget* List(QWidget& form) { return form.findChild<QTreeWidget*>("lstProjects"); }
    // Checks the project of that name, and only it.
    static void CheckOnly(QWidget& form, const QString& name)
    {
        QTreeWidget* list = List(form);
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setCheckState(0, list->topLevelItem(i)->text(0) == name ? Qt::Checked : Qt::Unchecked);
    }
    // The bytes text of a download that ended short: "a MB of b MB" with a
    // below b, and no time left to wait.
    static void ExpectBytesShort(QWidget& form)
    {
        const QString bytes = form.findChild<QLabel*>("lblBytes")->text();
        const QStringList words = bytes.split(' ');
        ASSERT_EQ(words.size(), 5) << bytes.toStdString();
        EXPECT_LT(words[0].toDouble(), words[3].toDouble()) << bytes.toStdString();
    }

    RecordingStatusView StatusView;
    TStatusBarControllerClass StatusBar{&StatusView};
    ScopedStatusBarController ScopedStatus{StatusBar};
    std::unique_ptr<StandInInstrument> m_standIn;
    std::unique_ptr<ScopedInstrumentAccess> m_access;
    fs::path m_root, Store, Start;
    TInternalInstrument Instrument;
    TProjectHandler Handler;
    int ViewsClosed = 0;
    // The number of projects of the first group each time the dialog asked
    // for the groups to be shown again.
    std::vector<std::size_t> GroupsShown;
    std::size_t ShownProjects() { return Handler.ProjectGroups().front()->Projects().size(); }
};

TEST_F(ManageDialog, ListsOnceAndShowsTheProjects)
{
    auto form = Open();
    EXPECT_EQ(form->windowTitle(), "Manage Projects");
    EXPECT_EQ(form->findChild<QLabel*>("lblKQ")->text(), "1234");
    QTreeWidget* list = List(*form);
    ASSERT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(form->findChild<QLabel*>("lblProjectsToDo")->text(), "4  (4)");
    QStringList headers;
    for (int c = 0; c < list->columnCount(); ++c)
        headers << list->headerItem()->text(c);
    EXPECT_EQ(headers, QStringList({"Project Name", "Modified", "DB Size[kB]", "Full WF [Y/N]", "Full WF Size[kB]"}));
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Borehole B7");
    EXPECT_EQ(list->topLevelItem(0)->data(0, Qt::UserRole).toInt(), int(eListNodeProject));
    EXPECT_EQ(form->findChild<QCheckBox*>("chkIncludeRaw")->text(), "&Include Full Waveform Data ");
    auto* starts = form->findChild<QComboBox*>("cboStartDests");
    ASSERT_GE(starts->count(), 2);
    EXPECT_EQ(starts->currentIndex(), 0);
    EXPECT_EQ(starts->itemText(0).toStdString(), Start.string());
    EXPECT_EQ(form->findChild<QComboBox*>("cboProjectGroup")->currentText(), "Field 2024");
    EXPECT_FALSE(form->findChild<QPushButton*>("btnDownload")->isEnabled());
    EXPECT_FALSE(form->findChild<QPushButton*>("btnNewProjGrp")->isEnabled());

    // Neither a new activation nor showing again lists the instrument anew:
    // the descriptors a command may be using stay alive.
    const TKQProject* first = Instrument.KQProjects().Item(0);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(form.get(), &activate);
    form->hide();
    form->show();
    QTest::qWait(50);
    EXPECT_EQ(Instrument.KQProjects().Item(0), first);

    // Sorting by a header; checking a row enables the commands.
    QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, {},
                      QPoint(list->header()->sectionViewportPosition(pcDBSize) + 5, 5));
    list->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(form->findChild<QPushButton*>("btnDownload")->isEnabled());
    EXPECT_TRUE(form->findChild<QPushButton*>("btnDeleteProjects")->isEnabled());
    form->findChild<QPushButton*>("btnClose")->click();
    EXPECT_EQ(Instrument.KQProjects().Count(), 0);
}

TEST_F(ManageDialog, TheInstrumentsNameIsShownAsWritten)
{
    Instrument.SetSerialNumber(kMarkupTexts[0]);
    auto form = Open();
    EXPECT_EQ(form->findChild<QLabel*>("lblKQ")->text().toStdString(), kMarkupTexts[0]);
    EXPECT_EQ(LabelsTakingMarkup(*form), std::vector<std::string>());
}

TEST_F(ManageDialog, DownloadsCheckedProjectsIntoTheGroup)
{
    auto form = Open();
    QTreeWidget* list = List(*form);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0).startsWith("Riverbank"))
            list->topLevelItem(i)->setCheckState(0, Qt::Checked);
    form->findChild<QPushButton*>("btnDownload")->click();

    EXPECT_TRUE(form->LastDownload().ProjectAdded);
    EXPECT_EQ(form->LastDownload().ProjectsComplete, 2);
    EXPECT_EQ(ViewsClosed, 1);
    EXPECT_THAT(Log(*form).toStdString(), HasSubstr("   Downloading project \"Riverbank line 2\" -  Ready"));
    EXPECT_EQ(form->findChild<QLabel*>("lblFullWFToDo")->text(), "15  (15)");
    EXPECT_EQ(form->findChild<QLabel*>("lblProjectsToDo")->text(), "2  (2)");
    EXPECT_THAT(form->findChild<QLabel*>("lblBytes")->text().toStdString(), HasSubstr(" MB of "));
    // Sizes read while preparing show in their rows.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == "Riverbank line 2") {
            EXPECT_EQ(list->topLevelItem(i)->text(pcFullWFSize), "615");
        }
    EXPECT_EQ(Handler.ProjectGroups().front()->Projects().size(), 2u);
    Screenshot(*form, "manage_projects_dialog");
    EXPECT_TRUE(form->findChild<QProgressBar*>("prgFullWaveform")->isEnabled());

    // A deletion right after it leaves the full-waveform progress disabled.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        list->topLevelItem(i)->setCheckState(0, list->topLevelItem(i)->text(0) == "Quarry test" ? Qt::Checked
                                                                                                : Qt::Unchecked);
    Notifier.Answers = {TAnswer::aYes};
    form->findChild<QPushButton*>("btnDeleteProjects")->click();
    EXPECT_THAT(Log(*form).toStdString(), HasSubstr("Project Quarry test is deleted"));
    EXPECT_FALSE(form->findChild<QProgressBar*>("prgFullWaveform")->isEnabled());

    // The next click clears the log and the progress half a second later.
    form->findChild<QCheckBox*>("chkUseForAll")->click();
    EXPECT_FALSE(Log(*form).isEmpty());
    QTest::qWait(700);
    EXPECT_TRUE(Log(*form).isEmpty());
    EXPECT_EQ(form->findChild<QLabel*>("lblProjectsToDo")->text(), "0 (0)");
    EXPECT_FALSE(m_ini->UseStartForAll());
    form->findChild<QPushButton*>("btnClose")->click();
}

// A download into a group tells how it ended and keeps telling it once the
// window has settled: the log holds its lines up to the reload, the bars their
// final values; the groups are shown again before the dialog closes.
TEST_F(ManageDialog, ADownloadIntoAGroupKeepsItsReport)
{
    // One full-waveform file of the project cannot be read on the instrument.
    m_standIn->SetMode(m_standIn->ProjectsPath() + "p2/RawData/FW2/m4.raw", 0);
    auto form = Open();
    QTreeWidget* list = List(*form);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == "Riverbank line 2")
            list->topLevelItem(i)->setCheckState(0, Qt::Checked);
    auto* projectsBar = form->findChild<QProgressBar*>("prgProjects");
    auto* filesBar = form->findChild<QProgressBar*>("prgFullWaveform");
    std::vector<int> projectValues, fileValues;
    QObject::connect(projectsBar, &QProgressBar::valueChanged, [&](int v) { projectValues.push_back(v); });
    QObject::connect(filesBar, &QProgressBar::valueChanged, [&](int v) { fileValues.push_back(v); });
    // No: the retry question is not asked again, the file is given up after ten attempts.
    Notifier.Answers = {TAnswer::aNo};
    form->findChild<QPushButton*>("btnDownload")->click();
    ASSERT_TRUE(form->LastDownload().ProjectAdded);
    EXPECT_EQ(form->LastDownload().FailedFiles, 1);

    // The window settles (the progress timer would have fired by now).
    QTest::qWait(800);
    const QStringList lines = Log(*form).split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.mid(lines.size() - 3),
              QStringList({"   1 files of 9 failed to download", "Done. Project tree will be reloaded. Please wait...",
                           "Project tree reloaded"}));
    EXPECT_TRUE(lines.contains("   Downloading project \"Riverbank line 2\" -  Ready")) << Log(*form).toStdString();
    // The bars and the bytes show what arrived: the project lacks a file.
    EXPECT_EQ(form->findChild<QLabel*>("lblProjectsToDo")->text(), "0 (1)");
    EXPECT_EQ(form->findChild<QLabel*>("lblFullWFToDo")->text(), "8  (9)");
    EXPECT_GT(projectsBar->value(), 0);
    EXPECT_LT(projectsBar->value(), projectsBar->maximum());
    EXPECT_EQ(filesBar->maximum(), 9);
    EXPECT_EQ(filesBar->value(), 8);
    ExpectBytesShort(*form);
    const int projectsValue = projectsBar->value();
    // The bars went up with what they count, the project bar while its only
    // project was still coming in.
    EXPECT_TRUE(std::is_sorted(projectValues.begin(), projectValues.end()));
    EXPECT_TRUE(std::is_sorted(fileValues.begin(), fileValues.end()));
    EXPECT_TRUE(std::any_of(projectValues.begin(), projectValues.end(),
                            [&](int v) { return v > 0 && v < projectsBar->maximum(); }));
    // A step for every file that arrived.
    EXPECT_GE(fileValues.size(), 8u);
    // The groups were shown again once, with the new project, while the dialog is open.
    EXPECT_EQ(GroupsShown, std::vector<std::size_t>{1});
    EXPECT_TRUE(form->isVisible());
    Screenshot(*form, "manage_projects_after_download");

    // A click on a check box leaves the report alone; the next command starts its own.
    form->findChild<QCheckBox*>("chkUseForAll")->click();
    QTest::qWait(700);
    EXPECT_EQ(Log(*form).split('\n'), lines);
    EXPECT_EQ(projectsBar->value(), projectsValue);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        list->topLevelItem(i)->setCheckState(0, list->topLevelItem(i)->text(0) == "Quarry test" ? Qt::Checked
                                                                                                : Qt::Unchecked);
    Notifier.Answers = {TAnswer::aYes};
    form->findChild<QPushButton*>("btnDeleteProjects")->click();
    EXPECT_FALSE(Log(*form).contains("Project tree reloaded"));
    EXPECT_TRUE(Log(*form).contains("Deletion completed"));
    form->findChild<QPushButton*>("btnClose")->click();
}

// The End key in the middle of a download: the project stops where it is,
// and the bars and the bytes show what arrived, not a finished download.
TEST_F(ManageDialog, AStoppedDownloadShowsWhatArrived)
{
    auto form = Open();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    CheckOnly(*form, "Riverbank line 2");
    auto* projectsBar = form->findChild<QProgressBar*>("prgProjects");
    auto* filesBar = form->findChild<QProgressBar*>("prgFullWaveform");
    QObject::connect(filesBar, &QProgressBar::valueChanged, form.get(), [&](int v) {
        if (v == 3)
            QTest::keyClick(form.get(), Qt::Key_End);
    });
    form->findChild<QPushButton*>("btnDownload")->click();

    ASSERT_TRUE(form->LastDownload().Aborted);
    EXPECT_TRUE(Log(*form).contains("   Downloading project \"Riverbank line 2\" -  Aborted"));
    EXPECT_EQ(form->findChild<QLabel*>("lblFullWFToDo")->text(), "3  (9)");
    EXPECT_EQ(filesBar->value(), 3);
    EXPECT_EQ(form->findChild<QLabel*>("lblProjectsToDo")->text(), "0 (1)");
    EXPECT_GT(projectsBar->value(), 0);
    EXPECT_LT(projectsBar->value(), projectsBar->maximum() / 2);
    ExpectBytesShort(*form);
    Screenshot(*form, "manage_projects_stopped_download");
    form->findChild<QPushButton*>("btnClose")->click();
    EXPECT_FALSE(form->isVisible());
}

// The dialog on an instrument of the misbehaving server, whose waits only the
// End key (or the test's deadline) ends.
class StoppableDialog : public InstrumentDialogs {
protected:
    // Far beyond the test's deadline: without a stop the server holds a call that long.
    static constexpr int kLongMs = 120 * 1000;

    void Serve(const char* scenario)
    {
        m_server = std::make_unique<MisbehavingServer>(MisbehavingOptions{scenario});
        m_access = std::make_unique<ScopedInstrumentAccess>(m_server->Access(kLongMs, kLongMs));
        ASSERT_TRUE(Instrument.Connect(m_server->Address()));
    }

    std::unique_ptr<TfrmDataTransferKQ> Create()
    {
        return std::make_unique<TfrmDataTransferKQ>(Instrument, Handler, [] {}, [] {});
    }
    // Shown, it lists the instrument: meanwhile the End key reaches it.
    static void Show(QWidget& form)
    {
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    // Waits until the log holds `line`, at most `limit`.
    static bool WaitForLine(QWidget& form, const QString& line, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!Log(form).split('\n').contains(line) && std::chrono::steady_clock::now() < end)
            QTest::qWait(20);
        return Log(form).split('\n').contains(line);
    }
    static QString Log(QWidget& form) { return form.findChild<QPlainTextEdit*>("memLog")->toPlainText(); }

    std::unique_ptr<MisbehavingServer> m_server;
    std::unique_ptr<ScopedInstrumentAccess> m_access;
    TInternalInstrument Instrument;
    TProjectHandler Handler;
};

// Kills the server once the test's deadline has passed: a wait that the End
// key did not end returns then, also while the window's events are not pumped.
class Deadline {
public:
    Deadline(MisbehavingServer& server, std::chrono::seconds limit)
        : m_thread([this, &server, limit] {
              std::unique_lock lock(m_mutex);
              if (!m_changed.wait_for(lock, limit, [this] { return m_dismissed; })) {
                  m_expired = true;
                  server.Kill();
              }
          })
    {
    }
    ~Deadline()
    {
        {
            std::lock_guard lock(m_mutex);
            m_dismissed = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    bool Expired()
    {
        std::lock_guard lock(m_mutex);
        return m_expired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_dismissed = false;
    bool m_expired = false;
    std::thread m_thread;
};

using Clock = std::chrono::steady_clock;
constexpr auto kStopHonouredWithin = std::chrono::seconds(2);

// The listing when the dialog opens, on an instrument that never answers the
// listing of the second project: the End key ends it at once, the window
// refuses to close only while it runs, and closes once the stop has ended.
TEST_F(StoppableDialog, TheEndKeyStopsTheListingAndTheWindowClosesThen)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    Serve("stalled-listing");
    Deadline deadline(*m_server, std::chrono::seconds(10));
    auto form = Create();
    auto* memLog = form->findChild<QPlainTextEdit*>("memLog");
    std::optional<Clock::time_point> pressed, ended;
    bool armed = false;
    bool closedWhileBusy = true;
    QObject::connect(memLog, &QPlainTextEdit::textChanged, form.get(), [&] {
        const QString log = memLog->toPlainText();
        if (!armed && log.contains("   Project \"P1\" has been read")) {
            armed = true;
            QTimer::singleShot(300, form.get(), [&] {
                form->reject();
                closedWhileBusy = !form->isVisible();
                pressed = Clock::now();
                QTest::keyClick(form.get(), Qt::Key_End);
            });
        }
        if (!ended && (log.contains("Reading stopped") || log.contains("Project list read")))
            ended = Clock::now();
    });
    Show(*form);
    ASSERT_TRUE(WaitForLine(*form, "Reading stopped", std::chrono::seconds(12))) << Log(*form).toStdString();
    EXPECT_FALSE(deadline.Expired()) << "the stop was not honoured";
    ASSERT_TRUE(pressed && ended);
    EXPECT_LT(*ended - *pressed, kStopHonouredWithin);
    EXPECT_FALSE(closedWhileBusy);
    QTreeWidget* list = form->findChild<QTreeWidget*>("lstProjects");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "P1");
    Screenshot(*form, "manage_projects_stopped_listing");
    auto* close = form->findChild<QPushButton*>("btnClose");
    ASSERT_TRUE(close->isEnabled());
    close->click();
    EXPECT_FALSE(form->isVisible());
}

// The End key while nothing runs checks the connection; reconnecting to an
// instrument that does not answer the login keeps the window alive (its
// events are handled meanwhile), and a second End key ends the reconnect.
TEST_F(StoppableDialog, TheEndKeyWhileIdleReconnectsWithTheWindowAlive)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    Serve("stalled-waveforms");
    auto form = Create();
    Show(*form);
    ASSERT_TRUE(WaitForLine(*form, "Project list read", std::chrono::seconds(10))) << Log(*form).toStdString();
    // The instrument is now reached at a server that never answers the login.
    MisbehavingServer silent({"stall-login"});
    ScopedInstrumentAccess access(silent.Access(kLongMs, kLongMs));
    Instrument.SetConnectedIP(silent.Address());
    Instrument.Connector().DisConnect();
    Deadline deadline(silent, std::chrono::seconds(10));
    std::optional<Clock::time_point> second;
    QTimer::singleShot(300, form.get(), [&] {
        second = Clock::now();
        QTest::keyClick(form.get(), Qt::Key_End);
    });
    QTest::keyClick(form.get(), Qt::Key_End);
    const Clock::time_point ended = Clock::now();
    ASSERT_TRUE(second.has_value()) << "no event was handled while reconnecting";
    EXPECT_FALSE(deadline.Expired()) << "the stop was not honoured";
    EXPECT_LT(ended - *second, kStopHonouredWithin);
    EXPECT_FALSE(Instrument.Connector().EscPressed);
    EXPECT_TRUE(form->findChild<QPushButton*>("btnClose")->isEnabled());
}

// An address where nothing listens any more.
std::string ClosedPortAddress() { return "127.0.0.1:" + std::to_string(ClosedPort()); }

// The End key as the dialog opens, before its first listing has started: that
// listing ends as stopped without asking the instrument anything, the dialog
// stays open with an empty list, and the instrument stays connected.
TEST_F(StoppableDialog, TheEndKeyAsTheDialogOpensStopsItsFirstListing)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    Serve("stalled-waveforms");
    Notifier.Messages.clear();
    Deadline deadline(*m_server, std::chrono::seconds(10));
    auto form = Create();
    // The listing starts once the shown window's events are handled.
    form->show();
    QApplication::setActiveWindow(form.get());
    QTest::keyClick(form.get(), Qt::Key_End);
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (!Log(*form).contains("Reading stopped") && !Log(*form).contains("Project list read") && Clock::now() < end)
        QTest::qWait(20);
    EXPECT_EQ(Log(*form).toStdString(), "Reading project list from instrument\nReading stopped");
    EXPECT_EQ(form->findChild<QTreeWidget*>("lstProjects")->topLevelItemCount(), 0);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->findChild<QPushButton*>("btnClose")->isEnabled());
    EXPECT_TRUE(Instrument.IsConnected());
    EXPECT_FALSE(Instrument.Connector().EscPressed);
    EXPECT_THAT(Notifier.Texts(), ::testing::IsEmpty());
    EXPECT_FALSE(deadline.Expired());
}

// The listing as the dialog opens, when the instrument is no longer reached at
// its address: one that refuses is named at once in a message with the reason
// and the log says that the list was not read; while one that holds the
// connection is waited for, the window handles its events, and the End key
// ends the wait within moments, without a message.
TEST_F(StoppableDialog, TheOpeningListingOfAnInstrumentNoLongerReached)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    Serve("stalled-waveforms");
    struct Case {
        const char* Name;
        const char* Scenario;  // none: nothing listens at the address
        const char* Last;
    };
    const Case cases[] = {
        {"refused", nullptr, "Project list could not be read"},
        {"hung", "stall-banner", "Reading stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Notifier.Messages.clear();
        ASSERT_TRUE(Instrument.Connect(m_server->Address()));
        std::unique_ptr<MisbehavingServer> hung;
        std::optional<Deadline> deadline;
        std::string address = ClosedPortAddress();
        if (c.Scenario) {
            hung = std::make_unique<MisbehavingServer>(MisbehavingOptions{c.Scenario});
            deadline.emplace(*hung, std::chrono::seconds(10));
            address = hung->Address();
        }
        Instrument.SetConnectedIP(address);
        Instrument.Connector().DisConnect();
        auto form = Create();
        std::optional<Clock::time_point> pressed;
        if (c.Scenario)
            QTimer::singleShot(300, form.get(), [&] {
                pressed = Clock::now();
                QTest::keyClick(form.get(), Qt::Key_End);
            });
        Show(*form);
        const auto end = Clock::now() + std::chrono::seconds(12);
        while (Log(*form).split('\n').size() < 2 && Clock::now() < end)
            QTest::qWait(20);
        const Clock::time_point ended = Clock::now();
        EXPECT_EQ(Log(*form).toStdString(), "Reading project list from instrument\n" + std::string(c.Last));
        EXPECT_EQ(form->findChild<QTreeWidget*>("lstProjects")->topLevelItemCount(), 0);
        Screenshot(*form, c.Scenario ? "manage_projects_listing_stopped_at_open" : "manage_projects_unreachable");
        EXPECT_TRUE(form->findChild<QPushButton*>("btnClose")->isEnabled());
        if (c.Scenario) {
            EXPECT_FALSE(deadline->Expired()) << "the stop was not honoured";
            ASSERT_TRUE(pressed.has_value()) << "no event was handled while reconnecting";
            EXPECT_LT(ended - *pressed, kStopHonouredWithin);
            EXPECT_THAT(Notifier.Texts(), ::testing::IsEmpty());
        } else {
            ASSERT_EQ(Notifier.Messages.size(), 1u);
            EXPECT_THAT(Notifier.Messages[0].Text,
                        ::testing::StartsWith("A connection cannot be made using IP address " + address));
        }
    }
}

}  // namespace
}  // namespace qv
