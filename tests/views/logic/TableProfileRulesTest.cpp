/*
 * Tests the rules that choose a starting table profile from the measuring modes of the chosen
 * tasks, and the rules that vet a typed profile name before it is saved. The fixture builds a new
 * settings file in a temporary folder, which comes with its default profiles, and routes errors
 * and notices to local recorders. MergeModeProfiles returns the merged Columns, a Selection that
 * is -1 when no single profile applies, and a CurrIndex. CheckProfileName returns an Outcome, the
 * trimmed Name, a Message and the Index of a clashing profile.
 */
#include <gtest/gtest.h>

#include "controllers/DatasetFilter.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "support/RecordingNotifier.h"
#include "support/isolated_environment.h"
#include "views/logic/TableLayout.h"
#include "views/logic/TableProfileRules.h"

namespace qv {
namespace {

// Members are built in declaration order. The error and notifier scopes therefore exist before ini
// is created, and ini exists before profiles binds to it.
class TableProfileRulesTest : public ::testing::Test {
protected:
    TErrors errors;
    ScopedAppErrors scopedErrors{errors};
    test::RecordingNotifier notifier;
    ScopedNotifier scopedNotifier{notifier};
    // A new settings file holds the default profiles RES, IP and SP.
    TAppIni ini{test::makeTempFolder("ini") / "VantrelApp.ini"};
    TTableProfiles& profiles = ini.TableProfiles();

    // Looks up by name without a check, so a name that is not present is not handled here.
    TTableProfile::TProfileColumns ColumnsOf(const char* name)
    {
        return profiles.Item(profiles.IndexOf(name))->Columns();
    }
    // Uses a fresh choice each time, so the delay window is always among the hidden kinds.
    static TIntegerArray Hidden(const TTableProfile::TProfileColumns& columns)
    {
        TTableColumnChoice choice;
        choice.ApplyProfile(columns);
        return choice.HiddenKinds();
    }
};

TEST_F(TableProfileRulesTest, TheDefaultProfileOfAResistivityTask)
{
    ASSERT_EQ(profiles.IndexOf("RES"), 0);
    // Mode 2 alone maps to RES, so both Selection and CurrIndex point at it.
    const auto start = MergeModeProfiles(profiles, {2});
    EXPECT_EQ(start.Selection, 0);
    EXPECT_EQ(start.CurrIndex, 0);
    EXPECT_EQ(Hidden(start.Columns),
              (TIntegerArray{eDataColAY, eDataColAZ, eDataColBY, eDataColBZ, eDataColMY, eDataColMZ, eDataColNY,
                             eDataColNZ, eDataColFY, eDataColNote, eDataColSP, eDataColIPDelayWindow, eDataColIP,
                             eDataColVIP, eDataColLTemp}));
}

TEST_F(TableProfileRulesTest, MixedModesJoinTheirProfilesAndSelectNone)
{
    // Modes 2 and 6 bring in RES and IP, and their columns are ORed. Because no single profile
    // matches, Selection is -1, while CurrIndex moves to IP.
    const auto start = MergeModeProfiles(profiles, {2, 6});
    EXPECT_EQ(start.Selection, -1);
    EXPECT_EQ(start.CurrIndex, profiles.IndexOf("IP"));
    const auto res = ColumnsOf("RES"), ip = ColumnsOf("IP");
    for (size_t c = 0; c < res.size(); ++c)
        EXPECT_EQ(start.Columns[c], res[c] || ip[c]) << c;
    EXPECT_EQ(MergeModeProfiles(profiles, {3}).Selection, profiles.IndexOf("SP"));
    // A repeated mode counts once, so {1, 1} still selects a single profile.
    EXPECT_EQ(MergeModeProfiles(profiles, {1, 1}).Selection, profiles.IndexOf("IP"));
}

TEST_F(TableProfileRulesTest, MissingProfilesAndNoModesShowEveryColumn)
{
    // The user may delete even the read-only defaults.
    profiles.Delete(std::string_view("IP"));
    for (const TIntegerArray& modes : {TIntegerArray{6}, TIntegerArray{}}) {
        // A mode whose profile is gone, and an empty mode list, both fall back to every column
        // shown, with CurrIndex 0.
        const auto start = MergeModeProfiles(profiles, modes);
        EXPECT_EQ(start.Selection, -1);
        EXPECT_EQ(start.CurrIndex, 0);
        EXPECT_EQ(Hidden(start.Columns), TIntegerArray{eDataColIPDelayWindow});
    }
    // A missing profile adds nothing to the ones found.
    const auto start = MergeModeProfiles(profiles, {2, 6});
    // Only RES is found, yet Selection stays -1 because two modes were asked for.
    EXPECT_EQ(start.Columns, ColumnsOf("RES"));
    EXPECT_EQ(start.Selection, -1);
}

TEST_F(TableProfileRulesTest, TypedNamesAreCheckedBeforeTheyReachTheSettingsFile)
{
    profiles.Add();
    profiles.CurrItem()->SetName("Mine");
    const int mine = profiles.CurrIndex();
    using TOutcome = TProfileNameCheck::TOutcome;
    const std::string frozen =
        "This profile already exists and is read-only.\r\nPlease try again and select another profile name";
    struct Case {
        const char* typed;
        TOutcome outcome;
        const char* name;
        std::string message;
        int index;
    };
    // Names are trimmed before checking. A read-only default matched in any case is refused, with
    // that default's index. A user profile matched in any case gives AskReplace and keeps the
    // typed casing. "=" anywhere, a leading ";" or "[", or a line break is refused, since each has
    // meaning in an ini file.
    const Case cases[] = {
        {"", TOutcome::Refused, "", "Profile name cannot be empty. Save is aborted", -1},
        {"   ", TOutcome::Refused, "", "Profile name cannot be empty. Save is aborted", -1},
        {"RES", TOutcome::Refused, "RES", frozen, 0},
        // Keys of the settings file do not differ by case: "res" would overwrite "RES".
        {"res", TOutcome::Refused, "res", frozen, 0},
        {"Mine", TOutcome::AskReplace, "Mine", "", mine},
        {" MINE ", TOutcome::AskReplace, "MINE", "", mine},
        {" Wide view ", TOutcome::New, "Wide view", "", -1},
        {"a=b", TOutcome::Refused, "a=b", "The profile name \"a=b\" cannot be used: it contains \"=\". Save is aborted", -1},
        {";note", TOutcome::Refused, ";note", "The profile name \";note\" cannot be used: it begins with \";\". Save is aborted", -1},
        {"[x]", TOutcome::Refused, "[x]", "The profile name \"[x]\" cannot be used: it begins with \"[\". Save is aborted", -1},
        {"two\nlines", TOutcome::Refused, "two\nlines",
         "The profile name \"two\nlines\" cannot be used: it contains a line break. Save is aborted", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto check = CheckProfileName(profiles, c.typed);
        EXPECT_EQ(check.Outcome, c.outcome);
        EXPECT_EQ(check.Name, c.name);
        EXPECT_EQ(check.Message, c.message);
        EXPECT_EQ(check.Index, c.index);
    }
    EXPECT_EQ(ProfileDeleteQuestion("Mine"), "Do you really want to delete profile \"Mine\"?");
}

}  // namespace
}  // namespace qv
