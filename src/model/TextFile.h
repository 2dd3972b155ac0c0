#pragma once
// Text files as the program reads and writes them: UTF-8 out with CR LF line
// ends; in, UTF-8 (a BOM is dropped) or, when the bytes are not valid UTF-8,
// Windows-1252; LF, CR LF and CR all end a line. Files whose loss would lose
// the user's work are replaced atomically: written to a temporary file in the
// same folder, flushed, then renamed over the old one.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// An input or output failure on a file; the message names the file and the problem.
class EFileError : public std::runtime_error {
public:
    EFileError(const std::filesystem::path& file, const std::string& problem);
    const std::filesystem::path& File() const { return m_file; }

private:
    std::filesystem::path m_file;
};

// Decodes bytes: valid UTF-8 is kept (without a leading BOM), anything else is
// read as Windows-1252 and converted to UTF-8.
std::string DecodeText(std::string_view bytes);
bool IsValidUtf8(std::string_view bytes);

// The whole file as raw bytes. Throws EFileError.
std::string ReadFileBytes(const std::filesystem::path& file);
// The whole file decoded by `DecodeText`. Throws EFileError.
std::string ReadTextFileDecoded(const std::filesystem::path& file);
// The lines of a decoded text file, without their line ends. Throws EFileError.
std::vector<std::string> ReadTextLines(const std::filesystem::path& file);
// Splits a text at LF, CR LF or CR; a final line end gives no empty last line.
std::vector<std::string> SplitLines(std::string_view text);

// Joins lines, each followed by CR LF.
std::string JoinLinesCrLf(const std::vector<std::string>& lines);

// Replaces `file` with `bytes` atomically (temporary file + fsync + rename).
// On failure the old file is untouched, no temporary file is left behind, and
// EFileError is thrown.
void WriteFileAtomic(const std::filesystem::path& file, std::string_view bytes);
// Writes lines with CR LF ends atomically.
void WriteTextLinesAtomic(const std::filesystem::path& file, const std::vector<std::string>& lines);

// Appends bytes to a file, creating it when missing. Throws EFileError.
void AppendToFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace qv
