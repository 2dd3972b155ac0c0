/*
 * Checks the path, name, address and log helpers used with TKQComm, then checks that a link with
 * no host refuses every operation. Remote paths are joined with forward slashes, and a listing
 * path ends in a slash. Local joins keep only the last plain component of a remote name and give
 * an empty path when none is usable. Addresses take a port only from a valid trailing number and
 * otherwise use the default. The offline test wires SetOnError to capture what InitComm reports.
 */
#include <gtest/gtest.h>

#include "instrument/InternalInstrument.h"
#include "instrument/KQComm.h"

namespace qv {
namespace {

TEST(KQCommPaths, RemoteJoins)
{
    struct Case {
        const char* Folder;
        const char* Name;
        const char* Joined;
        const char* Listing;
    };
    // A folder with or without a trailing slash joins the same way, and a name that already ends
    // in a slash gets no second one in the listing path.
    const Case cases[] = {
        {"/media/hda1/projects/", "P1", "/media/hda1/projects/P1", "/media/hda1/projects/P1/"},
        {"/media/hda1/projects", "P1", "/media/hda1/projects/P1", "/media/hda1/projects/P1/"},
        {"/media/mmcblk0p1/projects/P1/", "RawData/", "/media/mmcblk0p1/projects/P1/RawData/",
         "/media/mmcblk0p1/projects/P1/RawData/"},
        {"/home/root/protocols/", "a.xml", "/home/root/protocols/a.xml", "/home/root/protocols/a.xml/"},
        {"/updates", "kq.tar", "/updates/kq.tar", "/updates/kq.tar/"},
        // Blanks, quotes and metacharacters are part of the name, nothing more.
        {"/p/", "a b;$(x)'", "/p/a b;$(x)'", "/p/a b;$(x)'/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(JoinRemotePath(c.Folder, c.Name), c.Joined);
        EXPECT_EQ(JoinListingPath(c.Folder, c.Name), c.Listing);
    }
}

TEST(KQCommPaths, LocalJoinTakesOnlyAPlainLastComponent)
{
    const std::filesystem::path folder = "/data/target";
    EXPECT_EQ(JoinLocalPath(folder, "a.xml"), folder / "a.xml");
    // Folder parts of the remote name are dropped, whether written with slashes or backslashes, so
    // the file lands directly in the target folder.
    EXPECT_EQ(JoinLocalPath(folder, "x/y/a.xml"), folder / "a.xml");
    EXPECT_EQ(JoinLocalPath(folder, "C:\\x\\P.XML"), folder / "P.XML");
    // Names with no usable last component, or ending in a parent reference, give an empty path,
    // which is how a join is refused.
    for (const char* hostile : {"", ".", "..", "x/..", "x\\..", "dir/"}) {
        SCOPED_TRACE(hostile);
        EXPECT_TRUE(JoinLocalPath(folder, hostile).empty());
    }
    // An embedded NUL also refuses; the string is built with an explicit length because a literal
    // would end at it.
    EXPECT_TRUE(JoinLocalPath(folder, std::string("a\0b", 3)).empty());

    // Remote names may hold blanks and shell characters but not a slash, a dots-only name, a NUL
    // or nothing at all.
    EXPECT_TRUE(IsPlainRemoteName("P 1;$(x)'"));
    for (std::string_view bad : {std::string_view(""), std::string_view("."), std::string_view(".."),
                                 std::string_view("a/b"), std::string_view("a\0b", 3)})
        EXPECT_FALSE(IsPlainRemoteName(bad)) << bad;
}

TEST(KQCommPaths, ExtensionsAndTrailingDelimiter)
{
    // The extension match ignores case and returns the last component, split on either kind of
    // separator; an empty result means no match.
    EXPECT_EQ(NameIfExtension("C:\\x\\P.XML", ".xml"), "P.XML");
    EXPECT_EQ(NameIfExtension("/x/P.xml", ".XML"), "P.xml");
    EXPECT_EQ(NameIfExtension("C:\\x\\P", ".xml"), "");
    // The extension must lie within the last component, so a dot in a folder name does not count.
    EXPECT_EQ(NameIfExtension("/x.d/P", ".d/P"), "");
    // Only the final extension counts.
    EXPECT_EQ(NameIfExtension("/x/P.xml.bak", ".xml"), "");
    EXPECT_EQ(NameIfExtension("/x/tz_2014a.IPK", ".ipk"), "tz_2014a.IPK");
    EXPECT_TRUE(HasExtension("a.Xml", ".xml"));
    EXPECT_FALSE(HasExtension("axml", ".xml"));
    // Surrounding blanks are trimmed, and a forward slash is appended only when one is missing.
    EXPECT_EQ(EnsureTrailingBackslash("  /data/x "), "/data/x/");
    EXPECT_EQ(EnsureTrailingBackslash("/data/x/"), "/data/x/");
}

TEST(KQCommPaths, AddressesCarryAPortOnlyWhenTheyNameOne)
{
    struct Case {
        const char* Text;
        const char* Host;
        int Port;
    };
    // A port is split off only in the host:number form with a number in the port range. Zero, a
    // value above 65535, trailing letters, and an IPv6 text with several colons all keep the whole
    // trimmed text as the host, with the default port.
    const Case cases[] = {
        {"192.168.0.5", "192.168.0.5", 22},
        {" 192.168.0.5 ", "192.168.0.5", 22},
        {"127.0.0.1:40022", "127.0.0.1", 40022},
        {"127.0.0.1:0", "127.0.0.1:0", 22},
        {"127.0.0.1:70000", "127.0.0.1:70000", 22},
        {"127.0.0.1:22x", "127.0.0.1:22x", 22},
        {"fe80::1", "fe80::1", 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const TInstrumentAddress a = ParseInstrumentAddress(c.Text, 22);
        EXPECT_EQ(a.Host, c.Host);
        EXPECT_EQ(a.Port, c.Port);
    }
}

TEST(KQCommPaths, SameAddressIsTheSameHostAndPort)
{
    // Both sides are parsed with the default port 22, so a bare host equals the same host with
    // :22, and surrounding blanks do not matter.
    EXPECT_TRUE(SameInstrumentAddress("10.0.0.5", "10.0.0.5:22"));
    EXPECT_TRUE(SameInstrumentAddress("127.0.0.1:40022", " 127.0.0.1:40022"));
    EXPECT_FALSE(SameInstrumentAddress("127.0.0.1:40022", "127.0.0.1:40023"));
    EXPECT_FALSE(SameInstrumentAddress("10.0.0.5", "10.0.0.6"));
    // Two empty addresses do not count as the same.
    EXPECT_FALSE(SameInstrumentAddress("", ""));
}

TEST(InstrumentLog, VersionLinesGiveTheTextAfterTheirMarker)
{
    // Lines end in CRLF or LF, and the marker may follow other text on its line; the first line
    // holding the marker wins, and its value is trimmed.
    const std::string log = "boot\r\nKQ Release: 2.3.1 \r\nRelease: 9.9\nTX SW: 1.07\n";
    EXPECT_EQ(LogValue(log, "Release:"), "2.3.1");
    EXPECT_EQ(LogValue(log, "SW:"), "1.07");
    EXPECT_EQ(LogValue("Release: 2.3.1", "Release:"), "2.3.1");
    // A marker with nothing after it gives a present but empty value.
    EXPECT_EQ(LogValue("Release:\n", "Release:"), "");
    // A marker found nowhere gives a result that tests false, unlike the empty value above.
    EXPECT_FALSE(LogValue(log, "Serial:"));
}

TEST(KQCommOffline, NothingReachesAnInstrumentWithoutAnAddress)
{
    TKQComm link;
    std::vector<std::pair<TKQCAction, std::string>> reports;
    link.SetOnError([&](TKQComm&, TKQCAction action, const std::string& text) { reports.emplace_back(action, text); });
    // With no host set, InitComm fails and reports once through the error callback as an internal
    // action.
    EXPECT_FALSE(link.InitComm());
    EXPECT_FALSE(link.IsInitialized());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, eActionInternal);
    EXPECT_EQ(reports[0].second, "No Hostname defined");

    // Commands after the failed init try no connection; each returns its own kind of failure
    // value.
    const TExecResult r = link.RunRemoteCommand("date");
    EXPECT_FALSE(r.Connected);
    EXPECT_EQ(r.ErrorText, "No hostname supplied");
    EXPECT_FALSE(link.DeleteProjectFolder("/media/mmcblk0p1/projects/P1/", "/media/mmcblk0p1/projects/"));
    EXPECT_FALSE(link.KQTime_UpdateTimeNTP("pool.example"));
    EXPECT_FALSE(link.KQTime_UpdateTimeDateTime(DateTime::FromCivil(2014, 5, 6, 7, 8, 9)));
    // The time query gives an empty string when the instrument cannot be reached.
    EXPECT_EQ(link.KQTime_GetCurrentTime(), "");
}

}  // namespace
}  // namespace qv
