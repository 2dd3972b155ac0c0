#pragma once
// A project folder with the tasks the pseudosection view treats differently:
// a multiple-gradient line with IP, a resistivity-only Wenner line whose name
// holds a "/", a borehole task and a cross-hole tomography.

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "model/InternalProject.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "support/isolated_environment.h"

namespace qv::test {

struct PseudoSectionTestProject {
    static constexpr int kIPWindows = 10;

    explicit PseudoSectionTestProject(const char* prefix = "section")
    {
        Folder = makeTempFolder(prefix);
        {
            ProjectDbBuilder b(Folder / "project.db");
            SurveyWriter w(b);
            SurveyOptions o;
            o.electrodes = 32;
            o.spacing = 2.5;
            o.ipWindows = kIPWindows;
            IPLine = w.Add(SurveyKind::MultipleGradient, "Line 7 north", o);
            o.ipWindows = 0;
            ResistivityLine = w.Add(SurveyKind::Wenner, "Wenner 2/east", o);
            o.ipWindows = 5;
            Borehole = w.Add(SurveyKind::Borehole, "Hole 1", o);
            o.electrodes = 16;
            Tomography = w.Add(SurveyKind::Tomography, "Cross-hole", o);
        }
        Project = std::make_unique<TInternalProject>(Folder, Folder / "project.db");
        Project->SetName("Survey 2026");
        Project->InitTasks();
    }

    TInternalTask& Task(const SurveyTask& t)
    {
        for (auto& task : Project->Tasks())
            if (task->TaskId() == t.id)
                return *task;
        throw std::logic_error("no such task");
    }

    std::filesystem::path Folder;
    SurveyTask IPLine, ResistivityLine, Borehole, Tomography;
    std::unique_ptr<TInternalProject> Project;
};

}  // namespace qv::test
