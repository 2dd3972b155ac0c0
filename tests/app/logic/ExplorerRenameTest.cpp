/*
 * Checks how a rename request becomes an outcome: whether the name changed, which name to use, and
 * a message for the user. Group names are checked against a predicate of taken names, while
 * project names are not checked at all.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/logic/ExplorerRename.h"

namespace qv {
namespace {

TEST(ExplorerRename, GroupNames)
{
    const std::set<std::string> groups{"North", "South", "South(0)", "East(1)"};
    // A name counts as taken only when it is in the set exactly.
    const TGroupNameTaken taken = [&](const std::string& n) { return groups.count(n) > 0; };
    struct Case {
        const char* current;
        const char* entered;
        bool changed;
        const char* name;
        const char* message;
    };
    // A taken name gets the first free "(n)" counting from 0: "South(0)" is taken, so "South"
    // becomes "South(1)", while "North" becomes "North(0)". "East" stays free even though
    // "East(1)" exists.
    const Case cases[] = {
        {"North", "Central", true, "Central", ""},
        {"North", "North", false, "North", ""},
        {"North", "", false, "North", "Empty string is not allowed for Projectgroup names"},
        {"North", "South", true, "South(1)", "Projectgroup already exists.\nUsing following name instead: South(1)"},
        {"South", "North", true, "North(0)", "Projectgroup already exists.\nUsing following name instead: North(0)"},
        // Only an exact name is taken.
        {"North", "south", true, "south", ""},
        {"North", " North", true, " North", ""},
        {"North", "East", true, "East", ""},
    };
    for (const auto& c : cases) {
        const TRenameOutcome outcome = RenameGroup(c.current, c.entered, taken);
        EXPECT_EQ(outcome.Changed, c.changed) << c.entered;
        EXPECT_EQ(outcome.Name, c.name) << c.entered;
        EXPECT_EQ(outcome.Message, c.message) << c.entered;
    }
}

TEST(ExplorerRename, ProjectNames)
{
    EXPECT_EQ(RenameProject("Line one", "Line 1").Name, "Line 1");
    EXPECT_TRUE(RenameProject("Line one", "Line 1").Changed);
    // An empty name keeps the old one; no message.
    const TRenameOutcome empty = RenameProject("Line one", "");
    EXPECT_FALSE(empty.Changed);
    EXPECT_EQ(empty.Name, "Line one");
    EXPECT_TRUE(empty.Message.empty());
    EXPECT_FALSE(RenameProject("Line one", "Line one").Changed);
}

}  // namespace
}  // namespace qv
