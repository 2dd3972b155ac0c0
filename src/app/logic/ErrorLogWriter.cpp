/*
 * Writes entries of the error list to the log file. OnNewError drops an entry when the writer is
 * stopped, is already writing, or the settings turn debug entries off; otherwise it picks the file
 * through LogFile and hands the line to Append. Append puts a line end first when the file's last
 * byte is not one, and turns a failed write into two warning entries in the same list. m_writing
 * stays set during that write, so those entries come back through OnNewError and are not written.
 * After a line is written, a critical entry calls the handler with the CriticalMessage text, but
 * only once settings are set and the writer is not quiet.
 */
#include "app/logic/ErrorLogWriter.h"

#include <fstream>

#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/TextFile.h"

namespace qv {

namespace fs = std::filesystem;

namespace {
// The unit name given to the failure entries that Append records.
constexpr std::string_view kUnit = "Mainform";
}

fs::path ResolveErrorLogPath(const std::string& setting, const fs::path& fixedFile)
{
    // This is a case-sensitive substring search, so any value containing "Default", such as
    // "UseDefault", selects the fixed file.
    if (setting.find("Default") != std::string::npos)
        return fixedFile;
    return fs::path(setting);
}

std::vector<std::string> SessionHeaderLines(std::string_view dateTime, std::string_view version)
{
    // The caller joins these three lines with CRLF: a rule of dashes, the line with date and
    // version, then the same rule again.
    const std::string rule(63, '-');
    std::string middle = " Session started ";
    middle.append(dateTime).append(" Vantrel Ver: ").append(version);
    return {rule, middle, rule};
}

void AddExceptionEntries(TErrors& errors, const std::exception& e, std::string_view unit, std::string_view proc)
{
    // Both entries are added every time. The second one reads "Stack trace: not available" when
    // the exception carries no trace or carries an empty one.
    errors.Add(eErrorUnknown, eErrSevWarning, e.what(), unit, proc, e);
    std::string trace;
    // Only exceptions that also derive from StackTraceCarrier have a trace; for any other
    // exception the cast yields null.
    if (const auto* carrier = dynamic_cast<const StackTraceCarrier*>(&e))
        trace = carrier->StackTrace();
    errors.Add(eErrorUnknown, eErrSevWarning, trace.empty() ? "Stack trace: not available" : "Stack trace: " + trace,
               unit, proc, e);
}

TErrorLogWriter::TErrorLogWriter(fs::path fixedFile) : m_fixed(std::move(fixedFile)) {}

fs::path TErrorLogWriter::LogFile() const
{
    if (!m_ini)
        return m_fixed;
    return ResolveErrorLogPath(m_ini->ErrorLog(), m_fixed);
}

std::string TErrorLogWriter::CriticalMessage(std::string_view entryText, const fs::path& logFile)
{
    std::string text = "A critical error has occurred: \n \"";
    text.append(entryText);
    text.append("\"\n\nMore information can be found in the error log file: ");
    text.append(logFile.string());
    text.append("\n     NOTE This program may no longer work correctly");
    return text;
}

namespace {

// A log that does not end with a line end (cut short, or edited by hand)
// would glue the next line to its last one.
bool EndsWithoutLineEnd(const fs::path& file)
{
    // The file is opened at its end, so tellg gives its size. A missing, unreadable or empty file
    // counts as needing no line end.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in || in.tellg() <= 0)
        return false;
    in.seekg(-1, std::ios::end);
    char last = 0;
    in.get(last);
    return last != '\n' && last != '\r';
}

}  // namespace

bool TErrorLogWriter::Append(TErrors& errors, const fs::path& file, const std::string& text)
{
    m_writing = true;
    bool ok = true;
    try {
        // Only the first write to a file needs to look at its end.
        const bool checked = file == m_lastFile;
        m_lastFile = file;
        AppendToFile(file, !checked && EndsWithoutLineEnd(file) ? "\r\n" + text : text);
    } catch (const std::exception& e) {
        ok = false;
        AddExceptionEntries(errors, e, kUnit, "OnErrorLog");
    }
    m_writing = false;
    return ok;
}

void TErrorLogWriter::WriteSessionHeader(TErrors& errors, std::string_view dateTime, std::string_view version)
{
    std::error_code ec;
    // The error_code form means a failed mkdir throws nothing; the Append that follows records any
    // failure to write.
    fs::create_directories(m_fixed.parent_path(), ec);
    Append(errors, m_fixed, JoinLinesCrLf(SessionHeaderLines(dateTime, version)));
}

void TErrorLogWriter::OnNewError(TErrors& sender, const TError& entry)
{
    if (m_stopped || m_writing)
        return;
    // Without settings, debug entries are written.
    if (m_ini && !m_ini->DebugLog() && entry.Severity == eErrSevDebug)
        return;
    const fs::path file = LogFile();
    // The folder is only made for the fixed file; the folder of a file named in the settings is
    // left as it is.
    if (m_fixed == file) {
        std::error_code ec;
        fs::create_directories(m_fixed.parent_path(), ec);
    }
    // The entry's text is copied first: the failure entries may be added
    // after it, and the list keeps its entries where they are anyway.
    const std::string entryText = entry.Text;
    const bool critical = entry.Severity == eErrSevCritical;
    // On failure no box is shown, even for a critical entry.
    if (!Append(sender, file, entry.AsStringDebug() + "\r\n"))
        return;
    if (critical && m_ini && !m_quiet && m_onCritical)
        m_onCritical(CriticalMessage(entryText, file));
}

}  // namespace qv
