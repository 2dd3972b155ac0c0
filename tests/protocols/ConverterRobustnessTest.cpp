#include <gtest/gtest.h>

#include <random>

#include "protocols/ADRConverter.h"
#include "protocols/ConverterFixtures.h"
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

}  // namespace
}  // namespace qv
