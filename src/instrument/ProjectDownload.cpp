/*
 * Downloads chosen instrument projects into local folders. Run calls Prepare, which checks the
 * start folder and the link, lists raw-data sizes and picks each project's folder and whether to
 * create, replace or skip it. Transfer then runs TransferProject on each project in turn, fetching
 * the database, the name file and, when asked, the raw-data files through HandleFileDownload and
 * its retries. A folder being replaced is first moved to a backup, removed only once the new copy
 * is complete and otherwise offered back. Finish saves the handler and reloads the project tree
 * after group changes.
 */
#include "instrument/ProjectDownload.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "controllers/ProjectHandler.h"
#include "instrument/KQComm.h"
#include "instrument/InternalInstrument.h"
#include "instrument/RemoteCommands.h"
#include "model/Errors.h"
#include "model/Folders.h"
#include "model/Helpers.h"
#include "model/NumberFormat.h"
#include "model/UserDialogs.h"

namespace qv {
namespace fs = std::filesystem;

namespace {

const std::string CRLF = "\r\n";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Only A to Z are folded; bytes of multibyte UTF-8 characters stay as they are, so the case-free
// name checks below treat non-ASCII letters of another case as different names.
std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// The text cut to at most `maxBytes` bytes without splitting a UTF-8 character.
std::string CutUtf8(std::string text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // Walks back from the first byte past the limit while it is a UTF-8 continuation byte
    // (10xxxxxx), so the cut falls before a lead byte. Example: "aé" is 61 C3 A9; cut to 2,
    // text[2] is A9, end goes to 1 and "a" is left.
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

// A name shown in a log line: control characters written as "\xNN", so
// that the line stays one line and names the file exactly.
std::string Printable(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of 0x80 and above are kept, so UTF-8 names show as they are; only C0 controls and
        // DEL are escaped, e.g. a tab becomes "\x09".
        if (byte < 0x20 || byte == 0x7F)
            out += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0xF];
        else
            out += c;
    }
    return out;
}

// The longest name of a raw file in `folder`: the download writes it under a
// longer temporary name first.
std::size_t LocalNameLimit(const fs::path& folder)
{
    const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    // A failing pathconf (-1) or a limit under 64 falls back to 255 bytes; the part suffix is
    // subtracted so that the temporary name built from the result still fits.
    const std::size_t limit = max >= 64 ? std::size_t(max) : 255;
    return limit - TSftpClient::kPartSuffix.size();
}

// The name with `tag` before its extension, the part before the tag cut at a
// character boundary so that the whole takes at most `maxBytes` bytes. An
// "extension" of more than a few characters is part of the name.
std::string FitName(std::string_view name, std::size_t maxBytes, std::string_view tag = {})
{
    constexpr std::size_t kLongestExtension = 16;
    const auto dot = name.find_last_of('.');
    // A dot at position 0 (a name like ".x") or one more than 16 bytes from the end gives no
    // extension, and the whole name is the base.
    const std::string_view extension =
        dot != std::string_view::npos && dot > 0 && name.size() - dot <= kLongestExtension ? name.substr(dot)
                                                                                           : std::string_view();
    const std::string_view base = name.substr(0, name.size() - extension.size());
    const std::size_t fixed = tag.size() + extension.size();
    // When tag and extension alone fill maxBytes, the base keeps 1 byte and the result is longer
    // than maxBytes. Example: "scan.raw", tag "_2", 8 bytes: fixed 6, room 2, giving "sc_2.raw".
    const std::size_t room = maxBytes > fixed ? maxBytes - fixed : 1;
    return CutUtf8(std::string(base), room) + std::string(tag) + std::string(extension);
}

// A remote file or folder name as this computer stores it: control
// characters and "\" (which would cut the name) replaced by "_", and no
// longer than `maxBytes`.
std::string LocalFileName(std::string_view name, std::size_t maxBytes)
{
    // Only control characters, DEL and backslash are replaced; DownloadRawData compares the result
    // with the remote name to tell whether a file keeps its own name.
    std::string cleaned(name);
    for (char& c : cleaned) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '\\')
            c = '_';
    }
    return FitName(cleaned, maxBytes);
}

// The first of the name, "name_2", "name_3", ... whose lower-case text after
// `prefix` is not taken; empty when none of a thousand is free.
std::string FreeName(const std::string& name, const std::string& prefix, std::size_t maxBytes,
                     const std::function<bool(const std::string&)>& taken)
{
    for (int n = 1; n < 1000; ++n) {
        // The first try is the name itself; later ones put "_n" before the extension through
        // FitName, e.g. "a.raw" becomes "a_2.raw". The check sees prefix plus candidate in lower
        // case, such as "fw1/a_2.raw".
        const std::string candidate = n == 1 ? name : FitName(name, maxBytes, "_" + FormatInt(n));
        if (!taken(LowerAscii(prefix + candidate)))
            return candidate;
    }
    return {};
}

// A folder the download may write below: absolute, and a folder (made when missing).
bool UsableStartFolder(const std::string& folder)
{
    if (folder.empty())
        return false;
    const fs::path path(folder);
    // A relative path would resolve against the working folder, and the root alone is refused as
    // well.
    if (!path.is_absolute() || path == path.root_path())
        return false;
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return true;
    // An existing file at that path makes create_directories fail, so it is refused; a folder made
    // here counts as usable.
    return fs::create_directories(path, ec) && !ec;
}

// Every file and folder below `root` with its size (-1 for folders), by relative path.
std::optional<std::map<std::string, std::int64_t>> TreeSizes(const fs::path& root)
{
    std::map<std::string, std::int64_t> sizes;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, ec), end;
    // Any error, at the start or on the way, yields no map at all; MoveTree treats that as a copy
    // it cannot check.
    if (ec)
        return std::nullopt;
    for (; it != end; it.increment(ec)) {
        if (ec)
            return std::nullopt;
        // symlink_status leaves links unfollowed, so a link counts as a non-file entry (-1) and
        // its target is not read.
        const auto status = it->symlink_status(ec);
        if (ec)
            return std::nullopt;
        // Paths relative to the root in generic form, so the maps of source and copy compare entry
        // by entry.
        const std::string relative = fs::relative(it->path(), root, ec).generic_string();
        if (fs::is_regular_file(status)) {
            const auto size = it->file_size(ec);
            if (ec)
                return std::nullopt;
            sizes[relative] = std::int64_t(size);
        } else {
            sizes[relative] = -1;
        }
    }
    if (ec)
        return std::nullopt;
    return sizes;
}

