#pragma once
// The program's link to one instrument: an SFTP connection as the instrument's
// root user, the listing of its projects with their sizes and raw-data files,
// single-file downloads and uploads, the protocols folder, update archives and
// the data-upload file, and the remote shell commands.
//
// Every failure is reported through the `Error` event (and, while an `Error`
// handler is assigned, with details in the error list) and answered with
// false or an empty value; nothing is thrown. Calls are synchronous; every
// wait on the instrument runs the pump hook and can be stopped at once
// through `EscPressed`.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/KQProjects.h"
#include "instrument/RemoteCommands.h"
#include "instrument/SftpClient.h"
#include "model/DateTime.h"
#include "model/Records.h"
#include "protocols/KQXML.h"

namespace qv {

// ---- Remote layout ---------------------------------------------------------

inline constexpr std::string_view KQHostnameFile = "/etc/hostname";
inline constexpr std::string_view KQProjectsPathRev1 = "/media/hda1/projects/";
inline constexpr std::string_view KQProjectsPathRev2 = "/media/mmcblk0p1/projects/";
inline constexpr std::string_view KQLogFileRev1 = "/var/log/quendaline.log";
inline constexpr std::string_view KQLogFile = "/var/log/quendaline";
inline constexpr std::string_view KQDataUploadFile = "/home/root/connections/first.upload";
inline constexpr std::string_view KQProtocolsPath = "/home/root/protocols/";
inline constexpr std::string_view KQUpdatesPath = "/updates";
inline constexpr std::string_view KQActiveProjectFile = "active_project.txt";
inline constexpr std::string_view KQProjectNameFile = "project_name.txt";
inline constexpr std::string_view KQProjectDbFile = "project.db";
inline constexpr std::string_view KQRawDataFolder = "RawData/";
inline constexpr std::string_view KQTemplatesFolder = "Templates";

// ---- Path routines ---------------------------------------------------------

// A name from an instrument that may stand as one component of a path: not
// empty, not "." or "..", and without "/" or NUL.
bool IsPlainRemoteName(std::string_view name);

// The folder, "/" unless it ends with one, and the name:
// "/media/hda1/projects/" + "P1" gives "/media/hda1/projects/P1"; "RawData/"
// keeps its "/".
std::string JoinRemotePath(std::string_view folder, std::string_view name);
// The folder, the name and "/": the path of a listed sub-folder.
std::string JoinListingPath(std::string_view folder, std::string_view name);
// The local file for `name` in `folder`: the name's last component (after the
// last "/" or "\") below the folder. Empty when that component is no plain
// name, so a remote name can never reach outside the folder.
std::filesystem::path JoinLocalPath(const std::filesystem::path& folder, std::string_view name);
// The file name of `path` when its extension (from the last ".", with the dot)
// is not empty and equals `extension` without regard to ASCII case; else empty.
std::string NameIfExtension(std::string_view path, std::string_view extension);
// The extension of the name equals `extension` without regard to ASCII case.
bool HasExtension(std::string_view name, std::string_view extension);
// The trimmed path with a trailing "/".
std::string EnsureTrailingBackslash(std::string_view path);

// Where an instrument is reached: "host", or "host:port" for another port
// than the program's (tests and port forwarding). The text is the
// instrument's address as the program shows and compares it.
struct TInstrumentAddress {
    std::string Host;
    int Port = 22;
};
TInstrumentAddress ParseInstrumentAddress(std::string_view address, int defaultPort);
// Both texts name the same host and port ("10.0.0.5" and "10.0.0.5:22" do).
bool SameInstrumentAddress(std::string_view a, std::string_view b);
// The endpoint of an instrument address with the process's port and
// known-hosts file (`InstrumentAccess`), the given login and time-outs, and
// the deadline of a remote command.
TSshEndpoint InstrumentEndpoint(std::string_view address, std::string user, std::string password,
                                int connectTimeoutMs, int idleTimeoutMs);

// ---- The link --------------------------------------------------------------

class TKQComm {
public:
    using TOnError = std::function<void(TKQComm& sender, TKQCAction action, const std::string& text)>;
    using TOnProjectRead = std::function<void(TKQComm& sender, const std::string& projectName)>;

