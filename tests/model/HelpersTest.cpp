#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "model/Errors.h"
#include "model/Helpers.h"
#include "model/KQCommon.h"
#include "model/MMCommon.h"
#include "model/TextFile.h"
#include "model/UserNotifier.h"
#include "support/CommaLocale.h"
#include "support/NoFreeFiles.h"
#include "support/RecordingNotifier.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

void Touch(const fs::path& file, std::string_view bytes = "x")
{
    fs::create_directories(file.parent_path());
    WriteFileAtomic(file, bytes);
}

// --- numbers ---------------------------------------------------------------

TEST(Helpers, RoundingTables)
{
    struct Case {
        int n;
        double x;
        double expected;
    };
    const Case decimals[] = {
        {2, 1.005, 1.0},  // the stored value lies just below 1.005
        {2, 2.675, 2.67},
        {3, 0.0195, 0.019},  // the product rounds to 19.5, the exact one lies below it
        {9, 1.5e-9, 1e-9},
        {1, 0.25, 0.3},      // an exact half goes up
        {0, -0.6, -1.0},  // negative values round symmetrically
        {0, -1.6, -2.0},
        {0, -1.5, -2.0},
        {1, -2.25, -2.3},
        {0, 2.5, 3.0},
        {-3, 2.5, 3.0},  // n <= 0 rounds to whole numbers
        {3, 0.0, 0.0},
        {2, -0.001, 0.0},
        {5, 1e38, 1e38},  // scaled value far beyond any integer type
        {5, 1e305, 1e305},  // scaled value overflows: unchanged
        {2, 4.9406564584124654e-324, 0.0},
    };
    for (const auto& c : decimals)
        EXPECT_EQ(RoundToDecimals(c.n, c.x), c.expected) << c.n << ", " << c.x;
    EXPECT_FALSE(std::signbit(RoundToDecimals(2, -0.001)));
    EXPECT_TRUE(std::isnan(RoundToDecimals(2, kNaN)));
    EXPECT_EQ(RoundToDecimals(2, -kInf), -kInf);

    const Case significant[] = {
        {3, 1234.5, 1230},
        {3, 0.012345, 0.0123},
        {2, 0.5, 0.5},
        {3, 0.123456, 0.123},  // [0.1, 1) keeps all its digits
        {2, 0.56, 0.56},
        {2, -0.567, -0.57},
        {4, 9.99999, 10},
        {2, 125, 120},  // halves to even
        {2, 135, 140},
        {3, 0.0, 0.0},
        {3, 1e38, 1e38},
        {2, 123456789012345678.0, 120000000000000000.0},
    };
    for (const auto& c : significant)
        EXPECT_DOUBLE_EQ(RoundToSignificantDigits(c.n, c.x), c.expected) << c.n << ", " << c.x;
    const double subnormal = 4.9406564584124654e-324;
    EXPECT_EQ(RoundToSignificantDigits(3, subnormal), subnormal);
    EXPECT_TRUE(std::isnan(RoundToSignificantDigits(3, kNaN)));
    EXPECT_EQ(RoundToSignificantDigits(3, kInf), kInf);
    // Digit counts from the ends of the integer range (no overflow under UBSan).
    EXPECT_EQ(RoundToSignificantDigits(INT_MAX, 0.0123), 0.0123);
    EXPECT_EQ(RoundToSignificantDigits(INT_MIN, 1e-300), 0.0);
}

