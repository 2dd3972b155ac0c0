/*
 * Tests the conversion of ORG protocol files into XML protocols through ConvertORGtoXML. Each test
 * puts an ORG text and addr.adr in a fresh folder, converts through Convert into a file beside
 * them, then checks the result's Written flag, Messages, Errors, Measurements and logs, the
 * written text and what the folder holds afterwards. Written XML is parsed back through Summary,
 * so the TX/RX counts and ranges the parser finds can be set against the converter's own numbers.
 * As the logged header shows, an ORG's first line gives the old array code and the relay and
 * measuring channel counts, its second the address file, and each later line one measurement.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "protocols/ConverterFixtures.h"
#include "protocols/KQXML.h"
#include "protocols/ORGConverter.h"

namespace qv {
namespace {

using test::ExpectGolden;
using test::LocalFile;
using test::FixtureFolder;
using test::Listing;
using test::WellFormed;
using test::WriteLocal;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Parses in full-protocol mode so the TX/RX counts and ranges are filled; the expectations are
// non-fatal, so a failed parse is reported and parser.parsed() is still returned for the caller's
// checks.
TKQData Summary(const std::string& xml)
{
    KQXMLClass parser;
    parser.SetFullProtocol(true);
    parser.SetXmlString(xml);
    EXPECT_TRUE(parser.parse()) << parser.errorText();
    EXPECT_TRUE(parser.isValidKQData());
    return parser.parsed();
}

// The output lands in the same folder as the input; its stem becomes the protocol's Name, which is
// why the first test expects "out".
TORGConversionResult Convert(const std::filesystem::path& folder, const std::string& org,
                             const std::string& out = "out.xml")
{
    TORGConversion options;
    options.OrgFile = folder / org;
    options.ProtocolFile = folder / out;
    return ConvertORGtoXML(options);
}

TEST(ORGConverter, ConvertsOneFourAndSevenChannelFiles)
{
    // tx and rx are the parsed pair counts; for potential.org, which has no TX pairs, minTX and
    // maxTX stay at the parser's RangeMinStart/RangeMaxStart start values.
    const struct {
        const char* org;
        int arraycode;
        int measurements;
        int tx, rx;
        int minTX, maxTX, minRX, maxRX;
    } cases[] = {
        {"wenner.org", 1, 3, 2, 3, 1, 5, 2, 5},
        {"dipole4.org", 3, 9, 2, 9, 1, 3, 3, 10},
        {"seven.org", 1, 14, 2, 14, 1, 3, 3, 11},
        {"potential.org", 0, 3, 0, 3, KQXMLClass::RangeMinStart, KQXMLClass::RangeMaxStart, 3, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.org);
        // Each case gets its own folder holding only the ORG file and addr.adr, so the final
        // listing shows exactly what the conversion added.
        const auto folder = FixtureFolder({c.org, "addr.adr"});
        const TORGConversionResult result = Convert(folder, c.org);
        EXPECT_TRUE(result.Written);
        EXPECT_THAT(result.Messages, ElementsAre());
        EXPECT_EQ(result.Errors, 0);
        EXPECT_EQ(result.Measurements, c.measurements);
        const std::string xml = LocalFile(folder / "out.xml");
        // The golden file is named after the input's stem, e.g. "dipole4.org" is compared with
        // "dipole4.xml".
        ExpectGolden(xml, std::filesystem::path(c.org).stem().string() + ".xml");
        ASSERT_TRUE(WellFormed(xml));
        const TKQData d = Summary(xml);
        EXPECT_EQ(d.Name, "out");
        // The address file named in the ORG, addr, is referenced as the spread addr.xml.
        EXPECT_EQ(d.usedSpreads, "addr.xml");
        EXPECT_EQ(d.numberOfTX, c.tx);
        EXPECT_EQ(d.numberOfRX, c.rx);
        EXPECT_EQ(d.minTX, c.minTX);
        EXPECT_EQ(d.maxTX, c.maxTX);
        EXPECT_EQ(d.minRX, c.minRX);
        EXPECT_EQ(d.maxRX, c.maxRX);
        EXPECT_FALSE(d.TXHas0);
        EXPECT_FALSE(d.RXHas0);
        EXPECT_NE(xml.find("<Arraycode> " + std::to_string(c.arraycode) + " </Arraycode>"), std::string::npos);
        // Only out.xml may be added; the expected names are sorted to compare with Listing's
        // result.
        std::vector<std::string> files = {"addr.adr", c.org, "out.xml"};
        std::sort(files.begin(), files.end());
        EXPECT_EQ(Listing(folder), files);
    }
}

TEST(ORGConverter, LogsTheHeaderEveryPairAndTheCounts)
{
    const auto folder = FixtureFolder({"wenner.org", "addr.adr"});
    const TORGConversionResult result = Convert(folder, "wenner.org");
    // The visible log starts with the output path, then the header, one space-separated line per
    // pair and the two counts.
    EXPECT_THAT(result.Log,
                ElementsAre((folder / "out.xml").string(), "Input array code (old Ombe Imaging System): 1",
                            "Relay channels: 1", "Measuring channels: 1",
                            "Output array code (Res2dinv compatible): 1", "AddressFile: addr", "1 4 2 3",
                            "1 4 3 5", "2 5 3 4", "No of measurements in created protocol file = 3",
                            "No of errors detected in protocol file = 0"));
    // The hidden log starts with the input path instead and holds the pairs tab-separated.
    EXPECT_EQ(result.HiddenLog.front(), (folder / "wenner.org").string());
    EXPECT_THAT(result.HiddenLog, ::testing::Contains("1\t4\t2\t3"));
}

struct ProblemCase {
    const char* what;
    std::string org;
    bool written;
    // Compared from the "AddressFile: " line on, so the path and header in front are left out.
    std::vector<std::string> logTail;  // the visible log from "AddressFile: " on
    std::vector<std::string> messages;
    int errors;
};

TEST(ORGConverter, ReportsBadElectrodesAndLeavesThemOut)
{
    // Each kind of message appears once per conversion however many lines trigger it: the first
    // case has two errors and a single invalid-electrode message.
    const std::string invalid = "ERROR: One or more invalid electrode number(s) were detected!\n"
                                "Invalid electrode numbers were excluded from the XML-format protocol.";
    const std::string duplicate = "ERROR: One or more cases of duplicate use electrodes were detected!\n"
                                  "Invalid electrode combinations were excluded from the XML-format protocol.";
    const std::string count0 = "No of measurements in created protocol file = ";
    const std::string errors = "No of errors detected in protocol file = ";
    const ProblemCase cases[] = {
        {"electrodes beyond the address file",
         "1 1 1\naddr\n1 13 2 3\n1 4 2 14\n1 4 2 3\n",
         true,
         {"AddressFile: addr", "ERROR: Invalid current electrode on line 3 in input file!", "1 13 2 3",
          "1 4 2 14", "ERROR: Invalid potential electrode on line 4 in input file!", "1 4 2 3", count0 + "1",
          errors + "2"},
         {invalid},
         2},
        {"old code 30: array code 0, no duplicate check", "30 1 1\naddr\n1 2 2 1\n",
         true,
         {"AddressFile: addr", "1 2 2 1", count0 + "1", errors + "0"},
         {},
         0},
        {"a Wenner pair using an electrode twice", "1 1 1\naddr\n1 4 4 3\n0 4 0 3\n",
         true,
         {"AddressFile: addr", "1 4 4 3", "ERROR: En electrode is used for more than one function on line 3 "
                                          "in input file ORG",
          "0 4 0 3", count0 + "1", errors + "1"},
         {duplicate},
         1},
        {"unreadable numbers and blank lines", "1 1 1\naddr\n\nx y\n1 4 2 3\n  \n",
         true,
         {"AddressFile: addr", "ERROR: Invalid current electrode on line 4 in input file!", "1 4 2 3",
          count0 + "1", errors + "1"},
         {invalid},
         1},
        {"no measurements", "1 1 1\naddr\n",
         true,
         {"AddressFile: addr", count0 + "0", errors + "0"},
         {"WARNING: The created protocol file holds no measurements."},
         0},
        {"channel counts from the first measurement line", "1\naddr Fallback\n1 2 3 4 5 6\n",
         true,
         {"AddressFile: addr", "1 2 3 4", "1 2 5 6", count0 + "2", errors + "0"},
         {},
         0},
        {"five channels", "1 11 5\naddr\n1 2 3 4 5 6 7 8 9 10 11 12\n",
         false,
         {},
         {"ERROR: No of channels in input protocol file not supported!"},
         0},
        {"seven channels, pole-pole: remote electrodes are no duplicates",
         "4 7 7\naddr\n1 0 2 0 3 0 4 0 5 0\n",
         true,
         {"AddressFile: addr", "1 0 2 0", "1 0 3 0", "1 0 4 0", "1 0 5 0", count0 + "4", errors + "0"},
         {},
         0},
        {"seven channels with a bad number or too few", "1 7 7\naddr\n1 2 3 4 5 6 7 8 9 12a\n1 2 3 4\n",
         true,
         {"AddressFile: addr", "ERROR: Invalid potential electrode on line 3 in input file!",
          "ERROR: Invalid potential electrode on line 4 in input file!", count0 + "0", errors + "2"},
         {invalid, "WARNING: The created protocol file holds no measurements."},
         2},
        {"seven channels out of range", "1 7 7\naddr\n1 2 3 4 5 6 7 8 9 13\n",
         true,
         {"AddressFile: addr", "1 2 3 4", "1 2 4 5", "1 2 5 6", "1 2 6 7", "1 2 7 8", "1 2 8 9", "1 2 9 13",
          count0 + "6", errors + "0"},
         {invalid},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto folder = FixtureFolder({"addr.adr"});
        WriteLocal(folder / "p.org", c.org);
        const TORGConversionResult result = Convert(folder, "p.org");
        EXPECT_EQ(result.Written, c.written);
        EXPECT_EQ(result.Messages, c.messages);
        EXPECT_EQ(result.Errors, c.errors);
        std::vector<std::string> tail;
        bool from = false;
        // rfind(..., 0) == 0 is a prefix test; once the first "AddressFile: " line is met, it and
        // every later line are kept.
        for (const auto& line : result.Log) {
            from = from || line.rfind("AddressFile: ", 0) == 0;
            if (from)
                tail.push_back(line);
        }
        std::vector<std::string> expected = c.logTail;
        // An expected line ending in " ORG" (at + 4 == size proves it is the suffix) has those
        // three letters replaced by the input's full path, keeping the space.
        for (auto& line : expected)
            if (auto at = line.find(" ORG"); at != std::string::npos && at + 4 == line.size())
                line.replace(at + 1, 3, (folder / "p.org").string());
        EXPECT_EQ(tail, expected);
        // A written protocol must have no empty Measure element, and its parsed RX count must
        // equal the converter's Measurements.
        if (c.written) {
            const std::string xml = LocalFile(folder / "out.xml");
            ASSERT_TRUE(WellFormed(xml));
            EXPECT_EQ(xml.find("<Measure>\r\n</Measure>"), std::string::npos);
            EXPECT_EQ(Summary(xml).numberOfRX, result.Measurements);
        } else {
            // A refused conversion leaves the folder exactly as it was.
            EXPECT_EQ(Listing(folder), (std::vector<std::string>{"addr.adr", "p.org"}));
        }
    }
}

TEST(ORGConverter, SevenChannelPolePoleGetsItsFocus)
{
    const auto folder = FixtureFolder({"addr.adr"});
    WriteLocal(folder / "p.org", "4 7 7\naddr\n1 0 2 0 3 0 4 0 5 0\n");
    ASSERT_TRUE(Convert(folder, "p.org").Written);
    const std::string xml = LocalFile(folder / "out.xml");
    // For the pole-pole line "1 0 2 0 3 0 4 0 5 0" the first Rx pair is followed by a Focus
    // element; only the start of the Z value is compared.
    EXPECT_THAT(xml, HasSubstr("<Tx> 1 0 </Tx>\r\n<Rx>\r\n2 0\r\n<Focus>\r\n<X> 1.5 </X>\r\n<Z> 0.86"));
    EXPECT_EQ(Summary(xml).numberOfRX, 4);
}

TEST(ORGConverter, MissingAddressFileIsAWarningAndTheNameKeepsItsUnderscore)
{
    const auto folder = FixtureFolder({"addr.adr"});
    // The copy is named My_Line.ADR while the ORG names "my_line.adr": the empty Messages show it
    // is still found, the spread keeps the ORG's spelling and underscore, and the description
    // loses "_" and "/".
    std::filesystem::copy_file(folder / "addr.adr", folder / "My_Line.ADR");
    WriteLocal(folder / "ok.org", "1 1 1\nmy_line.adr Line with_underscore/slash\n1 4 2 12\n");
    TORGConversionResult result = Convert(folder, "ok.org");
    EXPECT_THAT(result.Messages, ElementsAre());
    std::string xml = LocalFile(folder / "out.xml");
    EXPECT_THAT(xml, HasSubstr("<Description> Line withunderscoreslash </Description>\r\n"));
    EXPECT_THAT(xml, HasSubstr("<SpreadFile> my_line.xml </SpreadFile>\r\n"));

    // Without the address file the checks cannot see that 12 is too large
    // for a line of 12 electrodes... nor that 13 is.
    WriteLocal(folder / "missing.org", "1 1 1\nnothere Some line\n1 4 2 13\n");
    // "nothere" has no extension; the messages show ".ADR" appended and the ORG's folder in front,
    // and the file is still written with the pair using 13 kept.
    result = Convert(folder, "missing.org", "missing.xml");
    EXPECT_TRUE(result.Written);
    EXPECT_THAT(result.Messages,
                ElementsAre("ERROR: The address file nothere.ADR not found!",
                            "ERROR: Failed to read " + folder.string() + "/nothere.ADR! Cannot check that protocol "
                            "matches address file!",
                            "WARNING: Associated address file not found, cannot check that electrode numbers are "
                            "within range. Check for errors!"));
    EXPECT_EQ(result.Measurements, 1);
}

TEST(ORGConverter, RefusesToOverwriteItsInputAndLeavesNoFileOnFailure)
{
    const auto folder = FixtureFolder({"wenner.org", "addr.adr"});
    TORGConversion options;
    options.OrgFile = folder / "wenner.org";
    // "folder/./wenner.org" reaches the input by another path; it is still refused, and the input
    // stays equal to the fixture.
    options.ProtocolFile = folder / "." / "wenner.org";
    TORGConversionResult result = ConvertORGtoXML(options);
    EXPECT_FALSE(result.Written);
    EXPECT_THAT(result.Messages, ElementsAre("ERROR: Output protocol name cannot be same as input protocol name!"));
    EXPECT_EQ(LocalFile(folder / "wenner.org"), LocalFile(test::ProtocolFixture("wenner.org")));

    // Output into a folder that does not exist fails with a message quoting the path, and the
    // listing shows nothing was left behind.
    options.ProtocolFile = folder / "missing folder" / "w.xml";
    result = ConvertORGtoXML(options);
    EXPECT_FALSE(result.Written);
    EXPECT_THAT(result.Messages.back(), ::testing::StartsWith("ERROR: \"" + options.ProtocolFile.string() + "\""));
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"addr.adr", "wenner.org"}));
}

TEST(ORGConverter, LineEndsDoNotChangeTheOutput)
{
    const auto folder = FixtureFolder({"seven.org", "addr.adr"});
    std::string crlf;
    // Inserts '\r' before every '\n', turning LF into CRLF.
    for (const char ch : LocalFile(folder / "seven.org")) {
        if (ch == '\n')
            crlf += '\r';
        crlf += ch;
    }
    WriteLocal(folder / "crlf.org", crlf);
    std::string noEnd = LocalFile(folder / "seven.org");
    // Removes the fixture's final character; the output must not change without it.
    noEnd.pop_back();
    WriteLocal(folder / "noend.org", noEnd);
    ASSERT_TRUE(Convert(folder, "seven.org", "a.xml").Written);
    ASSERT_TRUE(Convert(folder, "crlf.org", "a2.xml").Written);
    ASSERT_TRUE(Convert(folder, "noend.org", "a3.xml").Written);
    // The name differs only in the Name element.
    auto body = [&](const char* name) {
        std::string xml = LocalFile(folder / name);
        return xml.substr(xml.find("<Description>"));
    };
    EXPECT_EQ(body("a.xml"), body("a2.xml"));
    EXPECT_EQ(body("a.xml"), body("a3.xml"));
}

TEST(ORGConverter, ArrayCodes)
{
    // Pairs of old code and expected output code: some keep their value (1, 6, 11, 15), some
    // change (4 to 2, 5 to 3, 10 to 7), and 2, 3, 14, 16, 255 and -1 give 0.
    const std::pair<int, int> map[] = {{0, 0},  {1, 1},   {2, 0},  {3, 0},  {4, 2},   {5, 3},  {6, 6},
                                       {10, 7}, {11, 11}, {14, 0}, {15, 15}, {16, 0}, {255, 0}, {-1, 0}};
    for (const auto& [old, code] : map)
        EXPECT_EQ(ArrayCodeOfOldCode(old), code) << old;
}

}  // namespace
}  // namespace qv