    TKQComm();
    ~TKQComm();
    TKQComm(const TKQComm&) = delete;
    TKQComm& operator=(const TKQComm&) = delete;

    // The instrument's address (see `TInstrumentAddress`).
    // The sizes listed so far stay through an outage (the address is emptied
    // and set again); another address forgets them.
    void SetHostname(std::string hostname);
    // After the address turned out to belong to another instrument.
    void ForgetListedSizes() { m_listedSizes.clear(); }
    const std::string& Hostname() const { return m_hostname; }
    bool IsInitialized() const { return m_initialized; }

    // Stored for the callers; nothing here depends on them.
    bool KQError_verboseError = false;
    bool KQError_reportError = true;
    bool KQError_raiseExceptionOnError = true;
    bool KQRawData_PreserveSubDirectories = false;
    // Set by the user (the End key) to stop the link's work: while it is set,
    // every call that waits on the instrument ends at once as stopped (the
    // connection is closed, so the next command connects again), and its
    // failure is not reported. A download clears it when it starts and when
    // the stop has ended it; whoever offers the stop clears it when its
    // command ends.
    std::atomic<bool> EscPressed = false;
    // Run at every heartbeat while a call waits on the instrument (the window
    // is painted, the End key arrives); none by default.
    void SetPump(std::function<void()> pump) { m_pump = std::move(pump); }
    // The last failed SFTP call or download was ended by a stop.
    bool LastFailureStopped() const { return m_sftp.LastFailureStopped(); }

    void SetOnError(TOnError handler) { m_onError = std::move(handler); }
    bool HasErrorHandler() const { return bool(m_onError); }
    void SetOnProjectRead(TOnProjectRead handler) { m_onProjectRead = std::move(handler); }

    // Connects, logs in and starts SFTP; true when all three succeeded.
    // Whatever fails after the connection was made closes it again. A stop
    // leaves `IsInitialized` as it was: nothing was learnt of the instrument.
    // Always tries: the connect of a probe or of the user's Connect. The
    // calls that connect by themselves do not wait again for an instrument
    // that has just not answered; they fail at once with that reason until
    // the next call here.
    bool InitComm();
    // Why the last connect failed; `None` after a success or a stop.
    TConnectFailure LastConnectFailure() const { return m_connectFailure; }
    // The error text of that failed connect.
    const std::string& ConnectFailureText() const { return m_connectError; }
    // Of a refused host key: the fingerprints of the recorded and the presented key.
    const std::string& RecordedHostKey() const { return m_sftp.RecordedHostKey(); }
    const std::string& PresentedHostKey() const { return m_sftp.PresentedHostKey(); }
    // Closes the connection; the link is then no longer initialised.
    void DisConnect();
    bool IsConnected() const { return m_sftp.IsConnected(); }
    // Whether the revision-2 projects folder (or any folder) can be opened.
    bool NewMediaDirExists() { return TestOpenDir(std::string(KQProjectsPathRev2)); }
    bool TestOpenDir(const std::string& path) { return m_sftp.TestOpenDir(path); }
    const std::string& LastErrorText() const { return m_sftp.LastErrorText(); }
    // The last download failed on this computer's side (see TSftpClient).
    bool LastDownloadFailedLocally() const { return m_sftp.LastFailureLocal(); }
    // SFTP requests sent on the current connection.
    std::uint64_t RequestCount() const { return m_sftp.RequestCount(); }

    // The last folder listing ("." and ".." and unusable names left out).
    const TKQFileDatas& Listing() const { return m_files; }
    int NoOfDirItems() const { return int(m_files.size()); }

