#pragma once
// A data-storage folder for the explorer's tests: project databases written
// by the database builder, a projects file written by the project handler and
// read back, and a few known instruments.
//
// Group "North": A) "Line one" (unlinked, raw data, one task of every kind and
// a task without data), B) "Far line" (linked, outside the storage folder),
// C) "Old line" (needs a database update), the unavailable "Gone line" (its
// folder was removed after the file was saved), D) "Resting" (linked,
// dormant). The task without data has no time, so it reads its database
// whenever its time is asked for. Group "South": A) "Line two" (unlinked, two tasks).
// Instruments "1234" and "5678", not connected.

#include <filesystem>
#include <memory>
#include <string>

#include "controllers/ProjectHandler.h"
#include "controllers/StatusBarController.h"
#include "instrument/InstrumentHandler.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/UserNotifier.h"
#include "support/RecordingNotifier.h"
#include "support/RecordingStatusView.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "support/isolated_environment.h"

namespace qv::test {

// The program-wide services the explorer reaches, recorded.
struct ExplorerServices {
    RecordingNotifier notifier;
    ScopedNotifier scopedNotifier{notifier};
    ScopedAppErrors errors;
    RecordingStatusView statusView;
    TStatusBarControllerClass statusBar{&statusView};
    ScopedStatusBarController scopedStatusBar{statusBar};
    TAppIni ini{makeTempFolder("ini") / "VantrelApp.ini"};
    ScopedAppIni scopedIni{ini};

    bool Logged(std::string_view text)
    {
        for (int i = 0; i < errors.Errors().Count(); ++i) {
            if (errors.Errors().Item(i)->Text.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
};

// A project folder with `tasks` small surveys (the kinds in turn, ids from 1).
inline void WriteSurveyProject(const std::filesystem::path& folder, int tasks, const std::string& name)
{
    SampleProjectOptions options;
    options.tasks = tasks;
    options.projectName = name;
    options.survey.electrodes = 12;
    options.survey.points = 4;
    options.survey.ipWindows = 3;
    WriteSampleProject(folder, options);
}

struct ExplorerStorage {
    std::filesystem::path Store;
    std::filesystem::path Elsewhere;
    TProjectHandler Projects;
    TInstrumentHandler Instruments;

    // The borehole task of "Line one" and the task without data.
    static constexpr int kBoreholeTaskId = 8;
    static constexpr int kNoDataTaskId = 99;
    static constexpr int kLineOneTasks = 10;

    ExplorerStorage()
    {
        namespace fs = std::filesystem;
        Store = makeTempFolder("store");
        Elsewhere = makeTempFolder("elsewhere");
        const fs::path north = Store / "North";
        WriteSurveyProject(north / "Line1", 9, "Line one");
        ExecSql(north / "Line1" / "project.db",
                "INSERT INTO Tasks VALUES (99, 'Empty line', NULL, 5, 0, 0, 3);"
                "INSERT INTO AcqSettings VALUES (1, 1, 'spreadFILE', 'C:\\Spreads\\Line 64.xml', 0);"
                "INSERT INTO AcqSettings VALUES (1, 1, 'ProtocolFile', '/home/root/protocols/Grad4x.xml', 0);");
        WriteSurveyProject(Elsewhere / "Far", 1, "Far line");
        WriteSurveyProject(north / "Old", 1, "Old line");
        ExecSql(north / "Old" / "project.db", "DELETE FROM ProjectSchemaVersion WHERE version >= 3");
        WriteSurveyProject(north / "Gone", 1, "Gone line");
        WriteSurveyProject(Elsewhere / "Rest", 1, "Resting");
        WriteSurveyProject(Store / "South" / "Line2", 2, "Line two");

        {
            TProjectHandler writer;
            writer.SetProjectsDir(Store);
            writer.LoadProjectGroups();
            auto& groups = writer.ProjectGroups();
            auto& n = *groups.emplace_back(std::make_unique<TInternalProjectGroup>("North", north));
            auto& s = *groups.emplace_back(std::make_unique<TInternalProjectGroup>("South", Store / "South"));
            writer.AddProjectFromInstrumentToProjectGroup("", north / "Line1" / "project.db", "Line1", n, true);
            writer.LinkDatabaseToProjectGroup(Elsewhere / "Far" / "project.db", n);
            writer.AddProjectFromInstrumentToProjectGroup("", north / "Old" / "project.db", "Old", n, false);
            writer.AddProjectFromInstrumentToProjectGroup("", north / "Gone" / "project.db", "Gone", n, false);
            writer.LinkDatabaseToProjectGroup(Elsewhere / "Rest" / "project.db", n);
            n.Item(4)->SetDormant(true);
            writer.AddProjectFromInstrumentToProjectGroup("", Store / "South" / "Line2" / "project.db", "Line2", s,
                                                          false);
            if (!writer.Save())
                throw std::runtime_error("the projects file was not written");
        }
        fs::remove_all(north / "Gone");

        Projects.SetProjectsDir(Store);
        Projects.LoadProjectGroups();
        Instruments.SetProjectsDir(Store);
        Instruments.Add(std::make_unique<TInternalInstrument>("1234"));
        Instruments.Add(std::make_unique<TInternalInstrument>("5678"));
        Instruments.SetCurrIndex(0);
    }

    TInternalProjectGroup& Group(int i) { return *Projects.ProjectGroups()[std::size_t(i)]; }
};

}  // namespace qv::test
