/*
 * Tests KQBin, the reader of binary full-waveform sample files, and the helpers that decode its
 * 32-bit words. Bits 24 to 27 of a word give its channel, the low 24 bits sign-extended give its
 * value, and bits 16 to 23 give a mark id. Channels 0 to 11 are receivers and 12 and 13
 * transmitter voltage and current; a channel 14 word closes a row, and channel 15 is rejected.
 * SetFileName reads a file into rows and reports problems by throwing EWaveformError, while
 * SetAddData(true) makes the next file continue the rows already read. SetMaxWords and SetMaxBytes
 * bound what a read may take.
 */
#include <gtest/gtest.h>

#include <random>

#include "support/fixtures/FullWaveformFixtures.h"
#include "support/isolated_environment.h"
#include "views/logic/FullWaveformReader.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The tail adds loose bytes after the words, for files that end inside a word.
std::string Bytes(std::initializer_list<std::uint32_t> words, std::string tail = {})
{
    return test::WordBytes(std::vector<std::uint32_t>(words)) + tail;
}

// Returns the path so that it can be passed straight to SetFileName.
fs::path Write(const fs::path& folder, const std::string& name, const std::string& bytes)
{
    test::WriteBytes(folder / name, bytes);
    return folder / name;
}

// Turns a thrown EWaveformError into its message; an empty result means the file loaded. Other
// exceptions are not caught and fail the test.
std::string ErrorOf(KQBin& reader, const fs::path& file)
{
    try {
        reader.SetFileName(file);
    } catch (const EWaveformError& e) {
        return e.what();
    }
    return {};
}

TEST(FullWaveformReader, WordsDecodeToChannelCountAndMark)
{
    struct Case {
        std::uint32_t Word;
        int Channel;
        std::int32_t Value;
        int Mark;
    };
    // For example 0x00FFFFFF gives channel 0, value -1 after sign extension and mark 255, while
    // 0x0C800000 gives channel 12 and value -8388608.
    const Case cases[] = {
        {0x00FFFFFFu, 0, -1, 255},              // receiver 1, sign-extended
        {0x0B7FFFFFu, 11, 8388607, 127},        // receiver 12, largest count
        {0x0C800000u, 12, -8388608, 128},       // transmitter voltage, smallest count
        {0x0D000010u, 13, 16, 0},               // transmitter current
        {0x0E050000u, 14, 0x050000, 5},         // mark of step 5
        {0xFE050000u, 14, 0x050000, 5},         // the high bits do not matter
        {0x0F000000u, 15, 0, 0},                // invalid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Word);
        EXPECT_EQ(ChannelOfWord(c.Word), c.Channel);
        EXPECT_EQ(ValueOfWord(c.Word), c.Value);
        EXPECT_EQ(MarkIdOfWord(c.Word), c.Mark);
    }

    // The same words through a file: one row, closed by the high-bit mark.
    const fs::path folder = test::makeTempFolder();
    KQBin reader;
    // A reader that has read nothing reports no channels.
    EXPECT_EQ(reader.nbrRXChannels(), 0);
    reader.SetFileName(Write(folder, "a.raw", Bytes({0x00FFFFFFu, 0x0C800000u, 0x0D000010u, 0xFE050000u})));
    ASSERT_EQ(reader.nbrValues(), 1);
    // After reading, the reader reports 14 receiver and 14 transmitter channels, even though this
    // row holds only receiver 1.
    EXPECT_EQ(reader.nbrRXChannels(), 14);
    EXPECT_EQ(reader.nbrTXChannels(), 14);
    EXPECT_EQ(reader.getRXData(0, 0), -1);
    // Transmitter column 0 holds channel 12 and column 1 holds channel 13.
    EXPECT_EQ(reader.getTXData(0, 0), -8388608);
    EXPECT_EQ(reader.getTXData(0, 1), 16);
    EXPECT_EQ(reader.getmarkID(0), 5);
    // IsChannelThere takes channel numbers; the mark channel 14 counts as present.
    EXPECT_TRUE(reader.IsChannelThere(0));
    EXPECT_TRUE(reader.IsChannelThere(14));
    EXPECT_FALSE(reader.IsChannelThere(1));
}

