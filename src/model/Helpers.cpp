#include "model/Helpers.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "model/Errors.h"
#include "model/Folders.h"
#include "model/MMCommon.h"
#include "model/NumberFormat.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr size_t kLenientInputLimit = 256;

// Where the reading of a number stops: npos when the whole text (after
// leading blanks) is a number, else the index of the character that stops it
// (text.size() when the text ends too early).
size_t LenientStop(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool complete = false;
    i += ScanDecimal(text.substr(i), complete);
    return complete && i == text.size() ? std::string_view::npos : i;
}

// Splits at any of `separators` (and CR, LF) outside quotes; ' and " group
// and are removed; empty items are dropped.
std::vector<std::string> SplitQuoted(std::string_view text, std::string_view separators,
                                     bool skipLeadingSlashes)
{
    std::vector<std::string> items;
    std::string item;
    bool inItem = false;  // something of the current item was read (maybe an empty quote)
    char quote = 0;
    auto finish = [&] {
        if (!item.empty())
            items.push_back(item);
        item.clear();
        inItem = false;
    };
    for (const char c : text) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                item += c;
            continue;
        }
        if (c == '\r' || c == '\n' || separators.find(c) != std::string_view::npos) {
            finish();
            continue;
        }
        if (skipLeadingSlashes && !inItem && c == '/')
            continue;
        inItem = true;
        if (c == '"' || c == '\'')
            quote = c;
        else
            item += c;
    }
    finish();
    return items;
}

// The extension of a file name from its last ".", dot included; empty without one.
std::string_view NameExtension(std::string_view name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// Code-point boundaries of a UTF-8 text: offsets of each code point's first byte.
std::vector<size_t> CodePointStarts(std::string_view text)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    }
    return starts;
}

fs::path Normalised(const fs::path& p)
{
    std::error_code ec;
    fs::path c = fs::weakly_canonical(fs::absolute(p, ec), ec);
    if (ec)
        c = fs::absolute(p, ec).lexically_normal();
    std::string text = c.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// True when `inner` is `outer` or lies below it.
bool IsSameOrBelow(const fs::path& inner, const fs::path& outer)
{
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

void RefuseDeletion(const fs::path& folder, const char* reason)
{
    AppErrors().Add(eErrorDirFile, eErrSevNotice,
                    "Refused to delete the folder \"" + folder.string() + "\": " + reason, "Helpers",
                    "DeleteFolderTree");
}

// False when a folder could not be read; the first one goes to `failure`.
bool FindFiles(const fs::path& folder, std::string_view extension, bool recursive,
               std::vector<std::string>& list, TListingFailure* failure)
{
    const auto failed = [&](const std::error_code& ec) {
        if (failure && !failure->Error)
            *failure = {folder, ec};
        return false;
    };
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that is not there holds nothing; any other failure leaves it unknown.
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
        return true;
    if (ec)
        return failed(ec);
    struct Entry {
        std::string name;
        bool isFolder;
        bool isRealFolder;
    };
    std::vector<Entry> entries;
    // Stepping with an error code: a folder that fails while it is read ends
    // its own listing instead of throwing out of the whole search.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeEc;
        const bool isFolder = it->is_directory(typeEc);  // follows links
        const bool isLink = it->is_symlink(typeEc);
        entries.push_back({it->path().filename().string(), isFolder, isFolder && !isLink});
    }
    bool whole = !ec || failed(ec);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return NameLessIgnoringCase(a.name, b.name); });
    const std::string prefix = AddTrailingDelimiter(folder.string());
    for (const Entry& e : entries) {
        if (e.isFolder) {
            if (recursive && e.isRealFolder &&
                !FindFiles(fs::path(prefix + e.name), extension, recursive, list, failure))
                whole = false;
            continue;
        }
        if (extension.empty() || SameTextIgnoringCase(NameExtension(e.name), extension))
            list.push_back(prefix + e.name);
    }
    return whole;
}

}  // namespace

void ParseFloatLenient(std::string_view text, double& value, std::string& cleaned)
{
    cleaned.assign(text.substr(0, kLenientInputLimit));
    while (!cleaned.empty()) {
        const size_t stop = LenientStop(cleaned);
        if (stop == std::string_view::npos) {
            if (const auto parsed = ParseDouble(cleaned)) {
                value = *parsed;
                return;
            }
            cleaned.pop_back();  // a number out of range
        } else if (stop >= cleaned.size()) {
            cleaned.pop_back();
        } else {
            cleaned.erase(stop, 1);
        }
    }
    value = 0;
}

