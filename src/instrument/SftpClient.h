#pragma once
// File access on an instrument over SFTP (protocol version 3) on a checked,
// logged-in SSH connection.
//
// Every wait for the server is bounded: a reply must come within the idle
// time-out plus its length at the minimum rate (only bytes of a reply to a
// request in flight, up to that request's length, count; any other packet
// ends the conversation), a transfer that stays below the minimum rate for a
// while fails, and a folder listing, or reading an open file piece by piece,
// ends within the endpoint's deadline however many replies it gets. A server
// that misses any of these loses the connection, so no call can hang; the
// endpoint's abort check stops any call at once. Sizes and times are 64-bit.
// Downloads and uploads keep many requests in flight, so a transfer is
// limited by the network rather than by round trips.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/SshClient.h"

namespace qv {

// Why a call made while another call of the same client waits is refused.
inline constexpr std::string_view kBusyText = "The link to the instrument is busy";

enum class TSftpAccess { saReadOnly, saWriteOnly };
enum class TSftpDisposition { sdOpenExisting, sdCreateTruncate, sdCreateNew };

// One entry of a folder listing, or what a stat says of a path. Types come
// from the entry itself: a symbolic link is a link, not what it points to.
struct TRemoteEntry {
    std::string Name;      // the bytes the server sent
    std::string TypeText;  // "regular", "directory", "symlink", "special" or "unknown"
    bool IsDirectory = false;
    bool IsRegular = false;
    std::uint64_t Size = 0;
    bool HasSize = false;  // the server gave the size
    std::int64_t ModifiedUnix = 0;  // seconds since 1970-01-01 UTC; 0 when unknown
};

// The largest file a download expects on an instrument when the server gives
// no size at all: the instrument's software has always given file sizes in
// 32 bits, so none of its project files passes 4 GiB - 1 bytes.
inline constexpr std::uint64_t kLargestInstrumentFile = 0xFFFFFFFFu;
// How far a file may have grown beyond the size its listing gave when it is
// opened for a download (the active project's raw file grows while it is
// measured): the listed size again plus this much.
inline constexpr std::uint64_t kGrowthMarginBytes = 64ull << 20;
// Free space on the target's disk that a download never uses.
inline constexpr std::uint64_t kDiskReserveBytes = 256ull << 20;

// Progress of a transfer and a way to stop it.
struct TTransferControl {
    std::function<void(std::uint64_t done, std::uint64_t total)> OnProgress;
    // Stops the transfer as the endpoint's abort check does, within a
    // heartbeat, in every wait of it.
    const std::atomic<bool>* Cancel = nullptr;
    // The size the folder listing gave: a download whose open file has no
    // size reads that much and fails when the file turns out longer; one
    // whose open file is larger than the growth margin allows fails at once.
    std::optional<std::uint64_t> ListedSize;
    // A download with no size at all fails past this many bytes, and one
    // without a listed size whose open file gives more fails at once.
    std::uint64_t MaxUnsizedBytes = kLargestInstrumentFile;
    // A download fails rather than leave less free space than this.
    std::uint64_t DiskReserveBytes = kDiskReserveBytes;
};

class TSftpClient;

// An open remote file. Closed by `Close`, or when destroyed.
class TSftpFile {
public:
    ~TSftpFile();
    TSftpFile(const TSftpFile&) = delete;
    TSftpFile& operator=(const TSftpFile&) = delete;

    const std::string& Path() const { return m_path; }
    // The next piece of at most `maxBytes` bytes, empty at the end of the file;
    // nothing on failure, also once the endpoint's deadline has passed since
    // the file was opened or when the server sends an empty piece (the
    // connection is then closed).
    std::optional<std::string> Read(std::size_t maxBytes);
    bool Eof() const { return m_eof; }
    // Everything from the current position up to `maxBytes` bytes.
    std::optional<std::string> ReadAll(std::size_t maxBytes);
    // Size, type and time of the open file.
    std::optional<TRemoteEntry> Attributes();
    // Writes `bytes` at the current position.
    bool Write(std::string_view bytes);
    // Writes a whole local file from the current position.
    bool WriteFrom(const std::filesystem::path& local, const TTransferControl* control = nullptr);
    // Sets the permission bits of the open file (also of one that existed).
    bool SetPermissions(std::uint32_t mode);
    // True when the server confirmed the close (late write errors show here).
    bool Close();

private:
    friend class TSftpClient;
    TSftpFile(TSftpClient& client, std::string handle, std::string path);