enum class TMoveResult {
    mrMoved,
    mrNotCopied,    // the source is untouched, no copy exists
    mrNotRemoved,   // the copy is complete, but the source could not be removed (wholly)
};

// Moves a folder tree: a rename where the file system allows it, else a copy
// that is checked (every file with its size) before the source goes.
TMoveResult MoveTree(const fs::path& from, const fs::path& to, std::string& why)
{
    std::error_code ec;
    // A rename moves the tree in one step on one file system; across file systems it fails and the
    // copy below runs.
    fs::rename(from, to, ec);
    if (!ec)
        return TMoveResult::mrMoved;
    // The same error code serves the copy, so the rename's failure must not be read as the copy's.
    ec.clear();
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    const auto source = TreeSizes(from);
    const auto copy = ec ? std::nullopt : TreeSizes(to);
    // Map equality means the same relative paths with the same sizes (folders and links as -1);
    // anything else, or a tree that could not be read, removes the partial copy and leaves the
    // source alone.
    if (ec || !source || !copy || *source != *copy) {
        why = ec ? ec.message() : std::string("the copy differs from the original");
        std::error_code ignored;
        fs::remove_all(to, ignored);
        return TMoveResult::mrNotCopied;
    }
    // The source goes only after the check; if removal fails part way, the full copy stays and
    // both trees exist.
    fs::remove_all(from, ec);
    if (ec) {
        why = ec.message();
        return TMoveResult::mrNotRemoved;
    }
    return TMoveResult::mrMoved;
}


}  // namespace

// ---- Folder names ----------------------------------------------------------

std::string FolderNamePart(std::string_view text, std::size_t maxBytes)
{
    // Trimmed and sanitized before the cut, so the byte limit applies to the text that is actually
    // stored.
    return CutUtf8(SanitizeFileName(TrimBlanks(text)), maxBytes);
}

std::string ProjectFolderName(const std::string& name, const std::string& serial, const DateTime& time)
{
    // Most file systems allow 255 bytes for a name; the serial and the time
    // identify the folder, so the project name gives way.
    constexpr std::size_t kMaxName = 255;
    // The serial is cut to 64 bytes and the time has a fixed format, so rest stays short and the
    // project name takes whatever is left of the 255 bytes.
    const std::string rest = "_" + FolderNamePart(serial, 64) + "_" + time.Format("yyyy-mm-dd_hh-nn-ss");
    return FolderNamePart(name, kMaxName - rest.size()) + rest;
}

std::uint64_t PlannedBytes(const TKQProject& project, bool includeFullWaveform)
{
    // Negative sizes count as 0; raw-data sizes count only when full-waveform files are fetched.
    // The name file is never part of the plan.
    std::uint64_t planned = std::uint64_t(std::max<std::int64_t>(project.DBSize, 0));
    if (includeFullWaveform)
        planned += std::uint64_t(std::max<std::int64_t>(project.DataFilesSize, 0));
    return planned;
}

// ---- The instrument's link -------------------------------------------------

TInstrumentDownloadLink::TInstrumentDownloadLink(TInternalInstrument& instrument) : m_instrument(instrument)
{
    // Every link error is logged as a warning for as long as this object lives; the destructor
    // resets the handler.
    m_instrument.Connector().SetOnError([](TKQComm&, TKQCAction action, const std::string& text) {
        AppErrors().Add(eErrorInstrumentComm, eErrSevWarning,
                        " --Error! Action: " + ActionToText(action) + " Text: " + text, kDownloadUnit, "HandleError");
    });
}

TInstrumentDownloadLink::~TInstrumentDownloadLink() { m_instrument.ResetErrorHandler(); }

bool TInstrumentDownloadLink::FixAlive() { return m_instrument.FixAlive(); }

bool TInstrumentDownloadLink::ReadFullWF(TKQProject& project) { return m_instrument.Connector().ReadFullWF(project); }

bool TInstrumentDownloadLink::ProjectTime(const std::string& dbFile, DateTime& time)
{
    return m_instrument.Connector().ProjectTimeFromKQ(dbFile, time);
}

TFileTransfer TInstrumentDownloadLink::DownloadFile(const std::string& remote, const fs::path& local,
                                                     const std::function<void(std::uint64_t)>& progress)
{
    TKQComm& link = m_instrument.Connector();
    // A stop asked for between two files; the link forgets it when a file starts.
    if (link.EscPressed)
        return TFileTransfer::ftCancelled;
    // The link's total size is dropped: the download tracks only the bytes done.
    if (link.DownloadFile(remote, local, [&](std::uint64_t done, std::uint64_t) {
            if (progress)
                progress(done);
        }))
        return TFileTransfer::ftOk;
    // A stop wins over any other failure; then a local failure (ftLocal) is told apart from a
    // failure on the instrument's side or the link's.
    if (link.LastFailureStopped() || link.EscPressed)
        return TFileTransfer::ftCancelled;
    return link.LastDownloadFailedLocally() ? TFileTransfer::ftLocal : TFileTransfer::ftFailed;
}

std::string TInstrumentDownloadLink::SerialNumber() const { return m_instrument.SerialNumber(); }

std::string TInstrumentDownloadLink::LastError() const { return m_instrument.Connector().LastErrorText(); }

std::string TInstrumentDownloadLink::ConnectFailedText() const { return m_instrument.ConnectFailedText(); }

// ---- Questions through the process's notifier ---------------------------------

TAnswer TNotifierDownloadUi::Ask(TDownloadQuestion question, std::string_view text)
{
    return Notifier().Ask(text, question == TDownloadQuestion::dqRetryFile);
}

void TNotifierDownloadUi::Show(TMessageKind kind, std::string_view text) { Notifier().Show(kind, text); }

std::optional<std::string> TNotifierDownloadUi::ChooseFolder(std::string_view caption, std::string_view initialDir)
{
    return Dialogs().ChooseFolder(caption, initialDir);
}

