/*
 * Shared model helpers: time-stamped logging, array look-ups, number-to-text conversion, splitting
 * of delimited text, reading a text file, folder names and folder listings, and a geometric mean.
 * ListFiles filters entries with the local wildcard matcher MatchesMask and sorts them with the
 * case-blind order of NameLessIgnoringCase. The ToStr overload for doubles chooses between
 * general, exponent and fixed forms, and passes fixed text through InsertThousands for the grouped
 * formats. The functions here keep no state of their own.
 */
#include "model/MMCommon.h"

#include <algorithm>
#include <cmath>

#include "model/DateTime.h"
#include "model/NumberFormat.h"
#include "model/TextFile.h"
#include "model/UserNotifier.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

bool IsBlankOrControl(char c)
{
    // Every byte up to the space counts, so tabs, line ends and other control bytes act as blanks;
    // the unsigned cast keeps UTF-8 bytes above 0x7F out of this test.
    return static_cast<unsigned char>(c) <= ' ';
}

// "1234567" -> "1,234,567"; a leading "-" and the fraction stay as they are.
std::string InsertThousands(const std::string& fixed)
{
    // The leading minus is copied ahead of the digits, so a comma can never land right after it.
    const size_t start = fixed[0] == '-' ? 1 : 0;
    size_t end = fixed.find('.');
    if (end == std::string::npos)
        end = fixed.size();
    std::string out = fixed.substr(0, start);
    for (size_t i = start; i < end; ++i) {
        out += fixed[i];
        // left counts the integer digits still to come after this one; for "-1234.5" (start 1, end
        // 5) it is 3 after the "1", so the text becomes "-1,234.5".
        const size_t left = end - i - 1;
        if (left > 0 && left % 3 == 0)
            out += ',';
    }
    out += fixed.substr(end);
    return out;
}

std::string ExponentFormat(double value, int precision, int digits)
{
    // Precision 3 and digits 2 give the pattern "0.00E+00": one leading digit, precision - 1
    // decimals, and 1 to 4 exponent digits.
    std::string pattern = "0";
    if (precision > 1)
        pattern += "." + std::string(size_t(precision - 1), '0');
    pattern += "E+" + std::string(size_t(std::clamp(digits, 1, 4)), '0');
    return FormatPattern(value, pattern);
}

// The index after the character (UTF-8 sequence) that starts at `i`.
size_t NextCharacter(std::string_view text, size_t i)
{
    ++i;
    // Bytes of the form 10xxxxxx continue a UTF-8 sequence, so "?" and the backtracking below step
    // over whole characters.
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

// A file mask as the user knows it: "*" any run of characters, "?" one
// character, every other character (brackets and backslashes too) itself
// without regard to the case of ASCII letters; "*.*" matches every name. The
// process locale plays no part, so a Turkish "I" still matches "i".
bool MatchesMask(std::string_view mask, std::string_view name)
{
    if (mask == "*.*")
        return true;
    size_t m = 0, n = 0;
    size_t starMask = std::string_view::npos, starName = 0;
    // Greedy match with one backtrack point, where starMask is the last "*" seen and starName the
    // name position it took over; for mask "*.ipk" and name "a.ipk", "." fails against "a", the
    // star absorbs "a", and the rest matches.
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && mask[m] == '?') {
            ++m;
            n = NextCharacter(name, n);
        } else if (m < mask.size() && LowerAscii(mask[m]) == LowerAscii(name[n])) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            // Let the last "*" take one more character and try again from there.
            m = starMask + 1;
            starName = NextCharacter(name, starName);
            n = starName;
        } else {
            return false;
        }
    }
    // Once the name is used up, only trailing stars may remain in the mask, so "abc*" still
    // matches "abc".
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

}  // namespace

void LogMessage(std::string_view text, bool show)
{
    const std::string message = DateTime::Now().ToLongTime() + ": " + std::string(text);
    if (show)
        Notifier().Plain(message);
    else
        Trace().Trace(message);
}

bool IntegerInArray(int key, std::span<const int> list)
{
    return std::find(list.begin(), list.end(), key) != list.end();
}

bool StringInArray(std::string_view text, std::span<const std::string> list)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

std::string ToStr(std::string_view text)
{
    return std::string(text);
}

std::string ToStr(int value)
{
    return FormatInt(value);
}

std::string ToStr(std::int64_t value)
{
    return FormatInt(value);
}

std::string ToStr(double value, bool useFormat, TFloatFormat format, int precision, int digits)
{
    // Without useFormat, format, precision and digits play no part.
    if (!useFormat)
        return FormatGeneral(value, 15);
    precision = std::clamp(precision, 1, 17);
    if (!std::isfinite(value))
        return FormatGeneral(value);
    switch (format) {
    case ffExponent:
        return ExponentFormat(value, precision, digits);
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
        // With precision 3, 1234 has too many integer digits and goes to exponent form, while
        // 999.5 stays fixed.
        if (std::fabs(value) >= std::pow(10.0, precision))
            return ExponentFormat(value, precision, digits);
        // Here digits means decimals, held to 0..18.
        const std::string fixed = FormatFixed(value, std::clamp(digits, 0, 18));
        return format == ffFixed ? fixed : InsertThousands(fixed);
    }
    case ffGeneral:
    default: {
        std::string text = FormatGeneral(value, precision);
        const size_t e = text.find('E');
        if (e == std::string::npos)
            return text;
        // A minus after the E is skipped so the zeros go between sign and digits: text "1.5E-7"
        // with digits 3 has one exponent digit and becomes "1.5E-007".
        const size_t digitsStart = e + 1 + (text[e + 1] == '-' ? 1 : 0);
        // At most four exponent digits, as in the exponent format.
        const size_t have = text.size() - digitsStart;
        const size_t wanted = size_t(std::clamp(digits, 0, 4));
        if (have < wanted)
            text.insert(digitsStart, wanted - have, '0');
        return text;
    }
    }
}