    // Lists the projects of the projects folder into `projects`, with the
    // files of their full-waveform folders when `includeDataFiles`. False, the
    // list unchanged, when the folder cannot be listed or the server lists
    // nothing at all in it (not even "." and ".."); a folder without projects
    // gives true and an empty list.
    bool ReadProjects(const std::string& projectsPath, bool includeDataFiles, TKQProjects& projects);
    // While the returned object lives, the listings of every call share one
    // budget of names, as the listings of one call do: for a command that
    // lists the folders of many projects and keeps all it found. A project
    // listing is such a run by itself.
    [[nodiscard]] TSftpClient::TListingRun ListingRun() { return TSftpClient::TListingRun(m_sftp); }
    // Lists the files of the project's full-waveform folders (again, from
    // scratch: a second call gives the same sizes), and "RawData/" itself
    // first when it could not be read before.
    bool ReadFullWF(TKQProject& project);
    // The trimmed text of "active_project.txt" in the projects folder.
    std::string ActiveProject(const std::string& projectsPath);

    // Downloads into a temporary file beside `local` and renames it into
    // place once complete; a failed or stopped download leaves nothing under
    // `local`. When the server gives no size for the open file, the size a
    // listing of this link gave bounds the read.
    bool DownloadFile(const std::string& remote, const std::filesystem::path& local,
                      const std::function<void(std::uint64_t done, std::uint64_t total)>& progress = {});
    // The first bytes of a remote file, read in pieces until `enough` is
    // satisfied with them, at most `maxBytes`. Nothing when the file cannot be
    // read (reported as a failed download).
    std::optional<std::string> DownloadText(const std::string& remote, std::size_t maxBytes,
                                            const std::function<bool(std::string_view)>& enough = {});
    // The whole file ("" when it cannot be read), at most `maxBytes`.
    std::string ReadTextFile(const std::string& path, std::size_t maxBytes = 64u << 20);
    // The last download or read of a file failed because the instrument said
    // there is no such file.
    bool LastOpenMissing() const { return m_sftp.LastOpenMissing(); }
    // Removes a remote file (connecting first when needed).
    bool DeleteFile(const std::string& path);

    // ---- Protocols folder ----
    // Lists "/home/root/protocols/" and returns the listing.
    TKQFileDatas ListSpreadsProtocols();
    // The same, false when the folder could not be listed: a failed listing
    // is no empty folder.
    bool ListSpreadsProtocols(TKQFileDatas& files);
    // The full summary of one ".xml" file of the protocols folder; an empty
    // record when it cannot be read or parsed.
    TKQData KQXML_updateXMLForFile(const std::string& fileName);
    bool KQProtocol_getProtocolFileByName(const std::string& fileName, const std::filesystem::path& targetFolder);
    bool KQProtocol_putProtocolFileByName(const std::filesystem::path& localPath, bool allowOverwrite);
    bool KQProtocol_deleteProtocolFileByName(const std::string& fileName);
    bool KQSpread_deleteSpreadFileByName(const std::string& fileName);

    // ---- Update archives and the data-upload file ----
    // Uploads into "/updates", replacing an archive of that name, and checks
    // the remote size; `result` receives the lines to show.
    bool KQUpgrade_uploadUpgradeArchive(const std::filesystem::path& localPath, bool allowOverwrite,
                                        std::vector<std::string>& result,
                                        const std::function<void(std::uint64_t, std::uint64_t)>& progress = {});
    bool UploadDataUploadFile(const std::filesystem::path& localPath, const std::string& remotePath,
                              std::string& error);