TEST(FullWaveformReader, RowsFollowTheMarksAcrossFilesWhereverTheyAreSplit)
{
    const fs::path folder = test::makeTempFolder();
    test::WaveformRecipe recipe;
    recipe.stepMs = 25;
    test::WaveformCounts counts = test::MakeWaveformCounts(recipe);
    counts.Rows.resize(150);
    counts.Marks.resize(150);
    ASSERT_EQ(counts.Rows.size(), 150u);
    const std::string bytes = test::WordBytes(test::EncodeWaveform(counts, recipe.receivers));
    // The recipe's rows hold four receiver words, two transmitter words and one mark word: 7 words
    // of 4 bytes, 28 bytes per row.
    const std::size_t rowBytes = 4 * 7;

    // Split at a row boundary (100 + 50 rows), inside a row, and inside a word;
    // the second file also ends with a stray byte pair.
    for (std::size_t at : {100 * rowBytes, 100 * rowBytes + 8, 100 * rowBytes + 10}) {
        SCOPED_TRACE(at);
        KQBin reader;
        reader.SetFileName(Write(folder, "p_1.raw", bytes.substr(0, at)));
        reader.SetAddData(true);
        reader.SetFileName(Write(folder, "p_2.raw", bytes.substr(at) + std::string("\x01\x02", 2)));
        ASSERT_EQ(reader.nbrValues(), 150);
        // The two stray bytes at the end form no word: 150 rows of 7 words are 1050 words read.
        EXPECT_EQ(reader.NumberOfWordsRead(), 150 * 7);
        for (int r = 0; r < 150; ++r) {
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(reader.getRXData(r, c), counts.Rows[std::size_t(r)][std::size_t(c)]) << r << " " << c;
            ASSERT_EQ(reader.getTXData(r, 0), counts.Rows[std::size_t(r)][12]);
            ASSERT_EQ(reader.getTXData(r, 1), counts.Rows[std::size_t(r)][13]);
            ASSERT_EQ(reader.getmarkID(r), counts.Marks[std::size_t(r)]);
        }
        for (int c = 0; c < 4; ++c)
            EXPECT_TRUE(reader.IsChannelThere(c));
        EXPECT_FALSE(reader.IsChannelThere(4));
        // Out of range, everything reads 0.
        EXPECT_EQ(reader.getRXData(150, 0), 0);
        EXPECT_EQ(reader.getRXData(-1, 0), 0);
        EXPECT_EQ(reader.getRXData(0, 14), 0);
        // Receiver columns stop at 12, so column 12 reads 0 like any other index out of range.
        EXPECT_EQ(reader.getRXData(0, 12), 0);
        EXPECT_EQ(reader.getTXData(0, 2), 0);
        EXPECT_EQ(reader.getmarkID(150), 0);
    }

    // A new read starts afresh.
    KQBin reader;
    // Without SetAddData a second read replaces the rows, giving 150 and not 300.
    reader.SetFileName(Write(folder, "whole.raw", bytes));
    reader.SetFileName(folder / "whole.raw");
    EXPECT_EQ(reader.nbrValues(), 150);
}

TEST(FullWaveformReader, RowsKeepTheLastValueOfAChannelAndDropAnUnclosedEnd)
{
    const fs::path folder = test::makeTempFolder();
    KQBin reader;
    reader.SetFileName(Write(folder, "r.raw",
                             Bytes({0x00000001u, 0x00000002u, 0x0E010000u,  // receiver 1 twice: 2 wins
                                    0x01000003u, 0x0E020000u,               // receiver 1 absent: 0
                                    0x00000004u, 0x01000005u},              // no mark: no row
                                   "\x07")));
    ASSERT_EQ(reader.nbrValues(), 2);
    EXPECT_EQ(reader.getRXData(0, 0), 2);
    EXPECT_EQ(reader.getRXData(1, 0), 0);
    EXPECT_EQ(reader.getRXData(1, 1), 3);
    // All seven complete words count as read, including the two after the last mark, while the
    // lone trailing byte does not.
    EXPECT_EQ(reader.NumberOfWordsRead(), 7);
}

