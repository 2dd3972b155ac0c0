/*
 * Tests the instruments file and the handler that keeps it. FormatInstrumentsFile and
 * ParseInstrumentsFile are checked against each other and against a table of texts.
 * TInstrumentHandler is then driven through SetProjectsDir, Load, Add, Save, DeleteInstrument and
 * HardReset in temporary folders. The helpers read and write raw bytes so file contents compare
 * exactly, search the logged errors for a phrase, and find copies set aside next to the file. Each
 * handler test installs its own ScopedAppErrors and calls SetProjectsDir first, since
 * InstrumentsFile is derived from that folder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "instrument/InstrumentHandler.h"
#include "model/Errors.h"
#include "model/XmlDom.h"
#include "support/RecordingNotifier.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

using ::testing::HasSubstr;

// Reads the whole file in binary mode, so the CRLF line ends from FormatInstrumentsFile come back
// unchanged; a file that cannot be opened yields an empty string.
std::string Slurp(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes the bytes exactly, without text-mode translation, replacing any existing file, so a test
// can plant a file of its choosing where the handler will look.
void Spit(const std::filesystem::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Matches the phrase as a substring of every logged error, so tests can check the fixed part of a
// message that also carries a path.
bool Logged(TErrors& errors, std::string_view text)
{
    for (int i = 0; i < errors.Count(); ++i)
        if (errors.Item(i)->Text.find(text) != std::string::npos)
            return true;
    return false;
}

// Only the top level of the folder is scanned, and the order of the result is whatever the
// directory iterator gives.
std::vector<std::filesystem::path> AsideCopies(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().starts_with("instruments.olmainstr.bad-"))
            found.push_back(e.path());
    return found;
}

TEST(InstrumentsFile, WrittenTextReadsBack)
{
    // The third entry mixes markup characters, a control character, a tab and a non-ASCII
    // character, so escaping and dropping are both exercised in one round trip.
    const std::vector<TInstrumentsFileEntry> entries = {
        {"1234", "192.168.0.5"}, {"5678", ""}, {"a&b\"<c>\x01\tø", "127.0.0.1:40022"}};
    const std::string text = FormatInstrumentsFile(entries);
    // The declaration line ends in CRLF; taking up to and including the first newline checks it
    // whole.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "<?xml version=\"1.0\"?>\r\n");
    // Each entry is a self-closing element on a line of its own, indented by two spaces, with
    // serialnumber before lastUsedIP.
    EXPECT_THAT(text, HasSubstr("\r\n  <Instrument serialnumber=\"1234\" lastUsedIP=\"192.168.0.5\"/>\r\n"));
    // Characters XML cannot carry are left out; the rest comes back as written.
    const auto read = ParseInstrumentsFile(text);
    ASSERT_EQ(read.Status, TInstrumentsFileStatus::Complete) << read.Problem;
    ASSERT_EQ(read.Instruments.size(), 3u);
    EXPECT_EQ(read.Instruments[0].serialnumber, "1234");
    // An empty address reads back as empty.
    EXPECT_EQ(read.Instruments[1].lastUsedIP, "");
    // The control character and the tab are gone, while the ampersand, quote and angle brackets
    // survive by escaping.
    EXPECT_EQ(read.Instruments[2].serialnumber, "a&b\"<c>ø");
    EXPECT_EQ(read.Instruments[2].lastUsedIP, "127.0.0.1:40022");
    // With no entries the root is written as a self-closing element.
    EXPECT_EQ(FormatInstrumentsFile({}), "<?xml version=\"1.0\"?>\r\n<Instruments/>\r\n");
}

TEST(InstrumentsFile, ReadingTable)
{
    struct Case {
        const char* Name;
        const char* Text;
        TInstrumentsFileStatus Status;
        std::vector<std::string> Serials;
        std::vector<std::string> Addresses;
    };
    // Each case gives the expected status and the serials and addresses in document order: a
    // missing address reads as empty, duplicates are both kept, other elements and text content
    // are ignored, and a wrong root or bad text yields no entries at all.
    const Case cases[] = {
        {"missing address", "<Instruments><Instrument serialnumber=\"1\"/></Instruments>",
         TInstrumentsFileStatus::Complete, {"1"}, {""}},
        {"duplicates and other elements",
         "<Instruments><Instrument serialnumber=\"1\" lastUsedIP=\"a\"/><Note/>"
         "<Instrument serialnumber=\"1\" lastUsedIP=\"b\">text</Instrument></Instruments>",
         TInstrumentsFileStatus::Complete, {"1", "1"}, {"a", "b"}},
        {"projects file", "<Projectgroups><Instrument serialnumber=\"1\"/></Projectgroups>",
         TInstrumentsFileStatus::WrongRoot, {}, {}},
        {"not well-formed", "<Instruments><Instrument serialnumber=\"1\">", TInstrumentsFileStatus::NotWellFormed, {}, {}},
        {"empty", "", TInstrumentsFileStatus::NotWellFormed, {}, {}},
    };
    // Serials and addresses are compared as parallel lists, so both count and order are checked;
    // SCOPED_TRACE names the failing case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto read = ParseInstrumentsFile(c.Text);
        EXPECT_EQ(read.Status, c.Status);
        std::vector<std::string> serials, addresses;
        for (const auto& i : read.Instruments) {
            serials.push_back(i.serialnumber);
            addresses.push_back(i.lastUsedIP);
        }
        EXPECT_EQ(serials, c.Serials);
        EXPECT_EQ(addresses, c.Addresses);
    }
}

TEST(InstrumentHandler, SaveAndLoadKeepInstrumentsInOrder)
{
    ScopedAppErrors errors;
    const auto folder = test::makeTempFolder("instruments");
    TInstrumentHandler handler;
    // A handler that has loaded nothing reports 0 as its current index.
    EXPECT_EQ(handler.CurrIndex(), 0);
    handler.SetProjectsDir(folder / "store");
    // The folder comes back with a trailing separator; appending an empty component on the
    // expected side adds one.
    EXPECT_EQ(handler.ProjectsDir(), folder / "store" / "");
    EXPECT_EQ(handler.InstrumentsFile(), folder / "store" / "instruments.olmainstr");

    // A missing file is created empty, with a notice.
    handler.Load();
    EXPECT_EQ(handler.Count(), 0);
    EXPECT_TRUE(Logged(errors.Errors(), " is missing. An empty file will be created."));
    // The created file is byte for byte what FormatInstrumentsFile gives for no entries.
    EXPECT_EQ(Slurp(handler.InstrumentsFile()), FormatInstrumentsFile({}));

    // Add returns the stored instrument, so its address can be set after ownership is handed over;
    // the two equal serials test lookup among duplicates.
    handler.Add(std::make_unique<TInternalInstrument>("1234"))->SetLastUsedIP("10.0.0.5");
    handler.Add(std::make_unique<TInternalInstrument>("5678"));
    handler.Add(std::make_unique<TInternalInstrument>("1234"))->SetLastUsedIP("10.0.0.9");
    handler.Save();

    TInstrumentHandler again;
    again.SetProjectsDir(folder / "store");
    again.Load();
    ASSERT_EQ(again.Count(), 3);
    // Loading three entries leaves the current index at 0.
    EXPECT_EQ(again.CurrIndex(), 0);
    EXPECT_EQ(again.Item(1)->SerialNumber(), "5678");
    // An index one past the end gives null rather than failing.
    EXPECT_EQ(again.Item(3), nullptr);
    // The last of equal serials is the one found; IndexOf gives the first.
    EXPECT_EQ(again.GetInstrument("1234")->LastUsedIP(), "10.0.0.9");
    // Item(2) is a distinct object from Item(0) with a different address, yet IndexOf answers 0,
    // so the match is not by identity and ignores the address.
    EXPECT_EQ(again.IndexOf(*again.Item(2)), 0);
    EXPECT_EQ(again.GetInstrument("9999"), nullptr);
    // Instruments read from the file carry no revision.
    EXPECT_EQ(again.Item(0)->Revision(), eREVNone);

    // Deleting the middle entry leaves the two 1234 entries in their order.
    again.DeleteInstrument(*again.Item(1));
    ASSERT_EQ(again.Count(), 2);
    again.Save();
    // After HardReset the handler still holds the two saved entries in order, the second with its
    // own address.
    again.HardReset();
    EXPECT_EQ(again.Count(), 2);
    EXPECT_EQ(again.Item(1)->LastUsedIP(), "10.0.0.9");
}

// A file that cannot be read as an instruments file is reported, nothing is
// taken from it, and it is kept aside before the next save replaces it.
TEST(InstrumentHandler, UnreadableFileIsReportedAndKeptBeforeItIsReplaced)
{
    // Two kinds of unreadable text, a truncated document and a well-formed one with the wrong
    // root, must be handled alike.
    for (const char* text : {"<Instruments><Instrument serialnumber=\"1\">", "<Projectgroups/>"}) {
        SCOPED_TRACE(text);
        ScopedAppErrors errors;
        // Each pass gets its own folder, so the aside copies of one case are not counted in the
        // next.
        const auto folder = test::makeTempFolder("malformed");
        TInstrumentHandler handler;
        handler.SetProjectsDir(folder);
        Spit(handler.InstrumentsFile(), text);

        handler.Load();
        EXPECT_EQ(handler.Count(), 0);
        EXPECT_TRUE(Logged(errors.Errors(), "Malformed instrumentfile: " + handler.InstrumentsFile().string()));
        // Loading leaves the bad file untouched; unlike a missing file, it is not replaced by an
        // empty one.
        EXPECT_EQ(Slurp(handler.InstrumentsFile()), text);

        handler.Add(std::make_unique<TInternalInstrument>("42"));
        handler.Save();
        // After the first save following the bad load, the old bytes lie in exactly one file with
        // the aside prefix.
        const auto copies = AsideCopies(folder);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(Slurp(copies[0]), text);
        // The new file holds only the one instrument added since the load.
        EXPECT_EQ(ParseInstrumentsFile(Slurp(handler.InstrumentsFile())).Instruments.size(), 1u);

        // Once replaced by a good file, saving keeps no further copies.
        handler.Save();
        // The second save finds a readable file, so the count of copies stays at one.
        EXPECT_EQ(AsideCopies(folder).size(), 1u);
    }
}

TEST(InstrumentHandler, EntryWithoutSerialNumberIsNotAdded)
{
    ScopedAppErrors errors;
    test::RecordingNotifier notifier;
    ScopedNotifier scoped(notifier);
    const auto folder = test::makeTempFolder("noserial");
    TInstrumentHandler handler;
    handler.SetProjectsDir(folder);
    // The first entry has an address but no serial number, so only the second one is taken.
    Spit(handler.InstrumentsFile(),
         "<Instruments><Instrument lastUsedIP=\"1.2.3.4\"/><Instrument serialnumber=\"7\"/></Instruments>");
    handler.Load();
    ASSERT_EQ(handler.Count(), 1);
    EXPECT_EQ(handler.Item(0)->SerialNumber(), "7");
    // The skipped entry is reported once through the notifier; the message names it by its empty
    // serial, hence the double space.
    ASSERT_EQ(notifier.Messages.size(), 1u);
    EXPECT_EQ(notifier.Messages[0].Text, "Instrument  was not added due to error.");
}

}  // namespace
}  // namespace qv