// ---- The download ------------------------------------------------------------

struct TProjectDownload::TProjectState {
    // Index of the project's log line, for the suffixes added at its end.
    int Line = -1;
    // The database file arrived; a project without it is neither complete nor added to a group.
    bool DbOk = false;
    bool Stopped = false;     // given up for this project (no, cancel, local failure)
    // Raw files of this project that failed or found no local name.
    int FailedFiles = 0;
    bool BackupMade = false;  // the old folder lies complete at Backup
    fs::path Backup;
    // The backup was moved back; such a project is not added to a group.
    bool Restored = false;
    bool RawUnlisted = false;  // the full-waveform files could not be listed
    // The database and every raw file arrived: only then may the old copy go.
    bool Complete(const TKQProject& project) const
    {
        return project.Downloaded && DbOk && FailedFiles == 0 && !Stopped && !RawUnlisted;
    }
};

TProjectDownload::TProjectDownload(TDownloadLink& link, TProjectHandler& handler, TDownloadUi& ui,
                                   TDownloadOptions options)
    : m_link(link), m_handler(handler), m_ui(ui), m_options(std::move(options))
{
    // Without a root in the options, replaced folders go to "Replaced" in the backup folder.
    m_backupRoot = m_options.BackupRoot.empty() ? Folders().BackupFolder / "Replaced" : m_options.BackupRoot;
}

// A clock in the options replaces the system time for folder names and backup stamps.
DateTime TProjectDownload::Now() const { return m_options.Clock ? m_options.Clock() : DateTime::Now(); }

void TProjectDownload::LogError(int type, int severity, const std::string& text, const char* proc)
{
    AppErrors().Add(static_cast<TErrorTypes>(type), static_cast<TErrorSeverity>(severity), text, kDownloadUnit, proc);
}

TDownloadResult TProjectDownload::Run(const std::vector<TKQProject*>& projects)
{
    // Reset on every run, so the result tells only of this run; when Prepare refuses, Started
    // stays false and Finish does not run.
    m_result = {};
    try {
        m_ui.ClearLog();
        if (!Prepare(projects))
            return m_result;
        m_result.Started = true;
        // A stop while preparing: nothing is fetched.
        if (Stopped()) {
            m_result.Aborted = true;
            // Projects prepared before the stop are marked as not downloaded.
            for (TKQProject* project : projects)
                project->Downloaded = false;
        } else {
            Transfer(projects);
        }
        // Finish runs after both a stop and a transfer, but not after an exception, which leaves
        // the result as far as it got.
        Finish();
    } catch (const std::exception& e) {
        const std::string text = "Unable to download project(s)." + CRLF + "Error: " + e.what();
        AppErrors().Add(eErrorUnknown, eErrSevWarning, text, kDownloadUnit, "DownloadProjects", e);
        m_ui.Show(TMessageKind::mkError, text);
    }
    return m_result;
}

bool TProjectDownload::Prepare(const std::vector<TKQProject*>& projects)
{
    // Never below the file-system root or the working folder.
    if (!UsableStartFolder(m_options.StartFolder)) {
        m_ui.Show(TMessageKind::mkWarning,
                  m_options.StartFolder.empty()
                      ? "No start destination is chosen." + CRLF + "Please choose a start destination for the downloads."
                      : "The start destination " + Quoted(m_options.StartFolder) + " cannot be used." + CRLF +
                            "Please choose another start destination for the downloads.");
        return false;
    }
    // FixAlive is the first contact with the instrument; without it nothing is prepared.
    if (!m_link.FixAlive()) {
        // The user's stop needs no word; a lost instrument does, with the reason.
        if (Stopped()) {
            m_result.Aborted = true;
        } else {
            const std::string reason = m_link.ConnectFailedText();
            m_ui.Show(TMessageKind::mkInformation,
                      (reason.empty() ? std::string() : reason + CRLF) + "The download has been aborted.");
        }
        return false;
    }
    m_ui.AddLine("Preparing the download...");
    // Raised by PrepareProject for each listed project; it becomes FilesTotal at the end.
    m_totalDataFiles = 0;

    if (m_options.AddToProjectGroup) {
        auto& groups = m_handler.ProjectGroups();
        const int index = m_options.GroupIndex;
        // An index out of range shows an error but does not stop the download; m_group is then not
        // set from it.
        if (index >= 0 && index < int(groups.size())) {
            m_group = groups[std::size_t(index)].get();
        } else {
            const std::string i = FormatInt(index);
            m_ui.Show(TMessageKind::mkError,
                      "Internal error. Project group not available for index: " + i + "." + CRLF + CRLF +
                          "Projects can not be added to the project group automatically." + CRLF +
                          "Try to manually add the project to a project group after the download.");
            LogError(eErrorInternal, eErrSevWarning, "Project group not available for index: " + i, "DownloadProjects");
        }
    }

    m_progress = {};
    m_progress.ProjectsTotal = int(projects.size());
    m_destUnchecked.clear();
    // Destinations chosen in this run, so that two projects with the same folder name get
    // different folders.
    std::set<fs::path> planned;
    for (TKQProject* project : projects) {
        if (Stopped())
            break;
        fs::path base = m_options.StartFolder;
        const int line = m_ui.AddLine("   Reading data for project " + Quoted(project->Name));
        // The log's line lets the window take a stop; no folder is asked for after it.
        if (Stopped()) {
            m_ui.ExtendLine(line, " -  Aborted");
            break;
        }
        if (!m_options.UseStartForAll) {
            // No folder or an unusable one falls back to the start folder without a word.
            auto chosen = m_ui.ChooseFolder("Select Folder for Project " + project->Name, m_options.StartFolder);
            if (chosen && UsableStartFolder(*chosen))
                base = *chosen;
        }
        PrepareProject(*project, base, planned);
        m_ui.ExtendLine(line, Stopped() ? " -  Aborted" : " -  Ready");
    }
    m_progress.FilesTotal = m_totalDataFiles;
    m_ui.Progress(m_progress);
    return true;
}

