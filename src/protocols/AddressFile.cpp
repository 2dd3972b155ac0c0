/*
 * Reads an ADR address file into a TSpread and finds that file in a folder. TAddressReader
 * consumes the text in a fixed order: a header line with the cable and take-out counts and an
 * optional description, a settings line with the spacing factor and roll-along moves, the
 * electrode count, and then the electrodes. Electrodes come in one of two layouts, chosen by
 * whether the first electrode line contains a '-'. Each failure appends a message and returns
 * false, and ReadAddressFileAt stores that outcome in Ok. ReadAddressFile resolves the name
 * case-insensitively before reading.
 */
#include "protocols/AddressFile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <system_error>

#include "model/MMCommon.h"
#include "model/NumberFormat.h"
#include "model/TextFile.h"
#include "protocols/TextTokenReader.h"

namespace qv {

namespace {

// One read of one file; every failure leaves a message that names the file
// and, where there is one, the line.
class TAddressReader {
public:
    // r and s refer into the caller's result, so the reader must not outlive it.
    explicit TAddressReader(TAddressFileRead& result) : r(result), s(result.Spread) {}

    bool Read(const std::filesystem::path& file);

private:
    std::string FileText() const { return r.Name + ".ADR"; }
    std::string Where(int line) const { return "Line " + FormatInt(line) + " of " + FileText(); }
    // Always returns false, so callers can return its result directly; a line of 0 leaves out the
    // "Line n of" prefix.
    bool FormatError(int line, const std::string& detail)
    {
        r.Messages.push_back("ERROR: Address file format error in " + FileText() + "!\n" +
                             (line > 0 ? Where(line) + ": " : std::string()) + detail);
        return false;
    }
    // The next line that is not blank, and where it stands; nothing at the end.
    std::optional<std::string> NextContentLine(int& line)
    {
        while (!m_file.Eof()) {
            // The line number is taken before reading, so it is the returned line's own number; at
            // the end it is where the cursor stopped.
            line = m_file.LineNumber();
            std::string text = m_file.ReadLine();
            if (!TrimText(text).empty())
                return text;
        }
        line = m_file.LineNumber();
        return std::nullopt;
    }
    bool CheckAddressRange(int i, int line)
    {
        if (s.Addr[i] >= 0 && s.Addr[i] <= MaxSwitchAddress)
            return true;
        r.Messages.push_back("Address file error!  Check address " + IntToStrHelper(i) + "\n" + Where(line) +
                             ": the switch address " + IntToStrHelper(s.Addr[i]) + " is not in 0 to " +
                             IntToStrHelper(MaxSwitchAddress) + ".");
        return false;
    }
    bool ParseAddressLine(int i, const std::string& text);
    bool ReadHeader();
    bool ReadSettings();
    bool ReadDashLayout(const std::string& first, int firstLine);
    bool ReadPlainLayout(const std::string& first, int firstLine);

