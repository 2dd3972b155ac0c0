#include <gtest/gtest.h>

#include <string>

#include "model/TableProfiles.h"

namespace qv {
namespace {

const std::string kRes = "1,1,1,1,1,1,0,0,1,1,0,1,0,1,1,1,0,1,1,1,1,0,0,0,1,1,1,0,1";

std::string Zeros(int n)
{
    std::string s = "0";
    for (int i = 1; i < n; ++i)
        s += ",0";
    return s;
}

TEST(TableProfile, TextRoundTrip)
{
    EXPECT_EQ(TTableProfile().ToString(), Zeros(29));

    struct Case {
        std::string text;
        bool accepted;
        std::string after;  // ToString of a new profile filled from `text`
    } cases[] = {
        {kRes, true, kRes},
        {"Yes," + kRes.substr(2), true, "0," + kRes.substr(2)},      // only "1" sets the frozen flag
        {"1, 1 ,x" + kRes.substr(5), true, "1,1,0" + kRes.substr(5)}, // blanks ignored, other text hidden
        {"1,," + kRes.substr(2) + ",", true, kRes},                    // empty items are dropped
        {kRes + ",1", false, Zeros(29)},                               // 30 items: nothing changes
        {kRes.substr(2), false, Zeros(29)},                            // 28 items
        {"", false, Zeros(29)},
    };
    for (const auto& c : cases) {
        TTableProfile p;
        EXPECT_EQ(p.FromString(c.text), c.accepted) << c.text;
        EXPECT_EQ(p.ToString(), c.after) << c.text;
    }

    TTableProfile p;
    ASSERT_TRUE(p.FromString(kRes));
    EXPECT_TRUE(p.IsFrozen());
    EXPECT_TRUE(p.GetColumn(1));
    EXPECT_FALSE(p.GetColumn(6));  // the seventh item is column 6
    EXPECT_FALSE(p.FromString(Zeros(30)));
    EXPECT_EQ(p.ToString(), kRes);  // a refused text leaves a filled profile as it was

    p.SetColumn(28, false);
    p.SetColumn(0, true);  // out of range: ignored
    p.SetColumn(29, true);
    EXPECT_FALSE(p.GetColumn(0));
    EXPECT_FALSE(p.GetColumn(29));
    EXPECT_EQ(p.ToString(), kRes.substr(0, kRes.size() - 1) + "0");
}

TEST(TableProfiles, ListOperationsKeepACurrentProfile)
{
    TTableProfiles list;
    EXPECT_EQ(list.CurrIndex(), -1);
    EXPECT_EQ(list.CurrItem(), nullptr);
    for (const char* name : {"RES", "IP", "SP"}) {
        list.Add();
        list.CurrItem()->SetName(name);
    }
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.CurrIndex(), 2);
    EXPECT_EQ(list.IndexOf("IP"), 1);
    EXPECT_EQ(list.IndexOf("res"), -1);  // letter case counts
    EXPECT_EQ(list.Item(3), nullptr);
    EXPECT_EQ(list.Item(-1), nullptr);
    EXPECT_EQ(list.CurrIndex(), 2);  // Item never moves the current index

    TTableProfilePtr held = list.CurrItem();
    list.Delete();  // the current last one: the new last becomes current
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.CurrIndex(), 1);
    EXPECT_EQ(held->Name(), "SP");  // whoever holds a deleted profile can still use it

    list.Delete("missing");
    list.Delete(7);
    EXPECT_EQ(list.Count(), 2);
    list.Delete(0);  // below the current one: the current index now names the next profile
    EXPECT_EQ(list.CurrIndex(), 0);
    EXPECT_EQ(list.CurrItem()->Name(), "IP");
    list.Delete("IP");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.CurrIndex(), -1);
    list.Delete();
    EXPECT_EQ(list.CurrIndex(), -1);
}

TEST(TableProfile, NamesThatCannotBeStoredAreNamed)
{
    for (const char* bad : {"", "a=b", ";x", "[x", " x", "x ", "a\nb", "a\r"})
        EXPECT_NE(TTableProfile::NameProblem(bad), "") << bad;
    for (const char* good : {"RES", "my profile", "x;y", "a[b]", "Größe"})
        EXPECT_EQ(TTableProfile::NameProblem(good), "") << good;
}

}  // namespace
}  // namespace qv