void TProjectDownload::PrepareProject(TKQProject& project, const fs::path& base, std::set<fs::path>& planned)
{
    // Each step waits on the instrument; a stop on the way ends the preparation.
    m_link.FixAlive();
    if (Stopped())
        return;
    if (m_options.IncludeFullWaveform) {
        // Sizes are listed once per descriptor; one already listed (SizeRead) is not read again.
        if (!project.SizeRead) {
            const auto started = std::chrono::steady_clock::now();
            m_link.ReadFullWF(project);
            if (Stopped())
                return;
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            Trace().Trace("Prepare- ReadFullWF time (ms): " + FormatInt(ms.count()) + "  Proj: " + project.Name);
            // A size from a failed listing would be wrong in the row.
            if (project.SizeRead)
                m_ui.SizeRead(project);
        }
        // Counted even when the listing failed, with whatever files it found.
        m_totalDataFiles += project.NoOfDataFiles();
    }
    m_progress.BytesTotal += PlannedBytes(project, m_options.IncludeFullWaveform);

    DateTime time;
    const bool timeRead = m_link.ProjectTime(project.DBFilePathInKQ, time);
    if (Stopped())
        return;
    // A failed read and a missing time both fall back to now, so the folder name still gets a
    // time; the message goes to the log and the error list.
    if (!timeRead || time.IsMissing()) {
        time = Now();
        m_ui.AddLine("   Time is not readable for the project " + Quoted(project.Name) + "." +
                     "The current time is used instead.");
        LogError(eErrorSQLNoResult, eErrSevInfo,
                 "Time is not readable for the project " + Quoted(project.Name) + ", current time used",
                 "DownloadProjects");
    }
    const std::string folder = ProjectFolderName(project.Name, m_link.SerialNumber(), time);
    // The uncut name (npos) is compared with the start of the folder name: when it is not followed
    // by "_" there, ProjectFolderName has shortened it.
    const std::string fullName = FolderNamePart(project.Name, std::string::npos);
    if (folder.compare(0, fullName.size() + 1, fullName + "_") != 0)
        m_ui.AddLine("   The name of the project " + Quoted(project.Name) + " is shortened in its folder name");
    fs::path dest = base / folder;
    // Two projects of one download never share a folder.
    for (int n = 2; planned.count(dest) > 0; ++n)
        dest = base / (folder + "_" + FormatInt(n));
    planned.insert(dest);
    project.DestPath = dest;
    project.Downloaded = false;

    std::error_code ec;
    const bool there = fs::exists(dest, ec);
    if (ec) {
        // An older copy may lie there: the project is not fetched, and nothing is asked.
        m_destUnchecked[&project] = "the folder " + Quoted(dest.string()) + " cannot be checked (" + ec.message() + ")";
        project.Choice = e3ChoiceNew;
    } else if (there) {
        const TAnswer answer = m_ui.Ask(TDownloadQuestion::dqReplace, "Directory with project " + project.Name +
                                                                          " already exists. Do you wish to replace it?");
        // Any answer but Yes, Cancel included, keeps the existing folder and skips the project.
        project.Choice = answer == TAnswer::aYes ? e3ChoiceReplace : e3ChoiceSkip;
    } else {
        project.Choice = e3ChoiceNew;
    }
}

void TProjectDownload::Transfer(const std::vector<TKQProject*>& projects)
{
    m_ui.AddLine("Downloading...");
    // Counters for this transfer: the retry dialog shows again, bytes start from 0, and m_started
    // times the whole transfer for the estimate in Step.
    m_result.FailedFiles = 0;
    m_aborted = false;
    m_retryDialog = true;
    m_bytesBeforeFile = 0;
    m_bytesDropped = 0;
    m_started = std::chrono::steady_clock::now();
    for (TKQProject* project : projects) {
        if (Stopped())
            break;
        // Only a project for which TransferProject returns true counts as whole; every project
        // counts as done, so the progress moves on failures too.
        if (TransferProject(*project))
            ++m_progress.ProjectsWhole;
        ++m_progress.ProjectsDone;
        m_ui.Progress(m_progress);
    }
    m_result.Aborted = Stopped();
}

void TProjectDownload::Step(std::uint64_t bytes)
{
    // BytesDone is the bytes settled as arrived before this file plus those of the file so far;
    // dropped bytes count as settled but not as done, so they shorten the time left without
    // raising the speed. Example: 10 s elapsed, 100 MB done, nothing dropped, 300 MB total: 10 ×
    // 200 / 100 = 20 s left.
    m_progress.BytesDone = m_bytesBeforeFile + bytes;
    const std::uint64_t settled = m_progress.BytesDone + m_bytesDropped;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    // When the settled bytes exceed the total (files larger than listed), SecondsLeft keeps its
    // last value.
    if (m_progress.BytesDone > 0 && m_progress.BytesTotal >= settled && elapsed > 0)
        m_progress.SecondsLeft = elapsed * double(m_progress.BytesTotal - settled) / double(m_progress.BytesDone);
}