TEST(FullWaveformReader, BadFilesGiveTheirMessageNeverACrash)
{
    const fs::path folder = test::makeTempFolder();
    // Data words for channels 0 to 13, each with value 0.
    std::vector<std::uint32_t> fourteen;
    for (std::uint32_t c = 0; c < 14; ++c)
        fourteen.push_back(c << 24);
    std::vector<std::uint32_t> longRow = fourteen;
    longRow.push_back(0x0E000000u);
    KQBin reader;

    // The first row may hold 14 data words and its mark...
    reader.SetFileName(Write(folder, "ok.raw", test::WordBytes(longRow)));
    EXPECT_EQ(reader.nbrValues(), 1);
    // ...but not 16 words without a mark, nor a 16-word row.
    std::vector<std::uint32_t> sixteen = fourteen;
    sixteen.push_back(0x00000000u);
    sixteen.push_back(0x0E000000u);
    // Sixteen words, one channel repeated, before the first mark are refused with the message used
    // for the first row.
    EXPECT_EQ(ErrorOf(reader, Write(folder, "long.raw", test::WordBytes(sixteen))),
              "Data error (too many channels) when testing");
    // After the failure no channel is reported as present.
    EXPECT_FALSE(reader.IsChannelThere(0));

    struct Case {
        const char* Name;
        std::string Bytes;
        std::string Error;
        int Rows;
    };
    // Files that end before any mark give zero rows and no error; channel 15 in the first row
    // gives the "when testing" message, and in a later row the message names the channel.
    const Case cases[] = {
        {"empty.raw", "", "", 0},
        {"tail.raw", "\x01\x02\x03", "", 0},
        {"nomark.raw", Bytes({0x00000001u, 0x01000001u}), "", 0},  // ends before any mark: accepted
        {"first15.raw", Bytes({0x00000001u, 0x0F000001u, 0x0E000000u}), "Data error (too many channels) when testing", 0},
        {"later15.raw", Bytes({0x00000001u, 0x0E000000u, 0x0F000001u, 0x0E000000u}),
         "Data error (too many channels): 15", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ErrorOf(reader, Write(folder, c.Name, c.Bytes)), c.Error);
        if (c.Error.empty()) {
            EXPECT_EQ(reader.nbrValues(), c.Rows);
        }
    }
    EXPECT_EQ(ErrorOf(reader, folder / "missing.raw"), "Not able to open data file: " + (folder / "missing.raw").string());
    // A folder passed as the file gets the same open error as a missing file.
    EXPECT_EQ(ErrorOf(reader, folder), "Not able to open data file: " + folder.string());

    // Appending to a reader that has read nothing is refused.
    KQBin fresh;
    fresh.SetAddData(true);
    // Appending compares receiver column counts, here 0 already read against 14 in the file.
    EXPECT_EQ(ErrorOf(fresh, folder / "ok.raw"), "Concatenated data RX columns do not match ): was 0, is 14");

    // A recording beyond the limit is refused before anything is allocated for it.
    KQBin bounded;
    bounded.SetMaxWords(20);
    std::vector<std::uint32_t> many(40, 0x0E000000u);
    // Forty words are over the 20-word limit, and the message names the file.
    const std::string error = ErrorOf(bounded, Write(folder, "big.raw", test::WordBytes(many)));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    EXPECT_NE(error.find("big.raw"), std::string::npos) << error;

    // Random bytes: a message or rows, nothing else.
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        // The seed is fixed so every run sees the same 200 files of up to 4095 bytes; each row
        // takes at least one 4-byte word, hence the bound on rows.
        std::string bytes(std::size_t(rng() % 4096), '\0');
        for (char& b : bytes)
            b = char(rng());
        const std::string e = ErrorOf(reader, Write(folder, "random.raw", bytes));
        if (e.empty()) {
            EXPECT_LE(reader.nbrValues(), int(bytes.size() / 4));
        }
        else {
            EXPECT_EQ(e.rfind("Data error (too many channels)", 0), 0u) << e;
        }
    }
}

