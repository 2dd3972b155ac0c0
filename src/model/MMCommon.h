#pragma once
// Small shared routines: the debug and message log, array look-ups, number and
// text conversions, splitting of delimited text, text files, folder listings
// and the geometric mean of a list of values.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Forms the current time ("hh:mm:ss"), ": " and `text`; shows it in a plain
// message box when `show`, otherwise sends it to the debug trace.
void LogMessage(std::string_view text, bool show);

bool IntegerInArray(int key, std::span<const int> list);
// Exact comparison (case counts).
bool StringInArray(std::string_view text, std::span<const std::string> list);

// The float formats of `ToStr`.
enum TFloatFormat : int { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

std::string ToStr(std::string_view text);
std::string ToStr(int value);
std::string ToStr(std::int64_t value);
// Without `useFormat`: the general format with 15 significant digits. With it:
//  ffGeneral  general format with `precision` significant digits, the exponent
//             padded to `digits` digits;
//  ffExponent "d.ddd" with `precision` significant digits, "E", the sign and at
//             least `digits` exponent digits;
//  ffFixed    `digits` decimals (ffExponent when the value has more than
//             `precision` integer digits);
//  ffNumber   as ffFixed with "," between thousands;
//  ffCurrency as ffNumber (the program defines no currency sign).
std::string ToStr(double value, bool useFormat = false, TFloatFormat format = ffGeneral,
                  int precision = 15, int digits = 0);

// The path with a trailing "/" (added only when missing).
std::string AddTrailingDelimiter(std::string_view path);

// The spreadsheet column name of column n counted from 1 (1 A, 27 AA, 703
// AAA); empty for n of 0 or less.
std::string ColumnLetters(int n);

int CountChar(std::string_view text, char c);

// Splits with the classic delimited-text rules: items end at `delimiter` and
// also at blanks and control characters outside double quotes; double quotes
// group an item ("" inside stands for one quote; an unmatched quote runs to the
// end); an empty item between two delimiters or after a final one is kept.
std::vector<std::string> SplitDelimited(char delimiter, std::string_view text);

// The whole text file, each line followed by CR LF. Throws EFileError.
std::string ReadTextFile(const std::filesystem::path& path);

// The absolute path of the folder above `path`.
std::string ParentFolder(const std::filesystem::path& path);

// Entry kinds for `ListFiles`. Plain files always match; dot-files and folders
// only when the set includes faHidden or faDirectory.
enum TFileAttributes : unsigned {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faDirectory = 0x10,
    faArchive = 0x20,
    faAnyFile = 0x3F,
};

// The names (without folder) of the entries that match `mask` (a folder and a
// wildcard such as "/data/IPK/*.ipk": "*" any run of characters, "?" one
// character, other characters without regard to ASCII letter case, "*.*"
// every name) and the attribute set, sorted by name without regard to case.
std::vector<std::string> ListFiles(const std::filesystem::path& mask, unsigned attributes = 0);

// Geometric mean and spread of values, each value below 1 (or not finite)
// taken as 1: mean = e^m, spread = e^s with m and s the mean and population
// standard deviation of the logarithms. An empty list gives 1 and 1.
void GeometricMeanAndSpread(std::span<const double> values, double& mean, double& spread);

// Letter case folding of ASCII letters only, whatever the process locale.
inline char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
// Equal without regard to the case of ASCII letters.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

// Orders names by their ASCII letters without regard to case; names that
// differ only in case keep a fixed (byte) order.
bool NameLessIgnoringCase(std::string_view a, std::string_view b);
// Sorts names by comparing their ASCII letters without regard to case; names
// that differ only in case keep a fixed (byte) order.
void SortNamesIgnoringCase(std::vector<std::string>& names);

}  // namespace qv
