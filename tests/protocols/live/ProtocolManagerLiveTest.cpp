#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "instrument/InternalInstrument.h"
#include "instrument/live/StandInAccess.h"
#include "model/Errors.h"
#include "protocols/ManagerFixtures.h"
#include "support/NoReadOverride.h"
#include "support/RecordingNotifier.h"

namespace qv {
namespace {

using test::Dump;
using test::LocalFile;
using test::WriteLocal;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string Folder = "/home/root/protocols/";

// A stand-in whose protocols folder holds spreads A and B, a protocol using
// both, one missing its spread, a malformed file, a file of another kind, a
// text file and a sub-folder; a PC folder; and the manager over both.
class ManagerLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        QV_REQUIRE_STAND_IN();
        m_standIn = std::make_unique<test::StandInInstrument>();
        m_access = std::make_unique<ScopedInstrumentAccess>(test::AccessTo(*m_standIn));
        StandIn().WriteFile(Folder + "A.xml", test::SpreadText("A", "Line A"));
        StandIn().WriteFile(Folder + "B.xml", test::SpreadText("B"));
        StandIn().WriteFile(Folder + "both.xml", test::ProtocolText("both", {"A.xml", "B.xml"}));
        StandIn().WriteFile(Folder + "lost.xml", test::ProtocolText("lost", {"gone.xml"}));
        StandIn().WriteFile(Folder + "broken.xml", test::SpreadText("Fish & chips"));
        StandIn().WriteFile(Folder + "other.xml", "<Project/>");
        StandIn().WriteFile(Folder + "notes.txt", "not XML");
        StandIn().MakeDir(Folder + "sub.xml");
        StandIn().WriteFile(Folder + "sub.xml/inner.xml", test::SpreadText("inner"));
        ASSERT_TRUE(m_instrument.Connect(test::AddressOf(*m_standIn)));
        m_pc = test::makeTempFolder("pc");
        m_logic = std::make_unique<TProtocolHandlingLogic>(&m_instrument);
        m_logic->SetPcFolder(m_pc.string());
        ASSERT_TRUE(m_logic->LoadFromComputer());
        ASSERT_TRUE(m_logic->LoadFromInstrument());
    }
    test::StandInInstrument& StandIn() { return *m_standIn; }
    TProtocolHandlingLogic& Logic() { return *m_logic; }
    // The path of the first node whose text is `text` below `path`.
    TTreePath Find(const TProtocolTreeNode& top, const std::string& text, TTreePath path = {})
    {
        const TProtocolTreeNode* node = NodeAt(top, path);
        for (int i = 0; node && i < int(node->Children.size()); ++i) {
            TTreePath child = path;
            child.push_back(i);
            if (node->Children[std::size_t(i)].Text == text)
                return child;
            if (TTreePath found = Find(top, text, child); !found.empty())
                return found;
        }
        return {};
    }

    test::RecordingNotifier m_notifier;
    ScopedNotifier m_notify{m_notifier};
    ScopedAppErrors m_errors;
    std::unique_ptr<test::StandInInstrument> m_standIn;
    std::unique_ptr<ScopedInstrumentAccess> m_access;
    TInternalInstrument m_instrument;
    std::filesystem::path m_pc;
    std::unique_ptr<TProtocolHandlingLogic> m_logic;
};

TEST_F(ManagerLive, ListsTheInstrumentsFilesAndRecordsTheUnreadable)
{
    EXPECT_FALSE(Logic().OnlyPC());
    EXPECT_EQ(Logic().InstrumentCaption(), "Instrument: 1234 IP: " + test::AddressOf(StandIn()));
    const std::string both = "      [ ] both.xml\n        Name: both\n        Description: about both\n"
                             "        Number of used spreads: 2\n";
    EXPECT_EQ(Dump(Logic().InstrumentTree()),
              "Spreads\n  [ ] A.xml\n    Info\n      Name: A\n      Description: Line A\n    Protocols\n" + both +
                  "  [ ] B.xml\n    Info\n      Name: B\n      Description: a line\n    Protocols\n" + both +
                  "  Protocols missing spread\n    [ ] lost.xml\n      Name: lost\n      Description: about lost\n"
                  "      Number of used spreads: 1\n");
    EXPECT_EQ(NodeAt(Logic().InstrumentTree(), {0})->File.Summary.FullPath, Folder + "A.xml");
    // The malformed file, the file of another kind and the stand-in's own
    // spread without a description; not the text file nor the sub-folder.
    std::vector<std::string> entries;
    for (int i = 0; i < m_errors.Errors().Count(); ++i) {
        const TError& e = *m_errors.Errors().Item(i);
        if (e.CodeUnit == "ProtocolHandling")
            entries.push_back(e.Proc + ": " + e.Text.substr(0, e.Text.find("\r\n")));
    }
    EXPECT_THAT(entries,
                ElementsAre("ReadSpreadProtocolXml: Unable to read XML file: <?xml version=\"1.0\" encoding=\"UTF-8\" ?>",
                            "LoadFromInstrument: Cannot read spread/protocol file: " + Folder + "broken.xml",
                            "LoadFromInstrument: Cannot read spread/protocol file: " + Folder + "other.xml",
                            "ExtractFromXml: Unable to read XML file",
                            "LoadFromInstrument: Cannot read spread/protocol file: " + Folder + "spread1.xml"));
    EXPECT_THAT(m_notifier.Messages, ElementsAre());
}

