#pragma once
// The rules for renaming a group or a project in place in the explorer.

#include <functional>
#include <string>
#include <string_view>

namespace qv {

class TProjectHandler;

inline constexpr const char* kEmptyGroupNameMessage = "Empty string is not allowed for Projectgroup names";

// Whether some group already has this exact name.
using TGroupNameTaken = std::function<bool(const std::string&)>;
TGroupNameTaken GroupNameTaken(const TProjectHandler& handler);

struct TRenameOutcome {
    bool Changed = false;  // the object takes `Name`
    std::string Name;      // the object's name afterwards
    std::string Message;   // shown as an error when not empty
};

// The user typed `entered` for the group now called `current`. An empty
// name is refused; a name another group has is replaced by a free one.
TRenameOutcome RenameGroup(const std::string& current, const std::string& entered, const TGroupNameTaken& taken);

// The user typed `entered` for the project now called `current`; an empty
// name keeps the old one.
TRenameOutcome RenameProject(const std::string& current, const std::string& entered);

}  // namespace qv
