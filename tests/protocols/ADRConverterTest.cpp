#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "protocols/ADRConverter.h"
#include "protocols/ConverterFixtures.h"
#include "protocols/KQXML.h"

namespace qv {
namespace {

using test::ExpectGolden;
using test::LocalFile;
using test::FixtureFolder;
using test::Listing;
using test::WellFormed;
using test::WriteLocal;
using ::testing::ElementsAre;

TKQData Summary(const std::string& xml)
{
    KQXMLClass parser;
    parser.SetFullSpread(true);
    parser.SetXmlString(xml);
    EXPECT_TRUE(parser.parse()) << parser.errorText();
    EXPECT_TRUE(parser.isValidKQData());
    return parser.parsed();
}

TEST(ADRConverter, ConvertsBothLayoutsLineGridAndBorehole)
{
    const struct {
        const char* adr;
        std::int64_t X0, Y0, Z0;
        bool borehole;
        const char* description;
        int cables;
        int electrodes;
        const char* cableConfig;
        int minSwitch, maxSwitch;
        double rollX, rollY;
    } cases[] = {
        {"line_dash.adr", 0, 0, 0, false, "Line A, 2x3", 2, 6, "3-3", 1, 3, 3, 0},
        {"grid.adr", 10, 20, 0, false, "grid test", 2, 8, "4-4", 1, 64, 0, 1},
        {"plain.adr", -2, 0, 0, false, DefaultSpreadDescription, 2, 4, "2-2", 1, 34, 4, 0},
        {"borehole.adr", 5, 2, 0, true, "Borehole B1", 1, 10, "10", 1, 10, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adr);
        const auto folder = FixtureFolder({c.adr});
        TADRConversion options;
        options.AdrFile = folder / c.adr;
        options.SpreadFile = folder / "out.xml";
        options.X0 = c.X0;
        options.Y0 = c.Y0;
        options.Z0 = c.Z0;
        options.Borehole = c.borehole;
        const TConversionResult result = ConvertADRtoXML(options);
        EXPECT_TRUE(result.Written);
        EXPECT_THAT(result.Messages, ElementsAre());
        const std::string xml = LocalFile(folder / "out.xml");
        ExpectGolden(xml, std::filesystem::path(c.adr).stem().string() + ".xml");
        ASSERT_TRUE(WellFormed(xml));
        const TKQData d = Summary(xml);
        EXPECT_EQ(d.Name, "out");
        EXPECT_EQ(d.Description, c.description);
        EXPECT_EQ(d.numberOfCables, c.cables);
        EXPECT_EQ(d.numberOfElectrodes, c.electrodes);
        EXPECT_EQ(d.cableConfig, c.cableConfig);
        EXPECT_EQ(d.minId, 1);
        EXPECT_EQ(d.maxId, c.electrodes);
        EXPECT_EQ(d.minSwitchAddress, c.minSwitch);
        EXPECT_EQ(d.maxSwitchAddress, c.maxSwitch);
        EXPECT_EQ(d.rollAlongX, c.rollX);
        EXPECT_EQ(d.rollAlongY, c.rollY);
        std::vector<std::string> files = {c.adr, "out.xml"};
        std::sort(files.begin(), files.end());
        EXPECT_EQ(Listing(folder), files);
    }
}

TEST(ADRConverter, LogsWhatItReadAndEveryElectrode)
{
    const auto folder = FixtureFolder({"line_dash.adr"});
    TADRConversion options;
    options.AdrFile = folder / "line_dash.adr";
    options.SpreadFile = folder / "line.xml";
    const TConversionResult result = ConvertADRtoXML(options);
    EXPECT_THAT(result.Log,
                ElementsAre("Reading address file: line_dash.ADR", "2 3 {Line A, 2x3}",
                            "No of cables: 2  Take-outs per cable: 3",
                            "Electrode spacing step factor: 1   Roll-along move: 3, 0", "Total no of electrodes: 6",
                            "1 1 1-1", "2 2 1-2", "3 3 1-3", "4 65 2-1", "5 66 2-2", "6 67 2-3"));
}

// Each file is the line_dash fixture with one thing wrong (or a file of its own).
TEST(ADRConverter, RefusesBrokenFilesWithoutWritingAnything)
{
    const std::string head = "2 3 {Line A}\r\n1 3\r\n";
    std::string many = "2 600\n1 3\n1025\n";
    for (int i = 1; i <= 1025; ++i)
        many += std::to_string(i) + " 1 1-" + std::to_string(i) + "\n";
    const std::string format = "ERROR: Address file format error in bad.ADR!\n";
    const std::string failed = "ERROR: Failed to read FOLDER/bad.ADR";
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> messages;
    } cases[] = {
        {"1025 electrodes", many,
         {"The number of electrodes exceed the maximum 1024!\nLine 3 of bad.ADR: 1025 electrodes.", failed}},
        {"address 1025", head + "3\n1 1 1-1\n2 1025 1-2\n3 3 1-3\n",
         {"Address file error!  Check address 2\nLine 5 of bad.ADR: the switch address 1025 is not in 0 to 1024.",
          failed}},
        {"address -1 (plain layout)", head + "2\n1\n-1\n1-1\n1-2\n",
         {"Address file error!  Check address 2\nLine 5 of bad.ADR: the switch address -1 is not in 0 to 1024.",
          failed}},
        {"grid without take-outs", "2 0\n1 0 1\n2\n1\n2\n1-1\n1-2\n",
         {format + "Line 1 of bad.ADR: a grid needs at least one take-out per cable.", failed}},
        {"no electrodes", head + "0\n",
         {format + "Line 3 of bad.ADR: the number of electrodes must be at least 1.", failed}},
        {"count not an integer", head + "six\n1 1 1-1\n",
         {format + "Line 3 of bad.ADR: the number of electrodes is missing or not an integer.", failed}},
        {"missing header", "comment\nanother comment\n1 3\n",
         {format + "Line 2 of bad.ADR: the number of cables and of take-outs per cable are missing.", failed}},
        {"star in the header", "2 *\n1 3\n2\n",
         {format + "Line 1 of bad.ADR: the number of cables and of take-outs per cable must be numbers.", failed}},
        {"settings not integers", "2 3\n1.5 3\n2\n",
         {format + "Line 2 of bad.ADR: the spacing step factor and the roll-along move must be integers.", failed}},
        {"grid without Y move", "2 3\n1 0\n2\n",
         {format +
              "Line 2 of bad.ADR: a roll-along move of 0 in X must be followed by the move in Y (an integer).",
          failed}},
        {"dash layout cut short", head + "3\n1 1 1-1\n2 2 1-2\n",
         {format + "Line 6 of bad.ADR: the file ends before electrode 3 of 3.", failed}},
        {"dash line without a location", head + "2\n1 1 1-1\n2 2\n",
         {format + "Line 5 of bad.ADR: expected an electrode number, a switch address and a location such as 1-1.",
          failed}},
        {"dash address not an integer", head + "2\n1 x 1-1\n2 2 1-2\n",
         {format + "Line 4 of bad.ADR: expected an electrode number, a switch address and a location such as 1-1.",
          failed}},
        {"plain addresses cut short", head + "3\n1\n2\n",
         {format + "Line 6 of bad.ADR: the file ends before the switch address of electrode 3 of 3.", failed}},
        {"plain locations cut short", head + "2\n1\n2\n1-1\n",
         {format + "Line 7 of bad.ADR: the file ends before the location of electrode 2 of 2.", failed}},
        {"plain address not an integer", head + "2\n1\n2x\n1-1\n1-2\n",
         {format + "Line 5 of bad.ADR: the switch address of electrode 2 is not an integer.", failed}},
        {"empty file", "",
         {format + "Line 1 of bad.ADR: the number of cables and of take-outs per cable are missing.", failed}},
        {"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\xff\xfe", 13) + "\n\x01\x02",
         {format + "Line 2 of bad.ADR: the number of cables and of take-outs per cable are missing.", failed}},
        {"too large", head + std::string(5 << 20, ' '),
         {format + "The file is larger than 4 MB; an address file holds at most 1024 electrodes.", failed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto folder = test::makeTempFolder("bad");
        WriteLocal(folder / "bad.adr", c.bytes);
        WriteLocal(folder / "old.xml", "old spread");
        TADRConversion options;
        options.AdrFile = folder / "bad.adr";
        options.SpreadFile = folder / "old.xml";
        const TConversionResult result = ConvertADRtoXML(options);
        EXPECT_FALSE(result.Written);
        std::vector<std::string> expected = c.messages;
        expected.back().replace(expected.back().find("FOLDER"), 6, folder.string());
        EXPECT_EQ(result.Messages, expected);
        EXPECT_EQ(LocalFile(folder / "old.xml"), "old spread");
        EXPECT_EQ(Listing(folder), (std::vector<std::string>{"bad.adr", "old.xml"}));
    }
}

TEST(ADRConverter, MissingFileAndUnwritableTarget)
{
    const auto folder = FixtureFolder({"line_dash.adr"});
    TADRConversion options;
    options.AdrFile = folder / "gone.adr";
    options.SpreadFile = folder / "out.xml";
    TConversionResult result = ConvertADRtoXML(options);
    EXPECT_FALSE(result.Written);
    EXPECT_THAT(result.Messages, ElementsAre("ERROR: The address file gone.ADR not found!",
                                             "ERROR: Failed to read " + folder.string() + "/gone.ADR"));

    options.AdrFile = folder / "line_dash.adr";
    options.SpreadFile = folder / "no such folder" / "out.xml";
    result = ConvertADRtoXML(options);
    EXPECT_FALSE(result.Written);
    ASSERT_EQ(result.Messages.size(), 1u);
    EXPECT_THAT(result.Messages[0], ::testing::StartsWith("ERROR: \"" + options.SpreadFile.string() + "\""));
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"line_dash.adr"}));
}

