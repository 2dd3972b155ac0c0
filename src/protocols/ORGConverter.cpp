#include "protocols/ORGConverter.h"

#include <system_error>

#include "model/NumberFormat.h"
#include "model/TextFile.h"
#include "protocols/FocusDepth.h"
#include "protocols/ReadWriteXML.h"
#include "protocols/TextTokenReader.h"

namespace qv {

namespace {

// Protocol files hold up to a few hundred thousand measurements; anything
// far larger is not one.
constexpr std::uintmax_t MaxProtocolFileBytes = 64u << 20;
// The electrode count the checks use when the address file is missing.
constexpr int UnknownElectrodeCount = 9999;

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The input file's folder as text with a trailing '/', for messages; a file given without a folder
// yields an empty text rather than "/".
std::string FolderText(const std::filesystem::path& file)
{
    std::string folder = file.parent_path().string();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// Compares the paths after weakly_canonical resolves ".." and links, so two spellings of one
// location count as the same file; when either cannot be resolved, only the plain paths are
// compared.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code ec1, ec2;
    const auto ca = std::filesystem::weakly_canonical(a, ec1);
    const auto cb = std::filesystem::weakly_canonical(b, ec2);
    if (ec1 || ec2)
        return a == b;
    return ca == cb;
}

// Two of the electrodes are the same one; remote electrodes (0) are many
// and never count.
bool UsesElectrodeTwice(int oldCode, int A, int B, int M, int N)
{
    // Old code 4 only compares each current electrode with its own potential partner (A with M, B
    // with N); for example A=3, M=3 is a reuse while A=3, N=3 is not.
    if (oldCode == 4)
        return (A == M && A != 0) || (B == N && B != 0);
    // The other listed codes compare all six pairings of the four electrodes; code 0, codes above
    // 15 and negative codes never count as a reuse.
    if ((oldCode >= 1 && oldCode <= 3) || (oldCode >= 5 && oldCode <= 15)) {
        const int e[4] = {A, B, M, N};
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                if (e[i] != 0 && e[i] == e[j])
                    return true;
    }
    return false;
}

// The old codes whose seven-channel pairs get a Focus point and whose duplicate electrodes are
// reported and left out.
bool HasFocus(int oldCode) { return (oldCode >= 1 && oldCode <= 11) || oldCode == 15; }

class TORGRun {
public:
    TORGRun(const TORGConversion& options, TORGConversionResult& result) : o(options), r(result) {}
    void Run();

private:
    // Line numbers are 1-based, since Run passes each line's index plus one.
    std::string LineText(int line) const { return "line " + IntToStrHelper(line) + " in input file"; }
    void Visible(std::string text) { r.Log.push_back(std::move(text)); }
    void Hidden(std::string text) { r.HiddenLog.push_back(std::move(text)); }
    // Both electrodes are tested so that each out-of-range one gets its own hidden note; 0
    // (remote) is in range, and the upper bound is the address file's electrode count, or 9999
    // without that file.
    bool CheckElectrodeRange(int a, int b)
    {
        bool ok = true;
        for (const int e : {a, b}) {
            if (e < 0 || e > m_nElec) {
                Hidden("ERROR: Electrode no out of range (" + IntToStrHelper(e) + ")!");
                m_invalidNumber = true;
                ok = false;
            }
        }
        return ok;
    }
    // Only messages sent through here count into r.Errors; the hidden range notes do not.
    void Error(std::string text)
    {
        ++r.Errors;
        Visible(std::move(text));
    }
    void InvalidPotential(int line)
    {
        Error("ERROR: Invalid potential electrode on " + LineText(line) + "!");
    }
    void ConvertLine(const std::string& text, int line);
    // One receiver pair that counts: logged, checked and, when sound, written.
    void ReceiverPair(int A, int B, bool currentOk, int M, int N, int line, const std::string& note,
                      std::string& echo);
    void OpenMeasureFor(int A, int B);
    bool ReadChannels(const std::vector<std::string>& lines);

