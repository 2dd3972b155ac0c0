/*
 * Decides how the data table's column profiles start for a task and what a typed profile name
 * leads to. MergeModeProfiles looks up each measure mode's default profile under the name
 * DefaultProfileName gives and ORs their columns together. CheckProfileName trims the typed name,
 * tests it with TTableProfile::NameProblem and against the existing names, and returns an outcome
 * for the caller to act on. The profile list itself is only read.
 */
#include "views/logic/TableProfileRules.h"

#include "model/MMCommon.h"

namespace qv {

namespace {

// Only spaces and tabs are trimmed; any other character, line ends included, stays in the name.
// Example: "  res\t" gives "res".
std::string_view TrimmedName(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::string DefaultProfileName(int measureMode)
{
    switch (measureMode) {
    case 1:
    case 6: return "IP";
    case 3: return "SP";
    default: return "RES";
    }
}

TTableProfileStart MergeModeProfiles(const TTableProfiles& profiles, const TIntegerArray& modes)
{
    TTableProfileStart start;
    bool found = false;
    bool mixed = false;
    int lastIndex = -1;
    for (int mode : modes) {
        // Modes 1 and 6 both map to "IP" but still count as mixed, because the mode values are
        // compared, not the profile names.
        mixed = mixed || mode != modes.front();
        // lastIndex follows the last mode only, whichever profiles were merged before it.
        lastIndex = profiles.IndexOf(DefaultProfileName(mode));
        if (const auto profile = profiles.Item(lastIndex)) {
            found = true;
            for (size_t c = 0; c < start.Columns.size(); ++c)
                start.Columns[c] = start.Columns[c] || profile->Columns()[c];
        }
    }
    // Also covers an empty mode list: the loop never runs, so every column shows, CurrIndex is 0
    // and Selection is −1.
    if (!found)
        start.Columns.fill(true);
    start.CurrIndex = lastIndex < 0 ? 0 : lastIndex;
    // Example: modes {3, 3} select the SP profile. Modes {1, 3} merge the IP and SP columns, make
    // SP current and leave the list showing no entry.
    start.Selection = !mixed && lastIndex >= 0 ? lastIndex : -1;
    return start;
}

TProfileNameCheck CheckProfileName(const TTableProfiles& profiles, std::string_view typed)
{
    using TOutcome = TProfileNameCheck::TOutcome;
    TProfileNameCheck check;
    check.Name = std::string(TrimmedName(typed));
    if (check.Name.empty()) {
        check.Message = "Profile name cannot be empty. Save is aborted";
        return check;
    }
    if (const std::string problem = TTableProfile::NameProblem(check.Name); !problem.empty()) {
        check.Message = "The profile name \"" + check.Name + "\" cannot be used: " + problem + ". Save is aborted";
        return check;
    }
    // The comparison ignores case, so typing "res" finds the existing "RES"; the first match
    // decides the outcome.
    for (int i = 0; i < profiles.Count(); ++i) {
        const auto profile = profiles.Item(i);
        if (!SameTextIgnoringCase(profile->Name(), check.Name))
            continue;
        // Index is set before the read-only test, so a refusal for a frozen profile also carries
        // that profile's index.
        check.Index = i;
        if (profile->IsFrozen()) {
            check.Message =
                "This profile already exists and is read-only.\r\nPlease try again and select another profile name";
            return check;
        }
        check.Outcome = TOutcome::AskReplace;
        return check;
    }
    check.Outcome = TOutcome::New;
    return check;
}

std::string ProfileDeleteQuestion(std::string_view name)
{
    return "Do you really want to delete profile \"" + std::string(name) + "\"?";
}

}  // namespace qv