TFileTransfer TProjectDownload::HandleFileDownload(const std::string& remote, const fs::path& local,
                                                   bool countFailure, bool countBytes)
{
    // attempts counts only retries made after the dialog is hidden; while it is shown, each Yes
    // retries without limit.
    int attempts = 0;
    auto lastShown = std::chrono::steady_clock::now();
    auto progress = [&](std::uint64_t done) {
        // With countBytes false (the name file, which the plan leaves out) progress is shown
        // without moving the byte count.
        Step(countBytes ? done : 0);
        // Often enough to look alive, seldom enough to cost nothing.
        const auto now = std::chrono::steady_clock::now();
        if (now - lastShown >= std::chrono::milliseconds(100)) {
            lastShown = now;
            m_ui.Progress(m_progress);
        }
    };
    try {
        for (;;) {
            if (Stopped()) {
                m_aborted = true;
                return TFileTransfer::ftCancelled;
            }
            const TFileTransfer result = m_link.DownloadFile(remote, local, progress);
            if (result == TFileTransfer::ftFailed || result == TFileTransfer::ftLocal) {
                // Why it failed (a full disk, a file far larger than listed, a
                // slow instrument), once for a run of retries.
                if (const std::string why = m_link.LastError(); !why.empty() && why != m_shownReason) {
                    m_shownReason = why;
                    m_ui.AddLine("   " + why);
                }
            }
            // A local failure is returned at once, without a retry or a question.
            if (result == TFileTransfer::ftOk || result == TFileTransfer::ftLocal)
                return result;
            // m_stopRequested ends the loop even when the link reported a plain failure.
            if (result == TFileTransfer::ftCancelled || m_stopRequested) {
                m_aborted = true;
                return TFileTransfer::ftCancelled;
            }
            // Drops the bytes of the failed attempt from BytesDone before asking or retrying.
            Step(0);
            // After a No the dialog stays hidden for the rest of the transfer, since m_retryDialog
            // is set again only in Transfer.
            if (m_retryDialog) {
                const TAnswer answer = m_ui.Ask(
                    TDownloadQuestion::dqRetryFile,
                    "The file " + remote + " could not be downloaded." + CRLF + "A new download attempt can be made." +
                        CRLF + CRLF +
                        "Press Yes to make a new download attempt and continue showing this dialog on failures." +
                        CRLF + "Press No to make a new download attempt and hide this dialog on failures." + CRLF +
                        "Press Cancel to stop the entire download.");
                if (answer == TAnswer::aNo)
                    m_retryDialog = false;
                else if (answer == TAnswer::aCancel)
                    m_aborted = true;
            }
            if (!m_retryDialog && !m_aborted) {
                ++attempts;
                LogError(eErrorLog, eErrSevDebug, "liNoOfAttempts : " + FormatInt(attempts), "HandleFileDownload");
                Trace().Trace("liNoOfAttempts : " + FormatInt(attempts));
            }
            if (m_aborted)
                return TFileTransfer::ftCancelled;
            LogError(eErrorLog, eErrSevDebug, "Calling FixAlive", "HandleFileDownload");
            Trace().Trace("Calling FixAlive");
            // Tried before every new attempt; its result is not checked.
            m_link.FixAlive();
            // With the dialog hidden, kMaxDownloadAttempts failed retries give up on the file;
            // only raw files (countFailure) count in the result's FailedFiles.
            if (attempts >= kMaxDownloadAttempts) {
                if (countFailure)
                    ++m_result.FailedFiles;
                return TFileTransfer::ftFailed;
            }
        }
    } catch (const std::exception& e) {
        AppErrors().Add(eErrorUnknown, eErrSevWarning,
                        "Exception! While trying to download file " + remote + CRLF + "Error: " + e.what(),
                        kDownloadUnit, "HandleFileDownload", e);
        // An exception fails the file but is not counted in FailedFiles.
        return TFileTransfer::ftFailed;
    }
}

bool TProjectDownload::MoveAside(TKQProject& project, TProjectState& state)
{
    const std::string folder = project.DestPath.filename().string();
    std::error_code ec;
    fs::create_directories(m_backupRoot, ec);
    // A backup of its own: an older one of that name stays as it is.
    fs::path backup = m_backupRoot / folder;
    // Example: with "P" taken the backup is "P_<time>", then "P_<time>_2" and so on, until a free
    // name is found.
    if (fs::exists(backup, ec)) {
        const std::string stamped = folder + "_" + Now().Format("yyyy-mm-dd_hh-nn-ss");
        backup = m_backupRoot / stamped;
        for (int n = 2; fs::exists(backup, ec); ++n)
            backup = m_backupRoot / (stamped + "_" + FormatInt(n));
    }
    std::string why;
    TMoveResult moved = TMoveResult::mrNotCopied;
    // A name that cannot be checked may hide an older backup, which a copy
    // into it would be mixed into and removed with.
    if (ec)
        why = "cannot check " + backup.string() + ": " + ec.message();
    else
        moved = MoveTree(project.DestPath, backup, why);
    // With no copy made, BackupMade stays false, so TransferProject will not run AfterReplace for
    // it.
    if (moved == TMoveResult::mrNotCopied) {
        m_ui.Show(TMessageKind::mkError,
                  "Failed to make a backup of the existing project " + project.Name + "." + CRLF +
                      "The project cannot be replaced. Download of the project will be stopped." + CRLF + CRLF +
                      "Please check the backup folder: " + Quoted(m_backupRoot.string()) + CRLF +
                      "for possible errors (" + why + ") and try again.");
        LogError(eErrorDirFile, eErrSevWarning, "Failed to back up project: " + project.Name + ": " + why,
                 "DownloadProjects");
        return false;
    }
    state.BackupMade = true;
    state.Backup = backup;
    // The backup is complete though the old folder still stands; BackupMade is already set, so
    // AfterReplace can later offer it back.
    if (moved == TMoveResult::mrNotRemoved) {
        m_ui.Show(TMessageKind::mkError,
                  "Failed to delete the existing project " + project.Name + "." + CRLF +
                      "The project cannot be replaced. Download of the project will be stopped." + CRLF + CRLF +
                      "Please check the destination path: " + Quoted(project.DestPath.string()) + CRLF +
                      "for possible errors and try again.");
        LogError(eErrorDirFile, eErrSevWarning, "Failed to delete project: " + project.Name, "DownloadProjects");
        return false;
    }
    return true;
}