    const TORGConversion& o;
    TORGConversionResult& r;
    XmlLineFile m_xml;
    int m_oldCode = 0;
    int m_relay = 0;
    int m_channels = 0;
    int m_nElec = UnknownElectrodeCount;
    bool m_invalidNumber = false;
    bool m_addressMissing = false;
    bool m_measureOpen = false;
    std::string m_lastCurrentPair;
};

bool TORGRun::ReadChannels(const std::vector<std::string>& lines)
{
    TTextCursor first(std::vector<std::string>(lines.begin(), lines.begin() + std::min<std::size_t>(1, lines.size())));
    TLineInts values{};
    std::string text;
    const bool all = ReadIntsFromLine(first, 3, values, text, r.Messages);
    m_oldCode = values[1];
    if (all) {
        m_relay = values[2];
        m_channels = values[3];
    } else {
        // Without the counts, the fields of the first measurement line tell.
        TTextCursor third(std::vector<std::string>{lines.size() > 2 ? lines[2] : std::string()});
        int count = 0;
        bool eol = false;
        int value = 0;
        while (!eol) {
            if (ReadIntToken(third, value, eol))
                ++count;
        }
        m_relay = count;
        m_channels = (count - 2) / 2;
    }
    Visible("Input array code (old Ombe Imaging System): " + IntToStrHelper(m_oldCode));
    Visible("Relay channels: " + IntToStrHelper(m_relay));
    Visible("Measuring channels: " + IntToStrHelper(m_channels));
    Visible("Output array code (Res2dinv compatible): " + IntToStrHelper(ArrayCodeOfOldCode(m_oldCode)));
    if (m_channels < 1 || (m_channels > 4 && m_channels != 7)) {
        r.Messages.push_back("ERROR: No of channels in input protocol file not supported!");
        return false;
    }
    return true;
}

void TORGRun::Run()
{
    // Checked before anything is read, so a run cannot overwrite its own input.
    if (SameFile(o.OrgFile, o.ProtocolFile)) {
        r.Messages.push_back("ERROR: Output protocol name cannot be same as input protocol name!");
        return;
    }
    std::string bytes;
    try {
        std::error_code ec;
        // file_size returns the largest uintmax_t on error, so the !ec test keeps an unreadable
        // size from passing as too large; ReadFileBytes then reports the real fault.
        if (std::filesystem::file_size(o.OrgFile, ec) > MaxProtocolFileBytes && !ec) {
            r.Messages.push_back("ERROR: " + o.OrgFile.string() + " is larger than " +
                                 FormatInt(MaxProtocolFileBytes >> 20) + " MB and is no protocol file.");
            return;
        }
        bytes = ReadFileBytes(o.OrgFile);
    } catch (const EFileError& e) {
        r.Messages.push_back(std::string("ERROR: ") + e.what());
        return;
    }
    // The text is decoded and split once: lines[0] and lines[1] are the header, and measurements
    // start at index 2.
    const std::vector<std::string> lines = SplitLines(DecodeText(bytes));
    Hidden(o.OrgFile.string());
    Visible(o.ProtocolFile.string());
    if (!ReadChannels(lines))
        return;

    // Line 2: the address file's name (as written: a file name may hold any
    // character) and a description.
    const std::string_view second = TrimText(lines.size() > 1 ? std::string_view(lines[1]) : std::string_view());
    Hidden(FilteredLine(second));
    const auto fieldEnd = second.find_first_of(" \t");
    const std::string_view firstField = second.substr(0, fieldEnd);
    // The address name is the first field up to its first '.'; for example "SPREAD1.ADR Test"
    // gives "SPREAD1", which is looked up as an address file and written as SpreadFile
    // "SPREAD1.xml".
    const std::string addressName(firstField.substr(0, firstField.find('.')));
    std::string description =
        fieldEnd == std::string_view::npos ? std::string() : std::string(TrimText(FilteredLine(second.substr(fieldEnd + 1))));
    if (description.empty())
        description = "A description of the protocol can be written here";

    const std::filesystem::path folder = o.OrgFile.parent_path();
    // The address reader's messages are shown while its log stays hidden; without the file the run
    // goes on with m_nElec left at 9999.
    TAddressFileRead address = ReadAddressFile(folder, addressName);
    for (auto& line : address.Log)
        Hidden(std::move(line));
    for (auto& message : address.Messages)
        r.Messages.push_back(std::move(message));
    if (address.Ok) {
        m_nElec = address.Spread.nElec;
    } else {
        r.Messages.push_back("ERROR: Failed to read " + FolderText(o.OrgFile) + addressName + ".ADR" +
                             "! Cannot check that protocol matches address file!");
        m_addressMissing = true;
    }

    const std::string saveName = o.ProtocolFile.filename().string();
    m_xml.WriteLine(XmlDeclaration);
    WriteOpenTag(m_xml, "Protocol");
    // The protocol's Name is the output file name up to its first '.'.
    WriteStrElement(m_xml, "Name", saveName.substr(0, saveName.find('.')));
    WriteStrElement(m_xml, "Description", description);
    WriteIntElement(m_xml, "Arraycode", ArrayCodeOfOldCode(m_oldCode));
    WriteStrElement(m_xml, "SpreadFile", addressName + ".xml");
    WriteOpenTag(m_xml, "Sequence");
    Visible("AddressFile: " + addressName);

    // Every line from the third on is passed to ConvertLine, blank ones included, and ConvertLine
    // skips those itself.
    for (std::size_t i = 2; i < lines.size(); ++i)
        ConvertLine(lines[i], int(i) + 1);

    // The last Measure is closed only here, because OpenMeasureFor closes one only when a new
    // current pair starts.
    if (m_measureOpen)
        WriteCloseTag(m_xml, "Measure");
    m_xml.WriteEmptyLine();
    WriteCloseTag(m_xml, "Sequence");
    WriteCloseTag(m_xml, "Protocol");

    Visible("No of measurements in created protocol file = " + IntToStrHelper(r.Measurements));
    Visible("No of errors detected in protocol file = " + IntToStrHelper(r.Errors));
    try {
        // Written is set only once Save returns; a failed save leaves it false and skips the
        // summary messages below.
        m_xml.Save(o.ProtocolFile);
        r.Written = true;
    } catch (const EFileError& e) {
        r.Messages.push_back(std::string("ERROR: ") + e.what());
        return;
    }
    if (m_invalidNumber)
        r.Messages.push_back("ERROR: One or more invalid electrode number(s) were detected!\n"
                             "Invalid electrode numbers were excluded from the XML-format protocol.");
    // Errors without any invalid electrode number are reported as duplicate use; when invalid
    // numbers were seen, only the invalid-number message is given.
    if (r.Errors > 0 && !m_invalidNumber)
        r.Messages.push_back("ERROR: One or more cases of duplicate use electrodes were detected!\n"
                             "Invalid electrode combinations were excluded from the XML-format protocol.");
    if (m_addressMissing)
        r.Messages.push_back("WARNING: Associated address file not found, cannot check that electrode numbers "
                             "are within range. Check for errors!");
    if (r.Measurements == 0)
        r.Messages.push_back("WARNING: The created protocol file holds no measurements.");
}

// The new pair is compared only with the last current pair written, so consecutive written pairs
// with the same A and B share one Measure; for example lines starting "1 2", "1 2", "3 4" give two
// Measure elements.
void TORGRun::OpenMeasureFor(int A, int B)
{
    const std::string pair = IntToStrHelper(A) + " " + IntToStrHelper(B);
    if (m_measureOpen && pair == m_lastCurrentPair)
        return;
    if (m_measureOpen)
        WriteCloseTag(m_xml, "Measure");
    m_xml.WriteEmptyLine();
    WriteOpenTag(m_xml, "Measure");
    // Old codes 14 and 255 get no Tx element in their Measure.
    if (m_oldCode != 14 && m_oldCode != 255)
        WriteStrElement(m_xml, "Tx", pair);
    m_measureOpen = true;
    m_lastCurrentPair = pair;
}

void TORGRun::ReceiverPair(int A, int B, bool currentOk, int M, int N, int line, const std::string& note,
                           std::string& echo)
{
    // Every pair handed in is echoed and logged before any check, so the hidden echo shows the
    // input even for pairs that are left out.
    echo += "\t" + IntToStrHelper(M) + "\t" + IntToStrHelper(N);
    Visible(IntToStrHelper(A) + " " + IntToStrHelper(B) + " " + IntToStrHelper(M) + " " + IntToStrHelper(N));
    const bool inRange = CheckElectrodeRange(M, N);
    // With seven channels, an out-of-range potential is only noted in the hidden log and is not
    // counted as an error.
    if (!inRange && m_channels != 7)
        InvalidPotential(line);
    // A bad current pair still lets its potential pairs be echoed and range-checked, but nothing
    // is written for them.
    if (!inRange || !currentOk)
        return;
    const bool sevenChannels = m_channels == 7;
    // A pair that uses an electrode twice is no measurement: it is left out.
    if (UsesElectrodeTwice(m_oldCode, A, B, M, N)) {
        // With seven channels, a reuse is reported and left out only for codes that have a Focus;
        // for other codes the pair is written as it is, with no message.
        if (sevenChannels) {
            if (HasFocus(m_oldCode))
                Error("ERROR: En electrode is used for more than one function on " + LineText(line) + "!");
        } else {
            Error("ERROR: En electrode is used for more than one function on " + LineText(line) + " " +
                  o.OrgFile.string());
        }
        if (!sevenChannels || HasFocus(m_oldCode))
            return;
    }
    OpenMeasureFor(A, B);
    WriteOpenTag(m_xml, "Rx");
    m_xml.WriteLine(IntToStrHelper(M) + " " + IntToStrHelper(N));
    // The Focus point comes from ElectrodeGeometry of all four electrodes and is written only for
    // seven-channel files with a Focus code.
    if (sevenChannels && HasFocus(m_oldCode)) {
        const TFocusPoint focus = ElectrodeGeometry(A, B, M, N);
        WriteOpenTag(m_xml, "Focus");
        WriteFloatElement(m_xml, "X", focus.X);
        WriteFloatElement(m_xml, "Z", focus.Z);
        WriteCloseTag(m_xml, "Focus");
    }
    if (!note.empty())
        WriteStrElement(m_xml, "Note", note);
    WriteCloseTag(m_xml, "Rx");
    // Counts receiver pairs written, not Measure elements.
    ++r.Measurements;
}

void TORGRun::ConvertLine(const std::string& text, int line)
{
    // Lines holding only blanks are skipped with no message and no echo.
    if (TrimText(text).empty())
        return;
    TTextCursor cursor(std::vector<std::string>{text});
    int A = 0, B = 0;
    bool eol = false;
    // The && stops at the first unreadable token, so B is not read when A fails, and an unread
    // value stays 0.
    const bool currentRead = ReadIntToken(cursor, A, eol) && ReadIntToken(cursor, B, eol);
    const bool currentOk = currentRead && CheckElectrodeRange(A, B);
    if (!currentOk) {
        // Only an unreadable current pair is marked as an invalid number here; an out-of-range one
        // was already marked by CheckElectrodeRange.
        if (!currentRead)
            m_invalidNumber = true;
        Error("ERROR: Invalid current electrode on " + LineText(line) + "!");
    }
    std::string echo = IntToStrHelper(A) + "\t" + IntToStrHelper(B);

    if (m_channels == 7) {
        // Eight potential electrodes separated by blanks and tabs, then the note.
        std::string rest;
        char c = 0;
        // The rest of the line is copied so that the eight fields can be split on blanks and tabs
        // by hand.
        while (cursor.ReadChar(c))
            rest += c;
        std::string_view remaining = rest;
        // Only P[1] to P[8] are used; P[0] stays 0.
        int P[9] = {};
        for (int k = 1; k <= 8; ++k) {
            remaining = TrimText(remaining);
            const auto end = remaining.find_first_of(" \t");
            // substr(0, npos) takes all that remains when the field is the last one on the line.
            if (remaining.empty() || !ParseIntField(remaining.substr(0, end), P[k])) {
                // A short or unreadable line measures nothing.
                m_invalidNumber = true;
                InvalidPotential(line);
                Hidden(echo);
                return;
            }
            remaining = end == std::string_view::npos ? std::string_view() : remaining.substr(end);
        }
        const std::string note(TrimText(remaining));
        // Adjacent fields form the seven pairs (P[k], P[k+1]); for example 5 6 7 8 0 0 0 0 gives
        // 5-6, 6-7 and 7-8, plus 8-0 for code 4, whose N may be 0. The note goes only with the
        // seventh pair, so it is dropped whenever that pair does not count.
        for (int k = 1; k <= 7; ++k) {
            const int M = P[k], N = P[k + 1];
            if (M > 0 && (N > 0 || m_oldCode == 4))
                ReceiverPair(A, B, currentOk, M, N, line, k == 7 ? note : std::string(), echo);
        }
    } else {
        for (int channel = 0; channel < m_channels; ++channel) {
            int M = 0, N = 0;
            // An unreadable pair skips just that channel, and a pair with both electrodes 0 is
            // neither written nor echoed.
            if (!ReadIntToken(cursor, M, eol) || !ReadIntToken(cursor, N, eol))
                continue;
            if (M > 0 || N > 0)
                ReceiverPair(A, B, currentOk, M, N, line, {}, echo);
        }
    }
    Hidden(echo);
}

}  // namespace

// Old codes without an entry give Arraycode 0.
int ArrayCodeOfOldCode(int oldCode)
{
    switch (oldCode) {
    case 1: return 1;
    case 4: return 2;
    case 5: return 3;
    case 6: return 6;
    case 10: return 7;
    case 11: return 11;
    case 15: return 15;
    default: return 0;
    }
}

std::string FilteredLine(std::string_view line)
{
    std::string kept;
    // Characters are tested one byte at a time, so every byte of a multi-byte UTF-8 character is
    // dropped.
    for (const char c : line) {
        if (c == '\t' || c == ' ' || c == '+' || c == ',' || c == '-' || c == '.' || (c >= '0' && c <= '9') ||
            c == ':' || c == ';' || IsAsciiLetter(c))
            kept += c;
    }
    return kept;
}

TORGConversionResult ConvertORGtoXML(const TORGConversion& options)
{
    TORGConversionResult result;
    // Each call uses a fresh TORGRun, which fills the result in place.
    TORGRun(options, result).Run();
    return result;
}

}  // namespace qv
