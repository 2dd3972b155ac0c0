/*
 * Turns text typed to rename a group or project into an outcome: whether the object changes, the
 * name it ends with, and a message to show.
 */
#include "app/logic/ExplorerRename.h"

#include "app/logic/MainMenuLogic.h"
#include "controllers/ProjectHandler.h"

namespace qv {

TGroupNameTaken GroupNameTaken(const TProjectHandler& handler)
{
    // The lambda captures the handler by reference, so the handler must outlive the returned
    // function.
    return [&handler](const std::string& name) { return handler.ProjGroupExists(name); };
}

TRenameOutcome RenameGroup(const std::string& current, const std::string& entered, const TGroupNameTaken& taken)
{
    if (entered.empty())
        return {false, current, kEmptyGroupNameMessage};
    // This is checked before `taken` because the group itself holds `current`, so retyping its own
    // name would otherwise yield current(0).
    if (entered == current)
        return {false, current, {}};
    if (!taken(entered))
        return {true, entered, {}};
    std::string free = FreeGroupName(entered, taken);
    std::string message = "Projectgroup already exists.\nUsing following name instead: " + free;
    return {true, std::move(free), std::move(message)};
}

TRenameOutcome RenameProject(const std::string& current, const std::string& entered)
{
    if (entered.empty() || entered == current)
        return {false, current, {}};
    return {true, entered, {}};
}

}  // namespace qv
