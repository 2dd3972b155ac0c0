#pragma once
// Writes the error log: the session header into the fixed log at every start,
// then one line per entry of the error list. Each line is appended to the end
// of the file and reaches the disk at once; the file is never read back, so a
// long log costs nothing per entry and a crash cannot cut earlier lines.

#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class TAppIni;
class TError;
class TErrors;

// The log file "ErrLog.txt" in the program's data folder.
inline constexpr std::string_view kErrorLogFileName = "ErrLog.txt";

// The file that receives entries for the settings value `setting`: the fixed
// log when the value contains "Default" (case kept), else the named file.
std::filesystem::path ResolveErrorLogPath(const std::string& setting, const std::filesystem::path& fixedFile);

// The three lines that open a session in the log.
std::vector<std::string> SessionHeaderLines(std::string_view dateTime, std::string_view version);

// Adds the two entries that record an exception caught by `proc`: its message,
// then its stack trace (warnings of unknown type).
void AddExceptionEntries(TErrors& errors, const std::exception& e, std::string_view unit, std::string_view proc);

class TErrorLogWriter {
public:
    explicit TErrorLogWriter(std::filesystem::path fixedFile);

    const std::filesystem::path& FixedFile() const { return m_fixed; }
    // The file that the next entry would go to.
    std::filesystem::path LogFile() const;

    // Until settings are given, entries go to the fixed file and debug entries
    // are written too. `ini` must outlive the writer or be taken back (nullptr).
    void SetSettings(const TAppIni* ini) { m_ini = ini; }

    // Appends the session header to the fixed file (its folder is made when
    // missing). A failure is recorded like any write failure.
    void WriteSessionHeader(TErrors& errors, std::string_view dateTime, std::string_view version);

    // No more message boxes (the program is closing); entries are still written.
    void SetQuiet(bool quiet) { m_quiet = quiet; }
    // No more entries reach the log.
    void Stop() { m_stopped = true; }
    bool Stopped() const { return m_stopped; }

    // Shows the box for a critical entry; given the box's whole text.
    void SetCriticalHandler(std::function<void(const std::string&)> handler) { m_onCritical = std::move(handler); }

    // The error list's new-entry listener.
    void OnNewError(TErrors& sender, const TError& entry);

    // The text of the box shown after a critical entry was written to `logFile`.
    static std::string CriticalMessage(std::string_view entryText, const std::filesystem::path& logFile);

private:
    bool Append(TErrors& errors, const std::filesystem::path& file, const std::string& text);

    std::filesystem::path m_fixed;
    const TAppIni* m_ini = nullptr;
    std::function<void(const std::string&)> m_onCritical;
    bool m_quiet = false;
    bool m_stopped = false;
    // Set while a line is written: entries that its own failure adds are kept
    // in the list but not written again.
    bool m_writing = false;
    // The file written last; its end was looked at then.
    std::filesystem::path m_lastFile;
};

}  // namespace qv