TEST(FullWaveformReader, RowsAreBoundedInBytesBeforeTheyGrow)
{
    // A file of mark words makes a row of 57 bytes from every 4-byte word:
    // the bound is on the rows' memory, not on the words.
    const fs::path folder = test::makeTempFolder();
    constexpr std::size_t kRows = 10;
    // With 57 bytes per row, ten rows make a limit of 570 bytes.
    const std::uint64_t limit = kRows * KQBin::kRowBytes;
    std::vector<std::uint32_t> fullRow;
    for (std::uint32_t c = 0; c < 14; ++c)
        fullRow.push_back(c << 24 | c);
    fullRow.push_back(0x0E010000u);
    // Each mark-only word closes a row on its own.
    auto marks = [](std::size_t n) { return test::WordBytes(std::vector<std::uint32_t>(n, 0x0E020000u)); };
    auto rows = [&](std::size_t n) {
        std::vector<std::uint32_t> words;
        for (std::size_t r = 0; r < n; ++r)
            words.insert(words.end(), fullRow.begin(), fullRow.end());
        return test::WordBytes(words);
    };

    struct Case {
        const char* Name;
        std::vector<std::string> Files;  // read one after the other, appending
        int Rows;                        // -1: refused
    };
    const Case cases[] = {
        {"marks at the limit", {marks(kRows)}, int(kRows)},
        {"marks beyond", {marks(kRows + 1)}, -1},
        {"many marks", {marks(40 * kRows)}, -1},
        {"full rows at the limit", {rows(kRows)}, int(kRows)},
        {"full rows beyond", {rows(kRows + 1)}, -1},
        {"appended at the limit", {marks(6), rows(4)}, int(kRows)},
        {"appended beyond", {rows(6), marks(5)}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        KQBin reader;
        reader.SetMaxBytes(limit);
        std::string error;
        // Files are read until the first error, and every file after the first appends.
        for (std::size_t i = 0; i < c.Files.size() && error.empty(); ++i) {
            reader.SetAddData(i > 0);
            error = ErrorOf(reader, Write(folder, "f" + std::to_string(i) + ".raw", c.Files[i]));
        }
        if (c.Rows < 0) {
            EXPECT_EQ(error.rfind("Data file too large: " + folder.string(), 0), 0u) << error;
            EXPECT_NE(error.find("bytes of memory"), std::string::npos) << error;
        }
        else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(reader.nbrValues(), c.Rows);
        }
        // What was taken for the rows, refused or not, stays within the bound.
        EXPECT_LE(reader.Rows().capacity() * sizeof(std::int32_t) + reader.Marks().capacity(), limit);
    }

    // A limit lowered between files holds for the rows appended, also when
    // the rows already read pass it.
    for (const std::size_t first : {std::size_t(8), kRows + 2}) {
        SCOPED_TRACE(first);
        KQBin reader;
        reader.SetFileName(Write(folder, "first.raw", marks(first)));
        reader.SetMaxBytes(limit);
        reader.SetAddData(true);
        EXPECT_NE(ErrorOf(reader, Write(folder, "second.raw", marks(3))).find("bytes of memory"), std::string::npos);
        // After the refusal no rows are added, so at most the rows already read remain.
        EXPECT_LE(reader.nbrValues(), int(std::max(first, kRows)));
    }
}

}  // namespace
}  // namespace qv
