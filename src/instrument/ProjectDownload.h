#pragma once
// Downloading checked projects of an instrument into project folders on this
// computer: one folder per project ("project.db", "project_name.txt" and the
// raw-data files in "Rawdata"), named after the project, the instrument and
// the project's first time; failed files are retried; the downloaded projects
// are added to a project group.
//
// The user's data is never lost on the way. A folder that a download
// replaces is first moved aside into a backup folder of its own; the backup
// goes only once the new copy is complete (database and every raw file), and
// after a stopped or failed download the user may restore it, which puts the
// old folder back in place of the partial one. Files arrive whole or not at
// all, and two files never share one local name.
//
// The questions (replace? retry? continue? restore? which folder?), messages,
// log lines and progress go through `TDownloadUi`, so tests answer them from
// a script; the remote side goes through `TDownloadLink`.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/KQProject.h"
#include "model/DateTime.h"
#include "model/UserNotifier.h"

namespace qv {

class TInternalInstrument;
class TInternalProjectGroup;
class TProjectHandler;

inline constexpr const char* kDownloadUnit = "KQ_DataTransfer";
// The raw-data folder of a downloaded project.
inline constexpr std::string_view LocalRawDataFolder = "Rawdata";
// Most attempts at one file once the user stopped being asked.
inline constexpr int kMaxDownloadAttempts = 10;

// What became of one file transfer.
enum class TFileTransfer {
    ftOk,
    ftFailed,      // the instrument or the connection failed
    ftLocal,       // this computer could not store it (no room, no access)
    ftCancelled,   // the user stopped the download
};

// The instrument as the download sees it.
class TDownloadLink {
public:
    virtual ~TDownloadLink() = default;
    // Checks the connection and reconnects once when it is gone.
    virtual bool FixAlive() = 0;
    virtual bool ReadFullWF(TKQProject& project) = 0;
    virtual bool ProjectTime(const std::string& dbFile, DateTime& time) = 0;
    // Downloads into `local` (whole or not at all); `progress` gets the bytes
    // of this file done so far.
    virtual TFileTransfer DownloadFile(const std::string& remote, const std::filesystem::path& local,
                                       const std::function<void(std::uint64_t done)>& progress) = 0;
    virtual std::string SerialNumber() const = 0;
    // Why the last file failed, naming it; empty when unknown.
    virtual std::string LastError() const { return {}; }
    // The message for the user when `FixAlive` could not connect; empty when unknown.
    virtual std::string ConnectFailedText() const { return {}; }
};

// The link of a connected instrument; its errors go to the error list under
// this unit while the object lives, then back to the instrument.
class TInstrumentDownloadLink : public TDownloadLink {
public:
    explicit TInstrumentDownloadLink(TInternalInstrument& instrument);
    ~TInstrumentDownloadLink() override;
    TInstrumentDownloadLink(const TInstrumentDownloadLink&) = delete;
    TInstrumentDownloadLink& operator=(const TInstrumentDownloadLink&) = delete;

