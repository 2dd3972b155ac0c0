#include <gtest/gtest.h>

#include <random>

#include "protocols/ADRConverter.h"
#include "protocols/ConverterFixtures.h"
#include "protocols/KQXML.h"
#include "protocols/ORGConverter.h"

namespace qv {
namespace {

using test::LocalFile;
using test::WriteLocal;

// Damages a file: bytes replaced, inserted or dropped, lines cut or repeated.
std::string Damaged(std::string bytes, std::mt19937& random)
{
    std::uniform_int_distribution<int> kind(0, 5);
    const int edits = 1 + int(random() % 4);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const std::size_t at = random() % bytes.size();
        switch (kind(random)) {
        case 0: bytes[at] = char(random() % 256); break;
        case 1: bytes.insert(at, 1, " -0123456789*{}/.,\t\r\n&<x"[random() % 25]); break;
        case 2: bytes.erase(at, 1 + random() % 8); break;
        case 3: bytes.resize(at); break;
        case 4: bytes.insert(at, bytes.substr(at, random() % 40)); break;
        case 5: bytes.insert(at, std::to_string(int(random()))); break;
        }
    }
    return bytes;
}

// Whatever the bytes, a conversion either writes a well-formed file or
// writes nothing and says why.
TEST(ConverterRobustness, DamagedAndRandomFilesNeverGiveBrokenOutput)
{
    std::mt19937 random(20261212);
    const auto folder = test::makeTempFolder("fuzz");
    const std::string sources[] = {LocalFile(test::ProtocolFixture("line_dash.adr")),
                                   LocalFile(test::ProtocolFixture("plain.adr")),
                                   LocalFile(test::ProtocolFixture("grid.adr"))};
    const std::string orgs[] = {LocalFile(test::ProtocolFixture("wenner.org")),
                                LocalFile(test::ProtocolFixture("dipole4.org")),
                                LocalFile(test::ProtocolFixture("seven.org"))};
    WriteLocal(folder / "addr.adr", LocalFile(test::ProtocolFixture("addr.adr")));
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        std::string adr = Damaged(sources[round % 3], random);
        std::string org = Damaged(orgs[round % 3], random);
        if (round % 10 == 9) {
            adr.resize(random() % 300);
            org.resize(random() % 300);
            for (auto& c : adr)
                c = char(random() % 256);
            for (auto& c : org)
                c = char(random() % 256);
        }
        WriteLocal(folder / "a.adr", adr);
        WriteLocal(folder / "p.org", org);
        std::filesystem::remove(folder / "a.xml");
        std::filesystem::remove(folder / "p.xml");

        TADRConversion adrOptions;
        adrOptions.AdrFile = folder / "a.adr";
        adrOptions.SpreadFile = folder / "a.xml";
        adrOptions.Borehole = round % 4 == 0;
        const TConversionResult spread = ConvertADRtoXML(adrOptions);
        EXPECT_EQ(spread.Written, std::filesystem::exists(folder / "a.xml"));
        if (spread.Written)
            EXPECT_TRUE(test::WellFormed(LocalFile(folder / "a.xml"))) << adr;
        else
            EXPECT_FALSE(spread.Messages.empty()) << adr;

        TORGConversion orgOptions;
        orgOptions.OrgFile = folder / "p.org";
        orgOptions.ProtocolFile = folder / "p.xml";
        const TORGConversionResult protocol = ConvertORGtoXML(orgOptions);
        EXPECT_EQ(protocol.Written, std::filesystem::exists(folder / "p.xml"));
        if (protocol.Written)
            EXPECT_TRUE(test::WellFormed(LocalFile(folder / "p.xml"))) << org;
        else
            EXPECT_FALSE(protocol.Messages.empty()) << org;
    }
    // No temporary file stays behind.
    for (const auto& name : test::Listing(folder))
        EXPECT_TRUE(name == "addr.adr" || name == "a.adr" || name == "p.org" || name == "a.xml" || name == "p.xml")
            << name;
}

// Characters XML 1.0 cannot carry (the noncharacters U+FFFE and U+FFFF; a
// surrogate, which is no UTF-8 and so is read as Windows-1252) never reach the
// written file, wherever the input puts them: the program's own reader takes
// every converted file.
TEST(ConverterRobustness, CharactersXmlCannotCarryAreReplacedInEveryWrittenText)
{
    const std::string ffff = "\xEF\xBF\xBF";
    const struct {
        const char* what;
        const char* file;
        std::string text;
    } cases[] = {
        {"location name", "a.adr", "1 2 {line}\n1 2\n2\n1 1 -\xEF\xBF\xBE\n2 2 1-2\n"},
        {"description", "a.adr", "1 2 {" + ffff + "}\n1 2\n2\n1 1 1-1\n2 2 1-2\n"},
        {"surrogate in a location", "a.adr", "1 2 {line}\n1 2\n2\n1 1 1-\xED\xA0\x80\n2 2 1-2\n"},
        {"address file name", "p.org", "1 1 1\n" + ffff + "\n1 4 2 3\n"},
        {"description on line 2", "p.org", "1 1 1\naddr x" + ffff + "y\n1 4 2 3\n"},
        {"seven-channel note", "p.org", "1 7 7\naddr Seven\n1 2 3 4 5 6 7 8 9 10 " + ffff + "\n"},
    };
    const auto folder = test::makeTempFolder("chars");
    WriteLocal(folder / "addr.adr", LocalFile(test::ProtocolFixture("addr.adr")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteLocal(folder / c.file, c.text);
        const bool spread = std::string(c.file) == "a.adr";
        const auto output = folder / "out.xml";
        std::filesystem::remove(output);
        bool written = false;
        if (spread) {
            TADRConversion options;
            options.AdrFile = folder / c.file;
            options.SpreadFile = output;
            written = ConvertADRtoXML(options).Written;
        } else {
            TORGConversion options;
            options.OrgFile = folder / c.file;
            options.ProtocolFile = output;
            written = ConvertORGtoXML(options).Written;
        }
        ASSERT_TRUE(written);
        const std::string xml = LocalFile(output);
        EXPECT_TRUE(test::WellFormed(xml));
        EXPECT_EQ(xml.find(ffff), std::string::npos);
        EXPECT_EQ(xml.find("\xEF\xBF\xBE"), std::string::npos);
        KQXMLClass reader;
        reader.SetFullSpread(true);
        reader.SetFullProtocol(true);
        reader.SetXmlString(xml);
        EXPECT_TRUE(reader.parse()) << reader.errorText();
        EXPECT_TRUE(reader.isValidKQData());
        EXPECT_EQ(reader.parsed().isSpread, spread);
        EXPECT_EQ(reader.parsed().isProtocol, !spread);
    }
}

}  // namespace
}  // namespace qv
