#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "protocols/KQXML.h"

namespace qv {
namespace {

const std::string Decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";

std::string ProtocolWith(const std::string& body)
{
    return Decl + "<Protocol>\r\n<Name> wen </Name>\r\n<Description> Wenner demo </Description>\r\n"
                  "<Arraycode> 1 </Arraycode>\r\n" +
           body + "</Protocol>\r\n";
}

std::string Sequence(const std::string& measures)
{
    return "<SpreadFile> addr.xml </SpreadFile>\r\n<Sequence>\r\n" + measures + "</Sequence>\r\n";
}

std::string SpreadOfCables(std::initializer_list<int> cables, const std::string& extra = "")
{
    std::string xml = Decl + "<Spread>\r\n<Name> line </Name>\r\n<Description> d </Description>\r\n" + extra;
    int id = 1;
    int cableNo = 1;
    for (const int count : cables) {
        xml += "<Cable>\r\n<Name> " + std::to_string(cableNo) + " </Name>\r\n";
        for (int i = 0; i < count; ++i, ++id) {
            xml += "\r\n<Electrode>\r\n<Id> " + std::to_string(id) + " </Id>\r\n<X> " + std::to_string(id - 1) +
                   " </X>\r\n<Name> " + std::to_string(cableNo) + "-" + std::to_string(i + 1) +
                   " </Name>\r\n<SwitchAddress> " + std::to_string(id + 4) + " </SwitchAddress>\r\n</Electrode>\r\n";
        }
        xml += "</Cable>\r\n";
        ++cableNo;
    }
    return xml + "</Spread>\r\n";
}

struct SummaryCase {
    const char* what;
    std::string xml;
    bool fullAnalysis;
    bool parseResult;
    bool valid;
    bool hasError;
    std::function<void(const TKQData&)> check;
};

TEST(KQXML, SummariesOfSpreadAndProtocolFiles)
{
    std::string thirtySpreads;
    std::string thirtyJoined;
    for (int i = 0; i < 30; ++i) {
        const std::string name = "spread" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".xml";
        ASSERT_EQ(name.size(), 12u);
        thirtySpreads += "<SpreadFile> " + name + " </SpreadFile>\r\n";
        thirtyJoined += (i ? ", " : "") + name;
    }
    const SummaryCase cases[] = {
        {"spread files apart are all listed",
         ProtocolWith("<SpreadFile> a.xml </SpreadFile>\r\n<Note/>\r\n<SpreadFile> b.xml </SpreadFile>\r\n"
                      "<Sequence/>\r\n"),
         false, true, true, false,
         [](const TKQData& d) {
             EXPECT_EQ(d.Datatype, "Protocol");
             EXPECT_TRUE(d.isProtocol);
             EXPECT_FALSE(d.isSpread);
             EXPECT_EQ(d.Name, "wen");
             EXPECT_EQ(d.Description, "Wenner demo");
             EXPECT_EQ(d.numberOfUsedSpreads, 2);
             EXPECT_EQ(d.usedSpreads, "a.xml, b.xml");
             EXPECT_EQ(d.numberOfTX, 0);  // no counting without the full analysis
             EXPECT_EQ(d.minTX, 0);
         }},
        {"thirty spread files are cut at 255 characters",
         ProtocolWith(thirtySpreads + "<Sequence/>\r\n"), false, true, true, false,
         [&](const TKQData& d) {
             EXPECT_EQ(d.numberOfUsedSpreads, 30);
             EXPECT_EQ(d.usedSpreads, thirtyJoined.substr(0, 255));
         }},
        {"a protocol without spread files is not usable", ProtocolWith("<Sequence/>\r\n"), false, true, false,
         false, [](const TKQData& d) { EXPECT_EQ(d.numberOfUsedSpreads, 0); }},
        {"only remote transmitter electrodes",
         ProtocolWith(Sequence("<Measure>\r\n<Tx> 0 0 </Tx>\r\n<Rx>\r\n2 3\r\n</Rx>\r\n</Measure>\r\n")), true, true,
         true, false,
         [](const TKQData& d) {
             EXPECT_EQ(d.numberOfTX, 1);
             EXPECT_EQ(d.minTX, 0);
             EXPECT_TRUE(d.TXHas0);
             EXPECT_EQ(d.maxTX, -2147483647);
             EXPECT_EQ(d.minRX, 2);
             EXPECT_EQ(d.maxRX, 3);
             EXPECT_FALSE(d.RXHas0);
         }},
        {"receiver text beside Focus and Note; reversed, remote, negative and single numbers",
         ProtocolWith(Sequence("<Measure>\r\n<Tx> 9 1 </Tx>\r\n<Rx>\r\n2 3\r\n<Focus>\r\n<X> 2.5 </X>\r\n"
                               "<Z> 0.518555142245749 </Z>\r\n</Focus>\r\n<Note> n </Note>\r\n</Rx>\r\n"
                               "<Rx>\r\n0 7\r\n</Rx>\r\n</Measure>\r\n"
                               "<Measure>\r\n<Rx> -4 5 </Rx>\r\n<Rx> 6 </Rx>\r\n<Rx></Rx>\r\n</Measure>\r\n")),
         true, true, true, false,
         [](const TKQData& d) {
             EXPECT_EQ(d.numberOfTX, 1);
             EXPECT_EQ(d.minTX, 1);
             EXPECT_EQ(d.maxTX, 9);
             EXPECT_FALSE(d.TXHas0);
             EXPECT_EQ(d.numberOfRX, 5);
             EXPECT_EQ(d.minRX, 2);
             EXPECT_EQ(d.maxRX, 7);
             EXPECT_TRUE(d.RXHas0);
         }},
        {"a protocol without measures keeps the starting ranges", ProtocolWith(Sequence("")), true, true, true,
         false,
         [](const TKQData& d) {
             EXPECT_EQ(d.minTX, 2147483647);
             EXPECT_EQ(d.maxRX, -2147483647);
             EXPECT_FALSE(d.TXHas0);
         }},
        {"a transmitter text that is not a pair of numbers",
         ProtocolWith(Sequence("<Measure>\r\n<Tx> 1 x </Tx>\r\n</Measure>\r\n")), true, false, false, true,
         [](const TKQData& d) {
             EXPECT_EQ(d.Name, "wen");
             EXPECT_EQ(d.usedSpreads, "addr.xml");
             EXPECT_TRUE(d.isProtocol);
         }},
        {"a tab between the two numbers is not a blank",
         ProtocolWith(Sequence("<Measure>\r\n<Rx>1\t4</Rx>\r\n</Measure>\r\n")), true, false, false, true, nullptr},
        {"cables of 21, 21 and 20 electrodes", SpreadOfCables({21, 21, 20}), true, true, true, false,
         [](const TKQData& d) {
             EXPECT_EQ(d.Datatype, "Spread");
             EXPECT_TRUE(d.isSpread);
             EXPECT_EQ(d.Name, "line");
             EXPECT_EQ(d.numberOfCables, 3);
             EXPECT_EQ(d.cableConfig, "21-21-20");
             EXPECT_EQ(d.numberOfElectrodes, 62);
             EXPECT_EQ(d.minId, 1);
             EXPECT_EQ(d.maxId, 62);
             EXPECT_EQ(d.minSwitchAddress, 5);
             EXPECT_EQ(d.maxSwitchAddress, 66);
             EXPECT_EQ(d.rollAlongX, 0);
         }},
        {"a spread without the full analysis is counted but not usable", SpreadOfCables({4, 4}), false, true,
         false, false,
         [](const TKQData& d) {
             EXPECT_EQ(d.numberOfCables, 2);
             EXPECT_EQ(d.numberOfElectrodes, 0);
             EXPECT_EQ(d.cableConfig, "");
             EXPECT_EQ(d.minId, 0);
         }},
        {"roll-along", SpreadOfCables({2}, "<Rollalong>\r\n<X> 3 </X>\r\n<Y> -1.5 </Y>\r\n</Rollalong>\r\n"), true,
         true, true, false,
         [](const TKQData& d) {
             EXPECT_EQ(d.rollAlongX, 3);
             EXPECT_EQ(d.rollAlongY, -1.5);
         }},
        {"roll-along without Y", SpreadOfCables({2}, "<Rollalong>\r\n<X> 3 </X>\r\n</Rollalong>\r\n"), true, false,
         false, true, [](const TKQData& d) { EXPECT_EQ(d.Name, "line"); }},
        {"a spread with no cable is not usable", Decl + "<Spread><Name>s</Name></Spread>", true, true, false, false,
         [](const TKQData& d) { EXPECT_EQ(d.cableConfig, ""); }},
        {"an electrode id that is not an integer",
         Decl + "<Spread><Cable><Electrode><Id>1.5</Id></Electrode></Cable></Spread>", true, false, false, true,
         nullptr},
        {"a protocol inside a spread counts as a protocol",
         Decl + "<Spread><Name>outer</Name><Protocol><Name>inner</Name>"
                "<SpreadFile>s.xml</SpreadFile></Protocol></Spread>",
         true, true, true, false,
         [](const TKQData& d) {
             EXPECT_TRUE(d.isProtocol);
             EXPECT_EQ(d.Name, "outer");  // names come from the document element
         }},
        {"empty text", "", true, false, false, false,
         [](const TKQData& d) { EXPECT_EQ(d.Description, "NOT OLMA KQ FILE"); }},
        {"another kind of XML", Decl + "<Instruments/>", true, false, false, false,
         [](const TKQData& d) {
             EXPECT_EQ(d.Description, "NOT OLMA KQ FILE");
             EXPECT_EQ(d.Datatype, "");
         }},
        {"an unescaped ampersand is not XML", ProtocolWith("<Note> A & B </Note>"), true, false, false, true,
         [](const TKQData& d) { EXPECT_EQ(d.Description, "NOT OLMA KQ FILE"); }},
        {"a Windows-1252 byte under a UTF-8 declaration",
         Decl + "<Spread><Name> L\xF8ype </Name><Cable><Electrode><Id>1</Id></Electrode></Cable></Spread>", true,
         true, true, false, [](const TKQData& d) { EXPECT_EQ(d.Name, "L\xC3\xB8ype"); }},
        {"entities are neither loaded nor expanded",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE Spread [\n<!ENTITY outside SYSTEM \"file:///etc/hostname\">\n"
         "<!ENTITY inside \"secret\">\n]>\n<Spread><Name>&outside;</Name><Description>&inside;</Description>"
         "<Cable><Electrode><Id>1</Id></Electrode></Cable></Spread>",
         true, true, true, false,
         [](const TKQData& d) {
             EXPECT_EQ(d.Name, "");
             EXPECT_EQ(d.Description, "");
         }},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.what);
        KQXMLClass parser;
        parser.SetFullProtocol(c.fullAnalysis);
        parser.SetFullSpread(c.fullAnalysis);
        parser.SetXmlString(c.xml);
        EXPECT_EQ(parser.parse(), c.parseResult);
        EXPECT_EQ(parser.isValidKQData(), c.valid);
        EXPECT_EQ(!parser.errorText().empty(), c.hasError) << parser.errorText();
        if (c.check)
            c.check(parser.parsed());
    }
}

TEST(KQXML, ParseForgetsTheEarlierFile)
{
    KQXMLClass parser;
    EXPECT_EQ(parser.KQCXML_Version(), "0.2BETA");
    parser.SetFullSpread(true);
    parser.SetXmlString(SpreadOfCables({3}));
    ASSERT_TRUE(parser.parse());
    ASSERT_EQ(parser.parsed().cableConfig, "3");

    // A failed read after a good one leaves no trace of the earlier file.
    parser.SetXmlString("<Spread><Cable>");
    EXPECT_FALSE(parser.parse());
    EXPECT_FALSE(parser.isValidKQData());
    TKQData expected = KQXMLClass::Emptyrecord();
    expected.Description = "NOT OLMA KQ FILE";
    EXPECT_EQ(parser.parsed(), expected);
    EXPECT_NE(parser.errorText().find("line 1"), std::string::npos) << parser.errorText();
}

TEST(KQXML, HostileDocumentsFailCleanly)
{
    // Nesting far beyond the parser's depth limit, and an entity bomb.
    std::string deep = "<Spread>";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE Spread [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaa\">";
    char previous = 'a';
    for (char name = 'b'; name <= 'k'; ++name, ++previous) {
        bomb += std::string("<!ENTITY ") + name + " \"";
        for (int i = 0; i < 10; ++i)
            bomb += std::string("&") + previous + ";";
        bomb += "\">";
    }
    bomb += "]><Spread><Name>&k;</Name></Spread>";
    for (const std::string& xml : {deep, bomb}) {
        KQXMLClass parser;
        parser.SetXmlString(xml);
        parser.parse();
        EXPECT_LE(parser.parsed().Name.size(), 100u);
    }
}

}  // namespace
}  // namespace qv
