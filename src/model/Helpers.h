#pragma once
// Helper routines: lenient number input, text fitting, splitting, the
// program's special folders, folder deletion, file-name cleaning, file search
// by extension and file sizes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qv {

// Reads a decimal number ("." as separator, optional sign and exponent,
// leading blanks skipped) from text a user typed: the first character that
// stops the reading is deleted and the reading starts again, until the text
// reads as a number or is empty (value 0). A text that ends too early ("1e",
// "-") loses its last character. `cleaned` is what remained. Only the first
// 256 characters are looked at.
void ParseFloatLenient(std::string_view text, double& value, std::string& cleaned);

// Width in pixels of a text (UTF-8) in some font.
using TextWidthFunction = std::function<int(std::string_view)>;

// Shortens `text` in the middle with "..." so that it about fits `maxWidth`
// pixels: n = round((w + width("...") - maxWidth) / average character width) + 1
// characters go (halves rounded to even), n div 2 + 1 from each side of the
// middle. Characters are code points.
std::string FitTextWithEllipsis(std::string_view text, int maxWidth, const TextWidthFunction& width);

// Items separated by TAB or blank (also CR and LF); slashes at the start of an
// item are skipped; single or double quotes group an item (and are removed);
// empty items are dropped. An unmatched quote runs to the end.
std::vector<std::string> SplitOnBlanks(std::string_view text);
// Items separated by "/", ":" or "@" (also CR and LF), quoting as above.
std::vector<std::string> SplitOnPathChars(std::string_view text);
// Items separated by `separator` (also CR and LF), quoting as above.
std::vector<std::string> SplitOnChar(char separator, std::string_view text);

// The special folders of this system.
enum TSpecialFolder : int {
    sfCommonAppData,    // settings, error log, upload logs live below it in "QuendalineKQ"
    sfCommonDocuments,
    sfMyDocuments,
    sfProgram,          // the folder of the running executable
};
// The folder's path; empty when the system cannot give it.
std::string SpecialFolderPath(TSpecialFolder folder);
// The folder that holds "QuendalineKQ" (the parent of Folders().CommonAppData).
std::string CommonAppDataFolder();
std::string CommonDocumentsFolder();
std::string MyDocumentsFolder();
// The default data-storage folder: the documents folder + "/Quendaline".
std::string DefaultDataFolder();

// Deletes a folder with everything in it; true when it no longer exists
// afterwards, false when it did not exist or is still there. An empty path, the
// root folder, the home folder and any folder that contains the home folder are
// refused (false, with a notice in the error list).
bool DeleteFolderTree(const std::filesystem::path& folder);

// The text without control characters (0 to 31) and without any of
// " * . / : ; < > ? \ |. The result may be empty.
std::string SanitizeFileName(std::string_view text);

// Appends to `list` the paths of the files in `folder` (and, when `recursive`,
// in its sub-folders, where they are met) whose extension (from the last
// ".", e.g. ".xml"; the dot-file ".xml" has it too) equals `extension`
// without regard to case, or of every file when `extension` is empty. Hidden
// files count. Folders are never listed; links to folders are not followed.
// Each folder is read in name order without regard to case. A folder that
// is not there holds nothing; one that cannot be opened or read to its end
// is passed over with what was read of it, and the first such folder and
// the system's reason go to `failure`. False when any folder was passed over.
struct TListingFailure {
    std::filesystem::path Folder;
    std::error_code Error;
};
bool FindFilesByExtension(const std::filesystem::path& folder, std::string_view extension,
                          bool recursive, std::vector<std::string>& list, TListingFailure* failure = nullptr);

// The size of a file in bytes; 0 when there is no such file.
std::int64_t FileSize64(const std::filesystem::path& path);

// 0 when equal, 1 when a is greater, -1 when a is smaller.
int CompareIntegers(int a, int b);

}  // namespace qv
