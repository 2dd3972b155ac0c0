#pragma once
// A project database with one task of every kind the export dialog treats
// differently, for the dialog's logic and widget tests.

#include <filesystem>
#include <memory>
#include <string>

#include "controllers/DatabaseHandler.h"
#include "model/InternalTask.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "support/isolated_environment.h"

namespace qv::test {

class ExportDialogProject {
public:
    // The hand-built task of mixed arrays: 60 dipole-dipole rows (the last
    // 5 with a negative resistivity), 30 pole-dipole and 30 nested rows, and
    // two sessions whose settings differ.
    static constexpr int kMixedTask = 100;
    static constexpr int kMixedPoints = 120;

    ExportDialogProject()
    {
        m_file = makeTempFolder("export_dialog") / "project.db";
        {
            ProjectDbBuilder b(m_file);
            SurveyWriter w(b);
            SurveyOptions o;
            o.electrodes = 12;
            o.ipWindows = 5;
            IPLine = w.Add(SurveyKind::DipoleDipole, "IP line", o);
            ResistivityLine = w.Add(SurveyKind::Wenner, "Wenner line", o);
            Borehole = w.Add(SurveyKind::Borehole, "Hole 1", o);
            o.electrodes = 16;
            Tomography = w.Add(SurveyKind::Tomography, "Cross-hole", o);
            WriteMixedTask(b);
        }
        m_db = std::make_unique<TDatabaseHandler>(m_file);
    }

    // A task of the project; `withLayouts` reads the layouts stored with it
    // (the tomography task has three) or, for a task without stored ones,
    // gives it a "Surface Electrodes" and a "Profile" layout.
    std::unique_ptr<TInternalTask> Open(const SurveyTask& t, bool withLayouts) { return Open(t.id, t.borehole, withLayouts); }
    std::unique_ptr<TInternalTask> Open(int id, bool borehole, bool withLayouts)
    {
        auto task = std::make_unique<TInternalTask>(*m_db, id, borehole);
        if (withLayouts) {
            task->readElectrodeCoordinateData();
            if (task->ElectrodeCoordinateData().Count() == 0) {
                for (const char* name : {"Surface Electrodes", "Profile"}) {
                    auto layout = std::make_unique<TElectrodeLayout>();
                    layout->name = name;
                    for (int i = 0; i < 12; ++i)
                        layout->data.push_back({2.5 * i, 0, 0.1 * i});
                    task->addElectrodeCoordinateLayout(name, std::move(layout));
                }
            }
        }
        return task;
    }
    std::unique_ptr<TInternalTask> OpenMixed() { return Open(kMixedTask, false, false); }
    const std::filesystem::path& File() const { return m_file; }

    SurveyTask IPLine, ResistivityLine, Borehole, Tomography;

private:
    void WriteMixedTask(ProjectDbBuilder& b)
    {
        const int task = kMixedTask;
        b.task(task, "Mixed: arrays", "2026-05-14 09:30:00", {1, 0, 0}, 15);
        b.session(900, task, "2026-05-14 09:30:00");
        b.acq(task, 900, "MeasureMode", "2");
        b.acq(task, 900, "Acq_TimeSec", "0.5");
        b.session(901, task, "2026-05-14 11:30:00");
        b.acq(task, 901, "MeasureMode", "2");
        b.acq(task, 901, "Acq_TimeSec", "1");
        for (int i = 0; i < kMixedPoints; ++i) {
            const int dpid = 5000 + i, measure = 6000 + i;
            ProjectDbBuilder::Measure m;
            m.id = measure;
            m.session = i < 60 ? 900 : 901;
            b.measure(m);
            b.dpMeasure(measure);
            const double x = i % 7;
            ProjectDbBuilder::Point p;
            p.dpid = dpid;
            p.task = task;
            if (i < 60) {  // dipole-dipole
                p.A = {x, 0, 0}, p.B = {x + 1, 0, 0}, p.M = {x + 2, 0, 0}, p.N = {x + 3, 0, 0};
            } else if (i < 90) {  // pole-dipole
                p.A = {x, 0, 0}, p.B = {kRemotePosition, 0, 0}, p.M = {x + 1, 0, 0}, p.N = {x + 2, 0, 0};
                p.key = "A,R,M,N";
            } else {  // nested
                p.A = {x, 0, 0}, p.B = {x + 3, 0, 0}, p.M = {x + 1, 0, 0}, p.N = {x + 2, 0, 0};
            }
            p.focus = {x + 1.5, 0, -1};
            b.point(p);
            b.value(dpid, task, measure, dtRho, 0, 1, i >= 55 && i < 60 ? -20.0 : 100.0 + i);
        }
    }

    std::filesystem::path m_file;
    std::unique_ptr<TDatabaseHandler> m_db;
};

}  // namespace qv::test
