/*
 * Holds the process-wide notifier and debug trace behind two atomic pointers, and falls back to
 * writers on stderr while a pointer is null. Notifier() and Trace() read their pointer on every
 * call, so a later SetNotifier or SetTrace takes effect at the next call. ScopedNotifier saves
 * both pointers and puts them back when it ends, so nested scopes must end in the reverse order of
 * their start.
 */
#include "model/UserNotifier.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace qv {
namespace {

void WriteStderr(std::string_view text)
{
    // Text and line end go out in one fwrite, and the flush makes each line appear at once.
    std::string line(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

const char* KindText(TMessageKind kind)
{
    switch (kind) {
    case TMessageKind::mkInformation: return "Information";
    case TMessageKind::mkWarning: return "Warning";
    case TMessageKind::mkError: return "Error";
    case TMessageKind::mkConfirmation: return "Confirmation";
    case TMessageKind::mkPlain: break;
    }
    // Plain messages, and any value outside the enum, are headed "Message".
    return "Message";
}

// Before the window exists, messages go to the terminal and nothing is agreed to.
class StderrNotifier : public UserNotifier {
public:
    void Show(TMessageKind kind, std::string_view text, std::string_view caption) override
    {
        std::string line = KindText(kind);
        if (!caption.empty())
            line.append(" (").append(caption).append(")");
        line.append(": ").append(text);
        WriteStderr(line);
    }
    TAnswer Ask(std::string_view text, bool, std::string_view caption) override
    {
        // The Cancel option is ignored: the answer is always No, and the line on stderr says so.
        Show(TMessageKind::mkConfirmation, std::string(text) + " [answered No]", caption);
        return TAnswer::aNo;
    }
};

class StderrTrace : public DebugTrace {
public:
    void Trace(std::string_view text) override { WriteStderr(text); }
};

StderrNotifier g_defaultNotifier;
StderrTrace g_defaultTrace;
std::atomic<UserNotifier*> g_notifier{nullptr};
std::atomic<DebugTrace*> g_trace{nullptr};

}  // namespace

UserNotifier& Notifier()
{
    UserNotifier* n = g_notifier.load();
    return n ? *n : g_defaultNotifier;
}

DebugTrace& Trace()
{
    DebugTrace* t = g_trace.load();
    return t ? *t : g_defaultTrace;
}

void SetNotifier(UserNotifier* notifier)
{
    g_notifier.store(notifier);
}

void SetTrace(DebugTrace* trace)
{
    g_trace.store(trace);
}

// Both pointers are saved, null included, so the destructor brings back the defaults when they
// were in force; a trace installed by anyone during the scope is undone too.
ScopedNotifier::ScopedNotifier(UserNotifier& notifier)
    : m_previousNotifier(g_notifier.load()), m_previousTrace(g_trace.load())
{
    SetNotifier(&notifier);
}

ScopedNotifier::ScopedNotifier(UserNotifier& notifier, DebugTrace& trace)
    : ScopedNotifier(notifier)
{
    SetTrace(&trace);
}

ScopedNotifier::~ScopedNotifier()
{
    SetNotifier(m_previousNotifier);
    SetTrace(m_previousTrace);
}

}  // namespace qv
