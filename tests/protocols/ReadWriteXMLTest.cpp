/*
 * Tests for the line-based XML writer. Each Write helper appends one CRLF-terminated line to an
 * XmlLineFile, numbers use a general decimal format, and EscapeXmlText and EscapeXmlAttribute turn
 * arbitrary bytes into well-formed UTF-8. A round trip builds a spread and a protocol and saves
 * them to disk. It then requires both files to pass the strict XmlDocument parser and to read back
 * through KQXMLClass with the same texts, counts and ranges. A last test checks that a failed Save
 * throws EFileError and creates nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "model/TextFile.h"
#include "model/XmlDom.h"
#include "protocols/KQXML.h"
#include "protocols/ReadWriteXML.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

TEST(ReadWriteXML, WritesOneElementPerLine)
{
    XmlLineFile file;
    file.WriteLine(XmlDeclaration);
    WriteOpenTag(file, "Electrode");
    WriteIntElement(file, "Id", -12);
    WriteFloatElement(file, "X", 2.5);
    WriteStrElement(file, "Name", "2-15");
    file.WriteEmptyLine();
    WriteCloseTag(file, "Electrode");
    // Each element is wrapped in one blank on either side of its value, and WriteEmptyLine gives a
    // bare CRLF.
    EXPECT_EQ(file.Text(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<Electrode>\r\n<Id> -12 </Id>\r\n<X> 2.5 </X>\r\n"
              "<Name> 2-15 </Name>\r\n\r\n</Electrode>\r\n");
}

TEST(ReadWriteXML, DecimalNumbersInTheGeneralFormat)
{
    // General format uses E notation with no plus sign and no padded exponent: 0.000001 gives 1E-6
    // but 0.00001 stays plain, and 1e15 gives 1E15 while the 15-digit 123456789012345 stays plain.
    // The sum 0.1 + 0.2 prints as 0.3, so the value is rounded before printing and the binary
    // error never shows.
    const struct {
        double value;
        const char* line;
    } cases[] = {
        {0.000001, "<X> 1E-6 </X>\r\n"},
        {0.00001, "<X> 0.00001 </X>\r\n"},
        {0.1 + 0.2, "<X> 0.3 </X>\r\n"},
        {-0.518555142245749, "<X> -0.518555142245749 </X>\r\n"},
        {1e15, "<X> 1E15 </X>\r\n"},
        {123456789012345.0, "<X> 123456789012345 </X>\r\n"},
        {0, "<X> 0 </X>\r\n"},
    };
    for (const auto& c : cases) {
        // A fresh file for each case, so Text() holds exactly the one line written.
        XmlLineFile file;
        WriteFloatElement(file, "X", c.value);
        EXPECT_EQ(file.Text(), c.line);
    }
}

TEST(ReadWriteXML, EscapesTextsIntoWellFormedUtf8)
{
    EXPECT_EQ(EscapeXmlText("plain text 1-2"), "plain text 1-2");
    // In text only &, < and > are escaped; both quote kinds pass through unchanged.
    EXPECT_EQ(EscapeXmlText("A & B <c> 'q' \"d\""), "A &amp; B &lt;c&gt; 'q' \"d\"");
    // The tab stays, while CR, LF and the control byte each become one blank, so CRLF turns into
    // two blanks.
    EXPECT_EQ(EscapeXmlText("tab\there\r\nnext\x01"), "tab\there  next ");
    EXPECT_EQ(EscapeXmlText("L\xF8ype"), "L\xC3\xB8ype");      // Windows-1252 in
    EXPECT_EQ(EscapeXmlText("L\xC3\xB8ype"), "L\xC3\xB8ype");  // UTF-8 kept
    // The noncharacters U+FFFE and U+FFFF go like control characters; their
    // neighbours U+FFFD and U+FFFC stay.
    EXPECT_EQ(EscapeXmlText("-\xEF\xBF\xBE|\xEF\xBF\xBF|\xEF\xBF\xBD\xEF\xBF\xBC"), "- | |\xEF\xBF\xBD\xEF\xBF\xBC");
    // Attributes drop control characters, the tab and both noncharacters outright instead of
    // blanking them, and escape the double quote.
    EXPECT_EQ(EscapeXmlAttribute("a\x01\t\xEF\xBF\xBF\xEF\xBF\xBE" "b\""), "ab&quot;");
    // A multibyte sequence cut short is not taken as UTF-8, so each of its bytes is converted as a
    // single-byte character, as on the Windows-1252 line.
    EXPECT_EQ(EscapeXmlText("\xEF\xBF"), "\xC3\xAF\xC2\xBF");  // a cut sequence is no UTF-8
}

// What the converters write must read back through the strict parser with
// the same texts and counts.
TEST(ReadWriteXML, SpreadAndProtocolRoundTrip)
{
    // Both texts carry markup characters and multibyte UTF-8, so equal read-back values show the
    // escaping is undone by the parser.
    const std::string name = "Line A & B <north> L\xC3\xB8ype";
    const std::string description = "R&D \xE2\x80\x93 3 > 2";

    XmlLineFile spread;
    spread.WriteLine(XmlDeclaration);
    WriteOpenTag(spread, "Spread");
    WriteStrElement(spread, "Name", name);
    WriteStrElement(spread, "Description", description);
    // Ids run 1 to 6 across two cables of three electrodes each, with X = id - 1 and SwitchAddress
    // = id.
    int id = 1;
    for (int cable = 1; cable <= 2; ++cable) {
        WriteOpenTag(spread, "Cable");
        WriteIntElement(spread, "Name", cable);
        for (int i = 1; i <= 3; ++i, ++id) {
            spread.WriteEmptyLine();
            WriteOpenTag(spread, "Electrode");
            WriteIntElement(spread, "Id", id);
            WriteIntElement(spread, "X", id - 1);
            WriteStrElement(spread, "Name", std::to_string(cable) + "-" + std::to_string(i));
            WriteIntElement(spread, "SwitchAddress", id);
            WriteCloseTag(spread, "Electrode");
        }
        WriteCloseTag(spread, "Cable");
    }
    WriteCloseTag(spread, "Spread");

    XmlLineFile protocol;
    protocol.WriteLine(XmlDeclaration);
    WriteOpenTag(protocol, "Protocol");
    WriteStrElement(protocol, "Name", name);
    WriteStrElement(protocol, "Description", description);
    WriteIntElement(protocol, "Arraycode", 1);
    WriteStrElement(protocol, "SpreadFile", "a&b.xml");
    WriteOpenTag(protocol, "Sequence");
    WriteOpenTag(protocol, "Measure");
    WriteStrElement(protocol, "Tx", "1 4");
    WriteOpenTag(protocol, "Rx");
    // A raw text line sits inside Rx next to nested elements, so the parser must take the Rx
    // numbers from mixed content.
    protocol.WriteLine("2 3");
    WriteOpenTag(protocol, "Focus");
    WriteFloatElement(protocol, "X", 2.5);
    WriteFloatElement(protocol, "Z", 0.518555142245749);
    WriteCloseTag(protocol, "Focus");
    WriteStrElement(protocol, "Note", "<7th pair>");
    WriteCloseTag(protocol, "Rx");
    WriteCloseTag(protocol, "Measure");
    WriteCloseTag(protocol, "Sequence");
    WriteCloseTag(protocol, "Protocol");

    // Saving and reading back the bytes makes the parse cover exactly what Save wrote.
    const auto folder = test::makeTempFolder("xml");
    spread.Save(folder / "spread.xml");
    protocol.Save(folder / "protocol.xml");

    for (const char* file : {"spread.xml", "protocol.xml"}) {
        std::string error;
        EXPECT_NE(XmlDocument::Parse(ReadFileBytes(folder / file), &error), nullptr) << file << ": " << error;
    }

    // One parser serves both files; the full modes are set before the first parse.
    KQXMLClass parser;
    parser.SetFullSpread(true);
    parser.SetFullProtocol(true);
    parser.SetXmlString(ReadFileBytes(folder / "spread.xml"));
    ASSERT_TRUE(parser.parse()) << parser.errorText();
    EXPECT_TRUE(parser.isValidKQData());
    EXPECT_EQ(parser.parsed().Name, name);
    EXPECT_EQ(parser.parsed().Description, description);
    // Two cables of three electrodes give "3-3", and the last id written gives maxId 6.
    EXPECT_EQ(parser.parsed().cableConfig, "3-3");
    EXPECT_EQ(parser.parsed().maxId, 6);

    parser.SetXmlString(ReadFileBytes(folder / "protocol.xml"));
    ASSERT_TRUE(parser.parse()) << parser.errorText();
    EXPECT_TRUE(parser.isValidKQData());
    EXPECT_EQ(parser.parsed().Name, name);
    EXPECT_EQ(parser.parsed().usedSpreads, "a&b.xml");
    EXPECT_EQ(parser.parsed().minRX, 2);
    EXPECT_EQ(parser.parsed().maxRX, 3);
    // The Rx line "2 3" sets the RX range, and the Tx value "1 4" gives maxTX 4.
    EXPECT_EQ(parser.parsed().maxTX, 4);
}

TEST(ReadWriteXML, FailedSaveKeepsNothingUnderTheName)
{
    XmlLineFile file;
    WriteOpenTag(file, "Spread");
    const auto missing = test::makeTempFolder("xml") / "no such folder" / "s.xml";
    EXPECT_THROW(file.Save(missing), EFileError);
    // The missing intermediate folder is not created as a side effect of the failed save.
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
}

}  // namespace
}  // namespace qv
