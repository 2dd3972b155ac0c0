#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "protocols/TimeZoneList.h"
#include "support/NoFreeFiles.h"
#include "support/isolated_environment.h"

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

// The packages to install, or why there are none to take: a folder that
// cannot be read is said to be so, never taken for one without packages.
TEST(TimeZoneList, PackagesOrWhyTheFolderGivesNone)
{
    namespace fs = std::filesystem;
    const fs::path folder = test::makeTempFolder("ipk");
    for (const char* name : {"tzdata-b.ipk", "tzdata-A.IPK", "readme.txt"})
        std::ofstream(folder / name) << "package";
    fs::create_symlink("self", folder / "self");
    const std::string f = folder.string();
    const struct {
        const char* what;
        std::string folder;
        bool noFreeFiles;
        std::vector<std::string> files;
        std::string problem;
    } cases[] = {
        {"read", f, false, {f + "/tzdata-A.IPK", f + "/tzdata-b.ipk"}, ""},
        {"not there", f + "/missing", false, {}, "The IPK directory " + f + "/missing does not exist."},
        {"a file", f + "/readme.txt", false, {}, "The IPK directory " + f + "/readme.txt does not exist."},
        {"a link to itself", f + "/self", false, {},
         "The IPK directory " + f + "/self could not be read: Too many levels of symbolic links."},
        {"cannot be opened", f, true, {}, "The IPK directory " + f + " could not be read: Too many open files."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<TTimeZonePackages> packages;
        {
            std::optional<test::NoFreeFiles> full;
            if (c.noFreeFiles)
                full.emplace();
            packages = TimeZonePackages(c.folder);
        }
        EXPECT_EQ(packages->Files, c.files);
        EXPECT_EQ(packages->Problem, c.problem);
    }
}

}  // namespace
}  // namespace qv
