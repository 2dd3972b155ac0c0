/*
 * Holds the program's current dialog provider behind an atomic pointer. Dialogs returns the
 * installed provider, or, when none is set, a built-in one that reports each request on stderr and
 * answers as if the user cancelled. ScopedDialogs installs a provider for its lifetime and then
 * restores the previous one. ParseFileFilter turns a "description|patterns" filter text into
 * pairs.
 */
#include "model/UserDialogs.h"

#include <atomic>
#include <cstdio>

namespace qv {
namespace {

void Say(std::string_view what, std::string_view caption)
{
    std::string line = "Dialog (";
    line.append(what).append("): ").append(caption).append(" [cancelled]\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Every method answers as cancelled: no path, no text, or an empty file list.
class CancellingDialogs : public UserDialogs {
public:
    std::optional<std::string> OpenFile(const TFileDialogRequest& r) override
    {
        Say("open", r.Caption);
        return std::nullopt;
    }
    std::vector<std::string> OpenFiles(const TFileDialogRequest& r) override
    {
        Say("open", r.Caption);
        return {};
    }
    std::optional<std::string> SaveFile(const TFileDialogRequest& r) override
    {
        Say("save", r.Caption);
        return std::nullopt;
    }
    std::optional<std::string> ChooseFolder(std::string_view caption, std::string_view) override
    {
        Say("folder", caption);
        return std::nullopt;
    }
    std::optional<std::string> InputText(std::string_view caption, std::string_view, std::string_view) override
    {
        Say("input", caption);
        return std::nullopt;
    }
};

CancellingDialogs g_default;
std::atomic<UserDialogs*> g_dialogs{nullptr};

std::string Trimmed(std::string_view s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos)
        return {};
    size_t e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

}  // namespace

UserDialogs& Dialogs()
{
    UserDialogs* d = g_dialogs.load();
    // A null pointer falls back to the cancelling default, so SetDialogs(nullptr) restores it.
    return d ? *d : g_default;
}

void SetDialogs(UserDialogs* dialogs)
{
    // Only the pointer is stored; the provider is not owned and must outlive its use.
    g_dialogs.store(dialogs);
}

// The destructor restores the saved pointer, so nested scopes must end in reverse order to leave
// the right provider installed.
ScopedDialogs::ScopedDialogs(UserDialogs& dialogs) : m_previous(g_dialogs.load())
{
    SetDialogs(&dialogs);
}

ScopedDialogs::~ScopedDialogs()
{
    SetDialogs(m_previous);
}

std::vector<TFileFilterPair> ParseFileFilter(std::string_view filter)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= filter.size()) {
        size_t bar = filter.find('|', start);
        if (bar == std::string_view::npos)
            bar = filter.size();
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<TFileFilterPair> out;
    // Parts pair up as description and patterns, and an odd last part is ignored;
    // "Text|*.txt;*.log|All" yields only the Text pair.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        TFileFilterPair pair;
        pair.Description = Trimmed(parts[i]);
        std::string_view pats = parts[i + 1];
        size_t s = 0;
        while (s <= pats.size()) {
            size_t semi = pats.find(';', s);
            if (semi == std::string_view::npos)
                semi = pats.size();
            std::string p = Trimmed(pats.substr(s, semi - s));
            if (!p.empty())
                pair.Patterns.push_back(std::move(p));
            s = semi + 1;
        }
        // A pair whose patterns are all blank, as in "Text| ; ", is left out.
        if (!pair.Patterns.empty())
            out.push_back(std::move(pair));
    }
    return out;
}

}  // namespace qv
