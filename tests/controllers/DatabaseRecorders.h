/*
 * Bundles the recorders one database test needs and installs them for the test's lifetime, with
 * helpers that read back the recorded errors.
 */
#pragma once
// The error list, the notifier and the status bar of one database test.

#include <string>
#include <vector>

#include "controllers/StatusBarController.h"
#include "model/Errors.h"
#include "model/UserNotifier.h"
#include "support/RecordingNotifier.h"
#include "support/RecordingStatusView.h"

namespace qv::test {

struct DatabaseRecorders {
    ScopedAppErrors errors;
    RecordingNotifier notifier;
    // scopedNotifier and scopedBar come after the objects they take, because members are built in
    // declaration order.
    ScopedNotifier scopedNotifier{notifier, notifier};
    RecordingStatusView view;
    TStatusBarControllerClass bar{&view};
    ScopedStatusBarController scopedBar{bar};

    std::vector<std::string> Notices() { return errors.Errors().AsStringListDebug(); }
    int Count() { return errors.Errors().Count(); }
    // True when any recorded error's text contains the given text as a substring; false when
    // nothing was recorded.
    bool Has(const std::string& text)
    {
        for (int i = 0; i < errors.Errors().Count(); ++i)
            if (errors.Errors().Item(i)->Text.find(text) != std::string::npos)
                return true;
        return false;
    }
};

}  // namespace qv::test
