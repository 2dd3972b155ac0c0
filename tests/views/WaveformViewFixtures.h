#pragma once
// A project for the waveform and IP decay views: a multi-channel task with IP
// and a dipole-dipole task, whose first measures have full-waveform
// recordings in the raw-data folder (some in a sub-folder, some in parts).

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <QApplication>
#include <QString>
#include <QWidget>

#include "model/InternalProject.h"
#include "model/InternalTask.h"
#include "support/fixtures/FullWaveformFixtures.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "support/isolated_environment.h"

namespace qv::test {

struct WaveformProject {
    WaveformProject()
    {
        Folder = makeTempFolder("waveform_project");
        {
            ProjectDbBuilder b(Folder / "project.db");
            SurveyWriter w(b);
            SurveyOptions o;
            o.electrodes = 16;
            o.ipWindows = 8;
            o.receiverChannels = 4;
            MultiChannel = w.Add(SurveyKind::MultiChannel, "Channels", o);
            o.ipWindows = 3;
            DipoleDipole = w.Add(SurveyKind::DipoleDipole, "IP line", o);
        }
        Recordings = WriteSampleRawData(Folder, 4);
        Project = std::make_unique<TInternalProject>(Folder, Folder / "project.db");
        Project->SetName("Survey");
        Project->InitTasks();
    }

    TInternalTask& Task(int id)
    {
        for (auto& t : Project->Tasks())
            if (t->TaskId() == id)
                return *t;
        throw std::runtime_error("no task " + std::to_string(id));
    }
    std::filesystem::path Raw() const { return Project->RawdataPath(); }

    std::filesystem::path Folder;
    SurveyTask MultiChannel, DipoleDipole;
    int Recordings = 0;
    std::unique_ptr<TInternalProject> Project;
};

// Saves a picture of a widget when VANTREL_SCREENSHOT_DIR names a folder, to look at by eye.
inline void SaveScreenshot(QWidget& widget, const char* name)
{
    if (const char* dir = std::getenv("VANTREL_SCREENSHOT_DIR")) {
        QApplication::processEvents();  // pending layouts, as the event loop would run them
        widget.grab().save(QString::fromStdString((std::filesystem::path(dir) / name).string()));
    }
}

}  // namespace qv::test