bool TProjectDownload::TransferProject(TKQProject& project)
{
    TProjectState state;
    state.Line = m_ui.AddLine("   Downloading project " + Quoted(project.Name));
    // Set at the start and cleared by every stop, so it ends true only for a project that was not
    // stopped; a skipped project keeps it.
    project.Downloaded = true;
    const std::string name = Quoted(project.Name);
    // stop(false) is used where MoveAside has already shown an error, so the line gets no
    // "Aborted".
    auto stop = [&](bool aborted) {
        project.Downloaded = false;
        state.Stopped = true;
        if (aborted)
            m_ui.ExtendLine(state.Line, " -  Aborted");
    };
    auto localFailure = [&](const std::string& what) {
        m_ui.AddLine("   Cannot store the project " + name + " on this computer: " + what);
        LogError(eErrorDirFile, eErrSevWarning, "Cannot store project " + project.Name + ": " + what,
                 "DownloadProjects");
        stop(true);
    };

    std::error_code ec;
    // Bytes settled before this project, to find below what of its plan neither arrived nor was
    // dropped.
    const std::uint64_t arrivedAtStart = m_bytesBeforeFile, droppedAtStart = m_bytesDropped;

    if (project.Choice == e3ChoiceSkip) {
        // The copy there stays: its bytes and files count as done.
        if (m_options.IncludeFullWaveform)
            m_progress.FilesDone += project.NoOfDataFiles();
        // Its planned bytes count as arrived; returning true counts it as whole, but
        // ProjectsComplete is not raised.
        m_bytesBeforeFile += PlannedBytes(project, m_options.IncludeFullWaveform);
        Step(0);
        m_ui.ExtendLine(state.Line, " -  Ready");
        return true;
    }
    bool ready = true;
    // A destination that could not be checked stops the project before anything is moved or
    // written.
    if (const auto unchecked = m_destUnchecked.find(&project); unchecked != m_destUnchecked.end()) {
        m_ui.AddLine("   The project " + name + " is not downloaded: " + unchecked->second);
        LogError(eErrorDirFile, eErrSevWarning, "Project not downloaded: " + project.Name + ": " + unchecked->second,
                 "DownloadProjects");
        stop(true);
        ready = false;
    } else if (project.Choice == e3ChoiceReplace && !MoveAside(project, state)) {
        stop(false);
        ready = false;
    }
    // create_directories returns false for a folder already there, so is_directory decides then.
    if (ready && !(fs::create_directories(project.DestPath, ec) || fs::is_directory(project.DestPath, ec))) {
        localFailure("cannot create " + project.DestPath.string());
        ready = false;
    }

    if (ready) {
        m_link.FixAlive();
        // countFailure false: a failed database is not part of the raw-file count, but its bytes
        // are counted.
        const TFileTransfer db = HandleFileDownload(project.DBFilePathInKQ, project.DBPath(), false, true);
        // The database's listed size moves to arrived or dropped, whatever the attempt brought.
        EndFile(project.DBSize, db == TFileTransfer::ftOk);
        if (db == TFileTransfer::ftOk) {
            state.DbOk = true;
        } else if (m_stopRequested) {
            // The user's stop is no failure of the file.
            stop(true);
        } else {
            LogError(eErrorInstrumentComm, eErrSevWarning, "Failed to download DB file for " + project.Name,
                     "DownloadProjects");
            LogError(eErrorInstrumentComm, eErrSevExtra, "KQ path " + project.DBFilePathInKQ, "DownloadProjects");
            LogError(eErrorInstrumentComm, eErrSevExtra, "Local path " + project.DBPath().string(), "DownloadProjects");
            m_ui.AddLine("   Failed to download DB file for " + name);
            // A local failure stops the project; otherwise, unless stopped, the user chooses
            // between the rest of the files and the next project.
            if (db == TFileTransfer::ftLocal) {
                localFailure(project.DBPath().string());
            } else if (Stopped()) {
                stop(true);
            } else if (m_ui.Ask(TDownloadQuestion::dqContinueAfterDb,
                                "Failed to download DB file for " + name + "." + CRLF + CRLF +
                                    "Press Yes to try to download the rest of the files for this project." + CRLF +
                                    "Press No to stop download for this project and continue with the next project.") !=
                       TAnswer::aYes) {
                stop(true);
            }
        }
    }

    if (ready && !state.Stopped) {
        // The name file is left out of the byte count, and its failure stops the project only on a
        // local error or a stop.
        const TFileTransfer nameFile = HandleFileDownload(project.PathInKQ + "project_name.txt",
                                                          project.DestPath / "project_name.txt", false, false);
        if (nameFile != TFileTransfer::ftOk && m_stopRequested) {
            stop(true);
        } else if (nameFile != TFileTransfer::ftOk) {
            LogError(eErrorInstrumentComm, eErrSevWarning, "Failed to download name file for " + project.Name,
                     "DownloadProjects");
            m_ui.AddLine("   Failed to download name file for " + name);
            if (nameFile == TFileTransfer::ftLocal)
                localFailure((project.DestPath / "project_name.txt").string());
            else if (Stopped())
                stop(true);
            else
                m_ui.Show(TMessageKind::mkWarning, "Failed to download name file for " + name + "." + CRLF +
                                                       "Download of the project will continue");
        }
    }

    if (ready && !state.Stopped && m_options.IncludeFullWaveform)
        DownloadRawData(project, state);
    // What of the project will not arrive no longer counts towards the time left.
    const std::uint64_t planned = PlannedBytes(project, m_options.IncludeFullWaveform);
    // Example: planned 1000 bytes, 600 arrived and 100 dropped for this project: settled 700, so
    // 300 more count as dropped.
    const std::uint64_t settled = (m_bytesBeforeFile - arrivedAtStart) + (m_bytesDropped - droppedAtStart);
    if (planned > settled)
        m_bytesDropped += planned - settled;
    Step(0);

    // Only when a backup exists; AfterReplace removes it or offers it back.
    if (project.Choice == e3ChoiceReplace && state.BackupMade)
        AfterReplace(project, state);
    if (state.Complete(project))
        ++m_result.ProjectsComplete;
    // A project whose database arrived is added even when raw files failed or were not listed; a
    // restored one is not.
    if (m_options.AddToProjectGroup && m_group && project.Downloaded && state.DbOk && !state.Restored)
        AddToGroup(project);
    if (project.Downloaded)
        m_ui.ExtendLine(state.Line, " -  Ready");
    return state.Complete(project);
}

void TProjectDownload::EndFile(std::int64_t size, bool arrived)
{
    (arrived ? m_bytesBeforeFile : m_bytesDropped) += std::uint64_t(std::max<std::int64_t>(size, 0));
    Step(0);
}

