/*
 * Drives the main window through start, view handling, failures and close, using a fixture that
 * writes settings, builds storage folders, records notifier messages and reads the fixed log. Each
 * test writes settings or leaves them out, creates the window directly or through the fixture's
 * Start, and checks the explorer tree, the storage state, the messages shown and the log lines. It
 * then closes the window before checking files on disk. RecordingView stands in for a docked view
 * and appends its caption to a shared vector when told to close, so tests can check closing order
 * against the save. Table and loop tests reset folders, logs and recorded messages between runs so
 * one run cannot leak into the next.
 */
#include <QAction>
#include <QMessageBox>
#include <QPointer>
#include <QTreeWidget>

#include "app/MainStatusBar.h"
#include "app/ProjectExplorer.h"
#include "app/MainWindowFixture.h"
#include "app/Splash.h"
#include "app/logic/ExplorerNodes.h"
#include "model/Helpers.h"
#include "model/ui/QtUserInteraction.h"
#include "instrument/InstrumentHandler.h"
#include "views/DockableWindow.h"
#include "views/DockableWindowControl.h"
#include "views/WindowToolBaseFrame.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// A view that records when it is told to close, and what it still sees then.
class RecordingView : public TWindowToolBaseFrame {
public:
    // Keeps the log and window as raw, unowned pointers; the test's vector and window must outlive
    // the view, which holds for views closed by window->close() inside the test.
    RecordingView(std::string caption, TInternalProject* project, std::vector<std::string>* log,
                  TfQuendalineUtilitySoftwareMain* window)
        : m_log(log), m_window(window)
    {
        SetCaption(caption);
        SetProject(project);
    }
    // Runs as the view closes; adding " (handler gone)" to the caption lets a test catch a view
    // closed after the project handler was released, because expected lists hold bare captions
    // only.
    void startClosing() override
    {
        // The objects a view shows must still be there when it closes.
        const bool handlerAlive = m_window->AppProjectHandler() != nullptr;
        m_log->push_back(Caption() + (handlerAlive ? "" : " (handler gone)"));
    }

private:
    // Not owned: the test's vector, filled in the order views are closed.
    std::vector<std::string>* m_log;
    TfQuendalineUtilitySoftwareMain* m_window;
};

using MainForm = MainWindowFixture;

// Runs once with the debug log on and once off, since only that setting decides whether the
// empty-tree line reaches the fixed log.
TEST_F(MainForm, StartWithoutStorageShowsTheEmptyTreeWithStorageCommandsOff)
{
    for (bool debugLog : {true, false}) {
        SCOPED_TRACE(debugLog);
        // Removes the previous iteration's log so the log check sees only this run's lines.
        fs::remove(FixedLog());
        // Base 2 with an empty folder gives the window no storage to open.
        WriteSettings(2, "", debugLog);
        auto window = std::make_unique<TfQuendalineUtilitySoftwareMain>();
        // The storage commands, wherever they are added, follow the storage state.
        std::vector<QAction*> commands;
        // The actions are only parented to the window and named, not put in any menu, and are made
        // before show so that start-up's storage-state update must reach them by name.
        for (const char* name : {"miNewProjectGroup", "miProjectGroupRootNew", "miConnectNewInstrument"}) {
            auto* action = new QAction(QString::fromLatin1(name), window.get());
            action->setObjectName(QString::fromLatin1(name));
            commands.push_back(action);
        }
        window->show();
        // Lets queued start-up work run before the checks.
        ProcessEventsFor(50);
        ASSERT_TRUE(window->Started());
        EXPECT_FALSE(window->StorageReady());
        // The empty tree: its top node with the one node that says what to do, selected.
        QTreeWidget* tree = window->Explorer()->tree();
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
        EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0)->child(0));
        for (QAction* action : commands)
            EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
        EXPECT_EQ(Contains(LogLines(FixedLog()), "Drawing empty tree"), debugLog);
        EXPECT_TRUE(notifier.Messages.empty());
        window->close();
        // Closing without storage must not write a projects file at the root.
        EXPECT_FALSE(fs::exists(root / "projects.olmaproj"));
    }
}

