/*
 * Runs the update dialog's two jobs against a TUpdateTarget and logs every step twice: to the
 * dialog's list through the sink, and to the log file. RunPackage follows a fixed order: reach the
 * instrument, check the file name, make /updates, upload with retries, remove any old script,
 * unpack, check for the script, and run it. SendDataUpload records the masked string, then makes
 * the folder and uploads a private copy of the real one. Each return from either run follows
 * exactly one Completed or Aborted. Without OpenLog, lines reach only the list.
 */
#include "protocols/UpdateRun.h"

#include <sys/stat.h>

#include <cctype>

#include "instrument/InternalInstrument.h"
#include "instrument/KQComm.h"
#include "instrument/KQRemoteSH.h"
#include "instrument/RemoteCommands.h"
#include "model/Errors.h"
#include "model/Folders.h"
#include "model/TextFile.h"
#include "model/UserNotifier.h"

namespace qv {
namespace {

// True only for a non-empty run of letters, digits, ".", "_", "+" and "-". Such a name goes to the
// shell as it is; any other name goes through ShellQuote.
bool PlainWord(std::string_view s)
{
    if (s.empty())
        return false;
    for (unsigned char c : s)
        if (!std::isalnum(c) && c != '.' && c != '_' && c != '+' && c != '-')
            return false;
    return true;
}

std::string Word(std::string_view s)
{
    return PlainWord(s) ? std::string(s) : ShellQuote(s);
}

// LF ends a line and CR is dropped wherever it stands, so "a\r\n\r\nb" gives "a", "" and "b"; a
// trailing line end adds no empty last line.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::string Describe(const TExecResult& r)
{
    if (!r.Ran())
        return r.ErrorText.empty() ? std::string("the command did not run") : r.ErrorText;
    return "exit status " + std::to_string(*r.ExitStatus);
}

}  // namespace

// Only the last extension is removed: "pkg.v2.tar" gives "pkg.v2", "pkg" stays "pkg", and ".tar"
// gives "", which PackageNameProblem refuses.
std::string PackageBaseName(std::string_view fileName)
{
    std::string_view base = fileName;
    size_t dot = base.rfind('.');
    if (dot != std::string_view::npos)
        base = base.substr(0, dot);
    return std::string(TrimBlanks(base));
}

std::string PackageNameProblem(std::string_view fileName)
{
    if (fileName.empty())
        return "The package file has no name.";
    // Slashes, backslashes, colons and control characters (below 32, and 127) are refused before
    // the name reaches any command.
    for (unsigned char c : fileName)
        if (c == '/' || c == '\\' || c == ':' || c < 32 || c == 127)
            return "The package file name \"" + std::string(fileName) +
                   "\" holds characters the instrument cannot take (\"/\", \"\\\", \":\" or control characters).";
    if (PackageBaseName(fileName).empty())
        return "The package file name \"" + std::string(fileName) + "\" has no name before its extension.";
    return {};
}

std::string UnpackCommand(std::string_view fileName)
{
    return "/bin/tar -xv -C /updates -f /updates/" + Word(fileName);
}

std::string ScriptCommand(std::string_view fileName)
{
    return "/bin/sh /updates/kqupdate.sh " + Word(PackageBaseName(fileName));
}

// ---- The instrument as target ----------------------------------------------

TInstrumentUpdateTarget::TInstrumentUpdateTarget(TInternalInstrument& instrument, std::function<void()> pump)
    : m_instrument(instrument), m_pump(std::move(pump))
{
    // The dialog offers no stop; its window is painted during every step.
    m_instrument.Connector().SetPump(m_pump);
}

// Clears the pump that the constructor gave the link, so the link no longer calls it once this
// target is gone.
TInstrumentUpdateTarget::~TInstrumentUpdateTarget() { m_instrument.Connector().SetPump({}); }

bool TInstrumentUpdateTarget::FixAlive()
{
    return m_instrument.FixAlive();
}

std::string TInstrumentUpdateTarget::ConnectFailedText() const
{
    return m_instrument.ConnectFailedText();
}

// The address is read before DisConnect, so the same address is used to connect again.
void TInstrumentUpdateTarget::Reconnect()
{
    const std::string ip = m_instrument.IpNo();
    m_instrument.DisConnect();
    m_instrument.Connect(ip);
}

bool TInstrumentUpdateTarget::UploadPackage(const std::filesystem::path& package, std::vector<std::string>& lines)
{
    // The progress callback ignores the byte counts and only keeps the window painted.
    return m_instrument.Connector().KQUpgrade_uploadUpgradeArchive(package, true, lines,
                                                                   [this](std::uint64_t, std::uint64_t) {
                                                                       if (m_pump)
                                                                           m_pump();
                                                                   });
}

bool TInstrumentUpdateTarget::UploadDataUploadFile(const std::filesystem::path& local, const std::string& remote,
                                                   std::string& result)
{
    return m_instrument.Connector().UploadDataUploadFile(local, remote, result);
}

// A new shell is made for each command. The abort check pumps the window and always answers false,
// so a step is never stopped from here; only the timeout and the deadline (long or short, by
// `longStep`) bound it. The outcome comes from LastResult, not from the error string.
TExecResult TInstrumentUpdateTarget::Shell(std::string_view command, bool longStep)
{
    const TInstrumentAccess& access = InstrumentAccess();
    KQRemoteSHClass shell(m_instrument.IpNo(), access.User, access.ShellPassword);
    shell.SetTimeout(60000);
    shell.SetDeadline(longStep ? access.CommandDeadlineMs : access.LinkCommandDeadlineMs);
    shell.SetAbortCheck([this] {
        if (m_pump)
            m_pump();
        return false;
    });
    std::string error;
    shell.Cmd(command, error);
    return shell.LastResult();
}

void TInstrumentUpdateTarget::SetUploadFile(bool has, const std::string& text)
{
    m_instrument.SetUploadFile(has, text);
}

// ---- The runs ---------------------------------------------------------------

TUpdateRun::TUpdateRun(TUpdateTarget& target, TUpdateLogSink& sink, std::function<void()> pump)
    : m_target(target), m_sink(sink), m_pump(std::move(pump))
{
}

void TUpdateRun::OpenLog(const std::filesystem::path& logFile)
{
    // Closing and clearing first allow a log to be reopened after an earlier log or a failed open.
    // Binary mode keeps the "\r\n" line ends as written, and the path is stored only once the file
    // has opened.
    m_log.close();
    m_log.clear();
    m_log.open(logFile, std::ios::binary | std::ios::trunc);
    if (!m_log)
        throw EFileError(logFile, "cannot be created");
    m_logPath = logFile;
}

void TUpdateRun::Pump()
{
    if (m_pump)
        m_pump();
}

void TUpdateRun::FileOnly(std::string_view line)
{
    // Each line is flushed at once, so the file holds every step written so far.
    if (m_log.is_open()) {
        m_log << line << "\r\n";
        m_log.flush();
    }
}

void TUpdateRun::Both(std::string_view line)
{
    m_sink.List(line);
    FileOnly(line);
    Pump();
}

void TUpdateRun::Output(const std::string& output)
{
    for (const auto& line : SplitLines(output))
        Both(line);
}

bool TUpdateRun::Step(std::string_view command, bool logCommand, bool longStep)
{
    if (logCommand)
        Both(command);
    // The output is logged whether or not the command succeeded; a failure adds a line such as
    // //-- "/bin/mkdir -p /updates" failed: exit status 1.
    TExecResult r = m_target.Shell(command, longStep);
    Output(r.Output);
    Pump();
    if (!r.Succeeded()) {
        Both("//-- \"" + std::string(command) + "\" failed: " + Describe(r));
        return false;
    }
    return true;
}

bool TUpdateRun::UploadWithRetries(const std::function<bool(std::vector<std::string>&)>& attempt)
{
    // Makes at most UploadAttempts (10) tries. After the fifth failure the link is reconnected,
    // each failure goes to the error log and trace with its count, and no Retry line follows the
    // last one. The attempt's own lines are logged after its Success or Failure line.
    for (int attempts = 0; attempts < UploadAttempts;) {
        std::vector<std::string> lines;
        if (attempt(lines)) {
            Both(UpdateLines::Success);
            for (const auto& l : lines)
                Both(l);
            return true;
        }
        Both(UpdateLines::Failure);
        for (const auto& l : lines)
            Both(l);
        ++attempts;
        if (attempts == 5)
            m_target.Reconnect();
        if (attempts < UploadAttempts)
            Both(UpdateLines::Retry);
        std::string text = "Uploading failed. Count: " + std::to_string(attempts);
        AppErrors().Add(eErrorLog, eErrSevDebug, text, UpdateModule, "btnExecuteClick");
        Trace().Trace(text);
    }
    return false;
}

void TUpdateRun::Completed(const std::string& endText)
{
    // The log file gets the short rule and the list gets the long one; the list also names the log
    // file, and frames `endText` when one is given.
    FileOnly(UpdateLines::Completed);
    FileOnly(UpdateLines::FileRule);
    m_sink.List(UpdateLines::Completed);
    m_sink.List(UpdateLines::ListRule);
    m_sink.List("");
    m_sink.List(std::string(UpdateLines::LogNote) + m_logPath.string());
    if (!endText.empty()) {
        m_sink.List("");
        m_sink.List(UpdateLines::RemarkFrame);
        m_sink.List("//-- " + endText);
        m_sink.List(UpdateLines::RemarkFrame);
    }
}

void TUpdateRun::Aborted(std::string_view why)
{
    if (!why.empty())
        Both("//-- " + std::string(why));
    FileOnly(UpdateLines::Aborted);
    FileOnly(UpdateLines::FileRule);
    m_sink.List(UpdateLines::Aborted);
    m_sink.List(UpdateLines::ListRule);
    m_sink.List("");
    m_sink.List(std::string(UpdateLines::LogNote) + m_logPath.string());
}

bool TUpdateRun::RunPackage(const std::filesystem::path& package, const std::string& endText)
{
    const std::string name = package.filename().string();
    Both(UpdateLines::Test);
    // An instrument that cannot be reached ends the run before its first step, saying why.
    if (!m_target.FixAlive()) {
        Aborted(m_target.ConnectFailedText());
        return false;
    }
    if (std::string problem = PackageNameProblem(name); !problem.empty()) {
        Aborted(problem);
        return false;
    }
    Both(UpdateLines::UpdateFolder);
    if (!Step("/bin/mkdir -p /updates", false)) {
        Aborted("");
        return false;
    }
    Both(UpdateLines::PackageUpload);
    if (!m_target.FixAlive()) {
        Aborted(m_target.ConnectFailedText());
        return false;
    }
    if (!UploadWithRetries([&](std::vector<std::string>& lines) { return m_target.UploadPackage(package, lines); })) {
        Aborted("");
        return false;
    }
    Both(UpdateLines::Unpack);
    // A script left by an earlier package must never run for this one.
    if (!Step("/bin/rm -f /updates/kqupdate.sh", false) || !Step(UnpackCommand(name), true, true)) {
        Aborted("");
        return false;
    }
    // Run without a log line; an archive that unpacked without kqupdate.sh ends the run here,
    // before any script runs.
    if (!m_target.Shell("test -f /updates/kqupdate.sh", false).Succeeded()) {
        Aborted("The package holds no update script (kqupdate.sh).");
        return false;
    }
    Both(UpdateLines::Script);
    Both(UpdateLines::FileRule);
    const std::string command = ScriptCommand(name);
    Both(command);
    TExecResult r = m_target.Shell(command, true);
    // The error text goes to the error log and trace even when empty; the run's outcome rests on
    // Succeeded, not on that text.
    std::string text = "script result : " + r.ErrorText;
    AppErrors().Add(eErrorLog, eErrSevDebug, text, UpdateModule, "btnExecuteClick");
    Trace().Trace(text);
    Output(r.Output);
    if (!r.ErrorText.empty())
        Both(r.ErrorText);
    if (!r.Succeeded()) {
        Aborted("The update script failed: " + Describe(r) + ".");
        return false;
    }
    Completed(endText);
    return true;
}

bool TUpdateRun::SendDataUpload(const std::string& connectionString, const std::string& maskedString,
                                const std::filesystem::path& recordFile, const std::string& endText)
{
    // The record keeps no password; the instrument gets the real string from a private copy.
    WriteTextLinesAtomic(recordFile, {maskedString});
    // The private copy holds the real string with a CR LF ending, and is limited to its owner
    // right after it is created.
    const std::filesystem::path upload = TempFolder() / "first.upload";
    {
        std::ofstream out(upload, std::ios::binary | std::ios::trunc);
        ::chmod(upload.c_str(), 0600);
        out << connectionString << "\r\n";
        if (!out.flush())
            throw EFileError(upload, "cannot be written");
    }
    // Deletes the private copy on every return, and on any throw, from this point on.
    struct RemoveAfter {
        std::filesystem::path p;
        ~RemoveAfter()
        {
            std::error_code ec;
            std::filesystem::remove(p, ec);
        }
    } removeAfter{upload};

    // By here the record file already holds the masked string, whatever the rest of the run does.
    Both(UpdateLines::Test);
    if (!m_target.FixAlive()) {
        Aborted(m_target.ConnectFailedText());
        return false;
    }
    Both(UpdateLines::ConnectionFolder);
    bool ok = Step("/bin/mkdir -p /home/root/connections/", false);
    if (ok) {
        Both(UpdateLines::StringUpload);
        if (!m_target.FixAlive()) {
            Aborted(m_target.ConnectFailedText());
            return false;
        }
        ok = UploadWithRetries([&](std::vector<std::string>& lines) {
            std::string result;
            // A non-empty link result is logged with the attempt, after its Success or Failure
            // line.
            bool done = m_target.UploadDataUploadFile(upload, std::string(KQDataUploadFile), result);
            if (!result.empty())
                lines.push_back(result);
            return done;
        });
    }
    // The string is written aside and renamed, so a failure leaves the earlier one in place.
    if (!ok) {
        Aborted("");
        return false;
    }
    // The instrument object is given the real string only after a successful upload.
    m_target.SetUploadFile(true, connectionString);
    Completed(endText);
    return true;
}

}  // namespace qv