std::string FitTextWithEllipsis(std::string_view text, int maxWidth, const TextWidthFunction& width)
{
    const int w = width(text);
    if (w <= maxWidth)
        return std::string(text);
    const std::vector<size_t> starts = CodePointStarts(text);
    const int len = int(starts.size());
    if (len == 0)
        return std::string(text);
    // A text narrower than its number of characters would make the average 0.
    const int average = std::max(w / len, 1);
    const int e = width("...");
    // Halves round to even (banker's rounding).
    const int n = int(std::nearbyint(double(w + e - maxWidth) / average)) + 1;
    const int leftLen = len / 2;
    const int cut = std::max(n / 2 + 1, 0);
    const int leftKeep = std::max(leftLen - cut, 0);
    const int rightStart = std::min(leftLen + cut, len);
    auto offset = [&](int k) { return k >= len ? text.size() : starts[size_t(k)]; };
    std::string out(text.substr(0, offset(leftKeep)));
    out += "...";
    out += text.substr(offset(rightStart));
    return out;
}

std::vector<std::string> SplitOnBlanks(std::string_view text)
{
    return SplitQuoted(text, " \t", true);
}

std::vector<std::string> SplitOnPathChars(std::string_view text)
{
    return SplitQuoted(text, "/:@", false);
}

std::vector<std::string> SplitOnChar(char separator, std::string_view text)
{
    return SplitQuoted(text, std::string_view(&separator, 1), false);
}

std::string SpecialFolderPath(TSpecialFolder folder)
{
    const AppFolders& f = Folders();
    switch (folder) {
    case sfCommonAppData: return f.CommonAppData.parent_path().string();
    case sfCommonDocuments: return f.CommonDocuments.string();
    case sfMyDocuments: return f.MyDocuments.string();
    case sfProgram: return f.ProgramFolder.string();
    default: return {};
    }
}

std::string CommonAppDataFolder()
{
    return SpecialFolderPath(sfCommonAppData);
}

std::string CommonDocumentsFolder()
{
    return SpecialFolderPath(sfCommonDocuments);
}

std::string MyDocumentsFolder()
{
    return SpecialFolderPath(sfMyDocuments);
}

std::string DefaultDataFolder()
{
    return AddTrailingDelimiter(CommonDocumentsFolder()) + "Quendaline";
}

bool DeleteFolderTree(const std::filesystem::path& folder)
{
    if (folder.empty()) {
        RefuseDeletion(folder, "no folder given");
        return false;
    }
    const fs::path target = Normalised(folder);
    if (target == target.root_path()) {
        RefuseDeletion(folder, "it is the root folder");
        return false;
    }
    const fs::path home = HomeFolder();
    if (home != home.root_path() && IsSameOrBelow(Normalised(home), target)) {
        RefuseDeletion(folder, "it holds the home folder");
        return false;
    }
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(folder, ec);
    if (ec || !fs::exists(st))
        return false;
    // A link to a folder is removed itself, never what it points at; a link
    // to anything else is no folder.
    if (fs::is_symlink(st) ? !fs::is_directory(fs::status(folder, ec)) : !fs::is_directory(st))
        return false;
    fs::remove_all(folder, ec);
    return !fs::exists(fs::symlink_status(folder, ec));
}

std::string SanitizeFileName(std::string_view text)
{
    static constexpr std::string_view kRemoved = "\"*./:;<>?\\|";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 32 || kRemoved.find(c) != std::string_view::npos)
            continue;
        out += c;
    }
    return out;
}

bool FindFilesByExtension(const std::filesystem::path& folder, std::string_view extension,
                          bool recursive, std::vector<std::string>& list, TListingFailure* failure)
{
    return FindFiles(folder, extension, recursive, list, failure);
}

std::int64_t FileSize64(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return 0;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : std::int64_t(size);
}

int CompareIntegers(int a, int b)
{
    return a == b ? 0 : (a > b ? 1 : -1);
}

}  // namespace qv