std::string AddTrailingDelimiter(std::string_view path)
{
    std::string out(path);
    // An empty path becomes "/".
    if (out.empty() || out.back() != '/')
        out += '/';
    return out;
}

std::string ColumnLetters(int n)
{
    std::string out;
    // Bijective base 26: the decrement makes 26 give "Z" rather than a two-letter name. For 28, n
    // 27 gives "B" and leaves 1, which gives "A", so the result is "AB".
    while (n > 0) {
        --n;
        out.insert(out.begin(), char('A' + n % 26));
        n /= 26;
    }
    return out;
}

int CountChar(std::string_view text, char c)
{
    return int(std::count(text.begin(), text.end(), c));
}

std::vector<std::string> SplitDelimited(char delimiter, std::string_view text)
{
    std::vector<std::string> items;
    size_t i = 0;
    const size_t n = text.size();
    auto skipBlanks = [&] {
        while (i < n && IsBlankOrControl(text[i]))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        std::string item;
        // A quote opens a quoted item only at the item's start; anywhere else it is an ordinary
        // character.
        if (text[i] == '"') {
            // A quoted item: "" stands for one quote; the closing quote ends it.
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // Without a closing quote this loop runs to the end of the text, keeping any
                // blanks and delimiters inside.
                item += text[i++];
            }
        } else {
            const size_t start = i;
            // A blank also ends the item, and the next item starts after the blanks even without a
            // delimiter, so "a b" gives two items.
            while (i < n && !IsBlankOrControl(text[i]) && text[i] != delimiter)
                ++i;
            item.assign(text.substr(start, i - start));
        }
        items.push_back(std::move(item));
        skipBlanks();
        // One delimiter is consumed per item. For ",," the unquoted branch yields an empty item at
        // each delimiter, and the last one adds a third here, since the loop then ends.
        if (i < n && text[i] == delimiter) {
            if (i + 1 == n)
                items.emplace_back();
            ++i;
            skipBlanks();
        }
    }
    return items;
}

std::string ReadTextFile(const std::filesystem::path& path)
{
    return JoinLinesCrLf(ReadTextLines(path));
}

std::string ParentFolder(const std::filesystem::path& path)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    // If the absolute path cannot be formed, the path is used as given, so a relative input can
    // give a relative result.
    if (ec)
        absolute = path;
    // Lexical normalizing resolves ".." without touching the disk: "/data/x.ipk" becomes "/data/",
    // which the loop below trims to "/data", while a lone "/" is kept.
    fs::path parent = (absolute / "..").lexically_normal();
    std::string text = parent.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::vector<std::string> ListFiles(const std::filesystem::path& mask, unsigned attributes)
{
    std::vector<std::string> names;
    // A mask without a folder part lists the current folder.
    const fs::path folder = mask.has_parent_path() ? mask.parent_path() : fs::path(".");
    const std::string pattern = mask.filename().string();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A missing or unreadable folder gives an empty list rather than an error.
    if (ec)
        return names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        if (!MatchesMask(pattern, name))
            continue;
        // Names starting with "." count as hidden.
        if (name[0] == '.' && !(attributes & faHidden))
            continue;
        std::error_code dirEc;
        // If the entry's kind cannot be read, this overload reports false and the entry is treated
        // as a file.
        if (entry.is_directory(dirEc) && !(attributes & faDirectory))
            continue;
        names.push_back(name);
    }
    SortNamesIgnoringCase(names);
    return names;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool NameLessIgnoringCase(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char x = LowerAscii(a[i]);
        const char y = LowerAscii(b[i]);
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    // After equal letters the shorter name comes first; names differing only in case fall back to
    // byte order, which keeps the ordering strict for std::sort.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

void SortNamesIgnoringCase(std::vector<std::string>& names)
{
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return NameLessIgnoringCase(a, b); });
}

void GeometricMeanAndSpread(std::span<const double> values, double& mean, double& spread)
{
    mean = 1;
    spread = 1;
    if (values.empty())
        return;
    std::vector<double> logs;
    logs.reserve(values.size());
    double sum = 0;
    for (const double v : values) {
        // Values below 1 get log 0, as if they were 1, so no log is negative.
        const double l = (std::isfinite(v) && v >= 1) ? std::log(v) : 0.0;
        logs.push_back(l);
        sum += l;
    }
    const double m = sum / double(logs.size());
    double squares = 0;
    for (const double l : logs)
        squares += (l - m) * (l - m);
    mean = std::exp(m);
    // Values 1 and e^2 give logs 0 and 2, m 1 and a population variance of 1, so the mean and the
    // spread are both e.
    spread = std::exp(std::sqrt(squares / double(logs.size())));
}

}  // namespace qv
