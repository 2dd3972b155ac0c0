#pragma once
// The line-oriented writer of the spread and protocol files that the
// converters produce: one element per line, no indentation, CR LF line ends,
// UTF-8 under the UTF-8 declaration. A container element takes an opening and
// a closing line of its own; a value element takes one line with one blank on
// each side of the value: "<Id> 7 </Id>". The instrument reads these files,
// so the layout stays exactly this.
//
// The text is collected in memory and saved in one step, so a failed save
// never leaves a half-written file under the final name.

#include <filesystem>
#include <string>
#include <string_view>

namespace qv {

// The first line of every XML file the program writes line by line.
inline constexpr std::string_view XmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

class XmlLineFile {
public:
    // Appends one line and its CR LF; the line is taken as it stands.
    void WriteLine(std::string_view line);
    void WriteEmptyLine() { WriteLine({}); }

    const std::string& Text() const { return m_text; }

    // Replaces `file` with the text atomically. Throws EFileError (the old
    // file, if any, is then untouched).
    void Save(const std::filesystem::path& file) const;

private:
    std::string m_text;
};

// A text made safe as XML element content: "&", "<" and ">" become entity
// references, bytes that are not valid UTF-8 are read as Windows-1252 (so no
// surrogate gets through), and the characters XML 1.0 cannot carry, control
// characters other than TAB (line ends too: one element per line) and the
// noncharacters U+FFFE and U+FFFF, become blanks.
std::string EscapeXmlText(std::string_view text);
// The same for an attribute value in double quotes: '"' is escaped too, and
// control characters (TAB included) and the two noncharacters are left out.
std::string EscapeXmlAttribute(std::string_view text);

// "<tag>"
void WriteOpenTag(XmlLineFile& file, std::string_view tag);
// "</tag>"
void WriteCloseTag(XmlLineFile& file, std::string_view tag);
// "<tag> 12 </tag>"
void WriteIntElement(XmlLineFile& file, std::string_view tag, long long value);
// "<tag> 2.5 </tag>": general format, 15 significant digits, "." as decimal
// point, scientific below 1E-5 and from 1E15 on.
void WriteFloatElement(XmlLineFile& file, std::string_view tag, double value);
// "<tag> text </tag>", the text escaped.
void WriteStrElement(XmlLineFile& file, std::string_view tag, std::string_view value);

}  // namespace qv