    TSftpClient* m_client;
    std::string m_handle;
    std::string m_path;
    std::uint64_t m_offset = 0;
    bool m_open = true;
    bool m_eof = false;
    // A server that answers every read with a byte must not keep the reader for hours.
    std::chrono::steady_clock::time_point m_readEnd;
};

class TSftpClient {
public:
    TSftpClient();
    ~TSftpClient();
    TSftpClient(const TSftpClient&) = delete;
    TSftpClient& operator=(const TSftpClient&) = delete;

    // Connects within the endpoint's connect time-out and checks the host key.
    bool Connect(const TSshEndpoint& endpoint);
    bool AuthenticatePw();
    // Starts the SFTP subsystem; on failure `InitializeFailCode` and
    // `InitializeFailReason` tell why.
    bool InitializeSftp();
    int InitializeFailCode() const { return m_initFailCode; }
    const std::string& InitializeFailReason() const { return m_initFailReason; }

    bool IsConnected() const;
    // Ignored while another call of this client waits (see `kBusyText`).
    void Disconnect();
    const std::string& LastErrorText() const { return m_error; }
    // The last `Connect` was refused for a changed host key.
    bool HostKeyRefused() const { return m_connection.HostKeyRefused(); }
    // Of a refused host key: the fingerprints of the recorded and the presented key.
    const std::string& RecordedHostKey() const { return m_connection.RecordedKey(); }
    const std::string& PresentedHostKey() const { return m_connection.PresentedKey(); }
    // Why the last `Connect`, `AuthenticatePw` or `InitializeSftp` failed;
    // `None` after success or a stop.
    TConnectFailure ConnectFailure() const { return m_connectFailure; }
    // The last failure was a stop by the endpoint's abort check or a
    // transfer's cancel flag (`kStoppedText`); the connection is then closed.
    bool LastFailureStopped() const { return m_stopped; }

    // Every entry of a folder as the server lists it ("." and ".." included
    // when the server sends them); the folder handle is always closed.
    // `opened` tells whether a failure came after the folder was opened,
    // `missing` whether the server refused the open with "no such file" (any
    // other failure says nothing of whether the folder is there).
    std::optional<std::vector<TRemoteEntry>> ReadDir(const std::string& path, bool* opened = nullptr,
                                                     bool* missing = nullptr);
    // What `ReadDirs` found in one folder.
    struct TDirListing {
        std::optional<std::vector<TRemoteEntry>> Entries;  // nothing on failure
        bool Opened = false;  // a failure came after the folder was opened
        std::string Error;
    };
    // Lists several folders at once: their requests are in flight together,
    // so a slow link costs a few round trips instead of a few per folder.
    // One result per folder, in the order given.
    std::vector<TDirListing> ReadDirs(const std::vector<std::string>& paths);
    // While one lives, the listings of every call share one budget of names
    // (`MaxListingBytes`), as the listings of one call do: for a run of calls
    // whose caller keeps what all of them listed. A run opened within another
    // joins it.
    class TListingRun {
    public:
        explicit TListingRun(TSftpClient& client);
        ~TListingRun();
        TListingRun(const TListingRun&) = delete;
        TListingRun& operator=(const TListingRun&) = delete;

    private:
        TSftpClient& m_client;
        const bool m_opened;
    };
    // Whether the folder can be opened (the handle is closed again).
    bool TestOpenDir(const std::string& path);
    // What the path is (links followed).
    std::optional<TRemoteEntry> Stat(const std::string& path);
    // Whether the path exists: nothing when the server cannot tell (any
    // answer but the path's attributes or "no such file").
    std::optional<bool> Exists(const std::string& path);
    // `createMode`: the permission bits of a file the open creates (the
    // server's default, usually 0644, without).
    std::unique_ptr<TSftpFile> OpenFile(const std::string& path, TSftpAccess access, TSftpDisposition disposition,
                                        std::optional<std::uint32_t> createMode = std::nullopt);
    // The last `OpenFile` was refused with "no such file" (any other failure
    // says nothing of whether the file is there).
    bool LastOpenMissing() const { return m_openMissing; }
    // The whole file, or nothing when it cannot be read or is longer than `maxBytes`.
    std::optional<std::string> ReadFile(const std::string& path, std::size_t maxBytes);

