/*
 * Reads and writes INI settings text, keeping every line it does not change exactly as it was.
 * TIniText holds the file as a vector of raw lines and parses each line again on every lookup, so
 * no index can go stale after an edit. Each write checks names and values before it changes any
 * line. TIniFile adds the disk: each read loads the file anew, and each write goes through Update,
 * which locks the folder, loads, applies the change and replaces the file.
 */
#include "model/IniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <stdexcept>
#include <system_error>

#include "model/MMCommon.h"
#include "model/NumberFormat.h"
#include "model/TextFile.h"

namespace qv {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// Needs at least two characters, so a lone quote is never taken as a quoted value.
bool QuotedAsWhole(std::string_view v) { return v.size() >= 2 && IsQuote(v.front()) && v.front() == v.back(); }

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind Kind = LineKind::Other;
    std::string_view Name;   // section or key name
    std::string_view Value;  // key value, trimmed and unquoted
};

// Trimming happens before the section check, so "  [ A ]  " is the section "A". A "[" line without
// "]" is neither a section nor a key.
ParsedLine ParseLine(std::string_view line)
{
    ParsedLine p;
    const std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';')
        return p;
    if (t.front() == '[') {
        const auto close = t.find(']');
        if (close != std::string_view::npos) {
            p.Kind = LineKind::Section;
            // Only text up to the first "]" counts, so "[A] tail" names section "A".
            p.Name = Trim(t.substr(1, close - 1));
        }
        return p;
    }
    const auto eq = t.find('=');
    if (eq == std::string_view::npos)
        return p;
    p.Name = Trim(t.substr(0, eq));
    // "=x" has an empty name and is treated as an unrecognised line.
    if (p.Name.empty())
        return p;
    p.Kind = LineKind::Key;
    p.Value = Trim(t.substr(eq + 1));
    // Both ends must carry the same quote: "'a'" becomes "a", while "'a\"" stays as written.
    if (QuotedAsWhole(p.Value))
        p.Value = p.Value.substr(1, p.Value.size() - 2);
    return p;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n", 0) != std::string_view::npos || s.find('\0') != std::string_view::npos; }

bool HasOuterBlank(std::string_view s) { return !s.empty() && (IsBlank(s.front()) || IsBlank(s.back())); }

void Require(const std::string& problem, const char* what, std::string_view name)
{
    if (!problem.empty())
        throw std::invalid_argument(std::string("The ") + what + " name \"" + std::string(name) +
                                    "\" cannot be stored in a settings file: " + problem);
}

std::string StoredValue(std::string_view value)
{
    if (HasLineBreak(value))
        throw std::invalid_argument("A value with a line break cannot be stored in a settings file");
    // Quoting makes the value survive ParseLine's trim and unquote. " a" is stored as "\" a\"" and
    // reads back as " a"; "\"x\"" is stored as "\"\"x\"\"" and reads back as "\"x\"".
    if (HasOuterBlank(value) || QuotedAsWhole(value))
        return '"' + std::string(value) + '"';
    return std::string(value);
}

// Holds an exclusive lock on the file's folder while one writer reads,
// changes and replaces the file; the file itself cannot carry the lock,
// since every write replaces it with a new one.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& file)
    {
        std::filesystem::path folder = file.parent_path();
        // A bare file name has no parent, so the current directory is locked.
        if (folder.empty())
            folder = ".";
        m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // If the folder cannot be opened, m_fd stays -1 and the writer goes on without a lock.
        // flock is retried only while a signal interrupts it.
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);  // also releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

}  // namespace

// ---------------------------------------------------------------- TIniText

TIniText::TIniText(std::string_view text) : m_lines(SplitLines(text))
{
    for (std::string& line : m_lines) {
        const auto zero = line.find('\0');
        if (zero == std::string::npos)
            continue;
        const std::size_t before = line.size();
        // Erasing starts at the first zero byte, because the bytes before it are known to hold
        // none.
        line.erase(std::remove(line.begin() + static_cast<std::ptrdiff_t>(zero), line.end(), '\0'), line.end());
        m_droppedZeroBytes += static_cast<int>(before - line.size());
    }
}