TEST_F(MainForm, StartLoadsTheStorageAndWritesTheSessionHeader)
{
    const fs::path storage = MakeStorage(2);
    // The trailing slash is accepted: the instruments file is still expected directly under the
    // storage folder, with no doubled separator.
    WriteSettings(2, storage.string() + "/");
    auto window = Start();
    ASSERT_TRUE(window->Started());
    EXPECT_TRUE(window->StorageReady());
    ASSERT_EQ(window->AppProjectHandler()->ProjectGroups().size(), 1u);
    EXPECT_EQ(window->AppProjectHandler()->ProjectGroups()[0]->Name(), "Survey group");
    // The groups' node is open and selected, with the tree focused.
    QTreeWidget* tree = window->Explorer()->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    ASSERT_GE(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0)->child(0));
    EXPECT_TRUE(tree->topLevelItem(0)->child(0)->isExpanded());
    EXPECT_EQ(window->AppInstrumentHandler()->InstrumentsFile(), storage / "instruments.olmainstr");
    EXPECT_TRUE(window->StatusBarPanels()->messageText().isEmpty());
    EXPECT_TRUE(notifier.Messages.empty());
    EXPECT_EQ(AppIni().AppName(), "Quendaline Vantrel");
    EXPECT_EQ(AppIni().ErrorLog(), FixedLog().string());

    // The session header opens the log: a rule of 63 dashes, a line beginning " Session started "
    // that carries the version, then another rule; the first rule ends in CR LF, so 63 dashes plus
    // 2 bytes make the 65 bytes compared.
    const auto lines = LogLines(FixedLog());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(63, '-'));
    EXPECT_EQ(lines[1].rfind(" Session started ", 0), 0u);
    EXPECT_NE(lines[1].find(" Vantrel Ver: 1.0.0.0"), std::string::npos);
    EXPECT_EQ(lines[2], std::string(63, '-'));
    // The file ends with CR LF lines and holds nothing but lines.
    EXPECT_EQ(ReadFileBytes(FixedLog()).substr(0, 65), std::string(63, '-') + "\r\n");
}

TEST_F(MainForm, CloseClosesEveryViewBeforeSavingThenRemovesTheTemporaryFolder)
{
    const fs::path storage = MakeStorage(1);
    WriteSettings(2, storage.string());
    auto window = Start();
    ASSERT_TRUE(window->StorageReady());
    TInternalProject* project = window->AppProjectHandler()->ProjectGroups()[0]->Projects()[0].get();
    std::vector<std::string> closed;
    for (const char* caption : {"one", "two", "three", "four"})
        window->OpenViewAsTab(caption, [&] {
            return std::make_unique<RecordingView>(caption, project, &closed, window.get());
        });
    // Floats the second tab, leaving three docked tabs; close takes docked tabs from last to first
    // and floating views after them, which gives four, three, one, two.
    window->AppTabHost()->popupWindow(1);  // "two" floats
    ASSERT_EQ(window->AppTabHost()->count(), 3);
    // This change reaches the projects file only if close saves after the views are closed.
    window->AppProjectHandler()->ProjectGroups()[0]->SetName("Renamed group");

    window->close();
    // No entry carries " (handler gone)", so every view closed while the project handler still
    // existed.
    EXPECT_EQ(closed, (std::vector<std::string>{"four", "three", "one", "two"}));
    EXPECT_EQ(window->AppProjectHandler(), nullptr);
    EXPECT_NE(ReadTextFileDecoded(storage / "projects.olmaproj").find("Renamed group"), std::string::npos);
    EXPECT_TRUE(fs::exists(storage / "instruments.olmainstr"));
    EXPECT_FALSE(fs::exists(tempFolder));
    EXPECT_TRUE(notifier.Messages.empty());
}

