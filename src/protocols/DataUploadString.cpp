#include "protocols/DataUploadString.h"

#include <cctype>
#include <vector>

#include "model/Helpers.h"

namespace qv {
namespace {

std::string OrQuestionMark(const std::string& s)
{
    return s.empty() ? std::string("?") : s;
}

// Escapes a login field only when it would otherwise split differently.
std::string EscapeLoginField(const std::string& s)
{
    if (s.find_first_of(":@/") == std::string::npos)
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
        if (s[i] == '%' && i + 2 < s.size()) {
            std::string code = s.substr(i + 1, 2);
            for (char& c : code)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            char decoded = 0;
            if (code == "25")
                decoded = '%';
            else if (code == "3A")
                decoded = ':';
            else if (code == "40")
                decoded = '@';
            else if (code == "2F")
                decoded = '/';
            if (decoded) {
                out += decoded;
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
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
    const std::vector<std::string> pieces = SplitOnPathChars(text);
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
