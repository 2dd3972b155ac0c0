/*
 * Builds the map tool's caption and opens the default browser on the web map address made from one
 * task's position. The constructor stores the task index and project and calls ShowPosition at
 * once, and being docked again calls it once more. Each call clears LastUrl first, so it stays
 * empty after any early return.
 */
#include "views/ShowOnMapTool.h"

#include <QDesktopServices>
#include <QUrl>

#include "model/Errors.h"
#include "model/InternalProject.h"
#include "model/NumberFormat.h"
#include "model/UserNotifier.h"
#include "model/WebMap.h"

namespace qv {

namespace {
// Unit name given to every entry this file adds to the error list.
constexpr const char* kUnit = "ShowOnMapToolFrame";
}

std::string TShowOnMapTool::MakeCaption(const TInternalProject& project, const TInternalTask& task)
{
    return project.Name() + " Task: " + FormatInt(task.TaskId()) + " " + "Map";
}

std::string TShowOnMapTool::MapNotOpenedText(const std::string& url)
{
    return "The map could not be opened in a web browser. Its address is:\n" + url;
}

TShowOnMapTool::TShowOnMapTool(TInternalProject* project, int taskIndex, QWidget* parent)
    : TWindowToolBaseFrame(parent), FiTaskIndex(taskIndex)
{
    setObjectName(QStringLiteral("TShowOnMapTool"));
    SetProject(project);
    ShowPosition();
}

void TShowOnMapTool::ShowPosition()
{
    m_lastUrl.clear();
    TInternalProject* project = Project();
    // A missing project or an index outside the task list is an internal notice only: nothing is
    // opened and the user is not warned.
    if (!project || FiTaskIndex < 0 || FiTaskIndex >= static_cast<int>(project->Tasks().size())) {
        AppErrors().Add(eErrorInternal, eErrSevNotice, "No task " + FormatInt(FiTaskIndex) + " to show on the map",
                        kUnit, "ShowPosition");
        return;
    }
    TInternalTask& task = *project->Tasks()[static_cast<std::size_t>(FiTaskIndex)];
    SetCaption(MakeCaption(*project, task));
    setHint(task.Name());
    const TCoordinate position = task.Coordinate();
    const std::optional<std::string> url = MapUrl(position.Latitude, position.Longitude);
    // MapUrl gives no address when the position is not a number; that case is noted in the error
    // list but not shown to the user.
    if (!url) {
        AppErrors().Add(eErrorNormal, eErrSevNotice,
                        "The position of task " + FormatInt(task.TaskId()) + " is not a number: no map is opened",
                        kUnit, "ShowPosition");
        return;
    }
    // The address is kept before the browser is asked, so LastUrl also holds it when no browser
    // opens.
    m_lastUrl = *url;
    // openUrl returning false is the only case that both adds an error entry and warns the user
    // with the address.
    if (!QDesktopServices::openUrl(QUrl(QString::fromStdString(*url)))) {
        AppErrors().Add(eErrorUnknown, eErrSevNotice, "No browser opened the map " + *url, kUnit, "ShowPosition");
        // Many field laptops have no browser: the user can still copy the address.
        Notifier().Warning(MapNotOpenedText(*url));
    }
}

}  // namespace qv
