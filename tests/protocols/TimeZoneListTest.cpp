#include <gtest/gtest.h>

#include "protocols/TimeZoneList.h"

namespace qv {
namespace {

TEST(TimeZoneList, GroupsZonesByRegionInListingOrderAndSkipsOddLines)
{
    const std::string text =
        "/Europe/Oslo\r\n/America/Argentina:\r\n/Europe/Berlin\r\n/America/Argentina/Salta\r\n"
        "/Etc\r\n\r\n/Europe/Oslo\r\n/antarctica/Troll\r\n";
    std::vector<std::string> skipped;
    TTimeZones zones = ParseTimeZoneList(text, &skipped);
    std::vector<std::string> regions;
    for (const auto& [region, list] : zones)
        regions.push_back(region);
    EXPECT_EQ(regions, (std::vector<std::string>{"America", "Europe", "antarctica"}));
    EXPECT_EQ(zones["Europe"], (std::vector<std::string>{"Oslo", "Berlin", "Oslo"}));
    EXPECT_EQ(zones["America"], (std::vector<std::string>{"Argentina/Salta"}));
    EXPECT_EQ(skipped, (std::vector<std::string>{"/America/Argentina:", "/Etc"}));
}

TEST(TimeZoneList, BareLineFeedsEndLinesToo)
{
    TTimeZones zones = ParseTimeZoneList("/Asia/Tokyo\n/Asia/Seoul");
    EXPECT_EQ(zones["Asia"], (std::vector<std::string>{"Tokyo", "Seoul"}));
    EXPECT_TRUE(ParseTimeZoneList("").empty());
}

}  // namespace
}  // namespace qv
