#pragma once
// What the tests of the project and task views share: a project on disk with
// its tasks read, the tab host that carries the views, the recorders of what
// the user would see, and screenshots on request (QV_SCREENSHOTS=folder).

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controllers/StatusBarController.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/InternalProject.h"
#include "support/RecordingDialogs.h"
#include "support/RecordingNotifier.h"
#include "support/RecordingStatusView.h"
#include "support/UrlRecorder.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "support/isolated_environment.h"
#include "views/DockableWindow.h"
#include "views/DockableWindowControl.h"
#include "views/WindowToolBaseFrame.h"

namespace qv::test {

// Opens a project written into a fresh folder; `write` fills its database.
inline std::unique_ptr<TInternalProject> OpenProject(const std::filesystem::path& folder, const std::string& name)
{
    auto project = std::make_unique<TInternalProject>(folder, folder / "project.db");
    project->SetName(name);
    project->InitTasks();
    return project;
}

struct ViewFixture {
    TErrors errors;
    ScopedAppErrors scopedErrors{errors};
    RecordingNotifier notifier;
    ScopedNotifier scopedNotifier{notifier, notifier};
    RecordingDialogs dialogs;
    ScopedDialogs scopedDialogs{dialogs};
    RecordingStatusView statusView;
    TStatusBarControllerClass status{&statusView};
    ScopedStatusBarController scopedStatus{status};
    std::unique_ptr<TAppIni> ini;
    std::unique_ptr<ScopedAppIni> scopedIni;
    TDockableWindowControl host;

    ViewFixture()
    {
        {
            // A fresh settings file says it was missing; that is no concern of the views.
            ScopedAppErrors quietErrors;
            RecordingNotifier quiet;
            ScopedNotifier quietNotifier(quiet);
            ini = std::make_unique<TAppIni>(makeTempFolder("ini") / "VantrelApp.ini");
        }
        scopedIni = std::make_unique<ScopedAppIni>(*ini);
        host.resize(1400, 820);
    }

    // Docks the view as the host's last tab, as the main window does.
    template <class View>
    View* Dock(View* view)
    {
        host.addPage(new TfDockableWindow(view, &host));
        return view;
    }

    // Saves a picture of the host when QV_SCREENSHOTS names a folder.
    void Screenshot(const std::string& name)
    {
        const char* folder = std::getenv("QV_SCREENSHOTS");
        if (!folder || !*folder)
            return;
        host.show();
        QCoreApplication::processEvents();
        host.grab().save(QString::fromStdString((std::filesystem::path(folder) / (name + ".png")).string()));
    }
};

}  // namespace qv::test
