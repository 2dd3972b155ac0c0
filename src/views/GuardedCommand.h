#pragma once
// Runs a user's command from a Qt slot: an exception never crosses the event
// loop; it becomes an error-list entry and the message the user sees.

#include <exception>

#include "model/Errors.h"
#include "model/UserNotifier.h"

namespace qv {

template <class F>
void RunGuarded(const char* unit, const char* proc, F&& command)
{
    try {
        command();
    } catch (const std::exception& e) {
        AppErrors().Add(eErrorUnknown, eErrSevWarning, e.what(), unit, proc, e);
        Notifier().Error(e.what());
    }
}

}  // namespace qv