TEST_F(MainForm, OpeningAViewTwiceBringsTheFirstTabForwardAndAFailureIsShown)
{
    WriteSettings(2, "");
    auto window = Start();
    std::vector<std::string> closed;
    int made = 0;
    int followUps = 0;
    // Wraps OpenViewAsTab with a factory that counts creations and checks the tree is disabled
    // while a view is built, and a follow-up that counts its own calls.
    auto open = [&](const std::string& caption) {
        return window->OpenViewAsTab(
            caption,
            [&] {
                ++made;
                EXPECT_FALSE(window->Explorer()->tree()->isEnabled());
                return std::make_unique<RecordingView>(caption, nullptr, &closed, window.get());
            },
            [&](TWindowToolBaseFrame&) { ++followUps; });
    };
    TWindowToolBaseFrame* first = open("P Task: 1 Table");
    open("P Task: 2 Table");
    // Captions match without regard to case: the first tab is returned and made current, and
    // neither the factory nor the follow-up runs again, so both counts stay at 2.
    EXPECT_EQ(open("p task: 1 TABLE"), first);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(followUps, 2);
    EXPECT_EQ(window->AppTabHost()->currentIndex(), 0);

    // A throwing factory yields nullptr and adds no tab; the tree is enabled again, no override
    // cursor is left, and the exception text is shown once and logged.
    EXPECT_EQ(window->OpenViewAsTab("broken", []() -> std::unique_ptr<TWindowToolBaseFrame> {
                  throw std::runtime_error("The task has no data");
              }),
              nullptr);
    EXPECT_EQ(window->AppTabHost()->count(), 2);
    EXPECT_TRUE(window->Explorer()->tree()->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_EQ(notifier.Texts(), (std::vector<std::string>{"The task has no data"}));
    EXPECT_TRUE(Contains(LogLines(FixedLog()), "The task has no data"));
    window->close();
}

TEST_F(MainForm, AFatalStartIsReportedAndEndsTheProgramWithoutTouchingAnything)
{
    const fs::path storage = MakeStorage(1);
    const auto before = ReadFileBytes(storage / "projects.olmaproj");
    fs::create_directories(IniFile());  // the settings file cannot be read
    // With the settings path taken by a directory, creation fails before the window starts.
    auto window = Start();
    ProcessEventsFor(50);
    EXPECT_TRUE(window->FatalAtCreate());
    EXPECT_FALSE(window->Started());
    ASSERT_EQ(notifier.Messages.size(), 1u);
    EXPECT_EQ(notifier.Messages[0].Text.rfind("A fatal error has occurred: ", 0), 0u);
    EXPECT_NE(notifier.Messages[0].Text.find(". This program will close"), std::string::npos);
    // A fatal start sets exit code 1 and leaves the window hidden, after one message with the
    // fatal prefix and the closing sentence.
    EXPECT_EQ(window->ExitCode(), 1);
    EXPECT_FALSE(window->isVisible());
    // Destroying the window after a fatal start must still leave the temporary folder and the
    // projects file as they were.
    window.reset();
    EXPECT_TRUE(fs::exists(tempFolder));
    EXPECT_EQ(ReadFileBytes(storage / "projects.olmaproj"), before);
    // Both entries of the failure reached the fixed log.
    const auto lines = LogLines(FixedLog());
    EXPECT_TRUE(Contains(lines, "Mainform.FormCreate"));
    EXPECT_TRUE(Contains(lines, "Stack trace"));
}

TEST_F(MainForm, AMissingStorageFolderIsReportedAndNotCreatedAgain)
{
    // A storage path under a folder that does not exist, as for an unmounted disk.
    const fs::path unmounted = root / "media/disk/storage";
    WriteSettings(2, unmounted.string());
    auto window = Start();
    EXPECT_FALSE(window->StorageReady());
    EXPECT_EQ(notifier.Texts(),
              (std::vector<std::string>{TfQuendalineUtilitySoftwareMain::MissingStorageText(unmounted.string())}));
    window->close();
    // The missing storage is not created, not even its top "media" folder.
    EXPECT_FALSE(fs::exists(root / "media"));
}

TEST_F(MainForm, AFirstStartOnANewAccountOpensTheSharedStorageWithoutABox)
{
    // No settings, no data folder, no documents folder: a new account.
    ASSERT_FALSE(fs::exists(root / "data"));
    ASSERT_FALSE(fs::exists(root / "Documents"));
    auto window = Start();
    ASSERT_TRUE(window->Started());
    // The streamed text is evaluated only when the check fails, that is when a message exists.
    EXPECT_TRUE(notifier.Messages.empty()) << notifier.Messages[0].Text;
    EXPECT_TRUE(window->StorageReady());
    // The program picked base 1 with the default data folder and made Documents/Quendaline for it.
    EXPECT_EQ(AppIni().ProjTreeBaseLocation(), 1);
    EXPECT_EQ(AppIni().ProjTreeDir(), DefaultDataFolder());
    EXPECT_TRUE(fs::is_directory(root / "Documents/Quendaline"));
    QTreeWidget* tree = window->Explorer()->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0).toStdString(), kProjectGroupsNodeText);
    EXPECT_EQ(tree->topLevelItem(0)->child(1)->text(0).toStdString(), kInstrumentsNodeText);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0)->child(0));
    // The missing settings file is still recorded.
    const auto lines = LogLines(FixedLog());
    EXPECT_TRUE(Contains(lines, "The application ini-file: " + IniFile().string() + " is missing"));
    EXPECT_TRUE(Contains(lines, "A default file will be created, used settings will be lost"));
    window->close();
    // Close saves the projects file into the newly made storage.
    EXPECT_TRUE(fs::exists(root / "Documents/Quendaline/projects.olmaproj"));
}

