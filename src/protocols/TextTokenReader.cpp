/*
 * Reads numbers from text through TTextCursor, which keeps a line index and a column into the text
 * split into lines. ReadRealsFromLine and ReadIntsFromLine take the rest of the current line and
 * split it with ReadFields. ReadIntToken instead walks characters with ReadChar and can leave the
 * cursor mid-line for the next token. SplitFields and ParseIntField split and check whole-word
 * integer fields.
 */
#include "protocols/TextTokenReader.h"

#include <climits>
#include <cmath>

#include "model/NumberFormat.h"
#include "model/TextFile.h"

namespace qv {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSignOrDigit(char c) { return c == '+' || c == '-' || IsDigit(c); }

// Whether a line can be read for `n` values; a message when `n` is too large.
bool CanReadValues(const TTextCursor& file, int n, std::string& line, std::vector<std::string>& messages)
{
    // Clearing first leaves the caller's line empty whenever nothing is read, including for n < 1
    // or at the end of the text.
    line.clear();
    if (n > MaxValuesPerLine) {
        messages.push_back("ERROR (TD_Utils): Attempt to read too many real variables! (max=" +
                           IntToStrHelper(MaxValuesPerLine) + ")");
        return false;
    }
    return n >= 1 && !file.Eof();
}

// Splits `line` into `n` fields at blanks, tabs and commas and hands each to
// `convert`; false when the line has fewer fields or one did not convert.
template <class Convert>
bool ReadFields(std::string_view line, int n, Convert&& convert)
{
    std::string_view rest = TrimText(line);
    bool allRead = true;
    for (int k = 1; k <= n; ++k) {
        // Running out of fields returns false at once, while a field that fails to convert only
        // marks the result and later fields are still converted.
        if (rest.empty())
            return false;
        const auto end = rest.find_first_of(" \t,");
        const std::string_view field = rest.substr(0, end);
        if (!convert(k, field))
            allRead = false;
        // The remainder is trimmed after each separator, so "1, 2" gives the fields "1" and "2";
        // fields beyond n are ignored.
        rest = end == std::string_view::npos ? std::string_view() : TrimText(rest.substr(end + 1));
    }
    return allRead;
}

}  // namespace

std::string_view TrimText(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

TTextCursor::TTextCursor(std::string_view text) : m_lines(SplitLines(text)) {}

std::string TTextCursor::ReadLine()
{
    if (Eof())
        return {};
    std::string rest = m_col < m_lines[m_line].size() ? m_lines[m_line].substr(m_col) : std::string();
    SkipLine();
    return rest;
}

void TTextCursor::SkipLine()
{
    if (!Eof())
        ++m_line;
    m_col = 0;
}

bool TTextCursor::ReadChar(char& c)
{
    if (Eoln())
        return false;
    c = m_lines[m_line][m_col++];
    return true;
}

bool ReadRealsFromLine(TTextCursor& file, int n, TLineReals& values, std::string& line,
                       std::vector<std::string>& messages)
{
    // Filled before the checks, so every slot reads MissingReal even when the line is refused.
    values.fill(MissingReal);
    if (!CanReadValues(file, n, line, messages))
        return false;
    line = std::string(TrimText(file.ReadLine()));
    return ReadFields(line, n, [&](int k, std::string_view field) {
        if (const auto value = ParseDouble(field)) {
            values[k] = *value;
            return true;
        }
        // A "*" field counts as read but keeps MissingReal: "1.5 * 2" with n = 3 gives 1.5,
        // MissingReal, 2 and true.
        return TrimText(field) == "*";
    });
}

bool ReadIntsFromLine(TTextCursor& file, int n, TLineInts& values, std::string& line,
                      std::vector<std::string>& messages)
{
    if (!CanReadValues(file, n, line, messages))
        return false;
    // Only blanks, tabs, signs and digits are kept, so other characters vanish before splitting:
    // "12;7 3" becomes "127 3".
    for (const char c : file.ReadLine())
        if (c == '\t' || c == ' ' || IsSignOrDigit(c))
            line += c;
    line = std::string(TrimText(line));
    return ReadFields(line, n, [&](int k, std::string_view field) {
        const auto value = ParseDouble(field);
        if (!value)
            return false;
        const double rounded = std::nearbyint(*value);
        // A value that rounds outside the int range fails its field instead of reaching the cast.
        if (!(rounded >= INT_MIN && rounded <= INT_MAX))
            return false;
        values[k] = int(rounded);
        return true;
    });
}

bool ReadIntToken(TTextCursor& file, int& value, bool& eol)
{
    value = 0;
    // Only one line is skipped, and the scan then reads and drops characters up to the first sign
    // or digit of the current line.
    if (file.Eoln())
        file.SkipLine();
    char c = 0;
    std::string token;
    while (file.ReadChar(c)) {
        if (IsSignOrDigit(c)) {
            token += c;
            break;
        }
    }
    if (!token.empty()) {
        // The character that ends the token is read and dropped, so a following call starts after
        // it, and eol tells whether the line has anything left.
        while (file.ReadChar(c) && IsSignOrDigit(c))
            token += c;
    }
    eol = file.Eoln();
    int parsed = 0;
    // An empty token, from a line with no sign or digit, fails here with value left at 0.
    if (!ParseIntField(token, parsed))
        return false;
    value = parsed;
    return true;
}

std::string IntToStrHelper(int value) { return FormatInt(value); }

std::vector<std::string_view> SplitFields(std::string_view text)
{
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !IsBlank(text[i]))
            ++i;
        if (i > start)
            fields.push_back(text.substr(start, i - start));
    }
    return fields;
}

bool ParseIntField(std::string_view field, int& value)
{
    // Surrounding blanks are refused rather than trimmed, and the parsed value must also fit in
    // int.
    if (field.empty() || IsBlank(field.front()) || IsBlank(field.back()))
        return false;
    const auto parsed = ParseInt(field);
    if (!parsed || *parsed < INT_MIN || *parsed > INT_MAX)
        return false;
    value = int(*parsed);
    return true;
}

}  // namespace qv