std::string TIniText::ToText() const { return JoinLinesCrLf(m_lines); }

std::optional<TIniText::Span> TIniText::FindSection(std::string_view section) const
{
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const ParsedLine p = ParseLine(m_lines[i]);
        // The first matching header wins, so a later section with the same name is never reached
        // by lookups.
        if (p.Kind != LineKind::Section || !SameTextIgnoringCase(p.Name, section))
            continue;
        std::size_t end = i + 1;
        // The span ends at the next header of any name, so a section runs to the next "[...]" line
        // or to the end of the text.
        while (end < m_lines.size() && ParseLine(m_lines[end]).Kind != LineKind::Section)
            ++end;
        return Span{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> TIniText::FindKeyLine(const Span& span, std::string_view key) const
{
    // Starts after the header and returns the first match, so of duplicate keys the earliest one
    // is read and rewritten.
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        const ParsedLine p = ParseLine(m_lines[i]);
        if (p.Kind == LineKind::Key && SameTextIgnoringCase(p.Name, key))
            return i;
    }
    return std::nullopt;
}

std::optional<std::string> TIniText::Find(std::string_view section, std::string_view key) const
{
    const auto span = FindSection(section);
    if (!span)
        return std::nullopt;
    const auto line = FindKeyLine(*span, key);
    if (!line)
        return std::nullopt;
    return std::string(ParseLine(m_lines[*line]).Value);
}

std::string TIniText::ReadString(std::string_view section, std::string_view key, std::string_view deflt) const
{
    auto v = Find(section, key);
    return v ? std::move(*v) : std::string(deflt);
}

int TIniText::ReadInteger(std::string_view section, std::string_view key, int deflt) const
{
    const auto v = Find(section, key);
    if (!v)
        return deflt;
    const auto n = ParseInt(*v);
    // A parsed number outside int's range gives deflt rather than a truncated value.
    if (!n || *n < INT_MIN || *n > INT_MAX)
        return deflt;
    return int(*n);
}

bool TIniText::ReadBool(std::string_view section, std::string_view key, bool deflt) const
{
    // The default goes in as 1 or 0, so a missing or non-numeric key gives back deflt unchanged.
    return ReadInteger(section, key, deflt ? 1 : 0) != 0;
}

double TIniText::ReadFloat(std::string_view section, std::string_view key, double deflt) const
{
    const auto v = Find(section, key);
    return v ? ParseDoubleOr(*v, deflt) : deflt;
}

std::vector<std::string> TIniText::ReadSection(std::string_view section) const
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : ReadSectionPairs(section)) {
        bool seen = false;
        // Names are compared without regard to case, and the first spelling is kept. Keys "Foo",
        // "foo" and "Bar" give ["Foo", "Bar"].
        for (const auto& k : keys)
            seen = seen || SameTextIgnoringCase(k, key);
        if (!seen)
            keys.push_back(key);
    }
    return keys;
}

TIniPairs TIniText::ReadSectionPairs(std::string_view section) const
{
    TIniPairs pairs;
    const auto span = FindSection(section);
    if (!span)
        return pairs;
    for (std::size_t i = span->header + 1; i < span->end; ++i) {
        const ParsedLine p = ParseLine(m_lines[i]);
        if (p.Kind == LineKind::Key)
            pairs.emplace_back(p.Name, p.Value);
    }
    return pairs;
}

bool TIniText::SectionExists(std::string_view section) const { return FindSection(section).has_value(); }

bool TIniText::ValueExists(std::string_view section, std::string_view key) const
{
    return Find(section, key).has_value();
}

// Checks run in a fixed order, and only the first problem found is reported.
std::string TIniText::SectionProblem(std::string_view section)
{
    if (section.empty())
        return "it is empty";
    if (HasLineBreak(section))
        return "it contains a line break";
    if (section.find(']') != std::string_view::npos)
        return "it contains \"]\"";
    if (HasOuterBlank(section))
        return "it begins or ends with a blank";
    return {};
}