// Cables that change 1 -> 0 -> 2, electrodes without a cable number first:
// every electrode stands in a Cable and every Cable is closed.
TEST(ADRConverter, EveryElectrodeStandsInAClosedCable)
{
    const auto folder = test::makeTempFolder("cables");
    WriteLocal(folder / "c.adr", "3 2\n1 4\n5\n1\n2\n3\n4\n5\nA-1\n1-1\nB-2\n0-1\n2-1\n");
    TADRConversion options;
    options.AdrFile = folder / "c.adr";
    options.SpreadFile = folder / "c.xml";
    ASSERT_TRUE(ConvertADRtoXML(options).Written);
    const std::string xml = LocalFile(folder / "c.xml");
    ASSERT_TRUE(WellFormed(xml));
    const auto doc = XmlDocument::Parse(xml);
    std::vector<std::string> cables;
    int electrodes = 0;
    ForEachElement(doc->Root(), [&](const xmlNode* node) {
        if (IsElement(node, "Cable"))
            cables.push_back(ChildContent(node, "Name"));
        if (IsElement(node, "Electrode")) {
            ++electrodes;
            EXPECT_TRUE(IsElement(node->parent, "Cable"));
        }
    });
    EXPECT_EQ(electrodes, 5);
    EXPECT_THAT(cables, ElementsAre("0", "1", "0", "2"));
    EXPECT_EQ(Summary(xml).cableConfig, "1-1-2-1");
}

