/*
 * Builds the spread and protocol XML text line by line in memory and escapes values for it. Each
 * Write helper formats one line and appends it through XmlLineFile::WriteLine, which adds CR LF.
 * Save then hands the whole collected text to WriteFileAtomic in one step, so every line must be
 * written before Save is called.
 */
#include "protocols/ReadWriteXML.h"

#include "model/NumberFormat.h"
#include "model/TextFile.h"

namespace qv {

namespace {

void WriteValueElement(XmlLineFile& file, std::string_view tag, std::string_view value)
{
    std::string line;
    // Seven is the fixed markup "<", "> ", " </" and ">". For tag "Id" and value "7" that is
    // 2*2+1+7 = 12 characters, exactly "<Id> 7 </Id>".
    line.reserve(2 * tag.size() + value.size() + 7);
    line += '<';
    line += tag;
    line += "> ";
    line += value;
    line += " </";
    line += tag;
    line += '>';
    file.WriteLine(line);
}

}  // namespace

void XmlLineFile::WriteLine(std::string_view line)
{
    m_text += line;
    m_text += "\r\n";
}

void XmlLineFile::Save(const std::filesystem::path& file) const { WriteFileAtomic(file, m_text); }

namespace {

// U+FFFE or U+FFFF at `at` of valid UTF-8: characters XML 1.0 cannot carry.
// (Valid UTF-8 holds no surrogates, and every other character from U+0020 on
// is allowed.)
bool NoncharacterAt(std::string_view text, size_t at)
{
    // The at + 2 < size test keeps the three-byte check inside the text, so a trailing lone 0xEF
    // is copied as it stands.
    return at + 2 < text.size() && text[at] == '\xEF' && text[at + 1] == '\xBF' &&
           (text[at + 2] == '\xBE' || text[at + 2] == '\xBF');
}

std::string EscapeXml(std::string_view text, bool attribute)
{
    // Invalid UTF-8 is decoded once up front; when the decoded text comes back empty, the original
    // bytes are scanned instead.
    const std::string decoded = IsValidUtf8(text) ? std::string() : DecodeText(text);
    const std::string_view source = decoded.empty() ? text : std::string_view(decoded);
    std::string out;
    out.reserve(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
            out += attribute ? "&quot;" : "\"";
            break;
        case '\t':
            if (!attribute)
                out += c;
            break;
        case '\xEF':
            if (NoncharacterAt(source, i)) {
                // Skips the other two bytes, so the noncharacter becomes one blank in element text
                // and vanishes from an attribute.
                i += 2;
                if (!attribute)
                    out += ' ';
            } else {
                out += c;
            }
            break;
        default:
            // After the unsigned cast, bytes from 0x80 on compare as 0x20 or more, so UTF-8 lead
            // and continuation bytes pass unchanged.
            if (static_cast<unsigned char>(c) >= 0x20)
                out += c;
            else if (!attribute)
                out += ' ';
        }
    }
    return out;
}

}  // namespace

std::string EscapeXmlText(std::string_view text) { return EscapeXml(text, false); }

std::string EscapeXmlAttribute(std::string_view text) { return EscapeXml(text, true); }

void WriteOpenTag(XmlLineFile& file, std::string_view tag)
{
    std::string line = "<";
    line += tag;
    line += '>';
    file.WriteLine(line);
}

void WriteCloseTag(XmlLineFile& file, std::string_view tag)
{
    std::string line = "</";
    line += tag;
    line += '>';
    file.WriteLine(line);
}

void WriteIntElement(XmlLineFile& file, std::string_view tag, long long value)
{
    WriteValueElement(file, tag, FormatInt(value));
}

void WriteFloatElement(XmlLineFile& file, std::string_view tag, double value)
{
    WriteValueElement(file, tag, FormatGeneral(value, 15));
}

void WriteStrElement(XmlLineFile& file, std::string_view tag, std::string_view value)
{
    WriteValueElement(file, tag, EscapeXmlText(value));
}

}  // namespace qv