TEST(Helpers, ParseFloatLenientTable)
{
    struct Case {
        std::string text;
        double value;
        const char* cleaned;
    };
    const Case cases[] = {
        {"12,5", 125, "125"},
        {"abc", 0, ""},
        {" -1.5e3", -1500, " -1.5e3"},
        {"1.2.3", 1.23, "1.23"},
        {"inf", 0, ""},
        {"nan", 0, ""},
        {"1e", 1, "1"},
        {"1ex", 1, "1"},
        {"-", 0, ""},
        {".", 0, ""},
        {"", 0, ""},
        {".5", 0.5, ".5"},
        {"5.", 5, "5."},
        {"1.5 ", 1.5, "1.5"},
        {"e5", 5, "5"},
        {"- 4", -4, "-4"},
        {"1e999", 1e99, "1e99"},
        {"12 m", 12, "12"},
        {std::string(100000, 'x') + "7", 0, ""},  // only the first 256 characters count
    };
    for (const auto& c : cases) {
        double value = -99;
        std::string cleaned = "junk";
        ParseFloatLenient(c.text, value, cleaned);
        EXPECT_EQ(value, c.value) << c.text.substr(0, 20);
        EXPECT_EQ(cleaned, c.cleaned) << c.text.substr(0, 20);
    }
}