TEST_F(ManagerLive, UploadsSkipExistingFilesUnlessOverwriteIsOn)
{
    WriteLocal(m_pc / "A.xml", test::SpreadText("A", "newer A"));
    WriteLocal(m_pc / "fresh.xml", test::SpreadText("fresh"));
    // Unreadable on the instrument, so not listed there: only the server
    // knows that it exists.
    WriteLocal(m_pc / "broken.xml", test::SpreadText("mended"));
    ASSERT_TRUE(Logic().LoadFromComputer());
    for (const char* name : {"A.xml", "fresh.xml", "broken.xml"})
        Logic().ToggleComputerNode(Find(Logic().ComputerTree(), name));

    Logic().TransferToInstrument();
    EXPECT_EQ(StandIn().ReadFile(Folder + "A.xml"), test::SpreadText("A", "Line A"));
    EXPECT_EQ(StandIn().ReadFile(Folder + "fresh.xml"), LocalFile(m_pc / "fresh.xml"));
    EXPECT_EQ(StandIn().ReadFile(Folder + "broken.xml"), test::SpreadText("Fish & chips"));
    EXPECT_THAT(m_notifier.Texts(),
                ElementsAre("Failed to transfer file " + (m_pc / "broken.xml").string() + " to instrument."));
    // The instrument's tree was read again.
    EXPECT_FALSE(Find(Logic().InstrumentTree(), "fresh.xml").empty());

    Logic().AllowOverwrite = true;
    Logic().TransferToInstrument();
    EXPECT_EQ(StandIn().ReadFile(Folder + "A.xml"), LocalFile(m_pc / "A.xml"));
    EXPECT_EQ(StandIn().ReadFile(Folder + "broken.xml"), LocalFile(m_pc / "broken.xml"));
    EXPECT_EQ(m_notifier.Messages.size(), 1u);
}

TEST_F(ManagerLive, DownloadsWhatThePCDoesNotHave)
{
    WriteLocal(m_pc / "A.xml", "the PC's own A");
    ASSERT_TRUE(Logic().LoadFromComputer());
    // Ticking the protocol under A ticks A too.
    Logic().ToggleInstrumentNode(Find(Logic().InstrumentTree(), "both.xml"));
    Logic().ToggleInstrumentNode(Find(Logic().InstrumentTree(), "lost.xml"));
    Logic().TransferToComputer();
    EXPECT_EQ(LocalFile(m_pc / "A.xml"), "the PC's own A");
    EXPECT_EQ(LocalFile(m_pc / "both.xml"), StandIn().ReadFile(Folder + "both.xml"));
    EXPECT_EQ(LocalFile(m_pc / "lost.xml"), StandIn().ReadFile(Folder + "lost.xml"));
    EXPECT_THAT(test::Listing(m_pc), ElementsAre("A.xml", "both.xml", "lost.xml"));
    EXPECT_THAT(m_notifier.Messages, ElementsAre());
    EXPECT_FALSE(Find(Logic().ComputerTree(), "lost.xml").empty());

    Logic().SetPcFolder((m_pc / "missing").string());
    Logic().TransferToComputer();
    EXPECT_THAT(m_notifier.Texts(), ElementsAre("The directory " + (m_pc / "missing").string() +
                                                " does not exist.\n\nPlease set target directory."));
}

