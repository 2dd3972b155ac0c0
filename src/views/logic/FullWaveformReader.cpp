/*
 * KQBin decodes sample files into rows of 14 counts plus a mark id, reading in blocks of up to 4
 * MiB. SetFileName checks the limits and reads each block. It carries a word cut at a block or
 * file end in m_tail and passes only whole words to Decode. Decode stores each word's value in
 * m_current by channel, and a mark word appends that row and starts a new one. Until the first
 * mark, TestWord records which channels occur and refuses a first row of 16 or more words. Room
 * for rows is managed by ReserveRows and Grow through m_roomRows, and RowLimit bounds it.
 */
#include "views/logic/FullWaveformReader.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <system_error>

namespace qv {
namespace {

// 4 MiB.
constexpr std::size_t kBlockBytes = std::size_t(4) << 20;

inline std::uint32_t WordAt(const unsigned char* b)
{
    // Little-endian assembly: byte 0 is the lowest byte.
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

// Clears the append request however the read ends.
struct AddDataReset {
    bool& flag;
    // Runs on every exit, exceptions included, so each append has to be requested again.
    ~AddDataReset() { flag = false; }
};

}  // namespace

KQBin::KQBin() = default;

void KQBin::Clear()
{
    m_rows.clear();
    // shrink_to_fit releases the memory of a large recording instead of keeping capacity.
    m_rows.shrink_to_fit();
    m_marks.clear();
    m_marks.shrink_to_fit();
    m_roomRows = 0;
    // Discards a partly filled row; column counts, the file name and both limits are kept.
    m_current.fill(0);
    m_tailCount = 0;
    prNbrWords = 0;
    prADChFound.fill(false);
    m_testing = false;
    m_testWords = 0;
}

std::int32_t KQBin::getRXData(int row, int col) const
{
    // Receiver columns are 0 to 11 here; the transmitter columns are reached through getTXData.
    if (row < 0 || row >= nbrValues() || col < 0 || col >= kWaveformReceiverChannels)
        return 0;
    return m_rows[std::size_t(row) * kRowStride + std::size_t(col)];
}

std::int32_t KQBin::getTXData(int row, int col) const
{
    if (row < 0 || row >= nbrValues() || col < 0 || col > 1)
        return 0;
    // Column 0 is the transmitter voltage (offset 12), column 1 the current (offset 13).
    return m_rows[std::size_t(row) * kRowStride + kWaveformTxVoltageId + std::size_t(col)];
}

int KQBin::getmarkID(int row) const
{
    return row < 0 || row >= nbrValues() ? 0 : m_marks[std::size_t(row)];
}

bool KQBin::IsChannelThere(int channel) const
{
    return channel >= 0 && channel < int(prADChFound.size()) && prADChFound[std::size_t(channel)];
}

void KQBin::SetChannelVisible(int channel, bool visible)
{
    if (channel >= 0 && channel < int(prADChFound.size()))
        prADChFound[std::size_t(channel)] = visible;
}

void KQBin::TestWord(std::uint32_t word)
{
    const int channel = ChannelOfWord(word);
    // Any channel below 15 is flagged, including the mark channel 14.
    if (channel < kWaveformInvalidId)
        prADChFound[std::size_t(channel)] = true;
    ++m_testWords;
    // The count rises before the test, so the 16th word of the first row throws; 14 channel words
    // plus a mark (15 words) pass. The flags are cleared on the throw.
    if (m_testWords >= 16 || channel == kWaveformInvalidId) {
        prADChFound.fill(false);
        throw EWaveformError("Data error (too many channels) when testing");
    }
    if (channel == kWaveformMarkId)
        m_testing = false;
}

void KQBin::TooLarge(const std::string& what) const
{
    throw EWaveformError("Data file too large: " + prFileName.string() + " (" + what + ")");
}

std::size_t KQBin::RowLimit() const
{
    // kRowBytes is 14 x 4 + 1 = 57, so the default 2^30 bytes allows 18,837,575 rows; the second
    // bound keeps rows x kRowBytes from overflowing size_t.
    const std::uint64_t rows = m_maxBytes / kRowBytes;
    return std::size_t(std::min<std::uint64_t>(rows, std::numeric_limits<std::size_t>::max() / kRowBytes));
}

void KQBin::ReserveRows(std::size_t rows)
{
    m_rows.reserve(rows * kRowStride);
    m_marks.reserve(rows);
    // Room is the smallest of both actual capacities and the limit, since either vector may have
    // reserved more or less than asked.
    m_roomRows = std::min({m_marks.capacity(), m_rows.capacity() / kRowStride, RowLimit()});
}

// Rows grow by doubling, from the 500 a recording starts with, up to the limit.
void KQBin::Grow()
{
    const std::size_t rows = m_marks.size();
    const std::size_t limit = RowLimit();
    if (rows >= limit)
        TooLarge("its rows would take more than " + std::to_string(m_maxBytes) + " bytes of memory");
    // E.g. 0 rows grow to 500, then 500 to 1000, and so on, always capped by the limit.
    ReserveRows(std::min(std::max<std::size_t>(rows * 2, 500), limit));
}

void KQBin::Decode(const unsigned char* bytes, std::size_t count)
{
    std::size_t at = 0;
    // The first row of the recording is checked word by word.
    while (m_testing && at + 4 <= count) {
        const std::uint32_t word = WordAt(bytes + at);
        TestWord(word);
        at += 4;
        const int channel = ChannelOfWord(word);
        // Channel 15 has already thrown in TestWord, so only data channels and the mark reach this
        // branch.
        if (channel < kWaveformMarkId) {
            m_current[std::size_t(channel)] = ValueOfWord(word);
        }
        else {
            if (m_marks.size() >= m_roomRows)
                Grow();
            // Only the first 14 slots form the row; slots 14 and 15 of the 16-slot buffer are
            // scratch.
            m_rows.insert(m_rows.end(), m_current.begin(), m_current.begin() + kRowStride);
            m_marks.push_back(static_cast<std::uint8_t>(MarkIdOfWord(word)));
            m_current.fill(0);
        }
    }
    std::int32_t* current = m_current.data();
    for (; at + 4 <= count; at += 4) {
        const std::uint32_t word = WordAt(bytes + at);
        const int channel = ChannelOfWord(word);
        // The value is written before the channel is checked; channels 14 and 15 land in the
        // buffer's scratch slots, which the 16-slot array allows.
        current[channel] = ValueOfWord(word);
        if (channel >= kWaveformMarkId) {
            if (channel == kWaveformInvalidId)
                throw EWaveformError("Data error (too many channels): " + std::to_string(channel));
            if (m_marks.size() >= m_roomRows)
                Grow();
            m_rows.insert(m_rows.end(), current, current + kRowStride);
            m_marks.push_back(static_cast<std::uint8_t>(MarkIdOfWord(word)));
            // Each row starts from zero, so a channel missing from a row reads 0.
            std::fill(current, current + kRowStride, 0);
        }
    }
}

void KQBin::SetFileName(const std::filesystem::path& path)
{
    AddDataReset reset{prAddToData};
    prFileName = path;
    std::error_code ec;
    std::ifstream in;
    // A path that is not a regular file is never opened and gets the open-failure message.
    if (std::filesystem::is_regular_file(path, ec))
        in.open(path, std::ios::binary);
    if (!in.is_open()) {
        prADChFound.fill(false);
        throw EWaveformError("Not able to open data file: " + path.string());
    }
    // On error, file_size gives the largest uintmax_t, which the word limit then refuses.
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    if (prAddToData) {
        // Column counts start at 0 and Clear keeps them, so appending before any file has been
        // read throws.
        if (prNRXCols != kWaveformColumns)
            throw EWaveformError("Concatenated data RX columns do not match ): was " + std::to_string(prNRXCols) +
                                 ", is " + std::to_string(kWaveformColumns));
        if (prNTXCols != kWaveformColumns)
            throw EWaveformError("Concatenated data TX columns do not match ): was " + std::to_string(prNTXCols) +
                                 ", is " + std::to_string(kWaveformColumns));
    }
    else {
        Clear();
        m_testing = true;
    }
    const std::uint64_t words = size / 4;
    // The limit covers words already held plus this whole file.
    if (std::uint64_t(prNbrWords) + words > m_maxWords)
        TooLarge(std::to_string(prNbrWords + words) + " words in the recording, at most " + std::to_string(m_maxWords));
    // A limit lowered since the last read holds for the rows still to come.
    m_roomRows = std::min({m_marks.capacity(), m_rows.capacity() / kRowStride, RowLimit()});
    prNRXCols = prNTXCols = kWaveformColumns;

    // Four bytes beyond the read size leave room for the carried tail (at most 3 bytes); a small
    // file gets a small block, e.g. a 10-byte file gives an 18-byte block and a 14-byte read.
    std::vector<unsigned char> block(std::size_t(std::min<std::uint64_t>(size + 4, kBlockBytes)) + 4);
    bool reserved = false;
    while (in) {
        // A word cut at the end of the previous block or file comes first.
        std::copy(m_tail.begin(), m_tail.begin() + std::ptrdiff_t(m_tailCount), block.begin());
        in.read(reinterpret_cast<char*>(block.data() + m_tailCount), std::streamsize(block.size() - 4));
        const std::size_t got = std::size_t(in.gcount());
        // Only a hard error throws; end of file merely ends the loop.
        if (in.bad())
            throw EWaveformError("Not able to read data file: " + path.string());
        const std::size_t have = m_tailCount + got;
        const std::size_t whole = have / 4 * 4;
        Decode(block.data(), whole);
        prNbrWords += std::int64_t(whole / 4);
        // Leftover bytes (0 to 3) are carried to the next block, or to the next file when
        // appending; a fresh read clears them through Clear.
        m_tailCount = have - whole;
        std::copy(block.begin() + std::ptrdiff_t(whole), block.begin() + std::ptrdiff_t(have), m_tail.begin());
        // Once the first row shows how long rows are, room for the whole file is taken at once.
        if (!reserved && !m_testing && !m_marks.empty()) {
            reserved = true;
            // The average row length so far estimates the file's rows; e.g. 15 words per row and a
            // 1,500,000-word file reserve about 100,000 more rows than already held.
            const std::uint64_t wordsPerRow = std::max<std::uint64_t>(1, std::uint64_t(prNbrWords) / m_marks.size());
            const std::uint64_t rows = m_marks.size() + words / wordsPerRow + 1;
            ReserveRows(std::size_t(std::min<std::uint64_t>(rows, RowLimit())));
        }
        // A read returning nothing ends the loop; after a short final read the stream's failed
        // state ends it as well.
        if (got == 0)
            break;
    }
}

}  // namespace qv