std::string TIniText::KeyProblem(std::string_view key)
{
    if (key.empty())
        return "it is empty";
    if (HasLineBreak(key))
        return "it contains a line break";
    if (key.find('=') != std::string_view::npos)
        return "it contains \"=\"";
    // A key starting with ";" would be read as a comment, and one starting with "[" would be read
    // as a section header.
    if (key.front() == ';' || key.front() == '[')
        return "it begins with \"" + std::string(1, key.front()) + "\"";
    if (HasOuterBlank(key))
        return "it begins or ends with a blank";
    return {};
}

void TIniText::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    // All checks run before any line changes, so a throw leaves the text as it was.
    Require(SectionProblem(section), "section", section);
    Require(KeyProblem(key), "key", key);
    const std::string stored = StoredValue(value);

    const auto span = FindSection(section);
    if (!span) {
        AppendSection(section);
        m_lines.push_back(std::string(key) + '=' + stored);
        return;
    }
    if (const auto line = FindKeyLine(*span, key)) {
        // Keep the key as the file spells it.
        const std::string name(ParseLine(m_lines[*line]).Name);
        m_lines[*line] = name + '=' + stored;
        return;
    }
    // After the section's last non-blank line, so the blank line that
    // separates it from the next section stays in place.
    std::size_t at = span->end;
    // Steps back over trailing blank lines but never above the first body line. With "[A]", "k=1",
    // "", "[B]", the span is {0,3}; at moves from 3 to 2, and the new key goes between "k=1" and
    // the blank line.
    while (at > span->header + 1 && Trim(m_lines[at - 1]).empty())
        --at;
    m_lines.insert(m_lines.begin() + std::ptrdiff_t(at), std::string(key) + '=' + stored);
}

void TIniText::WriteInteger(std::string_view section, std::string_view key, int value)
{
    WriteString(section, key, FormatInt(value));
}

void TIniText::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void TIniText::WriteFloat(std::string_view section, std::string_view key, double value)
{
    WriteString(section, key, FormatGeneral(value, 15));
}

void TIniText::EraseSection(std::string_view section)
{
    // Every section of that name: a later duplicate must not come to light.
    while (const auto span = FindSection(section))
        m_lines.erase(m_lines.begin() + std::ptrdiff_t(span->header), m_lines.begin() + std::ptrdiff_t(span->end));
}

void TIniText::DeleteKey(std::string_view section, std::string_view key)
{
    // Each pass looks the section up again, since erasing a line shortens the span. Only the first
    // section of that name is searched.
    while (true) {
        const auto span = FindSection(section);
        const auto line = span ? FindKeyLine(*span, key) : std::nullopt;
        if (!line)
            return;
        m_lines.erase(m_lines.begin() + std::ptrdiff_t(*line));
    }
}

namespace {

// Every key is checked before the caller changes any line, so a bad pair throws with the text
// untouched.
std::vector<std::string> KeyLines(const TIniPairs& pairs)
{
    std::vector<std::string> lines;
    lines.reserve(pairs.size());
    for (const auto& [key, value] : pairs) {
        Require(TIniText::KeyProblem(key), "key", key);
        lines.push_back(key + '=' + StoredValue(value));
    }
    return lines;
}

}  // namespace

void TIniText::ReplaceSection(std::string_view section, const TIniPairs& pairs)
{
    Require(SectionProblem(section), "section", section);
    std::vector<std::string> body = KeyLines(pairs);
    // The body is built first, so a pair that throws leaves the old section in place.
    EraseSection(section);
    if (body.empty())
        return;
    AppendSection(section);
    m_lines.insert(m_lines.end(), std::make_move_iterator(body.begin()), std::make_move_iterator(body.end()));
}