TEST_F(MainForm, OnlyTheStorageTheProgramChoseIsMadeWhenMissing)
{
    const std::string shared = DefaultDataFolder();
    const std::string stale = (root / "old/Documents/Quendaline").string();
    // Made is expected for both StorageReady and the existence of Dir; only base 1 pointing at the
    // default folder, with or without a trailing slash, or lost settings, lets the program create
    // it.
    const struct {
        const char* Case;
        bool Settings;  // a settings file from an earlier run; else only the data folder exists
        int Base;
        std::string Dir;
        bool Made;
        std::vector<std::string> Messages;
    } cases[] = {
        {"shared documents", true, 1, shared, true, {}},
        {"shared documents with a trailing slash", true, 1, shared + "/", true, {}},
        {"the same folder chosen by the user", true, 2, shared, false,
         {TfQuendalineUtilitySoftwareMain::MissingStorageText(shared)}},
        {"a shared folder of another documents folder", true, 1, stale, false,
         {TfQuendalineUtilitySoftwareMain::MissingStorageText(stale)}},
        {"settings lost after an earlier run", false, 1, shared, true,
         {"The application ini-file: " + IniFile().string() +
          " is missing.\r\n\r\nA new, default file will be created.\r\nNote! Previously used settings will be lost."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // Clears every folder a case may create so each case starts from the same empty root.
        fs::remove_all(root / "data");
        fs::remove_all(root / "Documents");
        fs::remove_all(root / "old");
        notifier.Messages.clear();
        if (c.Settings)
            WriteSettings(c.Base, c.Dir);
        else
            fs::create_directories(FixedLog().parent_path());
        auto window = Start();
        ASSERT_TRUE(window->Started());
        EXPECT_EQ(notifier.Texts(), c.Messages);
        EXPECT_EQ(window->StorageReady(), c.Made);
        EXPECT_EQ(fs::is_directory(c.Dir), c.Made);
        window->close();
        // No case may create the stale folder under old.
        EXPECT_FALSE(fs::exists(root / "old"));
    }
}

TEST_F(MainForm, NoMessageBoxOpensUnderTheSplash)
{
    WriteSettings(2, (root / "media/disk/storage").string());
    TQtUserInteraction boxes;  // real boxes, over the recorder
    bool splashSeen = false;
    bool splashCovers = true;
    std::string shown;
    // Records the box text and whether a splash widget existed and was still visible at that
    // moment, then closes the box so start-up goes on.
    WhenDialogShows<QMessageBox>([&](QMessageBox* box) {
        shown = box->text().toStdString();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* splash = qobject_cast<TSplash*>(w)) {
                splashSeen = true;
                splashCovers = splash->isVisible();
            }
        box->done(QMessageBox::Close);
    });
    auto window = Start();
    ASSERT_TRUE(window->Started());
    EXPECT_EQ(shown, TfQuendalineUtilitySoftwareMain::MissingStorageText((root / "media/disk/storage").string()));
    EXPECT_TRUE(splashSeen);
    // The splash exists but is already hidden when the box opens.
    EXPECT_FALSE(splashCovers);
    window->close();
}

TEST_F(MainForm, AProjectsFileThatCannotBeReadIsKeptBeforeTheFirstSave)
{
    const fs::path storage = MakeStorage(1);
    // A truncated projects file that cannot be parsed.
    const std::string broken = "<?xml version=\"1.0\"?>\r\n<Projectgroups>\r\n  <Projectgroup groupname=\"A\"";
    WriteFileAtomic(storage / "projects.olmaproj", broken);
    WriteSettings(2, storage.string());
    auto window = Start();
    EXPECT_EQ(notifier.Texts(), (std::vector<std::string>{"Failed to load project groups"}));
    window->close();
    // The handler kept the unreadable file beside the new one.
    bool kept = false;
    // Any sibling whose name starts with projects.olmaproj, other than the file itself, counts as
    // the kept copy when its bytes equal the broken text.
    for (const auto& entry : fs::directory_iterator(storage))
        if (entry.path().filename() != "projects.olmaproj" &&
            entry.path().filename().string().rfind("projects.olmaproj", 0) == 0)
            kept = kept || ReadFileBytes(entry.path()) == broken;
    EXPECT_TRUE(kept);
}

TEST_F(MainForm, AFailingSaveAtCloseIsShownAndLogged)
{
    const fs::path storage = MakeStorage(1);
    WriteSettings(2, storage.string());
    auto window = Start();
    ASSERT_TRUE(window->StorageReady());
    // The projects file cannot be replaced by a directory's name.
    fs::remove(storage / "projects.olmaproj");
    fs::create_directories(storage / "projects.olmaproj/blocked");
    window->close();
    ASSERT_EQ(notifier.Messages.size(), 1u);
    // The failed save is a warning that says the data could not be saved, and its log entry names
    // ProjectHandler.Save.
    EXPECT_EQ(notifier.Messages[0].Kind, TMessageKind::mkWarning);
    EXPECT_NE(notifier.Messages[0].Text.find("could not be saved"), std::string::npos);
    EXPECT_TRUE(Contains(LogLines(FixedLog()), "ProjectHandler.Save"));
}

TEST_F(MainForm, ACriticalEntryIsShownOnceAfterItIsWrittenAndNothingIsWrittenAfterClose)
{
    WriteSettings(2, "");
    auto window = Start();
    std::vector<std::string> linesWhenShown;
    // Reads the fixed log inside Show, so the test can prove the critical entry was written before
    // the message appeared.
    struct LogReadingNotifier : RecordingNotifier {
        std::function<void()> onShow;
        void Show(TMessageKind kind, std::string_view text, std::string_view caption) override
        {
            RecordingNotifier::Show(kind, text, caption);
            onShow();
        }
    } reading;
    reading.onShow = [&] { linesWhenShown = LogLines(FixedLog()); };
    // Routes messages to reading while scoped lives, so the test counts them there.
    ScopedNotifier scoped(reading);
    AppErrors().Add(eErrorInternal, eErrSevCritical, "Database is gone", "Test", "Critical");
    ASSERT_EQ(reading.Messages.size(), 1u);
    EXPECT_EQ(reading.Messages[0].Kind, TMessageKind::mkError);
    // The shown text is built from the entry's text and the fixed log's path.
    EXPECT_EQ(reading.Messages[0].Text, TErrorLogWriter::CriticalMessage("Database is gone", FixedLog()));
    EXPECT_TRUE(Contains(linesWhenShown, "Database is gone"));
    window->close();
    // After close a later warning is neither logged nor shown: the log lacks it and the message
    // count stays at 1.
    AppErrors().Add(eErrorInternal, eErrSevWarning, "After the end", "Test", "Late");
    EXPECT_FALSE(Contains(LogLines(FixedLog()), "After the end"));
    EXPECT_EQ(reading.Messages.size(), 1u);
}

}  // namespace
}  // namespace qv::test