    TAddressFileRead& r;
    TSpread& s;
    TTextCursor m_file;
    int m_headerLine = 0;
};

bool TAddressReader::Read(const std::filesystem::path& file)
{
    r.Log.push_back("Reading address file: " + FileText());
    std::error_code ec;
    // A size error, a path that is not a regular file and a failed read all end up in the same
    // "not found" message.
    const auto size = std::filesystem::file_size(file, ec);
    std::string bytes;
    if (!ec && std::filesystem::is_regular_file(file, ec)) {
        // The size is checked before any bytes are read, and it is reported as a format error
        // without a line.
        if (size > MaxAddressFileBytes)
            return FormatError(0, "The file is larger than " + FormatInt(MaxAddressFileBytes >> 20) +
                                      " MB; an address file holds at most " +
                                      IntToStrHelper(MaxAddressFileElectrodes) + " electrodes.");
        try {
            bytes = ReadFileBytes(file);
        } catch (const EFileError&) {
            ec = std::make_error_code(std::errc::io_error);
        }
    } else {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    }
    if (ec) {
        r.Messages.push_back("ERROR: The address file " + FileText() + " not found!");
        return false;
    }
    m_file = TTextCursor(DecodeText(bytes));

    if (!ReadHeader() || !ReadSettings())
        return false;

    int line = 0;
    // Index 0 is filled as a placeholder; electrodes occupy indices 1 to nElec.
    s.Addr[0] = 0;
    s.Location[0] = "0-0";
    const auto count = NextContentLine(line);
    const auto countFields = count ? SplitFields(*count) : std::vector<std::string_view>();
    // Only the first field of the count line is parsed; anything after it is ignored.
    if (countFields.empty() || !ParseIntField(countFields[0], s.nElec))
        return FormatError(line, "the number of electrodes is missing or not an integer.");
    r.Log.push_back("Total no of electrodes: " + IntToStrHelper(s.nElec));
    if (s.nElec > MaxAddressFileElectrodes) {
        r.Messages.push_back("The number of electrodes exceed the maximum " +
                             IntToStrHelper(MaxAddressFileElectrodes) + "!\n" + Where(line) + ": " +
                             IntToStrHelper(s.nElec) + " electrodes.");
        return false;
    }
    if (s.nElec < 1)
        return FormatError(line, "the number of electrodes must be at least 1.");
    // This overrides the nOneLine that ReadHeader set: a line layout counts all electrodes along
    // one line.
    s.nOneLine = r.Grid ? s.nEach : s.nElec;

    const auto first = NextContentLine(line);
    if (!first)
        return FormatError(line, "the file ends before the first electrode.");
    // A '-' anywhere in the first electrode line selects the layout for the whole file.
    if (first->find('-') != std::string::npos)
        return ReadDashLayout(*first, line);
    return ReadPlainLayout(*first, line);
}

bool TAddressReader::ReadHeader()
{
    TLineReals values;
    std::string text;
    int line = m_file.LineNumber();
    // If the first line fails to yield two numbers, it is taken as a comment and the next line is
    // tried; the log keeps the text of that second line.
    bool ok = ReadRealsFromLine(m_file, 2, values, text, r.Messages);
    if (!ok) {
        // The first line may be a comment.
        line = m_file.LineNumber();
        ok = ReadRealsFromLine(m_file, 2, values, text, r.Messages);
        r.Log.push_back(text);
        if (!ok)
            return FormatError(line, "the number of cables and of take-outs per cable are missing.");
    }
    int rounded[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        // values is indexed from 1. Counts are rounded to the nearest integer, and anything
        // outside int range, including NaN, fails the range test.
        const double v = std::nearbyint(values[k + 1]);
        // "*" (missing) cannot stand for a count.
        if (values[k + 1] == MissingReal || !(v >= INT_MIN && v <= INT_MAX))
            return FormatError(line, "the number of cables and of take-outs per cable must be numbers.");
        rounded[k] = int(v);
    }
    const auto brace = text.find('{');
    const auto slashes = text.find("//");
    // A description in braces takes precedence over one after "//"; without a closing brace it
    // runs to the end of the line.
    if (brace != std::string::npos) {
        std::string_view description = TrimText(std::string_view(text).substr(brace + 1));
        description = TrimText(description.substr(0, description.find('}')));
        s.DescritionStr = std::string(description);
    } else if (slashes != std::string::npos) {
        s.DescritionStr = std::string(TrimText(std::string_view(text).substr(slashes + 2)));
    }
    s.nSections = rounded[0];
    s.nEach = rounded[1];
    s.nOneLine = s.nEach;
    r.Log.push_back("No of cables: " + IntToStrHelper(s.nSections) +
                    "  Take-outs per cable: " + IntToStrHelper(s.nEach));
    m_headerLine = line;
    return true;
}

bool TAddressReader::ReadSettings()
{
    int line = 0;
    const auto text = NextContentLine(line);
    const auto fields = text ? SplitFields(*text) : std::vector<std::string_view>();
    if (fields.size() < 2 || !ParseIntField(fields[0], s.a_mult) || !ParseIntField(fields[1], s.RollalongX))
        return FormatError(line, "the spacing step factor and the roll-along move must be integers.");
    // A roll-along move of 0 in X marks a grid and makes a third field, the move in Y, mandatory.
    s.nActEach = s.RollalongX + 1;
    r.Grid = s.RollalongX == 0;
    s.RollalongY = 0;
    if (r.Grid && (fields.size() < 3 || !ParseIntField(fields[2], s.RollalongY)))
        return FormatError(line, "a roll-along move of 0 in X must be followed by the move in Y (an integer).");
    s.a = 0;
    r.Log.push_back("Electrode spacing step factor: " + FormatGeneral(s.a_mult) + "   " + "Roll-along move: " +
                    FormatGeneral(s.RollalongX) + ", " + FormatGeneral(s.RollalongY));
    // Positions on a grid are counted along lines of nEach electrodes.
    if (r.Grid && s.nEach < 1)
        return FormatError(m_headerLine, "a grid needs at least one take-out per cable.");
    return true;
}

bool TAddressReader::ParseAddressLine(int i, const std::string& text)
{
    // The first field (the electrode number) is not used; then the address and
    // the location, and the rest of the line must hold a "-".
    const auto fields = SplitFields(text);
    // In "3 17 2-5" the 3 is ignored, 17 becomes the address and "2-5" the location; the '-' may
    // appear in any field from the third on, not necessarily in the location.
    if (fields.size() < 3 || !ParseIntField(fields[1], s.Addr[i]))
        return false;
    if (std::none_of(fields.begin() + 2, fields.end(),
                     [](std::string_view f) { return f.find('-') != std::string_view::npos; }))
        return false;
    s.Location[i] = std::string(fields[2]);
    return true;
}

bool TAddressReader::ReadDashLayout(const std::string& first, int firstLine)
{
    const std::string expected = "expected an electrode number, a switch address and a location such as 1-1.";
    // The first electrode line was already consumed by Read, so it is parsed here before the loop
    // reads the rest.
    if (!ParseAddressLine(1, first))
        return FormatError(firstLine, expected);
    if (!CheckAddressRange(1, firstLine))
        return false;
    for (int i = 2; i <= s.nElec; ++i) {
        int line = 0;
        const auto text = NextContentLine(line);
        if (!text)
            return FormatError(line, "the file ends before electrode " + IntToStrHelper(i) + " of " +
                                         IntToStrHelper(s.nElec) + ".");
        if (!ParseAddressLine(i, *text))
            return FormatError(line, expected);
        if (!CheckAddressRange(i, line))
            return false;
    }
    return true;
}

bool TAddressReader::ReadPlainLayout(const std::string& first, int firstLine)
{
    // The plain layout lists every address first, one per line and each taken from its first
    // field, and then every location.
    const auto addressOf = [&](int i, const std::string& text, int line) {
        const auto fields = SplitFields(text);
        if (fields.empty() || !ParseIntField(fields[0], s.Addr[i]))
            return FormatError(line, "the switch address of electrode " + IntToStrHelper(i) +
                                         " is not an integer.");
        return CheckAddressRange(i, line);
    };
    if (!addressOf(1, first, firstLine))
        return false;
    for (int i = 2; i <= s.nElec; ++i) {
        int line = 0;
        const auto text = NextContentLine(line);
        if (!text)
            return FormatError(line, "the file ends before the switch address of electrode " +
                                         IntToStrHelper(i) + " of " + IntToStrHelper(s.nElec) + ".");
        if (!addressOf(i, *text, line))
            return false;
    }
    for (int i = 1; i <= s.nElec; ++i) {
        if (m_file.Eof())
            return FormatError(m_file.LineNumber(), "the file ends before the location of electrode " +
                                                        IntToStrHelper(i) + " of " + IntToStrHelper(s.nElec) +
                                                        ".");
        // Locations are read line by line without skipping blank lines, so a blank line becomes an
        // empty location.
        s.Location[i] = std::string(TrimText(m_file.ReadLine()));
    }
    return true;
}

}  // namespace

std::filesystem::path FindAddressFile(const std::filesystem::path& folder, const std::string& name)
{
    const std::string wanted = name + ".ADR";
    std::error_code ec;
    // An exact name match is tried first, without scanning the folder.
    if (std::filesystem::is_regular_file(folder / wanted, ec))
        return folder / wanted;
    std::vector<std::string> matches;
    // A directory error ends the scan, and whatever matched so far is kept.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string candidate = it->path().filename().string();
        if (SameTextIgnoringCase(candidate, wanted) && it->is_regular_file(ec))
            matches.push_back(candidate);
    }
    if (matches.empty())
        return {};
    // Sorting makes the choice among case variants such as "A.ADR" and "a.adr" independent of
    // directory order.
    std::sort(matches.begin(), matches.end());
    return folder / matches.front();
}

TAddressFileRead ReadAddressFile(const std::filesystem::path& folder, const std::string& name)
{
    // A name that is not a plain file name would reach outside the folder:
    // such a file is not found.
    const bool plain = !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
    // When no file matches, a path is still built from the name, so the reader reports it as not
    // found; a name that is not plain gives an empty path, which fails the same way.
    std::filesystem::path file = plain ? FindAddressFile(folder, name) : std::filesystem::path();
    if (file.empty() && plain)
        file = folder / (name + ".ADR");
    return ReadAddressFileAt(file, name);
}

TAddressFileRead ReadAddressFileAt(const std::filesystem::path& file, const std::string& name)
{
    TAddressFileRead result;
    result.Name = name;
    result.File = file;
    TAddressReader reader(result);
    result.Ok = reader.Read(file);
    return result;
}

// "3-12" gives cable 3; a location with no '-' or a part before the '-' that is not an integer
// gives cable 0.
int CableOfLocation(const std::string& location)
{
    const auto dash = location.find('-');
    if (dash == std::string::npos)
        return 0;
    int cable = 0;
    if (!ParseIntField(TrimText(std::string_view(location).substr(0, dash)), cable))
        return 0;
    return cable;
}

}  // namespace qv