// What the PC folder holds must be known before a file is brought into it:
// a folder that could not be listed takes nothing, and a file made since the
// listing is kept as a listed one is.
TEST_F(ManagerLive, NothingReplacesAFileThePCListingDidNotShow)
{
    WriteLocal(m_pc / "A.xml", "the PC's own A");
    {
        // A folder without read rights, also for this root process.
        test::NoReadOverride asAUser;
        std::filesystem::permissions(m_pc, std::filesystem::perms::none);
        ASSERT_TRUE(Logic().LoadFromComputer());
        std::filesystem::permissions(m_pc, std::filesystem::perms::owner_all);
    }
    Logic().ToggleInstrumentNode(Find(Logic().InstrumentTree(), "both.xml"));
    Logic().TransferToComputer();
    EXPECT_EQ(LocalFile(m_pc / "A.xml"), "the PC's own A");
    EXPECT_THAT(test::Listing(m_pc), ElementsAre("A.xml"));
    const std::string unread = "The directory " + m_pc.string() + " could not be read: Permission denied.";
    EXPECT_THAT(m_notifier.Texts(),
                ElementsAre(unread + "\n\nSpreads and protocols in it may be missing from the list.",
                            unread + "\n\nNo file was transferred to the computer."));
    EXPECT_EQ(m_notifier.Messages.back().Kind, TMessageKind::mkError);

    m_notifier.Messages.clear();
    ASSERT_TRUE(Logic().LoadFromComputer());
    WriteLocal(m_pc / "B.xml", "the PC's own B, made after the listing");
    // A.xml and both.xml are still ticked.
    Logic().ToggleInstrumentNode(Find(Logic().InstrumentTree(), "B.xml"));
    Logic().TransferToComputer();
    EXPECT_EQ(LocalFile(m_pc / "A.xml"), "the PC's own A");
    EXPECT_EQ(LocalFile(m_pc / "B.xml"), "the PC's own B, made after the listing");
    EXPECT_EQ(LocalFile(m_pc / "both.xml"), StandIn().ReadFile(Folder + "both.xml"));
    EXPECT_THAT(m_notifier.Messages, ElementsAre());
}

// The same for the instrument's folder: a listing that failed says why and
// leaves the tree marked, and no upload goes by a listing that is not there.
TEST_F(ManagerLive, AnInstrumentFolderThatCannotBeListedIsSaidSo)
{
    WriteLocal(m_pc / "A.xml", test::SpreadText("A", "newer A"));
    WriteLocal(m_pc / "fresh.xml", test::SpreadText("fresh"));
    ASSERT_TRUE(Logic().LoadFromComputer());
    for (const char* name : {"A.xml", "fresh.xml"})
        Logic().ToggleComputerNode(Find(Logic().ComputerTree(), name));

    StandIn().SetMode(Folder, 0);
    ASSERT_TRUE(Logic().LoadFromInstrument());
    EXPECT_EQ(Dump(Logic().InstrumentTree()), "Spreads (not read)\n  Protocols missing spread\n");
    Logic().TransferToInstrument();
    StandIn().SetMode(Folder, 0755);
    const std::string unread =
        "The spreads and protocols on the instrument could not be read: Cannot open folder " + Folder +
        ": Permission denied.";
    EXPECT_THAT(m_notifier.Texts(),
                ElementsAre(unread + "\n\nSpreads and protocols on it may be missing from the list.",
                            unread + "\n\nNo file was transferred to the instrument."));
    EXPECT_EQ(m_notifier.Messages.front().Kind, TMessageKind::mkWarning);
    EXPECT_EQ(m_notifier.Messages.back().Kind, TMessageKind::mkError);
    EXPECT_FALSE(StandIn().Exists(Folder + "fresh.xml"));

    // Once the folder is read, the upload goes by what it holds.
    m_notifier.Messages.clear();
    ASSERT_TRUE(Logic().LoadFromInstrument());
    EXPECT_FALSE(Find(Logic().InstrumentTree(), "both.xml").empty());
    EXPECT_EQ(Logic().InstrumentTree().Text, "Spreads");
    Logic().TransferToInstrument();
    EXPECT_EQ(StandIn().ReadFile(Folder + "A.xml"), test::SpreadText("A", "Line A"));
    EXPECT_EQ(StandIn().ReadFile(Folder + "fresh.xml"), LocalFile(m_pc / "fresh.xml"));
    EXPECT_THAT(m_notifier.Messages, ElementsAre());

    // An instrument that cannot be reached any more is no empty one either:
    // the reload says why, and the upload does not go by the empty tree.
    StandIn().Stop();
    ASSERT_TRUE(Logic().LoadFromInstrument());
    EXPECT_EQ(Dump(Logic().InstrumentTree()), "Spreads (not read)\n  Protocols missing spread\n");
    Logic().TransferToInstrument();
    EXPECT_THAT(m_notifier.Texts(),
                ElementsAre(StartsWith("A connection cannot be made using IP address " + test::AddressOf(StandIn())),
                            "The spreads and protocols on the instrument could not be read: the "
                            "instrument could not be reached.\n\nNo file was transferred to the "
                            "instrument."));
}

