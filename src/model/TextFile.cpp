/*
 * Reads and writes text files through POSIX calls. Reads pull the whole file into memory, decode
 * it to UTF-8 and split it into lines afterwards. Writes either go through a temporary file that
 * is fsynced and renamed over the target, or are appended in place. A small descriptor owner
 * closes each file on every exit path, and failures surface as EFileError carrying the path and
 * the system error text.
 */
#include "model/TextFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace {

std::string ErrnoText(int error)
{
    return std::strerror(error);
}

// Windows-1252 bytes 0x80..0x9F; the five unassigned ones map to the C1
// controls of the same number, as Windows itself converts them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Encodes a code point of at most U+FFFF in one to three bytes, which covers every value
// DecodeText passes in; U+00E9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }
    // Closes now and reports the result (a delayed write error shows here).
    int Close()
    {
        // Setting the descriptor to -1 keeps the destructor from closing it a second time.
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc;
    }

private:
    int m_fd;
};

void WriteAll(int fd, std::string_view bytes, const std::filesystem::path& file)
{
    while (!bytes.empty()) {
        // write may accept only part of the buffer, so the loop advances past what was taken and
        // retries after a signal interruption.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EFileError(file, "cannot write: " + ErrnoText(errno));
        }
        bytes.remove_prefix(size_t(n));
    }
}

mode_t CurrentUmask()
{
    // umask() can only be read by setting it; /proc tells it without a race.
    try {
        const std::string status = ReadFileBytes("/proc/self/status");
        const size_t at = status.find("\nUmask:");
        if (at != std::string::npos) {
            mode_t mask = 0;
            // at points at the line break, so at + 8 skips "\nUmask:" and one character after it;
            // the octal digits "0022" accumulate to 18, that is 022.
            for (size_t i = at + 8; i < status.size() && status[i] != '\n'; ++i) {
                if (status[i] >= '0' && status[i] <= '7')
                    mask = mode_t(mask * 8 + mode_t(status[i] - '0'));
            }
            return mask & 0777;
        }
    } catch (const EFileError&) {
    }
    // Used when /proc cannot be read or has no Umask line.
    return 022;
}

}  // namespace

EFileError::EFileError(const std::filesystem::path& file, const std::string& problem)
    : std::runtime_error("\"" + file.string() + "\": " + problem), m_file(file)
{
}

bool IsValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        char32_t cp;
        // Lead bytes C0 and C1 could only start overlong two-byte forms, and F5 to FF would exceed
        // U+10FFFF, so they fail in the else branch together with stray continuation bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The lead byte plus `extra` continuation bytes must all lie before end; a sequence cut
        // off by the end of the text is invalid.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are invalid.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        p += extra + 1;
    }
    return true;
}

std::string DecodeText(std::string_view bytes)
{
    // The whole input is judged at once, so a single invalid byte sends every byte through the
    // Windows-1252 path.
    if (IsValidUtf8(bytes)) {
        // A BOM is removed only when the whole text is valid UTF-8; otherwise its three bytes are
        // converted as Windows-1252 characters.
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
            bytes.remove_prefix(3);
        return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char ch : bytes) {
        // Bytes A0 to FF equal their code point, so 0xE9 becomes U+00E9; only 80 to 9F need the
        // table.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else if (c < 0xA0)
            AppendUtf8(out, kCp1252High[c - 0x80]);
        else
            AppendUtf8(out, c);
    }
    return out;
}

std::string ReadFileBytes(const std::filesystem::path& file)
{
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        throw EFileError(file, "cannot open: " + ErrnoText(errno));
    struct stat st {};
    // If fstat fails, st stays zeroed, so neither the directory check nor the size hint applies
    // and reading goes ahead.
    if (::fstat(fd.Get(), &st) == 0 && S_ISDIR(st.st_mode))
        throw EFileError(file, "cannot read: " + ErrnoText(EISDIR));
    std::string bytes;
    if (S_ISREG(st.st_mode) && st.st_size > 0)
        bytes.reserve(size_t(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        // A read of zero bytes is end of file, so files whose size stat does not report are still
        // read to the end.
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EFileError(file, "cannot read: " + ErrnoText(errno));
        }
        bytes.append(buffer, size_t(n));
    }
    return bytes;
}

std::string ReadTextFileDecoded(const std::filesystem::path& file)
{
    return DecodeText(ReadFileBytes(file));
}

std::vector<std::string> ReadTextLines(const std::filesystem::path& file)
{
    return SplitLines(ReadTextFileDecoded(file));
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        // A CR directly followed by LF counts as one line end, so "a\r\nb\n" gives "a" and "b",
        // while "a\n\nb" keeps the empty middle line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

std::string JoinLinesCrLf(const std::vector<std::string>& lines)
{
    size_t size = 0;
    // Sizing first makes the result a single allocation; no lines give an empty string.
    for (const auto& line : lines)
        size += line.size() + 2;
    std::string out;
    out.reserve(size);
    for (const auto& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

void WriteFileAtomic(const std::filesystem::path& fileIn, std::string_view bytes)
{
    // Replace the file a symbolic link points at, not the link.
    std::filesystem::path file = fileIn;
    std::error_code ec;
    if (std::filesystem::is_symlink(file, ec)) {
        // A link whose target cannot be resolved keeps its own path, so the link itself is then
        // replaced.
        const auto target = std::filesystem::weakly_canonical(file, ec);
        if (!ec)
            file = target;
    }
    std::filesystem::path folder = file.parent_path();
    if (folder.empty())
        folder = ".";
    // The temporary file sits in the target's folder, so the rename stays within one file system;
    // the leading dot hides it.
    std::string temp = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.Get() < 0)
        throw EFileError(file, "cannot create a temporary file: " + ErrnoText(errno));
    try {
        // Keep the permissions of the file being replaced; a new file gets the usual ones.
        struct stat st {};
        // The mask 07777 keeps the special bits as well as the permission bits; a missing file
        // gets 0666 less the umask, e.g. 0644 with 022.
        const mode_t mode = ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777)
                                                            : (0666 & ~CurrentUmask());
        ::fchmod(fd.Get(), mode);
        WriteAll(fd.Get(), bytes, file);
        if (::fsync(fd.Get()) != 0)
            throw EFileError(file, "cannot write: " + ErrnoText(errno));
        // Closing before the rename means an error reported at close aborts the replacement and
        // leaves the old file in place.
        if (fd.Close() != 0)
            throw EFileError(file, "cannot write: " + ErrnoText(errno));
        if (::rename(temp.c_str(), file.c_str()) != 0)
            throw EFileError(file, "cannot replace: " + ErrnoText(errno));
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    // Make the rename itself durable; a failure here loses nothing already written.
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Failing to open or sync the folder is ignored, since the new contents are already in place.
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
}

void WriteTextLinesAtomic(const std::filesystem::path& file, const std::vector<std::string>& lines)
{
    WriteFileAtomic(file, JoinLinesCrLf(lines));
}

void AppendToFile(const std::filesystem::path& file, std::string_view bytes)
{
    // O_APPEND places each write at the current end; a newly created file gets 0666 less the
    // umask.
    FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (fd.Get() < 0)
        throw EFileError(file, "cannot open: " + ErrnoText(errno));
    WriteAll(fd.Get(), bytes, file);
    if (fd.Close() != 0)
        throw EFileError(file, "cannot write: " + ErrnoText(errno));
}

}  // namespace qv
