#pragma once
// What the project manager's logic needs around it in a live test: the
// user's messages and the error list recorded, a status bar, a settings file,
// and a storage folder holding the group "Field", with the settings of a
// surveyor who downloads everything into one start folder and adds it to
// that group.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "controllers/ProjectHandler.h"
#include "controllers/StatusBarController.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "support/RecordingNotifier.h"
#include "support/RecordingStatusView.h"
#include "support/isolated_environment.h"

namespace qv::test {

class ManageEnvironment : public ::testing::Test {
protected:
    // A fresh folder named after `name`, its settings and its storage.
    void Prepare(const char* name)
    {
        m_root = makeTempFolder(name);
        m_ini = std::make_unique<TAppIni>(m_root / "VantrelApp.ini");
        m_scopedIni = std::make_unique<ScopedAppIni>(*m_ini);
        Store = m_root / "store";
        Start = m_root / "start";
        std::filesystem::create_directories(Store);
        NewStore();
        m_ini->SetImportDir(Start.string());
        m_ini->SetUseStartForAll(true);
        m_ini->SetImportFullWaveform(true);
        m_ini->SetAddToProjGrp(true);
        m_ini->SetRecUsedProjGrp("Field");
    }

    void NewStore()
    {
        Handler.ProjectGroups().clear();
        Handler.SetProjectsDir(Store);
        Handler.ProjectGroups().push_back(std::make_unique<TInternalProjectGroup>("Field", Store));
        ASSERT_TRUE(Handler.Save());
    }

    RecordingNotifier Notifier;
    ScopedNotifier ScopedNotify{Notifier, Notifier};
    ScopedAppErrors Errors;
    RecordingStatusView StatusView;
    TStatusBarControllerClass StatusBar{&StatusView};
    ScopedStatusBarController ScopedStatus{StatusBar};
    std::filesystem::path m_root, Store, Start;
    std::unique_ptr<TAppIni> m_ini;
    std::unique_ptr<ScopedAppIni> m_scopedIni;
    TProjectHandler Handler;
};

}  // namespace qv::test