void TProjectDownload::DownloadRawData(TKQProject& project, TProjectState& state)
{
    const fs::path folder = project.DestPath / LocalRawDataFolder;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Checked after create_directories, whose result is not used, so an existing folder passes.
    if (!fs::is_directory(folder, ec)) {
        state.Stopped = true;
        project.Downloaded = false;
        m_ui.AddLine("   Cannot store the project " + Quoted(project.Name) + " on this computer: cannot create " +
                     folder.string());
        m_ui.ExtendLine(state.Line, " -  Aborted");
        return;
    }
    // A stop leaves the project incomplete, whatever file it came in.
    const auto stopped = [&] {
        m_aborted = true;
        state.Stopped = true;
        project.Downloaded = false;
        m_ui.ExtendLine(state.Line, " -  Aborted");
    };
    // Files that were never listed cannot be fetched: the copy would look
    // complete without them and the replaced folder would go.
    if (project.HasRawData && !project.SizeRead) {
        m_link.FixAlive();
        // The listing is tried again, the link kept alive first; RawUnlisted makes the project
        // incomplete but leaves Downloaded as it is, so the database still counts.
        const bool listed = !Stopped() && m_link.ReadFullWF(project) && project.SizeRead;
        if (Stopped()) {
            stopped();
            return;
        }
        if (!listed) {
            state.RawUnlisted = true;
            m_ui.AddLine("   The full waveform files of the project " + Quoted(project.Name) + " cannot be listed");
            LogError(eErrorInstrumentComm, eErrSevWarning, "Full waveform files not listed for " + project.Name,
                     "DownloadProjects");
            return;
        }
    }
    // No files: nothing to fetch, and the project may still be complete.
    if (project.NoOfDataFiles() == 0) {
        m_ui.ExtendLine(state.Line, " - No data files");
        return;
    }
    // Files already there are not fetched again ("present" compares without case).
    std::multiset<std::string> present;
    std::set<std::string> taken;  // local relative names in use, lower case
    // Every entry already in the folder, sub-folders included, is taken; only .txt and .raw files
    // count as present copies. An error while reading ends the loop with what was read.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string fileName = it->path().filename().string();
        taken.insert(LowerAscii(fileName));
        if (HasExtension(fileName, ".txt") || HasExtension(fileName, ".raw"))
            present.insert(LowerAscii(fileName));
    }
    // A file whose name must change gives way to every file that keeps its own.
    const std::size_t maxName = LocalNameLimit(folder);
    // Remote names that survive LocalFileName unchanged; a renamed file avoids them even before
    // their files are fetched, so it never takes a name a later file needs.
    std::set<std::string> ownNames;
    for (const auto& file : project.DataFiles.KQFileList())
        if (LocalFileName(file->Filename, maxName) == file->Filename)
            ownNames.insert(LowerAscii(file->Filename));
    const auto isTaken = [&](const std::string& name) { return taken.count(name) > 0; };

    for (const auto& file : project.DataFiles.KQFileList()) {
        if (Stopped()) {
            stopped();
            return;
        }
        const std::string wanted = LocalFileName(file->Filename, maxName);
        const bool ownName = wanted == file->Filename;
        const std::string lower = LowerAscii(wanted);
        // A present copy is trusted without checking its size; erasing one entry of the multiset
        // lets two remote files of one name match one local file at most once.
        if (auto it = present.find(lower); ownName && it != present.end()) {
            present.erase(it);
            ++m_progress.FilesDone;
            EndFile(file->Size, true);
            m_ui.Progress(m_progress);
            continue;
        }
        fs::path local;
        std::string relative = lower;
        // An own name already taken (by a file fetched in this run, a sub-folder, or a present
        // file matched before) goes into a sub-folder.
        if (ownName && taken.count(lower) > 0) {
            // Files of several full-waveform folders share "Rawdata"; a file
            // whose name is taken keeps its folder's name as a sub-folder
            // instead of overwriting the other one.
            const std::string remoteFolder = [&] {
                const std::string& path = file->PathInKQ;
                const auto slash = path.find_last_of('/');
                const std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
                const auto previous = parent.find_last_of('/');
                return previous == std::string::npos ? parent : parent.substr(previous + 1);
            }();
            const std::string subName = LocalFileName(remoteFolder, maxName);
            const fs::path sub = JoinLocalPath(folder, subName);
            // No sub-folder or no free name leaves local empty, and the file is counted as failed
            // below.
            const std::string name = sub.empty() ? std::string() : FreeName(wanted, subName + "/", maxName, isTaken);
            if (!name.empty()) {
                local = JoinLocalPath(sub, name);
                relative = LowerAscii(subName + "/" + name);
                fs::create_directories(sub, ec);
                const std::string shown = std::string(LocalRawDataFolder) + "/" + subName + "/" + name;
                m_ui.AddLine("   The raw-data file " + Quoted(file->Filename) + " of " + Quoted(Printable(remoteFolder)) +
                             " has the name of another one; it is stored as " + Quoted(shown));
                LogError(eErrorDirFile, eErrSevNotice,
                         "Raw-data file name taken: " + Printable(file->PathInKQ) + " stored as " + shown,
                         "DownloadProjects");
            }
        } else {
            // A name this computer cannot take, or one that became another
            // file's name on the way, is changed for this file alone.
            const std::string name =
                ownName ? wanted : FreeName(wanted, "", maxName, [&](const std::string& candidate) {
                    return isTaken(candidate) || ownNames.count(candidate) > 0;
                });
            if (!name.empty()) {
                local = JoinLocalPath(folder, name);
                relative = LowerAscii(name);
            }
            if (!local.empty() && name != file->Filename) {
                const std::string shown = std::string(LocalRawDataFolder) + "/" + name;
                m_ui.AddLine("   The raw-data file " + Quoted(Printable(file->Filename)) +
                             " cannot be stored under its own name on this computer; it is stored as " + Quoted(shown));
                LogError(eErrorDirFile, eErrSevNotice,
                         "Raw-data file name changed: " + Printable(file->PathInKQ) + " stored as " + shown,
                         "DownloadProjects");
            }
        }
        TFileTransfer result = TFileTransfer::ftFailed;
        // Without a local name HandleFileDownload is not called, so both counters are raised here;
        // otherwise it raises the result's count itself.
        if (local.empty()) {
            ++m_result.FailedFiles;
            ++state.FailedFiles;
        } else {
            // Taken before the download, so later files avoid the name even if this one fails.
            taken.insert(relative);
            result = HandleFileDownload(file->PathInKQ, local, true, true);
            if (result == TFileTransfer::ftFailed)
                ++state.FailedFiles;
        }
        if (result == TFileTransfer::ftOk)
            ++m_progress.FilesDone;
        EndFile(file->Size, result == TFileTransfer::ftOk);
        m_ui.Progress(m_progress);
        // The remaining files are neither fetched nor counted; TransferProject moves their planned
        // bytes to dropped.
        if (result == TFileTransfer::ftLocal) {
            state.Stopped = true;
            project.Downloaded = false;
            m_ui.AddLine("   Cannot store the project " + Quoted(project.Name) + " on this computer: " +
                         local.string());
            LogError(eErrorDirFile, eErrSevWarning, "Cannot store project " + project.Name, "DownloadProjects");
            m_ui.ExtendLine(state.Line, " -  Aborted");
            return;
        }
        if (result == TFileTransfer::ftCancelled) {
            stopped();
            return;
        }
    }
}