// A Windows-1252 description with markup characters reads back as written.
TEST(ADRConverter, DescriptionsAndLocationsAreEscapedUtf8)
{
    const auto folder = test::makeTempFolder("cp");
    WriteLocal(folder / "L.ADR", "1 2 {L\xF8ype & <1>}\n1 2\n2\n1 1 1-1\n2 2 1-2&<x>\n");
    TADRConversion options;
    options.AdrFile = folder / "L.ADR";
    options.SpreadFile = folder / "l.xml";
    ASSERT_TRUE(ConvertADRtoXML(options).Written);
    const std::string xml = LocalFile(folder / "l.xml");
    ASSERT_TRUE(WellFormed(xml));
    EXPECT_NE(xml.find("<Description> L\xC3\xB8ype &amp; &lt;1&gt; </Description>"), std::string::npos);
    EXPECT_NE(xml.find("<Name> 1-2&amp;&lt;x&gt; </Name>"), std::string::npos);
    EXPECT_EQ(Summary(xml).Description, "L\xC3\xB8ype & <1>");
}

TEST(ADRConverter, AddressFilesAreFoundWhateverTheCaseOfTheirName)
{
    const auto folder = FixtureFolder({"line_dash.adr"});
    std::filesystem::copy_file(folder / "line_dash.adr", folder / "Upper.ADR");
    std::filesystem::copy_file(folder / "line_dash.adr", folder / "mixed.Adr");
    std::filesystem::copy_file(folder / "line_dash.adr", folder / "Both.adr");
    WriteLocal(folder / "Both.ADR", "exact match wins\n");
    EXPECT_TRUE(ReadAddressFile(folder, "line_dash").Ok);
    EXPECT_TRUE(ReadAddressFile(folder, "LINE_DASH").Ok);
    EXPECT_TRUE(ReadAddressFile(folder, "Upper").Ok);
    EXPECT_TRUE(ReadAddressFile(folder, "mixed").Ok);
    EXPECT_EQ(ReadAddressFile(folder, "Both").File, folder / "Both.ADR");
    // A name is one component: nothing outside the folder is read.
    const TAddressFileRead outside = ReadAddressFile(folder / "sub", "../line_dash");
    EXPECT_FALSE(outside.Ok);
    EXPECT_THAT(outside.Messages, ElementsAre("ERROR: The address file ../line_dash.ADR not found!"));

    // Both line-end styles and a missing last line end read alike.
    std::string lf = LocalFile(folder / "line_dash.adr");
    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;)
        lf.erase(at, 1);
    WriteLocal(folder / "lf.adr", lf);
    WriteLocal(folder / "noend.adr", lf.substr(0, lf.size() - 1));
    const TAddressFileRead crlf = ReadAddressFile(folder, "line_dash");
    for (const char* name : {"lf", "noend"}) {
        const TAddressFileRead other = ReadAddressFile(folder, name);
        ASSERT_TRUE(other.Ok) << name;
        EXPECT_EQ(other.Spread.Location, crlf.Spread.Location);
        EXPECT_EQ(other.Spread.Addr, crlf.Spread.Addr);
    }
}

TEST(ADRConverter, ProposedFileTakesTheNameWithoutItsExtension)
{
    EXPECT_EQ(ProposedOutputFile("/p", "/a/line_1.adr"), std::filesystem::path("/p/line_1.xml"));
    EXPECT_EQ(ProposedOutputFile("/p", "/a/ab.ADR"), std::filesystem::path("/p/ab.xml"));
    EXPECT_EQ(ProposedOutputFile("/p", "/a/noext"), std::filesystem::path("/p/noext.xml"));
}

}  // namespace
}  // namespace qv
