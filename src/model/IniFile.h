#pragma once
// INI files with the rules the program's settings have always followed:
// - section and key names are found without regard to (ASCII) letter case;
// - of duplicate sections or keys the first one wins;
// - blanks around "=" and around the value are trimmed, and a value quoted as
//   a whole (with " or ') loses its quotes;
// - lines starting with ";" are comments; every line that is not touched by a
//   write stays exactly as it was, in its place;
// - a new key goes to the end of its section, a new section to the end of the
//   file.
// `TIniFile` reads the file again for every call and replaces it atomically on
// every write, so two programs sharing one file never lose each other's keys.
// Reading accepts a UTF-8 BOM, LF or CR LF, and Windows-1252 bytes; writing
// gives UTF-8 with CR LF.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

using TIniPairs = std::vector<std::pair<std::string, std::string>>;

// The text of an INI file in memory.
class TIniText {
public:
    TIniText() = default;
    // Decoded text; lines end at LF, CR LF or CR. Zero bytes (what a crash
    // leaves in a partly written file) are dropped: no value could hold them
    // when it is written back.
    explicit TIniText(std::string_view text);

    // How many zero bytes the text held when it was read.
    int DroppedZeroBytes() const { return m_droppedZeroBytes; }

    const std::vector<std::string>& Lines() const { return m_lines; }
    // The lines, each followed by CR LF.
    std::string ToText() const;

    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view deflt) const;
    // Non-integer text and values outside `int` give `deflt`.
    int ReadInteger(std::string_view section, std::string_view key, int deflt) const;
    // A non-zero integer is true.
    bool ReadBool(std::string_view section, std::string_view key, bool deflt) const;
    // "." is the decimal separator; anything that is not a number gives `deflt`.
    double ReadFloat(std::string_view section, std::string_view key, double deflt) const;

    // The section's keys in file order, each once (its first spelling).
    std::vector<std::string> ReadSection(std::string_view section) const;
    // Every key line of the section in file order with its own value, so keys
    // that differ only in letter case keep their own values.
    TIniPairs ReadSectionPairs(std::string_view section) const;
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    // Names that could not be read back as written (empty, with a line break,
    // "=" in a key, "]" in a section, a key starting with ";" or "[", blanks
    // around a name) throw std::invalid_argument. A value with a line break
    // throws too; one with blanks around it, or quoted as a whole, is written
    // in double quotes so that it reads back unchanged.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // The general format with 15 significant digits.
    void WriteFloat(std::string_view section, std::string_view key, double value);
    // Removes the section's header and all its lines.
    void EraseSection(std::string_view section);
    // Removes every line of the key in the section.
    void DeleteKey(std::string_view section, std::string_view key);
    // Erases the section and writes it anew at the end of the text with these
    // lines in this order; keys that differ only in letter case each keep a
    // line of their own. Without pairs the section is only erased.
    void ReplaceSection(std::string_view section, const TIniPairs& pairs);
    // Inserts these lines directly after the section's header, creating the
    // section at the end of the text when it is missing.
    void InsertAtSectionStart(std::string_view section, const TIniPairs& pairs);
    // Passes every key line of the section with its value to `change`; a line
    // whose value comes back different is rewritten, the others stay as they are.
    void TransformSectionValues(std::string_view section,
                                const std::function<std::string(std::string_view key, std::string_view value)>& change);

    // The reasons a name or value cannot be written, empty when it can.
    static std::string KeyProblem(std::string_view key);
    static std::string SectionProblem(std::string_view section);

private:
    struct Span {
        std::size_t header;  // index of the section's header line
        std::size_t end;     // one past the section's last line
    };
    std::optional<Span> FindSection(std::string_view section) const;
    std::optional<std::size_t> FindKeyLine(const Span& span, std::string_view key) const;
    void AppendSection(std::string_view section);

    std::vector<std::string> m_lines;
    int m_droppedZeroBytes = 0;
};

// An INI file on disk. Reads see the file as it is now; a missing file reads
// as empty. A file that exists but cannot be read throws EFileError, and so
// does every failed write (the old file then stays as it was).
class TIniFile {
public:
    explicit TIniFile(std::filesystem::path file);

    const std::filesystem::path& FileName() const { return m_file; }

    // The file as it is now, for reading many keys at once.
    TIniText Load() const;
    // Reads the file, applies `change` and replaces the file in one step,
    // while other writers through this class wait.
    void Update(const std::function<void(TIniText&)>& change);

    std::string ReadString(std::string_view section, std::string_view key, std::string_view deflt) const;
    int ReadInteger(std::string_view section, std::string_view key, int deflt) const;
    bool ReadBool(std::string_view section, std::string_view key, bool deflt) const;
    double ReadFloat(std::string_view section, std::string_view key, double deflt) const;
    std::vector<std::string> ReadSection(std::string_view section) const;
    TIniPairs ReadSectionPairs(std::string_view section) const;
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void WriteFloat(std::string_view section, std::string_view key, double value);
    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);
    void ReplaceSection(std::string_view section, const TIniPairs& pairs);

private:
    std::filesystem::path m_file;
};

}  // namespace qv
