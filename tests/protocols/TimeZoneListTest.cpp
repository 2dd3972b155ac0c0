/*
 * Tests for the time-zone helpers. ParseTimeZoneList turns a listing of "/Region/Zone" lines into
 * zones grouped by region and reports lines it cannot use. InstrumentTimeView merges the
 * instrument's time answer and optional zone answer into a shown time, the zones and at most one
 * problem text. TimeZonePackages lists the package files in a folder or says why the folder gives
 * none.
 */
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
    // A line ending in a colon and "/Etc" with no zone part are skipped and reported, the empty
    // line is dropped without being reported, and the repeated Oslo is kept. Regions iterate in
    // byte order, so lowercase "antarctica" follows "Europe".
    const std::string text =
        "/Europe/Oslo\r\n/America/Argentina:\r\n/Europe/Berlin\r\n/America/Argentina/Salta\r\n"
        "/Etc\r\n\r\n/Europe/Oslo\r\nls: /usr/share/zoneinfo/x/y: I/O error\r\n/antarctica/Troll\r\n";
    std::vector<std::string> skipped;
    TTimeZones zones = ParseTimeZoneList(text, &skipped);
    std::vector<std::string> regions;
    for (const auto& [region, list] : zones)
        regions.push_back(region);
    EXPECT_EQ(regions, (std::vector<std::string>{"America", "Europe", "antarctica"}));
    EXPECT_EQ(zones["Europe"], (std::vector<std::string>{"Oslo", "Berlin", "Oslo"}));
    EXPECT_EQ(zones["America"], (std::vector<std::string>{"Argentina/Salta"}));
    EXPECT_EQ(skipped, (std::vector<std::string>{"/America/Argentina:", "/Etc",
                                                  "ls: /usr/share/zoneinfo/x/y: I/O error"}));
}

TEST(TimeZoneList, BareLineFeedsEndLinesToo)
{
    // The last line counts without a line end, and empty text yields no regions.
    TTimeZones zones = ParseTimeZoneList("/Asia/Tokyo\n/Asia/Seoul");
    EXPECT_EQ(zones["Asia"], (std::vector<std::string>{"Tokyo", "Seoul"}));
    EXPECT_TRUE(ParseTimeZoneList("").empty());
}

// What the instrument did not answer is unknown, never an empty time or an
// instrument without zones, and one message says what was not read.
TEST(TimeZoneList, WhatTheInstrumentDidNotAnswerIsUnknownAndSaidOnce)
{
    // An answer pairs the output (nullopt when nothing came back) with the reason text.
    const TInstrumentAnswer clock{" Mon Dec 14 13:40:00 UTC 2026\r\n", ""};
    const TInstrumentAnswer listing{"/Europe/Oslo\r\n/Etc\r\n", ""};
    const TInstrumentAnswer refused{std::nullopt, "Connection refused"};
    const TInstrumentAnswer lost{std::nullopt, "The connection was lost."};
    const TInstrumentAnswer failed{std::nullopt, "the command ended with exit status 1: date: not permitted"};
    const TInstrumentAnswer silent{std::nullopt, ""};
    const TInstrumentAnswer nothing{"\r\n", ""};
    const std::string never = "The instrument's time and time zones could not be read: ";
    const struct {
        const char* what;
        TInstrumentAnswer time;
        std::optional<TInstrumentAnswer> zones;
        std::string shown;
        std::size_t regions;
        std::string problem;
    } cases[] = {
        {"all read", clock, listing, "Mon Dec 14 13:40:00 UTC 2026", 1, ""},
        {"only the time asked", clock, std::nullopt, "Mon Dec 14 13:40:00 UTC 2026", 0, ""},
        {"instrument gone", refused, refused, "--", 0, never + "Connection refused."},
        {"two reasons", lost, failed, "--", 0,
         "The instrument's time could not be read: The connection was lost.\n"
         "Its time zones could not be read: the command ended with exit status 1: date: not permitted."},
        {"time failed", failed, listing, "--", 1,
         "The instrument's time could not be read: the command ended with exit status 1: date: not permitted."},
        {"time without a reason", silent, std::nullopt, "--", 0,
         "The instrument's time could not be read: no reason was given."},
        {"empty answers", nothing, nothing, "--", 0,
         "The instrument's time could not be read: the instrument answered nothing.\n"
         "Its time zones could not be read: the instrument listed none."},
        {"zones without a zone", clock, TInstrumentAnswer{"/Etc\r\n", ""}, "Mon Dec 14 13:40:00 UTC 2026", 0,
         "The instrument's time zones could not be read: the instrument listed none."},
        {"the listing's complaint", clock, TInstrumentAnswer{"ls: /usr/share/zoneinfo/*/*: Permission denied\r\n", ""},
         "Mon Dec 14 13:40:00 UTC 2026", 0,
         "The instrument's time zones could not be read: the instrument listed none (ls: /usr/share/zoneinfo/*/*: "
         "Permission denied)."},
    };
    // Traced rules: the time is trimmed of blanks and the line end, or shown as "--" when it is
    // missing. The same reason for both parts gives one sentence about both, while different
    // reasons give two lines, the second starting "Its". An empty reason reads "no reason was
    // given" and a blank answer reads "answered nothing". A listing without zones reads "listed
    // none", with the skipped lines added in parentheses. A nullopt zone answer means the zones
    // were not asked for, so it raises no problem.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TInstrumentTimeView view = InstrumentTimeView(c.time, c.zones);
        EXPECT_EQ(view.Time, c.shown);
        EXPECT_EQ(view.Zones.size(), c.regions);
        EXPECT_EQ(view.Problem, c.problem);
    }
}

// The packages to install, or why there are none to take: a folder that
// cannot be read is said to be so, never taken for one without packages.
TEST(TimeZoneList, PackagesOrWhyTheFolderGivesNone)
{
    namespace fs = std::filesystem;
    // The folder holds two packages whose extensions differ in case, a non-package, and a link
    // that points to itself.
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
        // The result is optional because it is assigned inside the inner block.
        std::optional<TTimeZonePackages> packages;
        {
            // The NoFreeFiles lives only for the call, so it is gone before the checks run.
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
