#pragma once
// The data table's column profiles: which profiles a task starts with, and
// what a name typed for "Save as.." leads to.

#include <string>
#include <string_view>

#include "model/Records.h"
#include "model/TableProfiles.h"

namespace qv {

// The default profile of a measure mode: "IP" for the IP modes 1 and 6, "SP"
// for 3, "RES" for every other mode.
std::string DefaultProfileName(int measureMode);

// How the table starts for a task measured in `modes`.
struct TTableProfileStart {
    // The default profiles of all modes joined: a column shows when one of
    // them shows it. When none of them exists (the user may delete even the
    // read-only defaults) every column shows.
    TTableProfile::TProfileColumns Columns{};
    // The profile list's new current index: the last mode's profile, else 0.
    int CurrIndex = 0;
    // The entry the profile list shows, -1 for none: nothing when the task
    // mixes modes, has none, or its mode's profile is missing.
    int Selection = -1;
};
TTableProfileStart MergeModeProfiles(const TTableProfiles& profiles, const TIntegerArray& modes);

// What a name typed for "Save as.." leads to. Names are keys of the settings
// file, where letter case does not tell keys apart: "res" is the profile
// "RES".
struct TProfileNameCheck {
    enum class TOutcome { Refused, AskReplace, New };
    TOutcome Outcome = TOutcome::Refused;
    std::string Name;     // the name as typed, without blanks around it
    std::string Message;  // why it is refused
    int Index = -1;       // the profile to replace
};
TProfileNameCheck CheckProfileName(const TTableProfiles& profiles, std::string_view typed);

inline constexpr std::string_view kProfileReplaceQuestion = "Profile already exists. Do you want to replace it? (Y/N)";
// "Do you really want to delete profile "NAME"?"
std::string ProfileDeleteQuestion(std::string_view name);

}  // namespace qv