void TIniText::InsertAtSectionStart(std::string_view section, const TIniPairs& pairs)
{
    Require(SectionProblem(section), "section", section);
    std::vector<std::string> body = KeyLines(pairs);
    auto span = FindSection(section);
    if (!span) {
        AppendSection(section);
        // AppendSection has just pushed the header as the last line, so the empty span starts
        // there.
        span = Span{m_lines.size() - 1, m_lines.size()};
    }
    m_lines.insert(m_lines.begin() + std::ptrdiff_t(span->header + 1), std::make_move_iterator(body.begin()),
                   std::make_move_iterator(body.end()));
}

void TIniText::TransformSectionValues(
    std::string_view section, const std::function<std::string(std::string_view key, std::string_view value)>& change)
{
    const auto span = FindSection(section);
    if (!span)
        return;
    for (std::size_t i = span->header + 1; i < span->end; ++i) {
        const ParsedLine p = ParseLine(m_lines[i]);
        if (p.Kind != LineKind::Key)
            continue;
        const std::string value = change(p.Name, p.Value);
        // The value is compared in its unquoted form, so untouched lines keep their original
        // spacing and quotes. Lines are replaced one for one, so the span stays valid throughout
        // the loop.
        if (value != p.Value)
            m_lines[i] = std::string(p.Name) + '=' + StoredValue(value);
    }
}

void TIniText::AppendSection(std::string_view section)
{
    // A blank separator line goes in only when the text is not empty and its last line is not
    // already blank.
    if (!m_lines.empty() && !Trim(m_lines.back()).empty())
        m_lines.emplace_back();
    m_lines.push_back('[' + std::string(section) + ']');
}

// ---------------------------------------------------------------- TIniFile

TIniFile::TIniFile(std::filesystem::path file) : m_file(std::move(file)) {}

TIniText TIniFile::Load() const
{
    std::error_code ec;
    const auto status = std::filesystem::status(m_file, ec);
    // Only a missing file reads as empty. Any other status goes on to ReadFileBytes.
    if (status.type() == std::filesystem::file_type::not_found)
        return TIniText();
    return TIniText(DecodeText(ReadFileBytes(m_file)));
}

void TIniFile::Update(const std::function<void(TIniText&)>& change)
{
    // The lock is held from the load to the write and is released when lock is destroyed. If
    // change throws, the file is never written.
    FolderLock lock(m_file);
    TIniText text = Load();
    change(text);
    WriteFileAtomic(m_file, text.ToText());
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view deflt) const
{
    // Each call loads and parses the whole file; Load() lets a caller read many keys from one
    // load.
    return Load().ReadString(section, key, deflt);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int deflt) const
{
    return Load().ReadInteger(section, key, deflt);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool deflt) const
{
    return Load().ReadBool(section, key, deflt);
}

double TIniFile::ReadFloat(std::string_view section, std::string_view key, double deflt) const
{
    return Load().ReadFloat(section, key, deflt);
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const
{
    return Load().ReadSection(section);
}

TIniPairs TIniFile::ReadSectionPairs(std::string_view section) const { return Load().ReadSectionPairs(section); }

bool TIniFile::SectionExists(std::string_view section) const { return Load().SectionExists(section); }

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const
{
    return Load().ValueExists(section, key);
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    // The lambda captures by reference, which is sound because Update runs it before returning.
    Update([&](TIniText& t) { t.WriteString(section, key, value); });
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value)
{
    Update([&](TIniText& t) { t.WriteInteger(section, key, value); });
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    Update([&](TIniText& t) { t.WriteBool(section, key, value); });
}

void TIniFile::WriteFloat(std::string_view section, std::string_view key, double value)
{
    Update([&](TIniText& t) { t.WriteFloat(section, key, value); });
}

void TIniFile::EraseSection(std::string_view section)
{
    Update([&](TIniText& t) { t.EraseSection(section); });
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key)
{
    Update([&](TIniText& t) { t.DeleteKey(section, key); });
}

void TIniFile::ReplaceSection(std::string_view section, const TIniPairs& pairs)
{
    Update([&](TIniText& t) { t.ReplaceSection(section, pairs); });
}

}  // namespace qv