TEST_F(ManagerLive, DeletesEachTickedFileOnceAndReadsTheFolderAgain)
{
    // Nothing ticked: no question and not a single request.
    const auto requests = m_instrument.Connector().RequestCount();
    Logic().DeleteSelected();
    EXPECT_EQ(m_instrument.Connector().RequestCount(), requests);
    EXPECT_THAT(m_notifier.Questions, ElementsAre());

    // both.xml shows under A and under B, and ticking it ticks each spread:
    // every file goes once, and the tree is read again.
    Logic().ToggleInstrumentNode({0, 1, 0});
    Logic().ToggleInstrumentNode({1, 1, 0});
    m_notifier.Answers = {TAnswer::aNo, TAnswer::aYes};
    Logic().DeleteSelected();
    EXPECT_TRUE(StandIn().Exists(Folder + "both.xml"));
    Logic().DeleteSelected();
    for (const char* name : {"both.xml", "A.xml", "B.xml"})
        EXPECT_FALSE(StandIn().Exists(Folder + name)) << name;
    EXPECT_TRUE(StandIn().Exists(Folder + "lost.xml"));
    EXPECT_THAT(m_notifier.Questions,
                ElementsAre("Are you sure you want to delete the selected protocols/spreads?",
                            "Are you sure you want to delete the selected protocols/spreads?"));
    EXPECT_EQ(Dump(Logic().InstrumentTree()),
              "Spreads\n  Protocols missing spread\n    [ ] lost.xml\n      Name: lost\n      Description: about lost\n"
              "      Number of used spreads: 1\n");
    EXPECT_THAT(m_notifier.Messages, ElementsAre());

    // One file through its menu.
    StandIn().WriteFile(Folder + "B.xml", test::SpreadText("B"));
    ASSERT_TRUE(Logic().LoadFromInstrument());
    // One file through its menu.
    m_notifier.Answers = {TAnswer::aYes};
    Logic().DeleteInstrumentFile(Find(Logic().InstrumentTree(), "B.xml"));
    EXPECT_FALSE(StandIn().Exists(Folder + "B.xml"));
    EXPECT_TRUE(Find(Logic().InstrumentTree(), "B.xml").empty());
}

TEST_F(ManagerLive, AnalysesAFileOfTheInstrument)
{
    Logic().AnalyseInstrumentFile(Find(Logic().InstrumentTree(), "both.xml"));
    Logic().AnalyseInstrumentFile(Find(Logic().InstrumentTree(), "A.xml"));
    EXPECT_THAT(m_notifier.Texts(),
                ElementsAre("Protocol  both in both.xml\nDepends on spread(s) A.xml, B.xml\nNo of TX pairs: 1\n"
                            "Min TX: 1, MaxTX: 4\nNo of RX pairs: 1\nMin RX: 2, MaxRX: 3\n",
                            "Spread  A in A.xml\nNumber of cables: 1\nNumber of Electrodes: 1\nRoll along X,Y: 0, 0\n"
                            "Min/Max switch address: 1, 1\nMin/Max ID: 1, 1\nCable configuration: 1"));
    // Gone since the listing: an error box, not an empty analysis.
    StandIn().WriteFile(Folder + "lost.xml", "<Protocol><Name>");
    Logic().AnalyseInstrumentFile(Find(Logic().InstrumentTree(), "lost.xml"));
    EXPECT_EQ(m_notifier.Messages.back().Text, "Cannot read spread/protocol file: " + Folder + "lost.xml");
    EXPECT_EQ(m_notifier.Messages.back().Kind, TMessageKind::mkError);
}

// An instrument switched off while the manager is open: each command that
// needs it says why at once, once, and ends; nothing on either side changes.
TEST_F(ManagerLive, ACommandForAnInstrumentThatCannotBeReachedSaysWhyOnceAndEnds)
{
    WriteLocal(m_pc / "fresh.xml", test::SpreadText("fresh"));
    WriteLocal(m_pc / "second.xml", test::SpreadText("second"));
    ASSERT_TRUE(Logic().LoadFromComputer());
    Logic().ToggleInstrumentNode(Find(Logic().InstrumentTree(), "both.xml"));
    Logic().ToggleInstrumentNode(Find(Logic().InstrumentTree(), "lost.xml"));
    const std::string told = "A connection cannot be made using IP address " + test::AddressOf(StandIn()) +
                             ": the connection was refused (is the instrument switched on?).";
    StandIn().Stop();
    StandIn().KillSessions();

    Logic().TransferToComputer();
    EXPECT_THAT(m_notifier.Texts(), ElementsAre(told));
    EXPECT_THAT(test::Listing(m_pc), ElementsAre("fresh.xml", "second.xml"));
    m_notifier.Messages.clear();
    Logic().ToggleComputerNode(Find(Logic().ComputerTree(), "fresh.xml"));
    Logic().ToggleComputerNode(Find(Logic().ComputerTree(), "second.xml"));
    Logic().TransferToInstrument();
    EXPECT_THAT(m_notifier.Texts(), ElementsAre(told));
    m_notifier.Messages.clear();
    Logic().AnalyseInstrumentFile(Find(Logic().InstrumentTree(), "A.xml"));
    EXPECT_THAT(m_notifier.Texts(), ElementsAre(told));
}

}  // namespace
}  // namespace qv
