#pragma once
// Messages the core raises for bad data can come once per session, row or
// window of a task: a setting that every session lacks would otherwise open a
// message box for each of them. An operation that may raise such messages
// opens a `TMessageBatch`; while one is open on the thread, `ReportToUser`
// collects each distinct message instead of showing it, and the batch shows
// each one once when it closes, with the number of times it happened.
// Without a batch a message is shown at once. Every occurrence is an entry in
// the error list either way, so the error log keeps the whole story.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/Errors.h"
#include "model/UserNotifier.h"

namespace qv {

// Adds an error-list entry for the message and shows it through the notifier,
// or collects it in the open batch.
void ReportToUser(TMessageKind kind, TErrorSeverity severity, std::string_view text,
                  std::string_view unit, std::string_view proc);
// As above, with the entry's type and the exception that caused it.
void ReportToUser(TMessageKind kind, TErrorTypes type, TErrorSeverity severity, std::string_view text,
                  std::string_view unit, std::string_view proc, const std::exception& cause);

class TMessageBatch {
public:
    // Opens a batch. A batch opened while another is open on the same thread
    // joins it: the outermost one shows the messages.
    TMessageBatch();
    // The outermost batch shows what it collected.
    ~TMessageBatch();
    TMessageBatch(const TMessageBatch&) = delete;
    TMessageBatch& operator=(const TMessageBatch&) = delete;

    // Shows what was collected so far (in the order first raised) and starts
    // afresh; does nothing in a batch that joined another.
    void Flush();

    // The text shown for a message that happened `count` times.
    static std::string CountedText(std::string_view text, int count);

private:
    friend void ReportToUser(TMessageKind, TErrorSeverity, std::string_view, std::string_view,
                             std::string_view);
    friend void ReportToUser(TMessageKind, TErrorTypes, TErrorSeverity, std::string_view, std::string_view,
                             std::string_view, const std::exception&);

    struct Collected {
        TMessageKind Kind;
        std::string Text;
        int Count;
    };
    void Collect(TMessageKind kind, std::string_view text);

    TMessageBatch* m_outer;
    std::vector<Collected> m_messages;
    std::unordered_map<std::string, std::size_t> m_index;  // kind and text -> m_messages
};

}  // namespace qv
