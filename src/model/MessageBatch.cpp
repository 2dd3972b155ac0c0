/*
 * Sends user messages either straight to the notifier or into the batch open on the calling
 * thread, which later shows each distinct message once with its count. t_openBatch points only at
 * the outermost batch, and ReportToUser writes the error-list entry before deciding how to show
 * the message.
 */
#include "model/MessageBatch.h"

#include <utility>

namespace qv {

namespace {

thread_local TMessageBatch* t_openBatch = nullptr;

}  // namespace

void ReportToUser(TMessageKind kind, TErrorSeverity severity, std::string_view text,
                  std::string_view unit, std::string_view proc)
{
    AppErrors().Add(eErrorNormal, severity, text, unit, proc);
    if (t_openBatch)
        t_openBatch->Collect(kind, text);
    else
        Notifier().Show(kind, text);
}

void ReportToUser(TMessageKind kind, TErrorTypes type, TErrorSeverity severity, std::string_view text,
                  std::string_view unit, std::string_view proc, const std::exception& cause)
{
    AppErrors().Add(type, severity, text, unit, proc, cause);
    if (t_openBatch)
        t_openBatch->Collect(kind, text);
    else
        Notifier().Show(kind, text);
}

TMessageBatch::TMessageBatch() : m_outer(t_openBatch)
{
    if (!m_outer)
        t_openBatch = this;
}

TMessageBatch::~TMessageBatch()
{
    if (m_outer)
        return;
    // The pointer is cleared first, so messages raised while flushing are shown at once instead of
    // being collected into a dying batch.
    t_openBatch = nullptr;
    try {
        Flush();
    } catch (...) {
        // A notifier that fails while the batch closes (perhaps during stack
        // unwinding) must not end the program; the error list has every entry.
    }
}

void TMessageBatch::Flush()
{
    if (m_outer)
        return;
    std::vector<Collected> messages;
    // Swapping the list out lets messages reported while showing go into a fresh list without
    // disturbing this loop.
    messages.swap(m_messages);
    m_index.clear();
    for (const Collected& m : messages)
        Notifier().Show(m.Kind, CountedText(m.Text, m.Count));
}

std::string TMessageBatch::CountedText(std::string_view text, int count)
{
    std::string out(text);
    if (count > 1)
        out += " (" + std::to_string(count) + " times)";
    return out;
}

void TMessageBatch::Collect(TMessageKind kind, std::string_view text)
{
    std::string key;
    key.reserve(text.size() + 1);
    // The kind's digit prefixes the key, so the same text under two kinds stays two messages.
    key += char('0' + static_cast<int>(kind));
    key += text;
    auto [it, added] = m_index.try_emplace(std::move(key), m_messages.size());
    if (added)
        m_messages.push_back({kind, std::string(text), 1});
    else
        ++m_messages[it->second].Count;
}

}  // namespace qv