    // Downloads into a temporary file beside `local`, checks that it holds as
    // many bytes as the remote file, then renames it to `local`. A failed or
    // cancelled download leaves nothing under `local` (an existing file there
    // stays as it was).
    bool DownloadFile(const std::string& remote, const std::filesystem::path& local,
                      const TTransferControl* control = nullptr);
    // The last download failed on this computer (no room, or the free-space
    // reserve reached, no write access), not on the instrument: trying again
    // would not help.
    bool LastFailureLocal() const { return m_localFailure; }
    // Opens `remote` for writing as `disposition` says and writes `local` into
    // it; true only when every write and the close succeeded.
    bool UploadFile(const std::filesystem::path& local, const std::string& remote, TSftpDisposition disposition,
                    const TTransferControl* control = nullptr);
    bool RemoveFile(const std::string& path);

    // Number of SFTP requests sent on this connection.
    std::uint64_t RequestCount() const { return m_requests; }

    // Ends the name of a download's temporary file, beside the target (mkstemp
    // fills in the X): a target's name must leave room for it.
    static constexpr std::string_view kPartSuffix = ".part-XXXXXX";
    // Chunk size and requests in flight of downloads and uploads.
    static constexpr std::uint32_t kChunkBytes = 64 * 1024;
    static constexpr int kRequestsInFlight = 32;
    // The most bytes of a reply other than a read's that count towards its
    // due time: names of a listing's part, a handle, attributes, a status.
    static constexpr std::uint32_t kReplyBytes = 64 * 1024;
    // The most names and entries the listings of one call, or of one
    // `TListingRun`, may hold in memory (the endpoint may set less).
    static constexpr std::uint64_t kMaxListingBytes = ::qv::kMaxListingBytes;

private:
    friend class TSftpFile;
    struct TPacket;
    struct TPending;
    struct TWait;
    struct TTransfer;
    class TTransferScope;

    using TClock = std::chrono::steady_clock;
    // Bytes of a reply with this id that count towards its due time; nothing
    // for an id that is not in flight.
    using TExpected = std::function<std::optional<std::uint32_t>(std::uint32_t id)>;
    // When a folder listing that starts now must have ended, and what is said then.
    TClock::time_point ListingEnd() const;
    std::string ListingLate() const;
    std::uint32_t Send(std::uint8_t type, std::string_view payload, TWait* wait = nullptr);
    bool Flush(TWait* wait);
    int Available();
    bool ReadExact(char* into, std::size_t count, TWait& wait, std::size_t counted);
    std::optional<TPacket> Receive(TWait& wait, const TExpected& expected);
    std::optional<TPacket> Call(std::uint8_t type, std::string_view payload, std::uint32_t counted = kReplyBytes,
                                const TWait* limits = nullptr);
    bool StatusOk(const std::optional<TPacket>& reply, std::string_view what);
    // Fails a read or a listing request whose reply brought neither data (or
    // names) nor the end: with the server's status, or for OK, which brings
    // nothing, with "the instrument answered <nothing>".
    bool FailUnended(const std::optional<TPacket>& reply, std::string_view what, std::string_view nothing);
    // `refusal`: the status code with which the server refused the open.
    std::optional<std::string> OpenHandle(std::uint8_t type, std::string_view payload, std::string_view what,
                                          std::optional<std::uint32_t>* refusal = nullptr);
    bool CloseHandle(const std::string& handle, std::string_view what);
    // The bytes of names that a listing call charges: the open run's, else `own`.
    std::uint64_t& ListingBytes(std::uint64_t& own);
    // True, with `kBusyText`, for a call made while another call of this
    // client waits (from a handler that the abort check let run).
    bool Refused();
    bool Fail(std::string text);
    bool Lost(std::string text);
    bool Stop();
    bool WriteStream(const std::string& handle, std::uint64_t offset, int fd, std::uint64_t total,
                     const TTransferControl* control, std::string_view what, std::uint64_t* written);

    TSshConnection m_connection;
    void* m_channel = nullptr;
    std::uint32_t m_nextId = 1;
    std::uint64_t m_requests = 0;
    // Requests written to the channel as far as the server's window lets them.
    std::string m_out;
    std::size_t m_outSent = 0;
    // Bytes that counted as progress on this connection, for a transfer's rate.
    std::uint64_t m_progress = 0;
    std::unique_ptr<TTransfer> m_transfer;
    // The bytes of names that the open listing run holds; none outside a run.
    std::optional<std::uint64_t> m_runListingBytes;
    std::string m_error;
    bool m_localFailure = false;
    bool m_stopped = false;
    bool m_openMissing = false;
    TConnectFailure m_connectFailure = TConnectFailure::None;
    int m_initFailCode = 0;
    std::string m_initFailReason;
};

}  // namespace qv
