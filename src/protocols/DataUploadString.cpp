#include "protocols/DataUploadString.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace qv {
namespace {

std::string OrQuestionMark(const std::string& s)
{
    return s.empty() ? std::string("?") : s;
}

// The escaped character a code stands for ("%25" and the like, without regard
// to case); 0 when `code` is none of them.
char DecodedCode(std::string_view code)
{
    if (code.size() != 2)
        return 0;
    const char second = static_cast<char>(std::toupper(static_cast<unsigned char>(code[1])));
    if (code[0] == '2')
        return second == '5' ? '%' : second == 'F' ? '/' : 0;
    if (code[0] == '3')
        return second == 'A' ? ':' : 0;
    if (code[0] == '4')
        return second == '0' ? '@' : 0;
    return 0;
}

// A field that holds a separator, or a "%" that would be read as a code, is
// escaped; any other field is written as it stands.
bool NeedsEscape(const std::string& s)
{
    if (s.find_first_of(":@/") != std::string::npos)
        return true;
    for (size_t at = s.find('%'); at != std::string::npos; at = s.find('%', at + 1))
        if (DecodedCode(std::string_view(s).substr(at + 1, 2)))
            return true;
    return false;
}

std::string EscapeLoginField(const std::string& s)
{
    if (!NeedsEscape(s))
        return s;
    std::string out;
    for (char c : s) {
        switch (c) {
        case '%': out += "%25"; break;
        case ':': out += "%3A"; break;
        case '@': out += "%40"; break;
        case '/': out += "%2F"; break;
        default: out += c;
        }
    }
    return out;
}

std::string UnescapeLoginField(const std::string& s)
{
    if (s.find('%') == std::string::npos)
        return s;
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            if (const char decoded = DecodedCode(std::string_view(s).substr(i + 1, 2))) {
                out += decoded;
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The pieces between "/", ":" and "@", empty ones dropped. Quotes and line
// ends are ordinary characters here: a login field may hold them, and the
// escaping keeps the separators out of the fields.
std::vector<std::string> SplitAtSeparators(std::string_view text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find_first_of("/:@", start), text.size());
        if (end > start)
            pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string Compose(const TDataUploadFields& f, const std::string& password)
{
    const bool sftp = f.Kind == "SFTP";
    std::string s = sftp ? "sftp://" : "ftp://";
    s += OrQuestionMark(EscapeLoginField(f.User));
    s += ':';
    s += password;
    s += '@';
    s += OrQuestionMark(f.IPAddress);
    s += ':';
    s += OrQuestionMark(f.PortNo);
    s += '/';
    if (sftp)
        s += "~/";
    s += OrQuestionMark(f.Folder);
    return s;
}

}  // namespace

std::string BuildConnectionString(const TDataUploadFields& fields)
{
    return Compose(fields, OrQuestionMark(EscapeLoginField(fields.Password)));
}

std::string MaskedConnectionString(const TDataUploadFields& fields)
{
    return Compose(fields, fields.Password.empty() ? std::string("?") : std::string("****"));
}

void DeComposeConnString(std::string_view text, TDataUploadFields& fields)
{
    const std::vector<std::string> pieces = SplitAtSeparators(text);
    auto piece = [&](size_t i) -> const std::string* { return i < pieces.size() ? &pieces[i] : nullptr; };
    if (auto p = piece(0)) {
        std::string upper = *p;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        fields.Kind = upper == "SFTP" ? "SFTP" : "FTP";
    }
    if (auto p = piece(1))
        fields.User = UnescapeLoginField(*p);
    if (auto p = piece(2))
        fields.Password = UnescapeLoginField(*p);
    if (auto p = piece(3))
        fields.IPAddress = *p;
    if (auto p = piece(4))
        fields.PortNo = *p;
    if (auto p = piece(5); p && *p != "~")
        fields.Folder = *p;
    if (auto p = piece(6))
        fields.Folder = *p;
}

}  // namespace qv
