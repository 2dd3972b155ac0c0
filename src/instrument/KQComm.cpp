/*
 * Connects to an instrument over SSH and SFTP and works with its files: path helpers build and
 * check remote and local names, address parsing splits an optional port, and TKQComm wraps m_sftp
 * to connect, list folders, read projects, move files and run remote commands. InitComm, or
 * EnsureInitialized before most writes, must succeed before file work; InitComm records why a
 * connect failed, and an address that did not answer is refused at once by later calls until
 * InitComm runs again. Listings store file sizes in m_listedSizes, which DownloadFile passes on to
 * the transfer. EscPressed is the shared stop flag: reports and detail logs are held back while it
 * is set, and a stopped connect keeps the link's earlier state.
 */
#include "instrument/KQComm.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <random>

#include "model/Errors.h"
#include "model/Folders.h"
#include "model/Helpers.h"
#include "model/TextFile.h"
#include "model/UserNotifier.h"

namespace qv {
namespace {

// The source name given with every AppErrors entry written by this file.
constexpr std::string_view Unit = "KQComm";
// Enough for any project name; a corrupt name file is never read whole.
constexpr std::size_t kNameFileBytes = 4096;

std::string Trimmed(std::string_view text) { return std::string(TrimBlanks(text)); }

// Only ASCII A to Z are folded; every other byte, UTF-8 included, compares unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The lengths are compared first, so std::equal never reads past b: ".XML" matches ".xml", but
// ".xm" does not.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// The text after the last "/" or "\".
std::string_view LastComponent(std::string_view path)
{
    // Both separators count, so Windows-style local paths and remote paths split alike:
    // "a\\b/c.xml" gives "c.xml".
    const auto slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The extension of a file name with its dot; empty when it has none.
std::string_view ExtensionOf(std::string_view name)
{
    // The dot is searched for only in the last component, so "dir.v2/file" has no extension,
    // "a.tar.gz" gives ".gz" and ".profile" gives ".profile".
    name = LastComponent(name);
    const auto dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

bool IsDotEntry(std::string_view name) { return name == "." || name == ".."; }

// Letters and digits for a name no other file has.
std::string RandomLetters(std::size_t count)
{
    // 62 characters, picked with a uniform index from 0 to 61 drawn from std::random_device.
    static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::string letters;
    for (std::size_t i = 0; i < count; ++i)
        letters += kAlphabet[pick(random)];
    return letters;
}

// A download's temporary file: a target's name, ".part-" and the six letters
// or digits mkstemp puts in place of its "XXXXXX".
bool IsPartLeftover(std::string_view name)
{
    // marker is kPartSuffix up to its first 'X', and random is the number of characters from there
    // to its end. With the ".part-XXXXXX" form the comment above describes, "log.txt.part-a1B2c3"
    // counts as a leftover, while ".part-a1B2c3" alone does not, because it has no target name in
    // front.
    const std::string_view marker = TSftpClient::kPartSuffix.substr(0, TSftpClient::kPartSuffix.find('X'));
    const std::size_t random = TSftpClient::kPartSuffix.size() - marker.size();
    if (name.size() <= marker.size() + random)
        return false;
    const std::string_view tail = name.substr(name.size() - random);
    return name.substr(name.size() - random - marker.size(), marker.size()) == marker &&
           std::all_of(tail.begin(), tail.end(), [](char c) {
               // Only ASCII letters and digits may stand in the random tail; any other byte means
               // the name is not a leftover.
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

// Checked before a remote file is opened for writing, which would already
// empty the file on the instrument.
bool LocalFileReadable(const std::filesystem::path& path)
{
    // The error_code overload returns false for a missing or odd path instead of throwing; access
    // with R_OK then checks the process's own read right.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), R_OK) == 0;
}

DateTime RemoteTime(std::int64_t unixTime)
{
    // Zero or negative times are taken as unknown and give a default DateTime, not the Unix epoch.
    return unixTime > 0 ? DateTime::FromUnixTime(unixTime) : DateTime();
}

TKQFileData FileDataOf(const std::string& folder, const TRemoteEntry& entry)
{
    // For a folder, pathInKQ is the folder's own path with a trailing '/' and filenameInKQ is
    // empty; for a file, pathInKQ is the containing folder and filenameInKQ its name.
    TKQFileData data;
    data.isDirectory = entry.IsDirectory;
    data.isPlainFile = !entry.IsDirectory;
    data.pathInKQ = entry.IsDirectory ? JoinListingPath(folder, entry.Name) : folder;
    data.filenameInKQ = entry.IsDirectory ? std::string() : entry.Name;
    data.DatatypeString = entry.TypeText;
    data.Size = ListedFileSize(entry.Size);
    return data;
}

}  // namespace

// ---- Path routines ---------------------------------------------------------

bool IsPlainRemoteName(std::string_view name)
{
    // Refuses empty names, "." and "..", any '/' and any embedded NUL; a backslash passes, because
    // remote paths are split only on '/'.
    return !name.empty() && !IsDotEntry(name) && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string JoinRemotePath(std::string_view folder, std::string_view name)
{
    // Exactly one '/' goes between folder and name: ("/a", "b") and ("/a/", "b") both give "/a/b",
    // and an empty folder gives "/b".
    std::string path(folder);
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

std::string JoinListingPath(std::string_view folder, std::string_view name)
{
    std::string path = JoinRemotePath(folder, name);
    // Folder paths end in '/', so file names can be appended directly, as ReadProject does with
    // the name and database files.
    if (path.back() != '/')
        path += '/';
    return path;
}

std::filesystem::path JoinLocalPath(const std::filesystem::path& folder, std::string_view name)
{
    // Only the last component of name is used, so "../x" becomes "x" inside folder; an empty path
    // tells the caller the name was refused.
    const std::string_view last = LastComponent(name);
    if (!IsPlainRemoteName(last))
        return {};
    return folder / std::filesystem::path(std::string(last));
}

std::string NameIfExtension(std::string_view path, std::string_view extension)
{
    // Returns empty when there is no extension or it differs; otherwise returns the last component
    // as written, so "C:\\p\\A.XML" with ".xml" gives "A.XML".
    const std::string_view own = ExtensionOf(path);
    if (own.empty() || !EqualsNoCase(own, extension))
        return {};
    return std::string(LastComponent(path));
}

bool HasExtension(std::string_view name, std::string_view extension)
{
    return EqualsNoCase(ExtensionOf(name), extension);
}

std::string EnsureTrailingBackslash(std::string_view path)
{
    // Trims blanks and then appends a forward slash: "  /x " becomes "/x/", and an empty text
    // becomes "/".
    std::string text = Trimmed(path);
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

TInstrumentAddress ParseInstrumentAddress(std::string_view address, int defaultPort)
{
    TInstrumentAddress result;
    const std::string text = Trimmed(address);
    result.Host = text;
    result.Port = defaultPort;
    // One ":" followed by digits names a port; IPv6 texts have several.
    const auto colon = text.find(':');
    // No colon, a leading colon such as ":22", or a second colon as in "fe80::1" keeps the whole
    // text as host with the default port.
    if (colon == std::string::npos || colon == 0 || text.find(':', colon + 1) != std::string::npos)
        return result;
    const std::string_view digits = std::string_view(text).substr(colon + 1);
    // At most five digits, so std::stoi cannot overflow.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return result;
    const int port = std::stoi(std::string(digits));
    if (port < 1 || port > 65535)
        return result;
    result.Host = text.substr(0, colon);
    result.Port = port;
    return result;
}

bool SameInstrumentAddress(std::string_view a, std::string_view b)
{
    // Both sides are parsed with the configured port, so "host" and "host" with that port written
    // out compare equal; an empty host never matches, not even another empty one.
    const int port = InstrumentAccess().Port;
    const TInstrumentAddress first = ParseInstrumentAddress(a, port);
    const TInstrumentAddress second = ParseInstrumentAddress(b, port);
    return !first.Host.empty() && first.Host == second.Host && first.Port == second.Port;
}

TSshEndpoint InstrumentEndpoint(std::string_view address, std::string user, std::string password,
                                int connectTimeoutMs, int idleTimeoutMs)
{
    // All limits come from InstrumentAccess; DeadlineMs starts as CommandDeadlineMs, and InitComm
    // and CommandEndpoint each replace it with their own deadline.
    const TInstrumentAccess& access = InstrumentAccess();
    const TInstrumentAddress parsed = ParseInstrumentAddress(address, access.Port);
    TSshEndpoint endpoint;
    endpoint.Host = parsed.Host;
    endpoint.Port = parsed.Port;
    endpoint.User = std::move(user);
    endpoint.Password = std::move(password);
    endpoint.KnownHostsFile = KnownHostsFileOf(access);
    endpoint.ConnectTimeoutMs = connectTimeoutMs;
    endpoint.IdleTimeoutMs = idleTimeoutMs;
    endpoint.DeadlineMs = access.CommandDeadlineMs;
    endpoint.MinRateBytesPerSecond = access.MinRateBytesPerSecond;
    endpoint.MinRateWindowMs = access.MinRateWindowMs;
    endpoint.MaxListingBytes = access.MaxListingBytes;
    return endpoint;
}

// ---- The link --------------------------------------------------------------

struct TKQComm::TListing {
    std::vector<TRemoteEntry> Entries;  // without "." and ".." and unusable names
    // Entries as the server listed them, "." and ".." included: a folder the
    // server lists with nothing at all is reported as empty, a folder with only
    // "." and ".." is simply without content.
    std::size_t Listed = 0;
};

TKQComm::TKQComm() = default;

TKQComm::~TKQComm() = default;

void TKQComm::SetHostname(std::string hostname)
{
    // An empty hostname clears m_hostname but keeps m_listedHost and the sizes, so a reconnect to
    // the same instrument after Refuse keeps them; the sizes are dropped only when another address
    // is set.
    if (!hostname.empty()) {
        if (!m_listedHost.empty() && !SameInstrumentAddress(hostname, m_listedHost))
            m_listedSizes.clear();
        m_listedHost = hostname;
    }
    m_hostname = std::move(hostname);
}

// Reports reach only the handler given to SetOnError; without one they are dropped.
void TKQComm::Report(TKQCAction action, const std::string& text)
{
    // What a stop ended did not fail.
    if (m_onError && !EscPressed)
        m_onError(*this, action, text);
}

void TKQComm::Log(std::string_view text, std::string_view proc)
{
    // Details go with a report, so only while someone listens to the reports.
    if (m_onError && !EscPressed)
        AppErrors().Add(eErrorInstrumentComm, eErrSevExtra, text, Unit, proc);
}

// Runs m_pump, when set, before reading EscPressed, so whatever it does can set the flag while a
// long transfer asks whether to stop.
bool TKQComm::AbortAsked() const
{
    if (m_pump)
        m_pump();
    return EscPressed;
}

// Passes ok through unchanged and raises FireError with the link's last error text when it is
// false.
bool TKQComm::CheckResult(bool ok)
{
    if (!ok)
        FireError(LastErrorText());
    return ok;
}

// An address that gave NoAnswer on the last InitComm is refused at once, so a row of commands does
// not wait out a connect timeout each. Only a new InitComm clears m_unansweredHost, and
// EnsureInitialized does not reach it while the address is marked, so a direct InitComm, as in
// Connect, is what tries again.
bool TKQComm::Unanswered()
{
    if (m_unansweredHost.empty() || !SameInstrumentAddress(m_unansweredHost, m_hostname))
        return false;
    Report(eActionInternal, "Not connected to IPno: " + m_hostname + " (it did not answer just before): " + m_connectError);
    return true;
}

bool TKQComm::EnsureInitialized()
{
    // A stop or a deadline closes the connection without the link noticing.
    if (m_initialized && m_sftp.IsConnected())
        return true;
    // The initialized flag alone is not trusted: the SFTP session must still be connected too.
    return !Unanswered() && InitComm();
}

// The guards are destroyed in reverse order: failure records the outcome from m_initialized as it
// stands at return, and only then may keepOnStop restore the earlier flag.
bool TKQComm::InitComm()
{
    // A connect that the user stopped learnt nothing of the instrument: the
    // link stays set up as it was, and the next command connects again.
    struct TKeepOnStop {
        TKQComm& Link;
        const bool Before;
        ~TKeepOnStop()
        {
            // Restores the earlier flag only when this attempt ended without a connection while a
            // stop was pending.
            if (!Link.m_initialized && Link.EscPressed)
                Link.m_initialized = Before;
        }
    } keepOnStop{*this, m_initialized};
    // Why it failed, once it has: a stop is no failure.
    struct TFailure {
        TKQComm& Link;
        ~TFailure()
        {
            TKQComm& l = Link;
            // Success or a stop leaves no failure reason; otherwise the SFTP client's reason is
            // taken only when a branch has not already set its own, as the empty-hostname and
            // exception paths do.
            if (l.m_initialized || l.EscPressed || l.m_sftp.LastFailureStopped()) {
                l.m_connectFailure = TConnectFailure::None;
                l.m_connectError.clear();
            } else if (l.m_connectError.empty()) {
                l.m_connectFailure = l.m_sftp.ConnectFailure();
                l.m_connectError = l.LastErrorText();
            }
            // Marks the host so that Unanswered refuses the next EnsureInitialized or
            // RunRemoteCommand at this address.
            if (l.m_connectFailure == TConnectFailure::NoAnswer)
                l.m_unansweredHost = l.m_hostname;
        }
    } failure{*this};
    // Cleared before every attempt so that no reason from an earlier attempt outlives it.
    m_initialized = false;
    m_unansweredHost.clear();
    m_connectFailure = TConnectFailure::None;
    m_connectError.clear();
    if (m_hostname.empty()) {
        m_connectFailure = TConnectFailure::Other;
        m_connectError = "No Hostname defined";
        Report(eActionInternal, "No Hostname defined");
        return false;
    }
    try {
        const TInstrumentAccess& access = InstrumentAccess();
        TSshEndpoint endpoint = InstrumentEndpoint(m_hostname, access.User, access.LinkPassword,
                                                   access.SftpConnectTimeoutMs, access.SftpIdleTimeoutMs);
        // Sessions used for listings and transfers run under the listing deadline instead of the
        // command deadline.
        endpoint.DeadlineMs = access.ListingDeadlineMs;
        // A stop set through AbortAsked cancels the connect and any later call on this session.
        endpoint.AbortCheck = [this] { return AbortAsked(); };

        if (!m_sftp.Connect(endpoint)) {
            // A refused host key must reach the user with its fingerprints.
            std::string text = "Failed to connect to IPno: " + m_hostname;
            // Only a refused host key adds the client's error text, which carries both key
            // fingerprints.
            if (m_sftp.HostKeyRefused())
                text += "\r\n" + LastErrorText();
            Report(eActionInternal, text);
            Log("Text: " + LastErrorText(), "InitComm");
            return false;
        }
        if (!m_sftp.AuthenticatePw()) {
            Report(eActionInternal, "Failed to authenticate FSTP");
            Log("LastErrorText: " + LastErrorText(), "InitComm");
            // After a failed login or SFTP start the session is closed, so a half-open connection
            // is never reused.
            m_sftp.Disconnect();
            return false;
        }
        if (!m_sftp.InitializeSftp()) {
            Report(eActionInternal, "Failed to initialize FSTP");
            Log("Init. Fail Code/Reason: " + std::to_string(m_sftp.InitializeFailCode()) + " = " +
                    m_sftp.InitializeFailReason(),
                "InitComm");
            Log("Text: " + LastErrorText(), "InitComm");
            m_sftp.Disconnect();
            return false;
        }
    } catch (const std::exception& e) {
        // The exception path sets Other and its own text, which the failure guard then keeps.
        m_sftp.Disconnect();
        m_connectFailure = TConnectFailure::Other;
        m_connectError = e.what();
        Report(eActionInternal, "Failed to start FSTP");
        Log("LastErrorText: " + LastErrorText(), "InitComm");
        Log(std::string("Exception msg: ") + e.what(), "InitComm");
        return false;
    }
    // Set only after connect, login and SFTP start have all succeeded.
    m_initialized = true;
    return true;
}

void TKQComm::DisConnect()
{
    m_sftp.Disconnect();
    // Whatever needs the connection again connects first.
    m_initialized = false;
}

std::optional<TKQComm::TListing> TKQComm::ListFolder(const std::string& folder, std::string_view proc, bool* missing)
{
    // opened tells a folder that could not be opened from one that opened but failed to read;
    // missing, when given, tells a folder that does not exist.
    bool opened = false;
    auto entries = m_sftp.ReadDir(folder, &opened, missing);
    return ListingOf(folder, std::move(entries), opened, LastErrorText(), proc);
}

std::vector<std::optional<TKQComm::TListing>> TKQComm::ListFolders(const std::vector<std::string>& folders,
                                                                   std::string_view proc)
{
    std::vector<std::optional<TListing>> listings;
    // Results are matched to folders by index, so ListingOf gets each folder with its own result.
    auto results = m_sftp.ReadDirs(folders);
    for (std::size_t i = 0; i < folders.size(); ++i)
        listings.push_back(ListingOf(folders[i], std::move(results[i].Entries), results[i].Opened, results[i].Error, proc));
    return listings;
}

std::optional<TKQComm::TListing> TKQComm::ListingOf(const std::string& folder,
                                                   std::optional<std::vector<TRemoteEntry>> entries, bool opened,
                                                   const std::string& errorText, std::string_view proc)
{
    // A failed listing is reported as an open or a read failure and gives nullopt.
    if (!entries) {
        Report(eActionFileFolder, (opened ? "Failed to read folder: " : "Failed to open folder: ") + folder);
        Log("Text: " + errorText, proc);
        return std::nullopt;
    }
    // A listing with no entries at all is reported but still returned with Listed 0, which callers
    // read as a folder the server could not read.
    if (entries->empty())
        Report(eActionFileFolder, "Empty folder: " + folder);
    TListing listing;
    // Listed counts the raw entries: ".", ".." and "a.bin" give Listed 3 but a single entry.
    listing.Listed = entries->size();
    bool skipped = false;
    for (auto& entry : *entries) {
        if (IsDotEntry(entry.Name))
            continue;
        // Such a name would address another file than the one listed.
        if (!IsPlainRemoteName(entry.Name)) {
            skipped = true;
            continue;
        }
        // Sizes are stored under the full remote path, so a later DownloadFile of that path can
        // pass the listed size to the transfer.
        if (entry.HasSize && !entry.IsDirectory)
            m_listedSizes[JoinRemotePath(folder, entry.Name)] = entry.Size;
        listing.Entries.push_back(std::move(entry));
    }
    if (skipped)
        Report(eActionFileFolder, "Entries with unusable names were skipped in folder: " + folder);
    return listing;
}

bool TKQComm::UpdateDirList(const std::string& folder)
{
    // An empty folder path fails at once, before any listing, and leaves m_files as it was.
    if (folder.empty())
        return false;
    auto listing = ListFolder(folder, "UpdateDirList");
    // m_files is emptied even when the listing fails, so a failure leaves an empty list, never the
    // previous one.
    m_files.clear();
    if (!listing)
        return false;
    for (const auto& entry : listing->Entries)
        m_files.push_back(FileDataOf(folder, entry));
    return true;
}

std::string TKQComm::ActiveProject(const std::string& projectsPath)
{
    const std::string path = projectsPath + std::string(KQActiveProjectFile);
    // Reads at most kNameFileBytes; a file that cannot be opened or read gives an empty name.
    auto file = m_sftp.OpenFile(path, TSftpAccess::saReadOnly, TSftpDisposition::sdOpenExisting);
    if (!file) {
        Report(eActionFileFolder, "Failed to open active project file");
        Log("Text: " + LastErrorText(), "ActiveProject");
        return {};
    }
    auto text = file->ReadAll(kNameFileBytes);
    file->Close();
    return text ? Trimmed(DecodeText(*text)) : std::string();
}

bool TKQComm::ReadProjects(const std::string& projectsPath, bool includeDataFiles, TKQProjects& projects)
{
    // The names of every project's folders are kept at once: one budget for all of them.
    const TSftpClient::TListingRun run(m_sftp);
    try {
        auto listing = ListFolder(projectsPath, "ReadDir");
        if (!listing)
            return false;
        // Nothing listed, not even "." and "..", counts as a failure; projects is cleared only
        // after this check, so it keeps its earlier content.
        if (listing->Listed == 0) {
            Report(eActionFileFolder, "Empty projects folder: " + projectsPath);
            return false;
        }
        projects.Clear();
        const std::string activeName = ActiveProject(projectsPath);
        projects.ActiveName = activeName;
        // Only folders become projects, and the templates folder is skipped; files in the projects
        // folder are ignored.
        for (const auto& entry : listing->Entries) {
            if (!entry.IsDirectory || entry.Name == KQTemplatesFolder)
                continue;
            projects.Add().PathInKQ = JoinListingPath(projectsPath, entry.Name);
        }
        for (int i = 0; i < projects.Count(); ++i) {
            // The projects after a stop stay unread; every call would fail at once.
            if (EscPressed)
                break;
            TKQProject& project = *projects.Item(i);
            ReadProject(project, activeName, includeDataFiles);
            // Called after each project so the caller can show progress by name.
            if (m_onProjectRead)
                m_onProjectRead(*this, project.Name);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TKQComm::SkippedRawEntry(const TRemoteEntry& entry, const std::string& path)
{
    // Only entries typed "symlink" or "special" are skipped, each with a report; true tells the
    // caller to skip the entry.
    if (entry.TypeText == "symlink")
        Report(eActionFileFolder, "Symbolic link skipped, not followed: " + path);
    else if (entry.TypeText == "special")
        Report(eActionFileFolder, "Special file skipped: " + path);
    else
        return false;
    return true;
}

void TKQComm::ReadProject(TKQProject& project, const std::string& activeName, bool includeDataFiles)
{
    // When the name file cannot be opened, Name, IsActive and LastModNameFile are not set here.
    if (auto nameFile = m_sftp.OpenFile(project.PathInKQ + std::string(KQProjectNameFile), TSftpAccess::saReadOnly,
                                        TSftpDisposition::sdOpenExisting)) {
        if (auto text = nameFile->ReadAll(kNameFileBytes))
            project.Name = SanitizeFileName(DecodeText(*text));
        // Both sides cleaned alike, so "v1.2" can be the active project.
        project.IsActive = !project.Name.empty() && project.Name == SanitizeFileName(activeName);
        if (auto attributes = nameFile->Attributes()) {
            project.LastModNameFile = RemoteTime(attributes->ModifiedUnix);
            if (attributes->HasSize)
                m_listedSizes[nameFile->Path()] = attributes->Size;
        }
        nameFile->Close();
    }
    // DBSize stays 0 when the database cannot be stat'ed, and its size is then not stored for
    // downloads.
    project.DBFilePathInKQ = project.PathInKQ + std::string(KQProjectDbFile);
    const auto db = m_sftp.Stat(project.DBFilePathInKQ);
    project.DBSize = db ? ListedFileSize(db->Size) : 0;
    if (db && db->HasSize)
        m_listedSizes[project.DBFilePathInKQ] = db->Size;

    // A raw-data folder that could not be read leaves the project's files
    // unknown, not none: they are listed when asked for.
    if (ReadRawDataFolder(project) && includeDataFiles)
        ReadFullWF(project);
}

bool TKQComm::ReadRawDataFolder(TKQProject& project)
{
    // Every raw-data field is reset first, so a re-read keeps nothing from an earlier listing.
    project.FWDirs.clear();
    project.DataFiles.KeepFirst(0);
    project.LastMod.clear();
    project.DataFilesSize = 0;
    project.OldData = false;
    project.SizeRead = false;
    const std::string rawData = project.PathInKQ + std::string(KQRawDataFolder);
    bool missing = false;
    const auto listing = ListFolder(rawData, "ReadDir", &missing);
    // A refused open (no read rights, a stop, a lost connection) says nothing
    // of what the folder holds, and a server that fails to read a folder at
    // once lists it with nothing at all, not even "." and "..".
    const bool listed = listing && listing->Listed > 0;
    if (listing && !listed)
        Report(eActionFileFolder, "Empty RawData folder: " + project.PathInKQ);
    // Three cases: a listed folder sets RawDataUnread false; a missing folder sets it false with
    // HasRawData false and returns true; any other failure sets both RawDataUnread and HasRawData
    // true and returns false.
    project.RawDataUnread = !listed && !missing;
    // Unknown is not none: the list shows such a project with raw data, and
    // nothing counts its files before they have been listed.
    project.HasRawData = project.RawDataUnread;
    if (!listed)
        return missing;
    bool sizesRight = true;
    for (const auto& entry : listing->Entries) {
        const std::string path = JoinRemotePath(rawData, entry.Name);
        if (SkippedRawEntry(entry, path))
            continue;
        project.HasRawData = true;
        // One time is stored per folder and per file, in listing order.
        project.LastMod.push_back(RemoteTime(entry.ModifiedUnix));
        if (entry.IsDirectory) {
            project.FWDirs.push_back(path);
            continue;
        }
        TKQFile& file = project.DataFiles.Add(entry.Name);
        file.PathInKQ = path;
        file.Size = ListedFileSize(entry.Size);
        // AddFileSize reports a sum it cannot hold; one bad size marks the whole folder's listing
        // as wrong.
        sizesRight &= AddFileSize(project.DataFilesSize, file.Size);
    }
    if (!sizesRight)
        Report(eActionFileFolder, "The file sizes listed in the RawData folder cannot be right: " + project.PathInKQ);
    // Files directly in RawData with no subfolders mark an older layout; its size is then fully
    // known, so SizeRead is set at once.
    if (project.DataFiles.Count() > 0 && project.FWDirs.empty()) {
        project.OldData = true;
        project.SizeRead = true;
    }
    return true;
}

bool TKQComm::ReadFullWF(TKQProject& project)
{
    // "RawData/" itself could not be read when the project was listed.
    if (project.RawDataUnread && !ReadRawDataFolder(project))
        return false;
    // Start again from what "RawData/" itself holds: its folders and files
    // come first in both lists.
    const std::string rawData = project.PathInKQ + std::string(KQRawDataFolder);
    // ReadRawDataFolder adds direct files before any subfolder file, so the direct files form a
    // prefix: with 2 direct files and 5 from subfolders, direct is 2 and KeepFirst(2) drops the 5
    // from an earlier run.
    int direct = 0;
    while (direct < project.DataFiles.Count() &&
           project.DataFiles.Item(direct)->PathInKQ == JoinRemotePath(rawData, project.DataFiles.Item(direct)->Filename))
        ++direct;
    project.DataFiles.KeepFirst(direct);
    // Known again only once every folder has been listed anew.
    project.SizeRead = false;
    // LastMod held one time per subfolder and direct file before subfolder files were added, so it
    // is cut back to that count.
    project.LastMod.resize(std::min(project.LastMod.size(), project.FWDirs.size() + std::size_t(direct)));
    project.DataFilesSize = 0;
    // The total is recounted from the kept direct files only.
    for (int i = 0; i < direct; ++i)
        AddFileSize(project.DataFilesSize, project.DataFiles.Item(i)->Size);

    std::string current;
    bool everyFolderListed = true;
    try {
        // All folders at once: over a slow link one folder after another
        // would cost a few round trips each.
        auto listings = ListFolders(project.FWDirs, "ReadDir");
        for (std::size_t f = 0; f < project.FWDirs.size(); ++f) {
            const std::string& folder = project.FWDirs[f];
            current = folder;
            auto& listing = listings[f];
            // A failed folder marks the project incomplete, but the remaining folders are still
            // added.
            if (!listing) {
                everyFolderListed = false;
                continue;
            }
            // Not even "." and "..": the server could not read the folder.
            if (listing->Listed == 0) {
                Report(eActionFileFolder, "Empty Data files folder: " + folder);
                everyFolderListed = false;
                continue;
            }
            bool sizesRight = true;
            for (const auto& entry : listing->Entries) {
                const std::string path = JoinRemotePath(folder, entry.Name);
                if (SkippedRawEntry(entry, path))
                    continue;
                // Nested folders are reported and not entered.
                if (entry.IsDirectory) {
                    Report(eActionFileFolder, "Unexpected folder in Data files folder: " + folder);
                    continue;
                }
                TKQFile& file = project.DataFiles.Add(entry.Name);
                file.PathInKQ = path;
                file.Size = ListedFileSize(entry.Size);
                project.LastMod.push_back(RemoteTime(entry.ModifiedUnix));
                if (!AddFileSize(project.DataFilesSize, file.Size))
                    sizesRight = false;
            }
            if (!sizesRight)
                Report(eActionFileFolder, "The file sizes listed in the Data files folder cannot be right: " + folder);
        }
    } catch (const std::exception&) {
        // current names the folder being handled when the exception came; it is empty when
        // ListFolders itself threw.
        Report(eActionFileFolder, "Exception occurred while reading full waveform for: " + current);
        return false;
    }
    // A folder that could not be listed leaves the project's files unknown:
    // a download must not count such a project as complete.
    if (!everyFolderListed)
        return false;
    project.SizeRead = true;
    return true;
}

void TKQComm::RemovePartLeftovers(const std::filesystem::path& local)
{
    const std::filesystem::path folder = local.parent_path();
    // Leftover names are gathered once per folder on the first visit and kept in m_partLeftovers;
    // later calls for that folder do not scan it again.
    auto [found, firstVisit] = m_partLeftovers.try_emplace(folder);
    std::set<std::string>& names = found->second;
    if (firstVisit) {
        std::error_code ec;
        // The error_code form ends the scan quietly when the folder cannot be read.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (std::string name = it->path().filename().string(); IsPartLeftover(name))
                names.insert(std::move(name));
    }
    // The target's leftovers sort together, right after its name and ".part-".
    const std::string marker = local.filename().string() +
                               std::string(TSftpClient::kPartSuffix.substr(0, TSftpClient::kPartSuffix.find('X')));
    // Only names exactly as long as the target plus the full suffix belong to this target: for
    // "a", a leftover of "a.part-abcdef" begins with "a.part-" but is longer and is kept.
    const std::size_t length = local.filename().string().size() + TSftpClient::kPartSuffix.size();
    for (auto it = names.lower_bound(marker); it != names.end() && it->starts_with(marker);) {
        if (it->size() != length) {
            ++it;
            continue;
        }
        const std::filesystem::path leftover = folder / *it;
        std::error_code error;
        // symlink_status does not follow links, so only a regular file of that name is removed; an
        // entry that is not removed is still dropped from the cache.
        if (std::filesystem::symlink_status(leftover, error).type() == std::filesystem::file_type::regular)
            std::filesystem::remove(leftover, error);
        it = names.erase(it);
    }
}

bool TKQComm::DownloadFile(const std::string& remote, const std::filesystem::path& local,
                           const std::function<void(std::uint64_t, std::uint64_t)>& progress)
{
    // Clears a stop left over from earlier work, so it does not cancel this download at once.
    EscPressed = false;
    // A program that was killed in the middle of a download left its
    // temporary file; this one never finishes it.
    RemovePartLeftovers(local);
    TTransferControl control;
    control.OnProgress = progress;
    // The transfer watches EscPressed directly, so setting it during the download stops it.
    control.Cancel = &EscPressed;
    // A size is passed only for a path that an earlier listing or stat recorded.
    if (const auto listed = m_listedSizes.find(remote); listed != m_listedSizes.end())
        control.ListedSize = listed->second;
    if (m_sftp.DownloadFile(remote, local, &control))
        return true;
    // A download ended by a stop is not reported as a failure.
    if (m_sftp.LastFailureStopped()) {
        // The stop has ended what it was meant for.
        EscPressed = false;
        return false;
    }
    // The report includes the client's error text; it reaches the user only while a handler is set
    // and no stop is pending.
    Report(eActionFileFolder, "Failed to download file: " + remote + "\r\nLastErrorText: " + LastErrorText());
    return false;
}

std::optional<std::string> TKQComm::DownloadText(const std::string& remote, std::size_t maxBytes,
                                                 const std::function<bool(std::string_view)>& enough)
{
    std::optional<std::string> text;
    if (auto file = m_sftp.OpenFile(remote, TSftpAccess::saReadOnly, TSftpDisposition::sdOpenExisting)) {
        text.emplace();
        // enough is checked before every read, so it sees the text gathered so far, empty at
        // first; each read asks only for the remaining budget, so the text never grows past
        // maxBytes, and an empty piece marks the end of the file.
        while (text->size() < maxBytes && !(enough && enough(*text))) {
            auto piece = file->Read(maxBytes - text->size());
            if (!piece) {
                text.reset();
                break;
            }
            if (piece->empty())
                break;
            *text += *piece;
        }
        // After a failed read the file closes itself, and the read's error stays.
        if (text && !file->Close())
            text.reset();
    }
    // A file that could not be opened is reported as well, a missing one included.
    if (!text)
        Report(eActionFileFolder, "Failed to download file: " + remote + "\r\nLastErrorText: " + LastErrorText());
    return text;
}

std::string TKQComm::ReadTextFile(const std::string& path, std::size_t maxBytes)
{
    // Unlike DownloadText nothing is reported: a missing, unreadable or empty file all give an
    // empty string.
    auto file = m_sftp.OpenFile(path, TSftpAccess::saReadOnly, TSftpDisposition::sdOpenExisting);
    if (!file)
        return {};
    auto text = file->ReadAll(maxBytes);
    file->Close();
    return text.value_or(std::string());
}

bool TKQComm::DeleteFile(const std::string& path)
{
    // Reconnects when needed; when that fails, nothing is removed and the connect reason stays in
    // place.
    if (!EnsureInitialized())
        return false;
    return CheckResult(m_sftp.RemoveFile(path));
}

// ---- Protocols folder --------------------------------------------------------

TKQFileDatas TKQComm::ListSpreadsProtocols()
{
    TKQFileDatas files;
    ListSpreadsProtocols(files);
    return files;
}

bool TKQComm::ListSpreadsProtocols(TKQFileDatas& files)
{
    // files gets m_files even when the listing failed, so it is then empty.
    const bool listed = UpdateDirList(std::string(KQProtocolsPath));
    files = m_files;
    return listed;
}

TKQData TKQComm::KQXML_updateXMLForFile(const std::string& fileName)
{
    TKQData result = KQXMLClass::Emptyrecord();
    // A failed listing is reported, but the file is still opened and parsed.
    if (!UpdateDirList(std::string(KQProtocolsPath)))
        FireError("Could not open directory on KQ");
    // Only a plain name with a ".xml" extension, in any case, is read; otherwise the result stays
    // the empty record.
    if (!HasExtension(fileName, ".xml") || !IsPlainRemoteName(fileName)) {
        FireError("Could not open file for analysis");
        return result;
    }
    auto file = m_sftp.OpenFile(JoinRemotePath(KQProtocolsPath, fileName), TSftpAccess::saReadOnly,
                                TSftpDisposition::sdOpenExisting);
    if (!file)
        return result;
    // Reads at most 64 MiB of the file.
    auto text = file->ReadAll(64u << 20);
    file->Close();
    if (!text)
        return result;
    KQXMLClass parser;
    parser.SetFullProtocol(true);
    parser.SetFullSpread(true);
    parser.SetXmlString(std::move(*text));
    // The file name is set only when parsing succeeds.
    if (parser.parse()) {
        result = parser.parsed();
        result.Filename = fileName;
    }
    return result;
}

bool TKQComm::KQProtocol_getProtocolFileByName(const std::string& fileName,
                                               const std::filesystem::path& targetFolder)
{
    if (fileName.empty())
        return false;
    // The local name is the last component of fileName, and the remote check refuses any name with
    // '/', so a path never passes.
    const std::filesystem::path local = JoinLocalPath(targetFolder, fileName);
    if (local.empty() || !IsPlainRemoteName(fileName)) {
        FireError("Not a file name of the protocols folder: " + fileName);
        return false;
    }
    return DownloadFile(JoinRemotePath(KQProtocolsPath, fileName), local);
}

bool TKQComm::KQProtocol_putProtocolFileByName(const std::filesystem::path& localPath, bool allowOverwrite)
{
    // Only files whose names end in ".xml", in any case, are accepted.
    return UploadFile(localPath, std::string(KQProtocolsPath), allowOverwrite, "xml");
}

bool TKQComm::KQProtocol_deleteProtocolFileByName(const std::string& fileName)
{
    // The computed name decides: anything else would address the folder itself.
    const std::string name = NameIfExtension(fileName, ".xml");
    const std::string path = JoinRemotePath(KQProtocolsPath, name);
    if (name.empty() || !IsPlainRemoteName(name)) {
        Report(eActionError, "Could not remove: " + path);
        return false;
    }
    return DeleteFile(path);
}

bool TKQComm::KQSpread_deleteSpreadFileByName(const std::string& fileName)
{
    const std::string name = NameIfExtension(fileName, ".xml");
    const std::string path = JoinRemotePath(KQProtocolsPath, name);
    if (name.empty() || !IsPlainRemoteName(name)) {
        Report(eActionError, "Could not remove: " + path);
        return false;
    }
    if (!EnsureInitialized())
        return false;
    // The listing result is ignored, and m_files shows the folder as it was before the removal.
    UpdateDirList(std::string(KQProtocolsPath));
    return CheckResult(m_sftp.RemoveFile(path));
}

bool TKQComm::UploadFile(const std::filesystem::path& localPath, const std::string& folder, bool allowOverwrite,
                         std::string_view extension)
{
    if (!EnsureInitialized())
        return false;
    // The name kept is the local file's last component as written, so "C:\\x\\P.XML" with "xml"
    // goes up as "P.XML".
    const std::string name = NameIfExtension(localPath.string(), "." + std::string(extension));
    if (name.empty() || !IsPlainRemoteName(name)) {
        FireError("Source File error: ");
        return false;
    }
    if (!LocalFileReadable(localPath)) {
        FireError("Cannot read the file " + localPath.string());
        return false;
    }
    const std::string remote = JoinRemotePath(folder, name);
    auto file = m_sftp.OpenFile(remote, TSftpAccess::saWriteOnly,
                                allowOverwrite ? TSftpDisposition::sdCreateTruncate : TSftpDisposition::sdCreateNew);
    if (!file) {
        FireError("File exists or could not open file ");
        Log("Text: " + LastErrorText(), "UploadFile");
        return false;
    }
    // Late write errors show at the close, so the close is part of the result.
    const bool written = CheckResult(file->WriteFrom(localPath));
    // Close runs even when the write failed, and its failure is raised as well.
    const bool closed = CheckResult(file->Close());
    // The folder list is refreshed after every upload that opened the remote file, failed ones
    // included.
    if (!UpdateDirList(folder))
        FireError("Could not update file list");
    return written && closed;
}

// ---- Update archives and the data-upload file --------------------------------

bool TKQComm::KQUpgrade_uploadUpgradeArchive(const std::filesystem::path& localPath, bool /*allowOverwrite*/,
                                             std::vector<std::string>& result,
                                             const std::function<void(std::uint64_t, std::uint64_t)>& progress)
{
    const std::string name = localPath.filename().string();
    // "." and ".." and names with '/' are refused before anything is sent.
    if (!IsPlainRemoteName(name)) {
        result.push_back("Archive name error: ");
        return false;
    }
    const std::string remote = JoinRemotePath(KQUpdatesPath, name);
    // A failed attempt before this one may have closed the connection.
    const bool connected = EnsureInitialized();
    // An archive of that name is always replaced.
    if (connected) {
        // Opening for reading serves as the existence test; an existing archive must be removed
        // before the upload.
        if (auto existing = m_sftp.OpenFile(remote, TSftpAccess::saReadOnly, TSftpDisposition::sdOpenExisting)) {
            existing->Close();
            if (!m_sftp.RemoveFile(remote)) {
                result.push_back("Failed to delete remote file: " + remote);
                result.push_back("Error text: " + LastErrorText());
                return false;
            }
        }
    }
    TTransferControl control;
    control.OnProgress = progress;
    // A link that could not connect gets the same general message as a failed transfer.
    if (!connected || !m_sftp.UploadFile(localPath, remote, TSftpDisposition::sdCreateTruncate, &control)) {
        result.push_back("File upload failure");
        const std::string text = "File upload failure. Error text: " + LastErrorText();
        AppErrors().Add(eErrorLog, eErrSevDebug, text, Unit, "KQUpgrade_uploadUpgradeArchive");
        Trace().Trace(text);
        return false;
    }
    const std::int64_t localSize = FileSize64(localPath);
    const auto uploaded = m_sftp.Stat(remote);
    // A failed stat gives -1, so the upload is then reported as partly done.
    const std::int64_t remoteSize = uploaded ? std::int64_t(uploaded->Size) : -1;
    const std::string sizes = "Original size: " + std::to_string(localSize) + ", remote size: " + std::to_string(remoteSize);
    if (localSize != remoteSize) {
        result.push_back("File partly uploaded. " + sizes);
        return false;
    }
    result.push_back("File uploaded");
    result.push_back(sizes);
    return true;
}

bool TKQComm::UploadDataUploadFile(const std::filesystem::path& localPath, const std::string& remotePath,
                                   std::string& error)
{
    if (!LocalFileReadable(localPath)) {
        error = "Text: cannot read the file " + localPath.string();
        return false;
    }
    // A failed attempt before this one may have closed the connection.
    if (!EnsureInitialized()) {
        error = "Text: " + LastErrorText();
        Log(error, "UploadFile");
        return false;
    }
    // The text holds a password: only the instrument's root may read it, from
    // the moment the file exists. It is written under a name of its own,
    // created new and owner-only, and renamed over the old file only once it
    // is complete, so a failure on the way leaves the instrument's earlier
    // string as it was.
    constexpr std::uint32_t kOwnerOnly = 0600;
    // ".new-" and six random letters make the temporary name; CreateNew makes a clash fail instead
    // of overwriting.
    const std::string temp = remotePath + ".new-" + RandomLetters(6);
    auto file = m_sftp.OpenFile(temp, TSftpAccess::saWriteOnly, TSftpDisposition::sdCreateNew, kOwnerOnly);
    if (!file) {
        error = "Text: " + LastErrorText();
        Log(error, "UploadFile");
        return false;
    }
    // A server that ignores the mode of a new file gets it set before any byte arrives.
    bool ok = file->SetPermissions(kOwnerOnly) && file->WriteFrom(localPath);
    if (!ok)
        error = "Text: " + LastErrorText();
    // The close always runs, but its error replaces the text only when nothing failed before it.
    if (!file->Close() && ok) {
        error = "Text: " + LastErrorText();
        ok = false;
    }
    if (ok) {
        // Both paths are shell-quoted, and "--" keeps a path that starts with '-' from being taken
        // as an option.
        const TExecResult moved = RunRemoteCommand("mv -f -- " + ShellQuote(temp) + " " + ShellQuote(remotePath));
        ok = moved.Succeeded();
        // A rename whose exit status was lost may well have happened: where
        // the temporary name is gone and the file has the new string's size,
        // the instrument holds the new string.
        if (!ok && !moved.Ran() && !EscPressed && EnsureInitialized() && m_sftp.Exists(temp) == false) {
            std::error_code ec;
            const auto size = std::filesystem::file_size(localPath, ec);
            const auto stored = m_sftp.Stat(remotePath);
            // An equal size at the target is taken as proof the rename happened.
            ok = !ec && stored && stored->HasSize && stored->Size == size;
        }
        if (!ok)
            error = "Text: cannot rename " + temp + " to " + remotePath + ": " +
                    (moved.ErrorText.empty() ? Trimmed(moved.Output) : moved.ErrorText);
    }
    if (!ok) {
        Log(error, "UploadFile");
        // The half-written copy holds the password: a failure that closed
        // the connection connects again to remove it.
        if (!EscPressed && EnsureInitialized())
            m_sftp.RemoveFile(temp);
    }
    return ok;
}

// ---- Remote commands -----------------------------------------------------------

TSshEndpoint TKQComm::CommandEndpoint() const
{
    // Uses the command connect and idle timeouts and the link command deadline.
    const TInstrumentAccess& access = InstrumentAccess();
    TSshEndpoint endpoint = InstrumentEndpoint(m_hostname, access.User, access.LinkPassword,
                                               access.CommandConnectTimeoutMs, access.CommandTimeoutMs);
    endpoint.DeadlineMs = access.LinkCommandDeadlineMs;
    // A stop cancels remote commands the same way it cancels SFTP work.
    endpoint.AbortCheck = [this] { return AbortAsked(); };
    return endpoint;
}

TExecResult TKQComm::RunRemoteCommand(std::string_view command)
{
    // Without a host or a command nothing runs; the result carries only the error text.
    if (m_hostname.empty() || command.empty()) {
        TExecResult result;
        result.ErrorText = "No hostname supplied";
        return result;
    }
    // The same quick refusal of an unanswered address as EnsureInitialized, with the stored
    // connect error as the text.
    if (Unanswered()) {
        TExecResult result;
        result.ErrorText = m_connectError;
        return result;
    }
    return RunSshCommand(CommandEndpoint(), command);
}

bool TKQComm::ProjectTimeFromKQ(const std::string& dbFile, DateTime& time)
{
    // Asked of the instrument's own sqlite3: a project database can be large,
    // and only its first time is wanted.
    return ReadProjectTime([this](std::string_view command) { return RunRemoteCommand(command); }, dbFile, time);
}

bool TKQComm::DeleteProjectFolder(const std::string& path, const std::string& projectsPath)
{
    std::string errorText;
    const bool deleted = qv::DeleteProjectFolder([this](std::string_view command) { return RunRemoteCommand(command); },
                                                 path, projectsPath, errorText);
    if (!deleted)
        Report(eActionDeleteProject, errorText);
    return deleted;
}

std::string TKQComm::KQTime_GetCurrentTime()
{
    std::string error;
    // These overloads turn a failure into an empty string, which callers cannot tell from empty
    // output.
    return KQTime_GetCurrentTime(error).value_or("");
}

std::string TKQComm::KQTime_GetTimezoneData(TInstrumentRev version)
{
    std::string error;
    return KQTime_GetTimezoneData(version, error).value_or("");
}

std::optional<std::string> TKQComm::KQTime_GetCurrentTime(std::string& error)
{
    return SucceededOutput(RunRemoteCommand(CurrentTimeCommand), error);
}

std::optional<std::string> TKQComm::KQTime_GetTimezoneData(TInstrumentRev /*version*/, std::string& error)
{
    return SucceededOutput(RunRemoteCommand(TimezoneDataCommand), error);
}

bool TKQComm::KQTime_SetTimeZone(const std::string& timeZone)
{
    const auto command = SetTimeZoneCommand(timeZone);
    // No command means the text was refused as a time zone; it is reported and nothing runs.
    if (!command) {
        FireError("Not a time zone: " + timeZone);
        return false;
    }
    const TExecResult result = RunRemoteCommand(*command);
    if (SetTimeZoneSucceeded(result))
        return true;
    // The command's error text is preferred; otherwise its trimmed output is given.
    FireError("Failed to set the time zone " + timeZone + ": " +
              (result.ErrorText.empty() ? Trimmed(result.Output) : result.ErrorText));
    return false;
}

bool TKQComm::KQTime_UpdateTimeNTP(const std::string& ntpServer)
{
    const auto command = UpdateTimeNTPCommand(ntpServer);
    if (!command) {
        FireError("Not a time server name or address: " + ntpServer);
        return false;
    }
    // Unlike a failed time zone change, a failed time update is not raised with FireError; the
    // caller gets only false.
    return UpdateTimeNTPSucceeded(RunRemoteCommand(*command));
}

bool TKQComm::KQTime_UpdateTimeDateTime(const DateTime& utcTime)
{
    const auto command = UpdateTimeDateTimeCommand(utcTime);
    // A time that yields no command gives false without running anything.
    return command && UpdateTimeDateTimeSucceeded(RunRemoteCommand(*command));
}

TIpkInstallResult TKQComm::KQTime_InstallIPKFile(const std::filesystem::path& localPath)
{
    // A package is found only for a local name with an ".ipk" extension in any case.
    const auto package = IpkPackageOf(NameIfExtension(localPath.string(), ".ipk"));
    if (!package) {
        FireError("Not a package file name: " + localPath.filename().string());
        return TIpkInstallResult::irFailed;
    }
    // The installer gets three callbacks: run a remote command, upload the file with overwrite
    // into IpkUploadFolder, and delete that uploaded copy.
    return InstallIpkPackage(
        [this](std::string_view command) { return RunRemoteCommand(command); }, *package,
        [&] { return UploadFile(localPath, std::string(IpkUploadFolder), true, "ipk"); },
        [&] { DeleteFile(std::string(IpkUploadFolder) + package->FileName); });
}

}  // namespace qv