void TProjectDownload::AfterReplace(TKQProject& project, TProjectState& state)
{
    std::error_code ec;
    // Only a complete copy lets the backup go; a failure to remove it is reported and the new copy
    // stays.
    if (state.Complete(project)) {
        Trace().Trace("about to delete the replaced dir tree: " + state.Backup.string());
        fs::remove_all(state.Backup, ec);
        if (ec || fs::exists(state.Backup)) {
            m_ui.Show(TMessageKind::mkError, "Failed to remove the backup of the replaced project " + project.Name +
                                                 "." + CRLF + "Please check the path " + state.Backup.string() +
                                                 " and try to remove it manually.");
            LogError(eErrorDirFile, eErrSevWarning, "Failed to remove backup, project: " + project.Name,
                     "DownloadProjects");
        }
        return;
    }
    // A download the user stopped did not fail.
    const std::string what = Stopped() ? "The download of the project " + Quoted(project.Name) + " was stopped."
                                       : "Failed to download the project " + Quoted(project.Name) + ".";
    const TAnswer answer = m_ui.Ask(TDownloadQuestion::dqRestore, what + CRLF + CRLF + "A backup copy is at " +
                                                                     Quoted(state.Backup.string()) + CRLF +
                                                                     "Do you want the project to be restored?");
    // Any other answer keeps both the partial copy and the backup.
    if (answer != TAnswer::aYes)
        return;
    // The partial copy goes first, so that nothing of it mixes with the old one.
    std::string why;
    fs::remove_all(project.DestPath, ec);
    // If the partial copy cannot be removed, nothing is moved and the backup stays.
    if (ec || fs::exists(project.DestPath)) {
        why = ec ? ec.message() : "it is still there";
    } else {
        const TMoveResult moved = MoveTree(state.Backup, project.DestPath, why);
        // mrNotRemoved still counts as restored: the destination is complete and only the backup
        // remained, which is logged.
        if (moved != TMoveResult::mrNotCopied) {
            state.Restored = true;
            // Not downloaded after a restore, so it is neither added to a group nor shown as
            // ready.
            project.Downloaded = false;
            if (moved == TMoveResult::mrNotRemoved)
                LogError(eErrorDirFile, eErrSevNotice, "Restored backup not removed: " + state.Backup.string(),
                         "DownloadProjects");
            return;
        }
    }
    m_ui.Show(TMessageKind::mkError, "Failed to restore the project " + project.Name + " (" + why + ")." + CRLF +
                                         "The backup copy stays at " + Quoted(state.Backup.string()) + ".");
    LogError(eErrorDirFile, eErrSevWarning, "Failed to restore project: " + project.Name + ": " + why,
             "DownloadProjects");
}

void TProjectDownload::BeforeGroupsChange()
{
    // Only the first call closes the views; AddToGroup and Finish both call this before the groups
    // or the tree change.
    if (m_viewsClosed)
        return;
    m_viewsClosed = true;
    if (m_options.CloseAllViews)
        m_options.CloseAllViews();
}

void TProjectDownload::AddToGroup(TKQProject& project)
{
    BeforeGroupsChange();
    try {
        if (project.Choice == e3ChoiceReplace) {
            // The entry of the replaced folder, not another project of that name.
            const fs::path db = project.DBPath().lexically_normal();
            std::error_code ec;
            for (const auto& p : m_group->Projects()) {
                // A relative DbPath is taken below the project's FullPath; equivalent also matches
                // the same file reached by another path, and its error counts as no match. Only
                // the first match is removed.
                const fs::path other = (p->DbPath().is_absolute() ? p->DbPath() : p->FullPath() / p->DbPath()).lexically_normal();
                if (other == db || fs::equivalent(other, db, ec)) {
                    m_handler.RemoveProject(*m_group, p.get());
                    break;
                }
            }
        }
        m_handler.AddProjectToProjectGroup(project, *m_group);
        // Set only after the add succeeded; Finish then reloads the project tree.
        m_result.ProjectAdded = true;
    } catch (const std::exception& e) {
        const std::string text = "The project " + Quoted(project.Name) + " could not be added to the project group " +
                                 Quoted(m_group->Name()) + ": " + e.what();
        m_ui.AddLine("   " + text);
        AppErrors().Add(eErrorUnknown, eErrSevWarning, text, kDownloadUnit, "DownloadProjects", e);
    }
}

void TProjectDownload::Finish()
{
    // The total is the listed raw files, so with full waveform off it is 0; database failures are
    // not in the count.
    if (m_result.FailedFiles > 0)
        m_ui.AddLine("   " + FormatInt(m_result.FailedFiles) + " files of " + FormatInt(m_totalDataFiles) +
                     " failed to download");
    // A download that ended short has nothing left to wait for, and is not done.
    if (m_progress.BytesDone < m_progress.BytesTotal)
        m_progress.SecondsLeft = -1;
    m_ui.AddLine(m_result.ProjectAdded ? "Done. Project tree will be reloaded. Please wait..." : "Done");
    // Saved on every run that reached Finish, whether or not a project was added.
    m_handler.Save();
    if (m_result.ProjectAdded) {
        BeforeGroupsChange();
        try {
            m_handler.HardReset();
            m_result.Reloaded = true;
            m_ui.AddLine("Project tree reloaded");
        } catch (const std::exception& e) {
            const std::string text = "The project tree could not be reloaded: " + std::string(e.what());
            AppErrors().Add(eErrorUnknown, eErrSevWarning, text, kDownloadUnit, "DownloadProjects", e);
            m_ui.Show(TMessageKind::mkError, text);
        }
    }
    // The last progress, with SecondsLeft -1 when the run ended short.
    m_ui.Progress(m_progress);
}

}  // namespace qv
