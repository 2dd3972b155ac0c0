/*
 * Tests the spread and protocol manager logic: the check-box tree of spreads with the protocols
 * that use them, reading single XML files, the analysis texts, and TProtocolHandlingLogic working
 * on a computer folder. The tree tests feed BuildProtocolTree hand-made entries from Spread and
 * Protocol and compare its Dump with text put together by SpreadLines and ProtocolLines. The
 * ManagerOnPC fixture writes the folder from ManagerFolder, points the logic at it and installs
 * recording notifier and dialogs, so a test can script answers and read back messages, questions
 * and logged errors. Nodes are addressed by TTreePath, child indices from the root, and tests load
 * or choose a folder before using such paths.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "model/Errors.h"
#include "model/UserDialogs.h"
#include "protocols/ManagerFixtures.h"
#include "support/NoFreeFiles.h"
#include "support/RecordingDialogs.h"
#include "support/RecordingNotifier.h"

namespace qv {
namespace {

using test::Dump;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A spread entry with no file on disk; "/pc/" only labels the path, and Name "S " + file lets the
// dump show which entry a node came from.
TSpreadProtocolFile Spread(const std::string& file)
{
    TSpreadProtocolFile f;
    f.Summary.Filename = file;
    f.Summary.FullPath = "/pc/" + file;
    f.Summary.isSpread = true;
    f.Summary.Name = "S " + file;
    f.Summary.Description = "d";
    return f;
}

// The spread names are kept as written, blanks and case included; numberOfUsedSpreads is their
// count, shown as "Number of used spreads".
TSpreadProtocolFile Protocol(const std::string& file, std::vector<std::string> spreads)
{
    TSpreadProtocolFile f;
    f.Summary.Filename = file;
    f.Summary.FullPath = "/pc/" + file;
    f.Summary.isProtocol = true;
    f.Summary.Name = "P";
    f.Summary.Description = "d";
    f.Summary.numberOfUsedSpreads = int(spreads.size());
    f.SpreadFiles = std::move(spreads);
    return f;
}

// Expected dump of a spread at depth 1: its box, an unboxed Info node with Name and Description,
// and a Protocols node followed by the given protocol lines.
std::string SpreadLines(const std::string& file, const std::string& protocols = "")
{
    return "  [ ] " + file + "\n    Info\n      Name: S " + file + "\n      Description: d\n    Protocols\n" +
           protocols;
}

// Expected dump of a protocol at depth: its box, then three info lines one level deeper without
// boxes.
std::string ProtocolLines(const std::string& file, int spreads, int depth)
{
    const std::string pad(std::size_t(depth) * 2, ' ');
    return pad + "[ ] " + file + "\n" + pad + "  Name: P\n" + pad + "  Description: d\n" + pad +
           "  Number of used spreads: " + std::to_string(spreads) + "\n";
}

TEST(ProtocolTree, SpreadsWithTheirProtocolsAndTheMissingOnes)
{
    // Spread names match ignoring case and surrounding blanks ("B.XML", " a.xml "). A protocol
    // appears once under every spread it names, even one named twice. Of two spreads "A.xml" and
    // "a.xml" only the first is placed, while q.xml, whose spread is missing, goes under the
    // missing group and still counts as placed. An empty input still gives the root and that
    // group.
    const struct {
        const char* what;
        std::vector<TSpreadProtocolFile> files;
        std::string tree;
        std::vector<std::string> placed;
    } cases[] = {
        {"a protocol under both of its spreads",
         {Spread("a.xml"), Spread("b.xml"), Protocol("p.xml", {"a.xml", "B.XML"})},
         "Spreads\n" + SpreadLines("a.xml", ProtocolLines("p.xml", 2, 3)) +
             SpreadLines("b.xml", ProtocolLines("p.xml", 2, 3)) + "  Protocols missing spread\n",
         {"a.xml", "b.xml", "p.xml"}},
        {"the first spread of a name wins; a missing spread",
         {Spread("A.xml"), Spread("a.xml"), Protocol("q.xml", {"none.xml"}), Protocol("r.xml", {" a.xml "})},
         "Spreads\n" + SpreadLines("A.xml", ProtocolLines("r.xml", 1, 3)) + "  Protocols missing spread\n" +
             ProtocolLines("q.xml", 1, 2),
         {"A.xml", "q.xml", "r.xml"}},
        {"spread names with blanks, a spread named twice",
         {Spread("my line.xml"), Protocol("p.xml", {"my line.xml", "my line.xml"})},
         "Spreads\n" + SpreadLines("my line.xml", ProtocolLines("p.xml", 2, 3)) + "  Protocols missing spread\n",
         {"my line.xml", "p.xml"}},
        {"nothing", {}, "Spreads\n  Protocols missing spread\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> placed;
        // Dump marks only ticked or unticked nodes with a box, so Info, Protocols and the group
        // nodes show plain text.
        EXPECT_EQ(Dump(BuildProtocolTree(c.files, &placed)), c.tree);
        EXPECT_EQ(placed, c.placed);
    }
}

TEST(ProtocolTree, TickingFollowsSpreadsAndProtocols)
{
    const TProtocolTreeNode start =
        BuildProtocolTree({Spread("a.xml"), Spread("b.xml"), Protocol("p.xml", {"a.xml", "b.xml"}),
                           Protocol("lost.xml", {"x.xml"})});
    // Paths: {0} spread a, {0,1,0} p under a, {1,1,0} p under b, {2,0} lost,
    // {0,0} a's "Info".
    const struct {
        const char* what;
        // Clicks are applied in order, so a second click on the same node toggles it back.
        std::vector<TTreePath> clicks;
        // Each listed node is looked up with NodeAt after the clicks; {} is the root.
        std::vector<std::pair<TTreePath, int>> states;
    } cases[] = {
        {"a protocol ticks its spread", {{0, 1, 0}}, {{{0}, csTicked}, {{0, 1, 0}, csTicked}, {{1}, csUnticked}}},
        {"unticking a spread unticks its protocols",
         {{0, 1, 0}, {0}},
         {{{0}, csUnticked}, {{0, 1, 0}, csUnticked}}},
        {"unticking a protocol keeps its spread",
         {{0, 1, 0}, {0, 1, 0}},
         {{{0}, csTicked}, {{0, 1, 0}, csUnticked}}},
        {"the same protocol under the other spread is its own node",
         {{1, 1, 0}},
         {{{1}, csTicked}, {{1, 1, 0}, csTicked}, {{0, 1, 0}, csUnticked}, {{0}, csUnticked}}},
        {"a protocol missing its spread", {{2, 0}}, {{{2, 0}, csTicked}, {{2}, csNone}}},
        {"nodes without a box and paths that lead nowhere",
         {{0, 0}, {}, {2}, {9}, {0, 7, 1}},
         {{{0, 0}, csNone}, {{}, csNone}, {{2}, csNone}, {{0}, csUnticked}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from its own copy of start, so clicks never carry over between cases.
        TProtocolTreeNode tree = start;
        // Ticking a protocol ticks the spread it sits under, unticking a spread unticks its
        // protocols, and the copy of p.xml under b keeps its own state. Clicks on nodes without a
        // box, on the root, on the group or on paths that lead nowhere ({9}, {0,7,1}) change
        // nothing.
        for (const auto& click : c.clicks)
            ToggleNodeCheck(tree, click);
        for (const auto& [path, state] : c.states) {
            ASSERT_NE(NodeAt(tree, path), nullptr);
            EXPECT_EQ(NodeAt(tree, path)->State, state);
        }
    }
    // Ticked files come once each, even when shown twice.
    TProtocolTreeNode tree = start;
    // Both copies of p.xml are ticked, which also ticks spreads a and b.
    ToggleNodeCheck(tree, {0, 1, 0});
    ToggleNodeCheck(tree, {1, 1, 0});
    std::vector<std::string> names;
    for (const auto& f : TickedFiles(tree))
        names.push_back(f.Summary.Filename);
    // TickedFiles gives the files in tree order and each once: a.xml, p.xml under it, then b.xml;
    // the copy of p.xml under b is not repeated.
    EXPECT_THAT(names, ElementsAre("a.xml", "p.xml", "b.xml"));
}

TEST(ProtocolReader, TakesNamesAndTheFirstRunOfSpreadFiles)
{
    ScopedAppErrors errors;
    TSpreadProtocolFile file;
    // A SpreadFile after another element is not the manager's.
    ASSERT_TRUE(ReadSpreadProtocolXmlText(
        test::ProtocolText("p", {"a.xml", "b.xml", "c.xml"}, "<!-- note -->\r\n"), file));
    // The XML comment placed after the first SpreadFile does not end the run, so all three names
    // are read and usedSpreads joins them with ", ".
    EXPECT_TRUE(file.Summary.isProtocol);
    EXPECT_EQ(file.Summary.Name, "p");
    EXPECT_EQ(file.Summary.Description, "about p");
    EXPECT_EQ(file.Summary.usedSpreads, "a.xml, b.xml, c.xml");
    EXPECT_THAT(file.SpreadFiles, ElementsAre("a.xml", "b.xml", "c.xml"));
    // With <Other/> between them only the first SpreadFile is taken, and numberOfUsedSpreads
    // follows the list, not the file's element count.
    ASSERT_TRUE(ReadSpreadProtocolXmlText(test::ProtocolText("p", {"a.xml", "b.xml"}, "<Other/>\r\n"), file));
    EXPECT_EQ(file.Summary.numberOfUsedSpreads, 1);
    EXPECT_THAT(file.SpreadFiles, ElementsAre("a.xml"));

    // Thirty names of twelve characters: the text stops at 255, the list does not.
    std::vector<std::string> many;
    // "spread10.xml" to "spread39.xml"; joined they would need 30 × 12 + 29 × 2 = 418 characters,
    // well past 255.
    for (int i = 10; i < 40; ++i)
        many.push_back("spread" + std::to_string(i) + ".xml");
    ASSERT_TRUE(ReadSpreadProtocolXmlText(test::ProtocolText("many", many), file));
    EXPECT_EQ(file.Summary.numberOfUsedSpreads, 30);
    EXPECT_EQ(file.Summary.usedSpreads.size(), 255u);
    EXPECT_EQ(file.SpreadFiles.size(), 30u);
    // None of these reads records an error.
    EXPECT_EQ(errors.Errors().Count(), 0);
}

TEST(ProtocolReader, RecordsWhatItCannotRead)
{
    ScopedAppErrors errors;
    // Four files in a fresh folder; gone.xml is never created.
    const auto folder = test::makeTempFolder("r");
    test::WriteLocal(folder / "amp.xml", test::SpreadText("Fish & chips"));
    test::WriteLocal(folder / "other.xml", "<Project/>");
    test::WriteLocal(folder / "noname.xml", "<Spread><Description>d</Description></Spread>");
    test::WriteLocal(folder / "nospread.xml", "<Protocol><Name>n</Name><Description>d</Description></Protocol>");
    // The text is matched only as a prefix of the entry, with FOLDER replaced by the folder's
    // path. The unescaped "&" fails the parse, a root of another kind is malformed, a spread
    // without Name or a protocol without SpreadFile is reported from ExtractFromXml, and for the
    // missing file the path follows "File missing" with nothing between.
    const struct {
        const char* file;
        const char* text;  // the start of the entry's text
        const char* proc;
    } cases[] = {
        {"amp.xml", "Unable to read XML file: FOLDER/amp.xml\r\n", "ReadSpreadProtocolXml"},
        {"other.xml", "Malformed file: FOLDER/other.xml", "ReadSpreadProtocolXml"},
        {"noname.xml", "Unable to read XML file\r\nThe Spread has no Name element", "ExtractFromXml"},
        {"nospread.xml", "Unable to read XML file\r\nThe Protocol has no SpreadFile element", "ExtractFromXml"},
        {"gone.xml", "File missingFOLDER/gone.xml", "ReadSpreadProtocolXml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TSpreadProtocolFile file;
        const int before = errors.Errors().Count();
        // Each failed read must add exactly one entry, found at index before, with unit
        // ProtocolHandling and notice severity.
        EXPECT_FALSE(ReadSpreadProtocolXml(folder / c.file, file));
        ASSERT_EQ(errors.Errors().Count(), before + 1);
        const TError& entry = *errors.Errors().Item(before);
        std::string expected = c.text;
        // 6 is the length of "FOLDER".
        if (auto at = expected.find("FOLDER"); at != std::string::npos)
            expected.replace(at, 6, folder.string());
        EXPECT_EQ(entry.Text.substr(0, expected.size()), expected);
        EXPECT_EQ(entry.CodeUnit, "ProtocolHandling");
        EXPECT_EQ(entry.Proc, c.proc);
        EXPECT_EQ(entry.Severity, eErrSevNotice);
    }
    // From a text, a document of another kind is simply not one.
    TSpreadProtocolFile file;
    const int before = errors.Errors().Count();
    EXPECT_FALSE(ReadSpreadProtocolXmlText("<Project/>", file));
    EXPECT_FALSE(ReadSpreadProtocolXmlText("", file));
    EXPECT_EQ(errors.Errors().Count(), before + 1);  // the empty text does not parse
}

TEST(ProtocolAnalysis, SpreadAndProtocolTexts)
{
    TKQData spread;
    spread.isSpread = true;
    spread.Name = "line";
    spread.Filename = "line.xml";
    spread.numberOfCables = 3;
    spread.numberOfElectrodes = 62;
    spread.rollAlongX = 2.5;
    spread.minSwitchAddress = 1;
    spread.maxSwitchAddress = 64;
    spread.minId = 1;
    spread.maxId = 62;
    spread.cableConfig = "21-21-20";
    // The spread text has no final line break, and the Y of Roll along shows 0 because only
    // rollAlongX is set.
    EXPECT_EQ(FileAnalysisText(spread),
              "Spread  line in line.xml\nNumber of cables: 3\nNumber of Electrodes: 62\nRoll along X,Y: 2.5, 0\n"
              "Min/Max switch address: 1, 64\nMin/Max ID: 1, 62\nCable configuration: 21-21-20");

    TKQData protocol;
    protocol.isProtocol = true;
    protocol.Name = "pot";
    protocol.Filename = "pot.xml";
    protocol.usedSpreads = "a.xml, b.xml";
    protocol.numberOfTX = 0;
    protocol.minTX = KQXMLClass::RangeMinStart;
    protocol.maxTX = KQXMLClass::RangeMaxStart;
    protocol.numberOfRX = 4;
    protocol.minRX = 0;
    protocol.maxRX = 9;
    protocol.RXHas0 = true;
    // TX bounds left at the parser's start values print as "-", RXHas0 adds the remote-electrode
    // line, and the protocol text ends in a line break.
    EXPECT_EQ(FileAnalysisText(protocol),
              "Protocol  pot in pot.xml\nDepends on spread(s) a.xml, b.xml\nNo of TX pairs: 0\nMin TX: -, MaxTX: -\n"
              "No of RX pairs: 4\nMin RX: 0, MaxRX: 9\nRX remote electrode used\n");
}

class ManagerOnPC : public ::testing::Test {
protected:
    // The recorders are declared before the scoped holders, so they are built first and destroyed
    // last, outliving the holders that refer to them; m_logic is built before the body writes the
    // folder and then gets its path.
    ManagerOnPC() : m_notify(m_notifier), m_dialogs(m_recordingDialogs)
    {
        m_folder = test::ManagerFolder();
        m_logic.SetPcFolder(m_folder.string());
    }
    test::RecordingNotifier m_notifier;
    test::RecordingDialogs m_recordingDialogs;
    ScopedNotifier m_notify;
    ScopedDialogs m_dialogs;
    ScopedAppErrors m_errors;
    std::filesystem::path m_folder;
    TProtocolHandlingLogic m_logic;
};

TEST_F(ManagerOnPC, ListsTheFolderAndRecordsWhatItLeavesOut)
{
    // Only a PC folder was set, and OnlyPC reports true.
    EXPECT_TRUE(m_logic.OnlyPC());
    ASSERT_TRUE(m_logic.LoadFromComputer());
    const std::string lost = "  Protocols missing spread\n"
                             "    [ ] lost.xml\n      Name: lost\n      Description: about lost\n"
                             "      Number of used spreads: 1\n";
    const std::string both = "      [ ] both.xml\n        Name: both\n        Description: about both\n"
                             "        Number of used spreads: 2\n";
    // A.xml and b.xml each show both.xml under them and lost.xml sits in the missing group;
    // notes.txt, broken.xml, other.xml and the file in sub do not appear.
    EXPECT_EQ(Dump(m_logic.ComputerTree()),
              "Spreads\n  [ ] A.xml\n    Info\n      Name: A\n      Description: Line A\n    Protocols\n" + both +
                  "  [ ] b.xml\n    Info\n      Name: B\n      Description: a line\n    Protocols\n" + both + lost);
    EXPECT_EQ(NodeAt(m_logic.ComputerTree(), {0})->File.Summary.FullPath, (m_folder / "A.xml").string());
    std::vector<std::string> entries;
    // Each unreadable file gives two entries, one from the reader and one from LoadFromComputer;
    // only each text's first line is compared, and notes.txt gives none.
    for (int i = 0; i < m_errors.Errors().Count(); ++i) {
        const TError& e = *m_errors.Errors().Item(i);
        EXPECT_EQ(e.CodeUnit, "ProtocolHandling");
        entries.push_back(e.Proc + ": " + e.Text.substr(0, e.Text.find("\r\n")));
    }
    EXPECT_THAT(entries, ElementsAre("ReadSpreadProtocolXml: Unable to read XML file: " + (m_folder / "broken.xml").string(),
                                     "LoadFromComputer: Cannot read spread/protocol file: " +
                                         (m_folder / "broken.xml").string(),
                                     "ReadSpreadProtocolXml: Malformed file: " + (m_folder / "other.xml").string(),
                                     "LoadFromComputer: Cannot read spread/protocol file: " +
                                         (m_folder / "other.xml").string()));
    // Skipped files are recorded but the user is not told.
    EXPECT_THAT(m_notifier.Messages, ElementsAre());

    // A folder that is not there gives an empty tree.
    m_logic.SetPcFolder((m_folder / "nothing").string());
    ASSERT_TRUE(m_logic.LoadFromComputer());
    EXPECT_EQ(Dump(m_logic.ComputerTree()), "Spreads\n  Protocols missing spread\n");
}

// A folder that cannot be listed is not an empty one: the user is told,
// and the list shows what could be read.
TEST_F(ManagerOnPC, AFolderThatCannotBeListedIsSaidSo)
{
    // The link "self" points to itself, so opening it loops.
    std::filesystem::create_symlink("self", m_folder / "self");
    const struct {
        const char* what;
        std::filesystem::path folder;
        bool noFreeFiles;
        // The reason is the system's text for the failure: a link loop, or no free file while
        // NoFreeFiles is held.
        std::string reason;
    } cases[] = {
        {"a link to itself", m_folder / "self", false, "Too many levels of symbolic links"},
        {"cannot be opened", m_folder, true, "Too many open files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_notifier.Messages.clear();
        m_logic.SetPcFolder(c.folder.string());
        {
            // NoFreeFiles is held only around the load and released at the closing brace, before
            // the checks run.
            std::optional<test::NoFreeFiles> full;
            if (c.noFreeFiles)
                full.emplace();
            ASSERT_TRUE(m_logic.LoadFromComputer());
        }
        // The user's warning adds a note that entries may be missing; the error log gets the same
        // sentence without it, and the tree stays empty.
        const std::string said = "The directory " + c.folder.string() + " could not be read: " + c.reason + ".";
        ASSERT_EQ(m_notifier.Messages.size(), 1u);
        EXPECT_EQ(m_notifier.Messages[0].Kind, TMessageKind::mkWarning);
        EXPECT_EQ(m_notifier.Messages[0].Text, said + "\n\nSpreads and protocols in it may be missing from the list.");
        const TError& entry = *m_errors.Errors().Item(m_errors.Errors().Count() - 1);
        EXPECT_EQ(entry.Text, said);
        EXPECT_EQ(entry.Proc, "LoadFromComputer");
        EXPECT_EQ(Dump(m_logic.ComputerTree()), "Spreads\n  Protocols missing spread\n");
    }
    // Read again once it can be: no word, and the files are back.
    m_notifier.Messages.clear();
    // The fixture folder, looping link inside, lists again with no message.
    m_logic.SetPcFolder(m_folder.string());
    ASSERT_TRUE(m_logic.LoadFromComputer());
    EXPECT_THAT(m_notifier.Messages, ElementsAre());
    EXPECT_EQ(NodeAt(m_logic.ComputerTree(), {0})->Text, "A.xml");
}

TEST_F(ManagerOnPC, AnalysesAndDeletesFiles)
{
    ASSERT_TRUE(m_logic.LoadFromComputer());
    // Each analysis is one notifier message, so the two boxed nodes give exactly two and the Info
    // node none.
    m_logic.AnalyseComputerFile({0});
    m_logic.AnalyseComputerFile({0, 1, 0});
    m_logic.AnalyseComputerFile({0, 0});  // "Info": no box, no analysis
    ASSERT_EQ(m_notifier.Messages.size(), 2u);
    EXPECT_EQ(m_notifier.Messages[0].Text,
              "Spread  A in A.xml\nNumber of cables: 1\nNumber of Electrodes: 1\nRoll along X,Y: 0, 0\n"
              "Min/Max switch address: 1, 1\nMin/Max ID: 1, 1\nCable configuration: 1");
    EXPECT_EQ(m_notifier.Messages[1].Text,
              "Protocol  both in both.xml\nDepends on spread(s) A.xml, b.xml\nNo of TX pairs: 1\n"
              "Min TX: 1, MaxTX: 4\nNo of RX pairs: 1\nMin RX: 2, MaxRX: 3\n");

    // A file that turned bad after the listing: an error, not a crash.
    test::WriteLocal(m_folder / "A.xml", test::SpreadText("A").replace(test::SpreadText("A").find("<Id> 1"), 6, "<Id> x"));
    // A.xml now carries "<Id> x"; analysing it again reads the file from disk, so the bad Id
    // becomes an error message naming its path.
    m_logic.AnalyseComputerFile({0});
    EXPECT_EQ(m_notifier.Messages.back().Kind, TMessageKind::mkError);
    EXPECT_THAT(m_notifier.Messages.back().Text, HasSubstr("Unable to read XML file: " + (m_folder / "A.xml").string()));

    // Answers are used in order: the first delete is declined and keeps b.xml, the second goes
    // ahead; both ask the same question.
    m_notifier.Answers = {TAnswer::aNo, TAnswer::aYes};
    m_logic.DeleteComputerFile({1});
    EXPECT_TRUE(std::filesystem::exists(m_folder / "b.xml"));
    m_logic.DeleteComputerFile({1});
    EXPECT_FALSE(std::filesystem::exists(m_folder / "b.xml"));
    EXPECT_THAT(m_notifier.Questions, ElementsAre("Are you sure you want to delete the file b.xml",
                                                  "Are you sure you want to delete the file b.xml"));
    // Reloaded: b.xml is gone from the tree.
    EXPECT_EQ(Dump(m_logic.ComputerTree()).find("b.xml\n    Info"), std::string::npos);
}

// A question shown in the middle of an operation lets the window's events
// run: nothing may rebuild the trees or close the window meanwhile.
TEST_F(ManagerOnPC, NothingRunsOrClosesWhileAnOperationAsks)
{
    ASSERT_TRUE(m_logic.LoadFromComputer());
    // While its question is open, this notifier tries to reload, asks whether the window may close
    // and tries to delete A.xml.
    struct Reentering : test::RecordingNotifier {
        TProtocolHandlingLogic* logic = nullptr;
        bool reloaded = true;
        bool canClose = true;
        TAnswer Ask(std::string_view text, bool withCancel, std::string_view caption) override
        {
            reloaded = logic->LoadFromComputer();
            canClose = logic->CanClose();
            logic->DeleteComputerFile({0});
            return test::RecordingNotifier::Ask(text, withCancel, caption);
        }
    } reentering;
    reentering.logic = &m_logic;
    reentering.DefaultAnswer = TAnswer::aYes;
    // Replaces the fixture's recorder for this test only.
    ScopedNotifier notify(reentering);
    std::vector<bool> busyChanges;
    m_logic.SetOnBusyChanged([&](bool busy) { busyChanges.push_back(busy); });
    // While the delete asks, the logic is busy: the reload returns false, CanClose is false, the
    // nested delete neither asks nor removes A.xml, and the busy callback sees true then false.
    m_logic.DeleteComputerFile({1});
    EXPECT_FALSE(reentering.reloaded);
    EXPECT_FALSE(reentering.canClose);
    EXPECT_EQ(reentering.Questions.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(m_folder / "A.xml"));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "b.xml"));
    EXPECT_THAT(busyChanges, ElementsAre(true, false));
    // Once the operation ends the window may close again.
    EXPECT_TRUE(m_logic.CanClose());
}

TEST_F(ManagerOnPC, ChoosingTheFolderReadsIt)
{
    const auto other = test::makeTempFolder("other");
    test::WriteLocal(other / "z.xml", test::SpreadText("Z"));
    // Dialog answers are used in order: nullopt is a cancelled choice that keeps the folder, the
    // second picks other.
    m_recordingDialogs.Answers.push_back(std::nullopt);
    m_recordingDialogs.Answers.push_back(other.string());
    m_logic.SelectComputerFolder();
    EXPECT_EQ(m_logic.PcFolder(), m_folder.string());
    m_logic.SelectComputerFolder();
    EXPECT_EQ(m_logic.PcFolder(), other.string());
    EXPECT_EQ(m_recordingDialogs.Requests.back().Kind, "folder");
    EXPECT_EQ(m_recordingDialogs.Requests.back().Caption, "Spreads and Protocols");
    // Choosing a folder loads it at once, so the tree shows z.xml without a call to
    // LoadFromComputer.
    EXPECT_EQ(NodeAt(m_logic.ComputerTree(), {0})->Text, "z.xml");
    // Without an instrument the instrument commands do nothing.
    m_logic.TransferToInstrument();
    m_logic.TransferToComputer();
    m_logic.DeleteSelected();
    EXPECT_THAT(m_notifier.Questions, ElementsAre());
    EXPECT_THAT(m_notifier.Messages, ElementsAre());
}

}  // namespace
}  // namespace qv