    bool FixAlive() override;
    bool ReadFullWF(TKQProject& project) override;
    bool ProjectTime(const std::string& dbFile, DateTime& time) override;
    TFileTransfer DownloadFile(const std::string& remote, const std::filesystem::path& local,
                               const std::function<void(std::uint64_t done)>& progress) override;
    std::string SerialNumber() const override;
    std::string LastError() const override;
    std::string ConnectFailedText() const override;

private:
    TInternalInstrument& m_instrument;
};

// The questions a download asks.
enum class TDownloadQuestion {
    dqReplace,          // the destination exists: Yes replaces, No skips
    dqRetryFile,        // Yes, No (stop asking) or Cancel (stop everything)
    dqContinueAfterDb,  // the database failed: Yes goes on with the other files
    dqRestore,          // the project failed after a replace: Yes restores the backup
    dqDeleteProjects,   // deleting projects on the instrument
};

// How far a download (or a listing) got. What is "done" has arrived, or was
// in place already: a file that failed or was stopped never counts.
struct TDownloadProgress {
    int ProjectsDone = 0;   // ended, whatever came of them
    int ProjectsWhole = 0;  // of those, the ones in place whole (or kept as they were)
    int ProjectsTotal = 0;
    int FilesDone = 0;
    int FilesTotal = 0;
    std::uint64_t BytesDone = 0;
    std::uint64_t BytesTotal = 0;
    // Estimated from the bytes so far; negative while unknown and once the
    // download has ended short.
    double SecondsLeft = -1;
};

// The bytes a download plans to move for the project: its database, and its
// full-waveform files when they are included.
std::uint64_t PlannedBytes(const TKQProject& project, bool includeFullWaveform);

class TDownloadUi {
public:
    virtual ~TDownloadUi() = default;
    virtual TAnswer Ask(TDownloadQuestion question, std::string_view text) = 0;
    virtual void Show(TMessageKind kind, std::string_view text) = 0;
    // A folder for one project; nothing when cancelled.
    virtual std::optional<std::string> ChooseFolder(std::string_view caption, std::string_view initialDir) = 0;
    virtual void ClearLog() = 0;
    // Appends a line; returns its number, by which it can be extended later.
    virtual int AddLine(std::string_view text) = 0;
    virtual void ExtendLine(int line, std::string_view text) = 0;
    virtual void Progress(const TDownloadProgress& progress) = 0;
    // A project's full-waveform size became known while preparing.
    virtual void SizeRead(const TKQProject& /*project*/) {}
};

// The questions go to `Notifier()` and the folder dialog to `Dialogs()`.
class TNotifierDownloadUi : public TDownloadUi {
public:
    TAnswer Ask(TDownloadQuestion question, std::string_view text) override;
    void Show(TMessageKind kind, std::string_view text) override;
    std::optional<std::string> ChooseFolder(std::string_view caption, std::string_view initialDir) override;
};

struct TDownloadOptions {
    std::string StartFolder;  // the start destination
    bool UseStartForAll = true;
    bool IncludeFullWaveform = false;
    bool AddToProjectGroup = false;
    int GroupIndex = -1;
    // Where replaced folders are kept; Folders().BackupFolder + "Replaced" when empty.
    std::filesystem::path BackupRoot;
    // The time used for projects without a readable time; DateTime::Now when empty.
    std::function<DateTime()> Clock;
    // Called once before the project handler changes its groups (a replaced
    // project is taken out, the groups are reloaded): every open view of a
    // project must be closed then, since it would hold freed objects.
    std::function<void()> CloseAllViews;
};

struct TDownloadResult {
    bool Started = false;     // preparation passed
    int ProjectsComplete = 0;
    int FailedFiles = 0;      // raw-data files given up
    bool Aborted = false;
    bool ProjectAdded = false;
    bool Reloaded = false;
};

// A name that may stand as one folder name: cleaned like a project name and
// cut to at most `maxBytes` bytes at a character boundary.
std::string FolderNamePart(std::string_view text, std::size_t maxBytes);
// "Name_serial_yyyy-mm-dd_hh-nn-ss", at most 255 bytes (the name is shortened).
std::string ProjectFolderName(const std::string& name, const std::string& serial, const DateTime& time);

class TProjectDownload {
public:
    TProjectDownload(TDownloadLink& link, TProjectHandler& handler, TDownloadUi& ui, TDownloadOptions options);

    // Downloads the projects in order. They stay owned by the caller and get
    // `DestPath`, `Choice` and `Downloaded`.
    TDownloadResult Run(const std::vector<TKQProject*>& projects);

    // Set from the user interface (the End key), beside the link's own stop:
    // the preparation or the transfer ends where it is, as stopped rather
    // than failed, and nothing more is downloaded.
    void RequestStop() { m_stopRequested = true; }

private:
    struct TProjectState;
    bool Prepare(const std::vector<TKQProject*>& projects);
    void PrepareProject(TKQProject& project, const std::filesystem::path& base, std::set<std::filesystem::path>& planned);
    void Transfer(const std::vector<TKQProject*>& projects);
    // True when the project is in place whole afterwards (or kept as it was).
    bool TransferProject(TKQProject& project);
    bool MoveAside(TKQProject& project, TProjectState& state);
    void DownloadRawData(TKQProject& project, TProjectState& state);
    // Fetches one file with the retry policy; ftFailed once given up or answered.
    // `countFailure`: a raw-data file, counted when given up; `countBytes`: its
    // size is part of the planned bytes.
    TFileTransfer HandleFileDownload(const std::string& remote, const std::filesystem::path& local, bool countFailure,
                                     bool countBytes);
    void AfterReplace(TKQProject& project, TProjectState& state);
    void AddToGroup(TKQProject& project);
    void BeforeGroupsChange();
    void Finish();
    bool Stopped() const { return m_aborted || m_stopRequested; }
    DateTime Now() const;
    void Step(std::uint64_t bytes);
    // A file of `size` planned bytes has ended: arrived, or not to come.
    void EndFile(std::int64_t size, bool arrived);
    void LogError(int type, int severity, const std::string& text, const char* proc);

    TDownloadLink& m_link;
    TProjectHandler& m_handler;
    TDownloadUi& m_ui;
    TDownloadOptions m_options;
    TInternalProjectGroup* m_group = nullptr;
    std::filesystem::path m_backupRoot;
    TDownloadResult m_result;
    TDownloadProgress m_progress;
    std::chrono::steady_clock::time_point m_started;
    std::uint64_t m_bytesBeforeFile = 0;  // of the files that arrived
    // Planned bytes that will not arrive (files failed or stopped, projects
    // ended short): they no longer count towards the time left.
    std::uint64_t m_bytesDropped = 0;
    bool m_aborted = false;
    bool m_stopRequested = false;
    bool m_retryDialog = true;
    bool m_viewsClosed = false;
    // Projects whose destination could not be checked, with the reason.
    std::map<const TKQProject*, std::string> m_destUnchecked;
    // The last reason shown for a failed file: retries do not repeat it.
    std::string m_shownReason;
    int m_totalDataFiles = 0;
};

}  // namespace qv
