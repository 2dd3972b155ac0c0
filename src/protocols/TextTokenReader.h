#pragma once
// Reading numbers out of the older imaging system's address and protocol
// files. Those files were written by hand and by old tools: numbers stand
// between blanks, tabs or commas, "*" marks a missing value, and line ends
// may be LF or CR LF. The readers work on decoded lines with a (line,
// column) cursor, so what they return never depends on the line-end style,
// and a read past the end gives nothing instead of failing.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The value a "*" field (or a field that was not read) leaves in the reals.
inline constexpr double MissingReal = -1e38;
// At most this many numbers are read from one line.
inline constexpr int MaxValuesPerLine = 50;

// Index 1 to MaxValuesPerLine is used; index 0 stays as it is.
using TLineReals = std::array<double, MaxValuesPerLine + 1>;
using TLineInts = std::array<int, MaxValuesPerLine + 1>;

// Blanks, tabs, CR and LF removed from both ends.
std::string_view TrimText(std::string_view text);

class TTextCursor {
public:
    TTextCursor() = default;
    // The decoded text of a file, split into lines.
    explicit TTextCursor(std::string_view text);
    explicit TTextCursor(std::vector<std::string> lines) : m_lines(std::move(lines)) {}

    bool Eof() const { return m_line >= m_lines.size(); }
    // At the end of the current line (also at the end of the text).
    bool Eoln() const { return Eof() || m_col >= m_lines[m_line].size(); }
    // The line the cursor stands on, counted from 1.
    int LineNumber() const { return int(m_line) + 1; }
    std::size_t LineCount() const { return m_lines.size(); }

    // The rest of the current line; the cursor moves to the start of the
    // next one. Empty at the end of the text.
    std::string ReadLine();
    // Moves to the start of the next line.
    void SkipLine();
    // The next character of the current line (nothing is read at its end).
    bool ReadChar(char& c);

private:
    std::vector<std::string> m_lines;
    std::size_t m_line = 0;
    std::size_t m_col = 0;
};

// Reads the next line (trimmed, into `line`) and its first `n` fields as
// decimal numbers into values[1..n]. Fields end at a blank, tab or comma; a
// "*" field counts as read and keeps MissingReal, as every entry starts out.
// True when all `n` were read. An `n` above MaxValuesPerLine adds a message
// and reads nothing.
bool ReadRealsFromLine(TTextCursor& file, int n, TLineReals& values, std::string& line,
                       std::vector<std::string>& messages);
// As `ReadRealsFromLine`, but the line keeps only tabs, blanks, signs and
// digits (so "2.5" reads as 25 and "1,2" as 12), and each field is rounded to
// an integer. Entries are not preset.
bool ReadIntsFromLine(TTextCursor& file, int n, TLineInts& values, std::string& line,
                      std::vector<std::string>& messages);
// The next run of signs and digits on the current line (moving to the next
// line first when the cursor stands at the end of one); the character after
// it is consumed. `eol` tells whether the line has ended. False, with 0, when
// no integer was read.
bool ReadIntToken(TTextCursor& file, int& value, bool& eol);

std::string IntToStrHelper(int value);

// The fields of a text separated by blanks and tabs.
std::vector<std::string_view> SplitFields(std::string_view text);
// A whole field as a 32-bit integer (an optional sign, then digits only).
bool ParseIntField(std::string_view field, int& value);

}  // namespace qv
