#pragma once
// `KQBin` reads the instrument's full-waveform sample files: headerless streams
// of 32-bit little-endian words, each a 24-bit signed A/D count tagged with its
// channel, where a mark word closes each sample row and names the step of the
// measuring cycle. Counts are kept compactly (14 per row plus the mark id), and
// the files are read in large blocks, never whole, so a long recording needs
// little more memory than its counts; both the words read and the memory the
// rows take are bounded, so that a huge or foreign file gives a message
// instead of exhausting memory.

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv {

// Any failure to read a sample file; the text is meant for the user.
class EWaveformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kWaveformReceiverChannels = 12;
inline constexpr int kWaveformTxVoltageId = 12;
inline constexpr int kWaveformTxCurrentId = 13;
inline constexpr int kWaveformMarkId = 14;
inline constexpr int kWaveformInvalidId = 15;
inline constexpr int kWaveformColumns = 14;  // columns of the receiver and transmitter arrays

inline int ChannelOfWord(std::uint32_t word) { return static_cast<int>((word >> 24) & 15u); }
inline std::int32_t ValueOfWord(std::uint32_t word) { return static_cast<std::int32_t>(word << 8) >> 8; }
inline int MarkIdOfWord(std::uint32_t word) { return static_cast<int>((word >> 16) & 255u); }

class KQBin {
public:
    KQBin();

    static constexpr const char* Version() { return "0.7BETA"; }

    // Reads a sample file; with `SetAddData(true)` before, its rows follow the
    // rows held (a row cut at the end of the previous file is completed by the
    // words at the start of this one). Throws EWaveformError.
    void SetFileName(const std::filesystem::path& path);
    const std::filesystem::path& FileName() const { return prFileName; }
    void SetAddData(bool value) { prAddToData = value; }

    int nbrValues() const { return static_cast<int>(m_marks.size()); }
    int nbrRXChannels() const { return prNRXCols; }
    int nbrTXChannels() const { return prNTXCols; }
    std::int64_t NumberOfWordsRead() const { return prNbrWords; }

    // 0 outside rows 0 to nbrValues() - 1 and columns 0 to 13.
    std::int32_t getRXData(int row, int col) const;
    std::int32_t getTXData(int row, int col) const;
    int getmarkID(int row) const;

    // Channels 0 to 14 that occurred in the first row of the recording.
    bool IsChannelThere(int channel) const;
    void SetChannelVisible(int channel, bool visible);

    // Refuses recordings of more words than this (default 2^28 words, 1 GiB
    // of files), with "Data file too large: ..." naming the file.
    void SetMaxWords(std::uint64_t words) { m_maxWords = words; }
    std::uint64_t MaxWords() const { return m_maxWords; }

    // Refuses recordings whose rows would take more memory than this
    // (nbrValues() x kRowBytes; default 1 GiB, room for every recording of
    // full rows within the word limit), with the same message. Checked before
    // the rows grow: a file of mark words makes a row of every word.
    void SetMaxBytes(std::uint64_t bytes) { m_maxBytes = bytes; }
    std::uint64_t MaxBytes() const { return m_maxBytes; }

    // Drops the rows and flags; the next file starts afresh.
    void Clear();

    // Direct access for converting whole columns: row r's receiver counts are
    // at Rows()[r * kRowStride + c] (c 0 to 11), the transmitter voltage and
    // current at + 12 and + 13.
    static constexpr int kRowStride = 14;
    // The memory one row takes: its counts and its mark id.
    static constexpr std::size_t kRowBytes = kRowStride * sizeof(std::int32_t) + sizeof(std::uint8_t);
    const std::vector<std::int32_t>& Rows() const { return m_rows; }
    const std::vector<std::uint8_t>& Marks() const { return m_marks; }

private:
    void Decode(const unsigned char* bytes, std::size_t count);
    void TestWord(std::uint32_t word);
    std::size_t RowLimit() const;
    void ReserveRows(std::size_t rows);
    void Grow();
    [[noreturn]] void TooLarge(const std::string& what) const;

    std::filesystem::path prFileName;
    bool prAddToData = false;
    std::int64_t prNbrWords = 0;
    int prNRXCols = 0;
    int prNTXCols = 0;
    std::array<bool, 15> prADChFound{};
    std::uint64_t m_maxWords = std::uint64_t(1) << 28;
    std::uint64_t m_maxBytes = std::uint64_t(1) << 30;

    std::vector<std::int32_t> m_rows;
    std::vector<std::uint8_t> m_marks;
    // Rows that fit without growing: within both capacities and the byte limit.
    std::size_t m_roomRows = 0;
    // The row being filled: carried to the next file while appending.
    std::array<std::int32_t, 16> m_current{};
    std::array<unsigned char, 4> m_tail{};  // bytes of a word cut at a file's end
    std::size_t m_tailCount = 0;
    // The first row of the recording is checked word by word.
    bool m_testing = false;
    int m_testWords = 0;
};

}  // namespace qv