TEST(Helpers, ToStrFormats)
{
    EXPECT_EQ(ToStr("text"), "text");
    EXPECT_EQ(ToStr(-42), "-42");
    EXPECT_EQ(ToStr(std::int64_t(5000000000)), "5000000000");
    EXPECT_EQ(ToStr(0.1), "0.1");
    EXPECT_EQ(ToStr(2000000.0), "2000000");
    EXPECT_EQ(ToStr(1e20), "1E20");
    EXPECT_EQ(ToStr(1.0 / 3.0), "0.333333333333333");

    struct Case {
        double value;
        TFloatFormat format;
        int precision, digits;
        const char* text;
    };
    const Case cases[] = {
        {1234.5678, ffGeneral, 6, 0, "1234.57"},
        {1.5e-7, ffGeneral, 6, 2, "1.5E-07"},
        {1234.5678, ffExponent, 4, 2, "1.235E+03"},
        {0.00012, ffExponent, 3, 0, "1.20E-4"},
        {1234.5678, ffFixed, 15, 2, "1234.57"},
        {-2.5, ffFixed, 15, 0, "-3"},
        {1e20, ffFixed, 15, 2, "1.00000000000000E+20"},
        {1234567.891, ffNumber, 15, 2, "1,234,567.89"},
        {-999.5, ffNumber, 15, 0, "-1,000"},
        {12.3, ffCurrency, 15, 2, "12.30"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToStr(c.value, true, c.format, c.precision, c.digits), c.text) << c.value;
    // An absurd exponent width is held to four digits instead of allocating it.
    EXPECT_EQ(ToStr(1.5e-7, true, ffGeneral, 6, INT_MAX), "1.5E-0007");
}

TEST(Helpers, ToStrIgnoresACommaDecimalLocale)
{
    test::CommaLocale locale;
    QV_REQUIRE_COMMA_LOCALE(locale);
    EXPECT_EQ(ToStr(1234.5), "1234.5");
    EXPECT_EQ(ToStr(0.25, true, ffFixed, 15, 3), "0.250");
    EXPECT_EQ(ToStr(1234.5678, true, ffExponent, 4, 2), "1.235E+03");
    double value = 0;
    std::string cleaned;
    ParseFloatLenient("2.5", value, cleaned);
    EXPECT_EQ(value, 2.5);
}

TEST(Helpers, GeometricMeanAndSpread)
{
    double mean = 0, spread = 0;
    const std::vector<double> values = {0.5, 1, 100};
    GeometricMeanAndSpread(values, mean, spread);
    EXPECT_NEAR(mean, std::cbrt(100.0), 1e-12);
    const double l = std::log(100.0), m = l / 3;
    EXPECT_NEAR(spread, std::exp(std::sqrt((2 * m * m + (l - m) * (l - m)) / 3)), 1e-12);

    GeometricMeanAndSpread({}, mean, spread);
    EXPECT_EQ(mean, 1);
    EXPECT_EQ(spread, 1);

    // Values that are not finite count as 1 like those below 1.
    const std::vector<double> odd = {kInf, kNaN, 10, -5};
    GeometricMeanAndSpread(odd, mean, spread);
    EXPECT_NEAR(mean, std::pow(10.0, 0.25), 1e-12);
    EXPECT_TRUE(std::isfinite(spread));
}

TEST(Helpers, SmallTextTables)
{
    const std::pair<int, const char*> columns[] = {{0, ""}, {-3, ""}, {1, "A"}, {26, "Z"}, {27, "AA"},
                                                   {28, "AB"}, {52, "AZ"}, {702, "ZZ"}, {703, "AAA"}};
    for (const auto& [n, text] : columns)
        EXPECT_EQ(ColumnLetters(n), text) << n;

    const std::pair<const char*, bool> addresses[] = {
        {" 192.168.23.1 ", true}, {"0.0.0.0", true},     {"255.255.255.255", true},
        {"010.001.1.1", true},    {"192.168.23", false}, {"1.2.3.4.5", false},
        {"256.1.1.1", false},     {"999.1.1.1", false},  {"+1.2.3.4", false},
        {"1.2.3.-4", false},      {"1. 2.3.4", false},   {"1..3.4", false},
        {"0x1.2.3.4", false},     {"0001.2.3.4", false}, {"", false},
        {"1.2.3.4.", false},
    };
    for (const auto& [text, valid] : addresses)
        EXPECT_EQ(IsValidIPAddress(text), valid) << '"' << text << '"';

    EXPECT_EQ(SanitizeFileName("a.b/c:d"), "abcd");
    EXPECT_EQ(SanitizeFileName("Line 1\t<x>|\"y\"*?;\\ \xC3\xA4"), "Line 1xy \xC3\xA4");
    EXPECT_EQ(SanitizeFileName("../.."), "");
    EXPECT_EQ(CountChar("a,b,,c", ','), 3);
    EXPECT_EQ(AddTrailingDelimiter("/data"), "/data/");
    EXPECT_EQ(AddTrailingDelimiter("/data/"), "/data/");
    EXPECT_EQ(CompareIntegers(3, 3), 0);
    EXPECT_EQ(CompareIntegers(4, -4), 1);
    EXPECT_EQ(CompareIntegers(-4, 4), -1);
    const std::vector<int> ints = {3, 5, 8};
    EXPECT_TRUE(IntegerInArray(5, ints));
    EXPECT_FALSE(IntegerInArray(4, ints));
    const Strings names = {"RES", "IP"};
    EXPECT_TRUE(StringInArray("IP", names));
    EXPECT_FALSE(StringInArray("res", names));
}

TEST(Helpers, SplitTables)
{
    EXPECT_EQ(SplitDelimited(',', ",a,,b,"), (Strings{"", "a", "", "b", ""}));
    EXPECT_EQ(SplitDelimited(',', "a ,b"), (Strings{"a", "b"}));
    EXPECT_EQ(SplitDelimited(',', "a b"), (Strings{"a", "b"}));
    EXPECT_EQ(SplitDelimited(',', "\"x,y\",z"), (Strings{"x,y", "z"}));
    EXPECT_EQ(SplitDelimited(',', "\"a\"\"b\""), (Strings{"a\"b"}));
    EXPECT_EQ(SplitDelimited(',', "\"open, to the end"), (Strings{"open, to the end"}));
    EXPECT_EQ(SplitDelimited(';', "1;2\r\n3"), (Strings{"1", "2", "3"}));
    EXPECT_EQ(SplitDelimited(' ', "a  b"), (Strings{"a", "b"}));
    EXPECT_EQ(SplitDelimited(',', "  "), Strings{});

    EXPECT_EQ(SplitOnBlanks("//usr/bin  ls\t-l\r\n'my file' \"x y\"//z"),
              (Strings{"usr/bin", "ls", "-l", "my file", "x y//z"}));
    EXPECT_EQ(SplitOnBlanks("  \t\r\n"), Strings{});
    EXPECT_EQ(SplitOnBlanks("a 'unmatched b c"), (Strings{"a", "unmatched b c"}));
    EXPECT_EQ(SplitOnPathChars("sftp://upload:secret@data.example.org:2222/incoming/kq"),
              (Strings{"sftp", "upload", "secret", "data.example.org", "2222", "incoming", "kq"}));
    EXPECT_EQ(SplitOnPathChars("user:'p@ss:w/rd'@host"), (Strings{"user", "p@ss:w/rd", "host"}));
    EXPECT_EQ(SplitOnChar(';', "a;;b;\"c;d\"\ne"), (Strings{"a", "b", "c;d", "e"}));
}

TEST(Helpers, FitTextWithEllipsis)
{
    // A font of 7 pixels per character.
    const TextWidthFunction sevenPx = [](std::string_view text) {
        int count = 0;
        for (const char c : text)
            count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return 7 * count;
    };
    EXPECT_EQ(FitTextWithEllipsis("short", 35, sevenPx), "short");
    // w 140, e 21: n = round(91 / 7) + 1 = 14, so 8 characters go from each side.
    EXPECT_EQ(FitTextWithEllipsis("abcdefghijklmnopqrst", 70, sevenPx), "ab...st");
    // n = round(31 / 7) + 1 = 5: three characters go from each side.
    EXPECT_EQ(FitTextWithEllipsis("abcdefghijklmnopqrst", 130, sevenPx), "abcdefg...nopqrst");
    // w 160, e 24: 36 / 8 = 4.5 rounds to the even 4, so n = 5.
    const TextWidthFunction eightPx = [](std::string_view text) { return 8 * int(text.size()); };
    EXPECT_EQ(FitTextWithEllipsis("abcdefghijklmnopqrst", 148, eightPx), "abcdefg...nopqrst");
    // Characters, not bytes: no multi-byte letter is cut in half.
    const char* umlauts = "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6";
    EXPECT_EQ(FitTextWithEllipsis(umlauts, 49, sevenPx), "\xC3\xA4..." "\xC3\xB6");
    EXPECT_EQ(FitTextWithEllipsis(umlauts, 20, sevenPx), "...");
    // A text narrower than its character count (average width 0) still ends.
    const TextWidthFunction tiny = [](std::string_view) { return 5; };
    EXPECT_EQ(FitTextWithEllipsis("abcdefghij", 3, tiny), "...");
}

// --- messages and folders --------------------------------------------------

TEST(Helpers, LogMessageShowsOrTraces)
{
    test::RecordingNotifier rec;
    ScopedNotifier scope(rec, rec);
    LogMessage("Connected", true);
    LogMessage("Polling", false);
    ASSERT_EQ(rec.Messages.size(), 1u);
    EXPECT_EQ(rec.Messages[0].Kind, TMessageKind::mkPlain);
    const std::regex stamped(R"(\d\d:\d\d:\d\d: (Connected|Polling))");
    EXPECT_TRUE(std::regex_match(rec.Messages[0].Text, stamped)) << rec.Messages[0].Text;
    ASSERT_EQ(rec.Traces.size(), 1u);
    EXPECT_TRUE(std::regex_match(rec.Traces[0], stamped)) << rec.Traces[0];
}

TEST(Helpers, SpecialFolders)
{
    const std::string docs = std::getenv("XDG_DOCUMENTS_DIR");
    EXPECT_EQ(CommonAppDataFolder(), std::getenv("XDG_DATA_HOME"));
    EXPECT_EQ(CommonDocumentsFolder(), docs);
    EXPECT_EQ(MyDocumentsFolder(), docs);
    EXPECT_EQ(GetMyDocumentsFolder(), docs);
    EXPECT_EQ(GetCommonDocumentsFolder(), docs);
    EXPECT_EQ(DefaultDataFolder(), docs + "/Quendaline");
    EXPECT_EQ(SpecialFolderPath(sfProgram), fs::read_symlink("/proc/self/exe").parent_path().string());
    EXPECT_EQ(SpecialFolderPath(TSpecialFolder(99)), "");
    EXPECT_EQ(ParentFolder("/a/b/c"), "/a/b");
    EXPECT_EQ(ParentFolder("/a/b/c/"), "/a/b");
    EXPECT_EQ(ParentFolder("/"), "/");
}

// --- files -----------------------------------------------------------------

// A tree with the cases that trip file searches up: extensions in other case,
// a double extension, a dot-file, a folder named like a file, a nested file, a
// link back up (a loop) and a link to a folder elsewhere.
fs::path SearchTree()
{
    const fs::path root = test::makeTempFolder("search");
    Touch(root / "b.xml");
    Touch(root / "A.XML");
    Touch(root / "A.xml.bak");
    Touch(root / ".xml");
    Touch(root / "notes.txt");
    fs::create_directories(root / "d.xml");
    Touch(root / "sub" / "c.Xml");
    fs::create_directory_symlink("..", root / "sub" / "loop");
    const fs::path outside = test::makeTempFolder("outside");
    Touch(outside / "far.xml");
    fs::create_directory_symlink(outside, root / "linked");
    return root;
}

TEST(Helpers, FindFilesByExtension)
{
    const fs::path root = SearchTree();
    const std::string r = root.string() + "/";

    Strings flat;
    FindFilesByExtension(root, ".xml", false, flat);
    EXPECT_EQ(flat, (Strings{r + ".xml", r + "A.XML", r + "b.xml"}));

    Strings deep;
    FindFilesByExtension(root, ".XML", true, deep);
    EXPECT_EQ(deep, (Strings{r + ".xml", r + "A.XML", r + "b.xml", r + "sub/c.Xml"}));

    Strings all;
    FindFilesByExtension(root.string() + "/", "", true, all);
    EXPECT_EQ(all, (Strings{r + ".xml", r + "A.XML", r + "A.xml.bak", r + "b.xml", r + "notes.txt",
                            r + "sub/c.Xml"}));

    // Results are appended to what the list holds.
    Strings more = {"first"};
    FindFilesByExtension(root / "sub", ".xml", false, more);
    EXPECT_EQ(more, (Strings{"first", r + "sub/c.Xml"}));

    Strings none;
    FindFilesByExtension(root / "missing", ".xml", true, none);
    EXPECT_TRUE(none.empty());
}

// A folder that is not there holds nothing; one that cannot be read is
// named with the reason, never taken for an empty one.
TEST(Helpers, FindFilesByExtensionNamesTheFolderItCouldNotRead)
{
    const fs::path root = SearchTree();
    Touch(root / "plain");
    fs::create_symlink("self", root / "self");
    const struct {
        const char* what;
        fs::path folder;
        bool noFreeFiles;
        std::errc error;  // std::errc() when the listing is whole
    } cases[] = {
        {"readable", root, false, std::errc()},
        {"not there", root / "missing", false, std::errc()},
        {"a file on the way", root / "plain" / "sub", false, std::errc()},
        {"a link to itself", root / "self", false, std::errc::too_many_symbolic_link_levels},
        {"cannot be opened", root, true, std::errc::too_many_files_open},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Strings found;
        TListingFailure failure;
        bool whole = false;
        {
            std::optional<test::NoFreeFiles> full;
            if (c.noFreeFiles)
                full.emplace();
            whole = FindFilesByExtension(c.folder, ".xml", true, found, &failure);
        }
        if (c.error == std::errc()) {
            EXPECT_TRUE(whole);
            EXPECT_FALSE(failure.Error) << failure.Error.message();
        } else {
            EXPECT_FALSE(whole);
            EXPECT_TRUE(failure.Error == c.error) << failure.Error.message();
            EXPECT_EQ(failure.Folder, c.folder);
            EXPECT_TRUE(found.empty());
        }
    }
}

TEST(Helpers, ListFilesIsSortedAndMatchesWithoutCase)
{
    const fs::path folder = test::makeTempFolder("ipk");
    for (const char* name : {"zone-b.ipk", "Zone-A.IPK", "base.ipk", "readme.txt", ".hidden.ipk"})
        Touch(folder / name);
    fs::create_directories(folder / "dir.ipk");
    EXPECT_EQ(ListFiles(folder / "*.ipk"), (Strings{"base.ipk", "Zone-A.IPK", "zone-b.ipk"}));
    EXPECT_EQ(ListFiles(folder / "*.ipk", faHidden | faDirectory),
              (Strings{".hidden.ipk", "base.ipk", "dir.ipk", "Zone-A.IPK", "zone-b.ipk"}));
    EXPECT_EQ(ListFiles(folder / "zone-?.ipk"), (Strings{"Zone-A.IPK", "zone-b.ipk"}));
    EXPECT_EQ(ListFiles(folder / "*.*").size(), 4u);
    EXPECT_TRUE(ListFiles(folder / "*.raw").empty());
    EXPECT_TRUE(ListFiles(folder / "missing" / "*").empty());

    Touch(folder / "[1].ipk");
    EXPECT_EQ(ListFiles(folder / "[1].ipk"), Strings{"[1].ipk"});
    // "?" stands for one character, also one written with several bytes.
    Touch(folder / "\xC3\xA4.ipk");
    EXPECT_EQ(ListFiles(folder / "?.IPK"), Strings{"\xC3\xA4.ipk"});
    EXPECT_EQ(ListFiles(folder / "*e-?.*k"), (Strings{"Zone-A.IPK", "zone-b.ipk"}));
}

TEST(Helpers, DeleteFolderTree)
{
    ScopedAppErrors errors;
    const fs::path folder = test::makeTempFolder("olma");
    Touch(folder / "a" / "b" / "c.txt");
    EXPECT_TRUE(DeleteFolderTree(folder));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(DeleteFolderTree(folder));  // no longer there

    // A link to a folder goes, the folder it points at stays; a link to a
    // file and a plain file are no folders.
    const fs::path kept = test::makeTempFolder("kept");
    Touch(kept / "data.txt");
    const fs::path links = test::makeTempFolder("links");
    fs::create_directory_symlink(kept, links / "to-folder");
    fs::create_symlink(kept / "data.txt", links / "to-file");
    EXPECT_TRUE(DeleteFolderTree(links / "to-folder"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(links / "to-folder")));
    EXPECT_FALSE(DeleteFolderTree(links / "to-file"));
    EXPECT_FALSE(DeleteFolderTree(kept / "data.txt"));
    EXPECT_TRUE(fs::exists(fs::symlink_status(links / "to-file")));
    EXPECT_TRUE(fs::exists(kept / "data.txt"));
    EXPECT_EQ(errors.Errors().Count(), 0);

    const fs::path home = std::getenv("HOME");
    Touch(home / "keep.txt");
    for (const fs::path& refused : {fs::path(), fs::path("/"), home, home / ".." / fs::path(home.filename()),
                                    home.parent_path()}) {
        EXPECT_FALSE(DeleteFolderTree(refused)) << refused;
    }
    EXPECT_TRUE(fs::exists(home / "keep.txt"));
    EXPECT_EQ(errors.Errors().Count(), 5);
    EXPECT_EQ(errors.Errors().ListSeverity(), eErrSevNotice);
    EXPECT_NE(errors.Errors().Item(2)->Text.find(home.string()), std::string::npos);
}

TEST(Helpers, FileSizesAndTextFiles)
{
    const fs::path folder = test::makeTempFolder("sizes");
    EXPECT_EQ(FileSize64(folder / "missing"), 0);
    EXPECT_EQ(FileSize64(folder), 0);
    const fs::path big = folder / "raw.bin";
    Touch(big, "");
    fs::resize_file(big, 5LL << 30);  // sparse, larger than 4 GiB
    EXPECT_EQ(FileSize64(big), 5LL << 30);

    const fs::path text = folder / "spread.xml";
    Touch(text, "<a>\n<b>\r\n<c caf\xE9>\r<d/>");
    EXPECT_EQ(ReadTextFile(text), "<a>\r\n<b>\r\n<c caf\xC3\xA9>\r\n<d/>\r\n");
    EXPECT_THROW(ReadTextFile(folder / "missing.xml"), EFileError);
}

}  // namespace
}  // namespace qv