    // ---- Remote commands ----
    // Runs one command on the instrument as the link's user.
    TExecResult RunRemoteCommand(std::string_view command);
    // The first time of the project database's Sessions table, else of its
    // Tasks table, asked of the instrument's sqlite3.
    bool ProjectTimeFromKQ(const std::string& dbFile, DateTime& time);
    bool DeleteProjectFolder(const std::string& path, const std::string& projectsPath);
    std::string KQTime_GetCurrentTime();
    std::string KQTime_GetTimezoneData(TInstrumentRev version);
    // The same; nothing when the command failed, with `error` saying why.
    std::optional<std::string> KQTime_GetCurrentTime(std::string& error);
    std::optional<std::string> KQTime_GetTimezoneData(TInstrumentRev version, std::string& error);
    bool KQTime_SetTimeZone(const std::string& timeZone);
    bool KQTime_UpdateTimeNTP(const std::string& ntpServer);
    bool KQTime_UpdateTimeDateTime(const DateTime& utcTime);
    TIpkInstallResult KQTime_InstallIPKFile(const std::filesystem::path& localPath);

private:
    struct TListing;
    void Report(TKQCAction action, const std::string& text);
    void Log(std::string_view text, std::string_view proc);
    void FireError(const std::string& text) { Report(eActionError, text); }
    bool CheckResult(bool ok);
    bool EnsureInitialized();
    // The address has just not answered a connect: the calls that connect by
    // themselves fail at once (reported) rather than wait again.
    bool Unanswered();
    // Lists a folder: every entry but "." and ".." and unusable names
    // (reported); nothing (reported) when it cannot be listed. `missing`
    // tells whether the server said there is no such folder.
    std::optional<TListing> ListFolder(const std::string& folder, std::string_view proc, bool* missing = nullptr);
    // The same for several folders, listed together.
    std::vector<std::optional<TListing>> ListFolders(const std::vector<std::string>& folders, std::string_view proc);
    std::optional<TListing> ListingOf(const std::string& folder, std::optional<std::vector<TRemoteEntry>> entries,
                                      bool opened, const std::string& errorText, std::string_view proc);
    bool UpdateDirList(const std::string& folder);
    bool UploadFile(const std::filesystem::path& localPath, const std::string& folder, bool allowOverwrite,
                    std::string_view extension);
    void ReadProject(TKQProject& project, const std::string& activeName, bool includeDataFiles);
    // Lists the project's "RawData/" afresh: its full-waveform folders and the
    // files directly in it. Only a server that says there is no such folder
    // makes a project without raw data; a folder that could not be opened or
    // read, or that was listed with nothing at all, leaves them unknown
    // (`RawDataUnread`), and the answer is false.
    bool ReadRawDataFolder(TKQProject& project);
    // Raw data are plain files and folders as the listing itself gives them:
    // a symbolic link would be followed by the instrument, even out of the
    // project, and a special file may never end. True (reported) for such an
    // entry.
    bool SkippedRawEntry(const TRemoteEntry& entry, const std::string& path);
    TSshEndpoint CommandEndpoint() const;
    // What every endpoint of the link asks while it waits.
    bool AbortAsked() const;
    // Removes the temporary files that earlier downloads of `local` left
    // behind when the program was killed: the target's own name, ".part-" and
    // six letters or digits. Any other file of the folder is not this
    // download's, however alike its name (a protocol download goes into a
    // folder of the user's).
    void RemovePartLeftovers(const std::filesystem::path& local);

    TSftpClient m_sftp;
    std::string m_hostname;
    bool m_initialized = false;
    TConnectFailure m_connectFailure = TConnectFailure::None;
    std::string m_connectError;
    // The address whose last connect was not answered; empty when none.
    std::string m_unansweredHost;
    TKQFileDatas m_files;
    // The sizes the listings gave, by remote path: a download whose server
    // gives no size for the open file reads no more than that.
    std::map<std::string, std::uint64_t> m_listedSizes;
    std::string m_listedHost;  // the address the sizes were listed at
    // By folder, the names there that look like a download's temporary file,
    // listed the first time a download goes into that folder (a project's raw
    // data may be thousands of files); each goes when its target is downloaded.
    std::map<std::filesystem::path, std::set<std::string>> m_partLeftovers;
    TOnError m_onError;
    TOnProjectRead m_onProjectRead;
    std::function<void()> m_pump;
};

}  // namespace qv
