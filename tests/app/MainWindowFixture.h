/*
 * Gives tests of the main window's life a gtest fixture that moves the application's data,
 * documents and temp folders into a fresh temporary tree, and records notifier messages and
 * dialogs through scoped substitutes. Its helpers write a settings file, build a storage folder
 * with linked sample projects, start the window and read log files. Members are built in
 * declaration order, so each recorder exists before the scoped object that installs it, and root
 * exists before tempFolder and MakeFolders use it. Call WriteSettings and MakeStorage before Start
 * so their files are on disk when the window is created.
 */
#pragma once
// A main window started in a data folder of its own, with messages and
// dialogs recorded, as the tests of the window's life need it.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "controllers/ProjectHandler.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/Folders.h"
#include "model/TextFile.h"
#include "model/UserDialogs.h"
#include "support/RecordingDialogs.h"
#include "support/RecordingNotifier.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "support/isolated_environment.h"

namespace qv::test {

// Pumps the event loop for at least ms milliseconds, up to 10 ms per pass, so timers and queued
// calls get to run; with ms of zero or less it returns at once.
inline void ProcessEventsFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Runs `act` on the dialog of class T once it shows (a modal loop is running then).
template <class T>
void WhenDialogShows(std::function<void(T*)> act, int triesLeft = 500)
{
    // Each try arms a new 10 ms single shot, so the default 500 tries poll for about five seconds;
    // timers still fire inside a modal dialog's own loop, which is what lets this reach the
    // dialog.
    QTimer::singleShot(10, [act, triesLeft] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<T*>(w); dialog && dialog->isVisible()) {
                // Only the first visible top-level widget of class T is acted on, and only once.
                act(dialog);
                return;
            }
        // Once triesLeft reaches zero nothing more is scheduled, and act never runs; the caller
        // gets no signal of this.
        if (triesLeft > 0)
            WhenDialogShows<T>(act, triesLeft - 1);
    });
}

struct MainWindowFixture : ::testing::Test {
    ScopedAppErrors errors;
    RecordingNotifier notifier;
    ScopedNotifier scopedNotifier{notifier, notifier};
    RecordingDialogs dialogs;
    ScopedDialogs scopedDialogs{dialogs};
    // A fresh folder for each test; tempFolder and MakeFolders read it, so it must be declared
    // before them.
    std::filesystem::path root = makeTempFolder("main");
    std::filesystem::path tempFolder = root / "tmp-olma";
    // Built after root and tempFolder, which MakeFolders reads; moving this member above them
    // would read unset paths.
    ScopedFolders folders{MakeFolders()};

    AppFolders MakeFolders()
    {
        // Starts from the environment's folders and overrides only the common data, documents and
        // temp locations, so the window writes inside root.
        AppFolders f = FoldersFromEnvironment();
        f.CommonAppData = root / "data/QuendalineKQ";
        f.CommonDocuments = f.MyDocuments = root / "Documents";
        // Creating the temp folder here means it exists before the scoped folders are installed.
        std::filesystem::create_directories(tempFolder);
        f.TempFolder = tempFolder;
        return f;
    }
    // Must match CommonAppData as set in MakeFolders.
    std::filesystem::path IniFile() const { return root / "data/QuendalineKQ/VantrelApp.ini"; }
    std::filesystem::path FixedLog() const { return root / "data/QuendalineKQ/ErrLog.txt"; }

    // The settings file with the storage kind and folder and the debug switch.
    void WriteSettings(int base, const std::string& dir, bool debugLog = true, const std::string& errorLog = "Default")
    {
        std::vector<std::string> lines;
        // Each default line is copied, and only lines starting with one of the four keys are
        // replaced; rfind with position 0 is a starts-with test, so the order of lines is kept.
        for (std::string line : TAppIni::DefaultIniLines()) {
            if (line.rfind("ProjTreeBaseLocation=", 0) == 0)
                line = "ProjTreeBaseLocation=" + std::to_string(base);
            else if (line.rfind("ProjTreeDir=", 0) == 0)
                line = "ProjTreeDir=" + dir;
            else if (line.rfind("DebugLog=", 0) == 0)
                line = debugLog ? "DebugLog=1" : "DebugLog=0";
            else if (line.rfind("ErrorLog=", 0) == 0)
                line = "ErrorLog=" + errorLog;
            lines.push_back(line);
        }
        std::filesystem::create_directories(IniFile().parent_path());
        // The settings folder is created first because the write needs its parent to exist.
        WriteTextLinesAtomic(IniFile(), lines);
    }

    // A storage folder with one group holding `projects` linked sample projects.
    std::filesystem::path MakeStorage(int projects = 1)
    {
        // Always the same folder under root, so a second call in one test adds to the same
        // storage.
        const std::filesystem::path storage = root / "storage";
        TProjectHandler handler;
        handler.SetProjectsDir(storage);
        auto& group = *handler.ProjectGroups().emplace_back(std::make_unique<TInternalProjectGroup>("Survey group", storage));
        for (int p = 0; p < projects; ++p) {
            SampleProjectOptions options;
            options.tasks = 2;
            options.projectName = "Line " + std::to_string(p + 1);
            const std::filesystem::path folder = storage / ("P" + std::to_string(p + 1));
            WriteSampleProject(folder, options);
            handler.LinkDatabaseToProjectGroup(folder / "project.db", group);
        }
        // A failed save is recorded but the path is still returned.
        EXPECT_TRUE(handler.Save());
        return storage;
    }

    // Creates and shows the window, and waits until it has loaded.
    std::unique_ptr<TfQuendalineUtilitySoftwareMain> Start()
    {
        auto window = std::make_unique<TfQuendalineUtilitySoftwareMain>();
        window->show();
        QElapsedTimer clock;
        clock.start();
        // Waits up to ten seconds for either outcome; on timeout the window is returned anyway, so
        // callers must check Started or FatalAtCreate themselves.
        while (!window->Started() && !window->FatalAtCreate() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return window;
    }

    std::vector<std::string> LogLines(const std::filesystem::path& file) const
    {
        std::error_code ec;
        // A missing file, or an error while checking, yields an empty list rather than a failure.
        if (!std::filesystem::exists(file, ec))
            return {};
        return ReadTextLines(file);
    }
    // True when any line holds text as a substring, not only as a whole line.
    static bool Contains(const std::vector<std::string>& lines, const std::string& text)
    {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

}  // namespace qv::test
