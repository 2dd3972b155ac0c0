#pragma once
// How the core reaches the user: message boxes and questions with their exact
// texts, and a debug trace. The Qt shell installs implementations that show
// dialogs and write to the log; tests install recorders.

#include <memory>
#include <string>
#include <string_view>

namespace qv {

enum class TMessageKind { mkPlain, mkInformation, mkWarning, mkError, mkConfirmation };
enum class TAnswer { aYes, aNo, aCancel };

class UserNotifier {
public:
    virtual ~UserNotifier() = default;
    // A message box with one "Close" button.
    virtual void Show(TMessageKind kind, std::string_view text, std::string_view caption = {}) = 0;
    // A question with Yes and No buttons (and Cancel when `withCancel`).
    virtual TAnswer Ask(std::string_view text, bool withCancel = false, std::string_view caption = {}) = 0;

    void Information(std::string_view text) { Show(TMessageKind::mkInformation, text); }
    void Warning(std::string_view text) { Show(TMessageKind::mkWarning, text); }
    void Error(std::string_view text) { Show(TMessageKind::mkError, text); }
    void Plain(std::string_view text) { Show(TMessageKind::mkPlain, text); }
};

class DebugTrace {
public:
    virtual ~DebugTrace() = default;
    virtual void Trace(std::string_view text) = 0;
};

// The process's notifier and trace. Until the shell installs its own, messages
// go to stderr and questions answer No.
UserNotifier& Notifier();
DebugTrace& Trace();
void SetNotifier(UserNotifier* notifier);  // nullptr restores the default
void SetTrace(DebugTrace* trace);          // nullptr restores the default

// Installs a notifier (and optionally a trace) for the lifetime of the object.
class ScopedNotifier {
public:
    explicit ScopedNotifier(UserNotifier& notifier);
    ScopedNotifier(UserNotifier& notifier, DebugTrace& trace);
    ~ScopedNotifier();
    ScopedNotifier(const ScopedNotifier&) = delete;
    ScopedNotifier& operator=(const ScopedNotifier&) = delete;

private:
    UserNotifier* m_previousNotifier;
    DebugTrace* m_previousTrace;
};

}  // namespace qv
