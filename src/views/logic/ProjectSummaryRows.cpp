/*
 * Turns a project summary's parallel per-task arrays into rows of display texts, and wraps that in
 * a database read that reports progress. The task id list sets the row count. Every other array is
 * looked up by position through a bounds-checked helper, so a shorter array leaves its cells empty
 * instead of being read past its end.
 */
#include "views/logic/ProjectSummaryRows.h"

#include <cmath>

#include "controllers/StatusBarController.h"
#include "model/InternalProject.h"
#include "model/NumberFormat.h"

namespace qv {

namespace {

template <class T>
const T* At(const std::vector<T>& list, std::size_t i)
{
    return i < list.size() ? &list[i] : nullptr;
}

std::string SpacingText(double v)
{
    return std::isnan(v) ? std::string() : FormatGeneral(v, 15);
}

std::string TimeText(const DateTime& t)
{
    // A zero time is the empty date of the instrument's tables, not 1899.
    if (t.IsMissing() || t.ToSerialDays() == 0)
        return {};
    return t.ToString();
}

}  // namespace

std::vector<TProjectSummaryRow> ProjectSummaryRows(const TProjectSummary& s)
{
    std::vector<TProjectSummaryRow> rows;
    rows.reserve(s.taskid.size());
    for (std::size_t i = 0; i < s.taskid.size(); ++i) {
        TProjectSummaryRow row;
        row[0] = FormatInt(s.taskid[i]);
        if (const auto* name = At(s.taskName, i))
            row[1] = *name;
        if (const auto* time = At(s.taskTime, i))
            row[2] = TimeText(*time);
        if (const auto* spacing = At(s.taskSpacing, i)) {
            row[3] = SpacingText(spacing->X);
            row[4] = SpacingText(spacing->Y);
            row[5] = SpacingText(spacing->Z);
        }
        if (const auto* n = At(s.taskNValues, i))
            row[6] = FormatInt(*n);
        if (const auto* mode = At(s.taskMeasureModes, i))
            row[7] = MeasureModeToText(*mode);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<TProjectSummaryRow> ReadProjectSummaryRows(TInternalProject& project,
                                                       TStatusBarControllerClass& progress)
{
    // The bar runs to 100. The database read takes it to 50, and the rows share the other half.
    const int id = progress.progressBarInitProcess(100, "Reading project information from database ...");
    const TProjectSummary summary = project.GetSummary();
    progress.progressBarShowPercent(id, 50, "Populate grid ...");
    std::vector<TProjectSummaryRow> rows = ProjectSummaryRows(summary);
    if (!rows.empty()) {
        // Integer division: 10 tasks give steps of 5 and reach 100; 3 tasks give steps of 16 and
        // add 48; more than 50 tasks give steps of 0.
        const int step = 50 / static_cast<int>(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            progress.progessBarStepProcess(id, step);
    }
    progress.statusBarShowText("Showing project summary");
    return rows;
}

}  // namespace qv
