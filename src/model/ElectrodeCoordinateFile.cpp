/*
 * Parses the two electrode-coordinate text formats into position arrays. Each line is split into
 * fields separated by blanks or tabs. Bad fields or structure throw ECoordinateFileError, with a
 * 1-based line number where a single line is at fault. The .xyz reader checks the layout count on
 * the first line against the task kind and the number of lines. It then walks the lines, opening a
 * layout at each name line and appending points to the newest one. The .txt reader makes one pass;
 * header lines set flags that decide how later point lines are read and which array they go into.
 */
#include "model/ElectrodeCoordinateFile.h"

#include "model/NumberFormat.h"
#include "model/TextFile.h"

namespace qv {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Runs of separators count as one, and leading or trailing ones give no empty fields, so "  1\t 2
// " yields "1" and "2".
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

std::string_view TrimLeft(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

bool IsBlankLine(std::string_view line) { return TrimLeft(line).empty(); }

[[noreturn]] void Fail(std::size_t lineIndex, const std::string& problem)
{
    // Callers pass 0-based indexes; the message shows them 1-based.
    throw ECoordinateFileError("line " + FormatInt(static_cast<long long>(lineIndex + 1)) + ": " +
                               problem);
}

double Number(std::string_view field, std::size_t lineIndex)
{
    const auto value = ParseDouble(field);
    if (!value)
        Fail(lineIndex, "\"" + std::string(field) + "\" is not a number");
    return *value;
}

bool IsInteger(std::string_view field) { return ParseInt(field).has_value(); }

}  // namespace

std::vector<TCoordinateFileLayout> ParseXYZCoordinates(std::string_view text, bool tomography)
{
    std::vector<std::string> lines = SplitLines(text);
    // Dropping trailing blank lines first keeps a final newline out of linesLeft; any blank line
    // left after this is an error below.
    while (!lines.empty() && IsBlankLine(lines.back()))
        lines.pop_back();
    if (lines.empty())
        throw ECoordinateFileError("the file is empty");

    const auto count = ParseInt(lines[0]);
    if (!count)
        Fail(0, "\"" + lines[0] + "\" is not a number of layouts");
    const long long linesLeft = static_cast<long long>(lines.size()) - 1;
    // Each layout needs at least its name line, so with 3 lines after the count at most 3 layouts
    // are possible.
    if (*count < 1 || *count > linesLeft)
        Fail(0, "the number of layouts " + FormatInt(*count) + " is not between 1 and " +
                    FormatInt(linesLeft) + ", the number of lines that follow");
    if (tomography ? *count < 2 : *count != 1)
        Fail(0, tomography ? "a tomography task takes two or more layouts"
                           : "a task that is not a tomography task takes one layout");

    std::vector<TCoordinateFileLayout> layouts;
    layouts.reserve(static_cast<std::size_t>(*count));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const auto fields = Fields(line);
        if (fields.empty())
            Fail(i, "an empty line inside a layout");
        if (i == 1 || !IsInteger(fields[0])) {
            if (static_cast<long long>(layouts.size()) == *count)
                Fail(i, "the file holds more than " + FormatInt(*count) + " layouts");
            // The whole line, not just its first field, becomes the layout name.
            layouts.push_back({line, {}});
            continue;
        }
        // The index field is skipped and fields after the fourth are ignored.
        if (fields.size() < 4)
            Fail(i, "a point needs an index and three coordinates");
        layouts.back().points.push_back(
            {Number(fields[1], i), Number(fields[2], i), Number(fields[3], i)});
    }
    // Too few name lines is only known once every line has been read, so this message names no
    // line.
    if (static_cast<long long>(layouts.size()) != *count)
        throw ECoordinateFileError("the file holds " + FormatInt(static_cast<long long>(layouts.size())) +
                                   " layouts instead of " + FormatInt(*count));
    return layouts;
}

TTXTCoordinates ParseTXTCoordinates(std::string_view text)
{
    TTXTCoordinates result;
    const std::vector<std::string> lines = SplitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = TrimLeft(lines[i]);
        // Leading blanks are trimmed first, so indented comments and headers are still recognised.
        if (line.empty() || line.front() == ';')
            continue;
        // A header affects only the lines after it. Points already read keep the column count and
        // the array they were read with, and neither flag is ever cleared.
        if (line.front() == '#') {
            const auto words = Fields(line.substr(1));
            auto lower = [](std::string_view word) {
                std::string out(word);
                for (char& c : out) {
                    if (c >= 'A' && c <= 'Z')
                        c = static_cast<char>(c - 'A' + 'a');
                }
                return out;
            };
            // Words are lower-cased before comparing, so "#Horizontal" matches. The "hor" test is
            // made first, so "#hor x y z" sets only the horizontal flag.
            if (!words.empty() && lower(words[0]).starts_with("hor"))
                result.isHorizontal = true;
            else if (words.size() == 3 && lower(words[0]) == "x" && lower(words[1]) == "y" &&
                     lower(words[2]) == "z")
                result.threeColumns = true;
            continue;
        }
        const auto fields = Fields(line);
        const std::size_t columns = result.threeColumns ? 3 : 2;
        // The field count must match exactly; an extra column is an error, not ignored.
        if (fields.size() != columns)
            Fail(i, "a point needs " + FormatInt(static_cast<long long>(columns)) + " numbers, the line has " +
                        FormatInt(static_cast<long long>(fields.size())) + " fields");
        TPosition point;
        point.X = Number(fields[0], i);
        if (result.threeColumns) {
            point.Y = Number(fields[1], i);
            point.Z = Number(fields[2], i);
        } else {
            // In two-column mode the second number is the elevation and is stored as Z; Y is not
            // assigned here.
            point.Z = Number(fields[1], i);
        }
        (result.isHorizontal ? result.horizontal : result.alongCable).push_back(point);
    }
    return result;
}

}  // namespace qv
