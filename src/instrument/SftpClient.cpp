#include "instrument/SftpClient.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

namespace qv {
namespace {

// SFTP version 3 packet types, status codes and flags.
enum : std::uint8_t {
    FXP_INIT = 1, FXP_VERSION = 2, FXP_OPEN = 3, FXP_CLOSE = 4, FXP_READ = 5, FXP_WRITE = 6,
    FXP_FSTAT = 8, FXP_FSETSTAT = 10, FXP_OPENDIR = 11, FXP_READDIR = 12, FXP_REMOVE = 13, FXP_STAT = 17,
    FXP_STATUS = 101, FXP_HANDLE = 102, FXP_DATA = 103, FXP_NAME = 104, FXP_ATTRS = 105
};
enum : std::uint32_t { FX_OK = 0, FX_EOF = 1 };
enum : std::uint32_t { FXF_READ = 1, FXF_WRITE = 2, FXF_CREAT = 8, FXF_TRUNC = 0x10, FXF_EXCL = 0x20 };
enum : std::uint32_t { ATTR_SIZE = 1, ATTR_UIDGID = 2, ATTR_PERMISSIONS = 4, ATTR_ACMODTIME = 8, ATTR_EXTENDED = 0x80000000u };

// The largest packet accepted from a server; real ones stay below 256 KiB.
constexpr std::uint32_t kMaxPacket = 1024 * 1024;
// More entries than any instrument folder holds.
constexpr std::size_t kMaxFolderEntries = 1000000;

class TOut {
public:
    TOut& U8(std::uint8_t v)
    {
        m_bytes.push_back(char(v));
        return *this;
    }
    TOut& U32(std::uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            m_bytes.push_back(char((v >> shift) & 0xFF));
        return *this;
    }
    TOut& U64(std::uint64_t v)
    {
        U32(std::uint32_t(v >> 32));
        return U32(std::uint32_t(v));
    }
    TOut& Str(std::string_view s)
    {
        U32(std::uint32_t(s.size()));
        m_bytes.append(s);
        return *this;
    }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Reads a packet body; any read past its end marks it bad.
class TIn {
public:
    explicit TIn(std::string_view bytes) : m_bytes(bytes) {}
    bool Ok() const { return m_ok; }
    std::uint32_t U32()
    {
        if (!Need(4))
            return 0;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | std::uint8_t(m_bytes[m_pos++]);
        return v;
    }
    std::uint64_t U64()
    {
        std::uint64_t high = U32();
        return (high << 32) | U32();
    }
    std::string_view Str()
    {
        std::uint32_t n = U32();
        if (!Need(n))
            return {};
        std::string_view s = m_bytes.substr(m_pos, n);
        m_pos += n;
        return s;
    }

private:
    bool Need(std::size_t n)
    {
        if (m_ok && m_bytes.size() - m_pos >= n)
            return true;
        m_ok = false;
        return false;
    }
    std::string_view m_bytes;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

TRemoteEntry ReadAttributes(TIn& in)
{
    TRemoteEntry e;
    std::uint32_t flags = in.U32();
    e.HasSize = flags & ATTR_SIZE;
    if (e.HasSize)
        e.Size = in.U64();
    if (flags & ATTR_UIDGID) {
        in.U32();
        in.U32();
    }
    e.TypeText = "unknown";
    if (flags & ATTR_PERMISSIONS) {
        std::uint32_t mode = in.U32();
        e.IsDirectory = S_ISDIR(mode);
        e.IsRegular = S_ISREG(mode);
        e.TypeText = e.IsDirectory ? "directory" : e.IsRegular ? "regular" : S_ISLNK(mode) ? "symlink" : "special";
    }
    if (flags & ATTR_ACMODTIME) {
        in.U32();
        e.ModifiedUnix = in.U32();
    }
    if (flags & ATTR_EXTENDED) {
        for (std::uint32_t n = in.U32(); n > 0 && in.Ok(); --n) {
            in.Str();
            in.Str();
        }
    }
    return e;
}

std::string StatusText(std::uint32_t code)
{
    switch (code) {
    case 1: return "end of file";
    case 2: return "no such file";
    case 3: return "permission denied";
    case 4: return "failure";
    case 5: return "bad message";
    case 8: return "operation not supported";
    default: return "status " + std::to_string(code);
    }
}

ssh_channel Channel(void* channel)
{
    return static_cast<ssh_channel>(channel);
}

bool Cancelled(const TTransferControl* control)
{
    return control && control->Cancel && control->Cancel->load();
}

void Report(const TTransferControl* control, std::uint64_t done, std::uint64_t total)
{
    if (control && control->OnProgress)
        control->OnProgress(done, total);
}

}  // namespace

struct TSftpClient::TPacket {
    std::uint8_t Type = 0;
    std::uint32_t Id = 0;  // the version in a version packet
    std::string Body;      // what follows the id
};

struct TSftpClient::TPending {
    std::uint32_t Id;
    std::uint64_t Offset;
    std::uint32_t Length;
};

TSftpClient::TSftpClient() = default;

TSftpClient::~TSftpClient()
{
    Disconnect();
}

bool TSftpClient::Fail(std::string text)
{
    m_error = std::move(text);
    return false;
}

bool TSftpClient::Lost(std::string text)
{
    // After a silence or a broken reply the conversation cannot be resumed.
    Disconnect();
    return Fail(std::move(text));
}

bool TSftpClient::Connect(const TSshEndpoint& endpoint)
{
    Disconnect();
    m_error.clear();
    if (!m_connection.Connect(endpoint))
        return Fail(m_connection.LastErrorText());
    return true;
}

bool TSftpClient::AuthenticatePw()
{
    if (!m_connection.Authenticate())
        return Fail(m_connection.LastErrorText());
    return true;
}

bool TSftpClient::InitializeSftp()
{
    m_initFailCode = 0;
    m_initFailReason.clear();
    auto fail = [this](int code, std::string reason) {
        m_initFailCode = code;
        m_initFailReason = reason;
        if (m_channel) {
            ssh_channel_free(Channel(m_channel));
            m_channel = nullptr;
        }
        return Fail(std::move(reason));
    };
    ssh_session session = m_connection.Session();
    if (!session || !m_connection.IsConnected())
        return fail(1, "Not connected");
    ssh_channel channel = ssh_channel_new(session);
    if (!channel)
        return fail(2, "Cannot create a channel");
    m_channel = channel;
    if (ssh_channel_open_session(channel) != SSH_OK)
        return fail(3, std::string("Cannot open a channel: ") + ssh_get_error(session));
    if (ssh_channel_request_subsystem(channel, "sftp") != SSH_OK)
        return fail(4, std::string("The server refused the SFTP subsystem: ") + ssh_get_error(session));
    const std::string init = TOut().U32(5).U8(FXP_INIT).U32(3).Bytes();
    if (ssh_channel_write(channel, init.data(), std::uint32_t(init.size())) != int(init.size()))
        return fail(5, std::string("Cannot start SFTP: ") + ssh_get_error(session));
    auto version = Receive(ReplyDue());
    if (!version)
        return fail(6, "No SFTP version from the server: " + m_error);
    if (version->Type != FXP_VERSION || version->Id < 3)
        return fail(7, "The server does not speak SFTP version 3");
    return true;
}

bool TSftpClient::IsConnected() const
{
    return m_channel && m_connection.IsConnected() && ssh_channel_is_open(Channel(m_channel));
}

void TSftpClient::Disconnect()
{
    if (m_channel) {
        ssh_channel_free(Channel(m_channel));
        m_channel = nullptr;
    }
    m_connection.Disconnect();
}

std::uint32_t TSftpClient::Send(std::uint8_t type, std::string_view payload)
{
    if (!IsConnected()) {
        Fail("Not connected to the instrument");
        return 0;
    }
    std::uint32_t id = m_nextId++;
    if (m_nextId == 0)
        m_nextId = 1;
    std::string packet = TOut().U32(std::uint32_t(payload.size() + 5)).U8(type).U32(id).Bytes();
    packet.append(payload);
    const char* data = packet.data();
    std::size_t left = packet.size();
    while (left > 0) {
        int sent = ssh_channel_write(Channel(m_channel), data, std::uint32_t(left));
        if (sent <= 0) {
            Lost("Cannot send to the instrument: " + std::string(ssh_get_error(m_connection.Session())));
            return 0;
        }
        data += sent;
        left -= std::size_t(sent);
    }
    ++m_requests;
    return id;
}

TSftpClient::TClock::time_point TSftpClient::ReplyDue() const
{
    return TClock::now() + std::chrono::milliseconds(m_connection.Endpoint().IdleTimeoutMs);
}

TSftpClient::TClock::time_point TSftpClient::ListingEnd() const
{
    return TClock::now() + std::chrono::milliseconds(m_connection.Endpoint().DeadlineMs);
}

std::string TSftpClient::ListingLate() const
{
    return "the listing did not end within " + std::to_string(m_connection.Endpoint().DeadlineMs) + " ms";
}

bool TSftpClient::ReadExact(char* into, std::size_t count, TClock::time_point due)
{
    // A few bytes now and then do not move the time the answer is due, so a
    // reply trickling in a byte at a time cannot wait for ever; every
    // kProgressBytes that arrive in time do, so a large reply over a slow
    // link (a weak radio or cellular connection) is not cut off.
    std::size_t sinceDue = 0;
    while (count > 0) {
        if (!IsConnected())
            return Lost("The connection to the instrument was closed");
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - TClock::now()).count();
        int available = left > 0 ? ssh_channel_poll_timeout(Channel(m_channel), int(std::min<long long>(left, INT_MAX)), 0) : 0;
        if (available == 0 && TClock::now() < due)
            continue;
        if (available == 0)
            return Lost("The instrument did not answer within " + std::to_string(m_connection.Endpoint().IdleTimeoutMs) +
                        " ms");
        if (available < 0)
            return Lost(available == SSH_EOF ? "The instrument closed the file connection"
                                             : "The connection to the instrument failed: " +
                                                   std::string(ssh_get_error(m_connection.Session())));
        int got = ssh_channel_read(Channel(m_channel), into, std::uint32_t(std::min<std::size_t>(count, std::size_t(available))), 0);
        if (got <= 0)
            return Lost("The connection to the instrument failed: " + std::string(ssh_get_error(m_connection.Session())));
        into += got;
        count -= std::size_t(got);
        sinceDue += std::size_t(got);
        if (sinceDue >= kProgressBytes) {
            due = ReplyDue();
            sinceDue = 0;
        }
    }
    return true;
}

std::optional<TSftpClient::TPacket> TSftpClient::Receive(TClock::time_point due)
{
    char head[9];
    if (!ReadExact(head, 4, due))
        return std::nullopt;
    TIn lengthIn(std::string_view(head, 4));
    std::uint32_t length = lengthIn.U32();
    if (length < 5 || length > kMaxPacket) {
        Lost("The instrument sent a malformed SFTP packet");
        return std::nullopt;
    }
    if (!ReadExact(head + 4, 5, due))
        return std::nullopt;
    TPacket packet;
    packet.Type = std::uint8_t(head[4]);
    TIn idIn(std::string_view(head + 5, 4));
    packet.Id = idIn.U32();
    packet.Body.resize(length - 5);
    if (!ReadExact(packet.Body.data(), packet.Body.size(), due))
        return std::nullopt;
    return packet;
}

std::optional<TSftpClient::TPacket> TSftpClient::Call(std::uint8_t type, std::string_view payload)
{
    std::uint32_t id = Send(type, payload);
    if (id == 0)
        return std::nullopt;
    auto reply = Receive(ReplyDue());
    if (reply && reply->Id != id) {
        Lost("The instrument answered out of turn");
        return std::nullopt;
    }
    return reply;
}

bool TSftpClient::StatusOk(const std::optional<TPacket>& reply, std::string_view what)
{
    if (!reply)
        return false;
    if (reply->Type != FXP_STATUS)
        return Lost(std::string(what) + ": unexpected reply from the instrument");
    TIn in(reply->Body);
    std::uint32_t code = in.U32();
    if (code == FX_OK)
        return true;
    std::string message(in.Str());
    return Fail(std::string(what) + ": " + (message.empty() ? StatusText(code) : message));
}

std::optional<std::string> TSftpClient::OpenHandle(std::uint8_t type, std::string_view payload, std::string_view what)
{
    auto reply = Call(type, payload);
    if (!reply)
        return std::nullopt;
    if (reply->Type == FXP_HANDLE) {
        TIn in(reply->Body);
        std::string handle(in.Str());
        if (in.Ok())
            return handle;
    }
    if (reply->Type == FXP_STATUS)
        StatusOk(reply, what);
    else
        Lost(std::string(what) + ": unexpected reply from the instrument");
    return std::nullopt;
}

bool TSftpClient::CloseHandle(const std::string& handle, std::string_view what)
{
    return StatusOk(Call(FXP_CLOSE, TOut().Str(handle).Bytes()), what);
}

bool TSftpClient::Drain(std::vector<TPending>& pending)
{
    // Replies to requests still in flight are read and dropped, so the next
    // request gets its own reply. Only such a reply moves the time the next
    // one is due: stray packets cannot keep the wait going.
    auto due = ReplyDue();
    while (!pending.empty()) {
        auto reply = Receive(due);
        if (!reply)
            return false;
        if (std::erase_if(pending, [&](const TPending& p) { return p.Id == reply->Id; }) > 0)
            due = ReplyDue();
    }
    return true;
}

std::optional<std::vector<TRemoteEntry>> TSftpClient::ReadDir(const std::string& path, bool* opened)
{
    if (opened)
        *opened = false;
    auto handle = OpenHandle(FXP_OPENDIR, TOut().Str(path).Bytes(), "Cannot open folder " + path);
    if (!handle)
        return std::nullopt;
    if (opened)
        *opened = true;
    const auto end = ListingEnd();
    std::vector<TRemoteEntry> entries;
    bool listed = true;
    for (;;) {
        if (TClock::now() >= end) {
            Lost("Cannot read folder " + path + ": " + ListingLate());
            return std::nullopt;
        }
        auto reply = Call(FXP_READDIR, TOut().Str(*handle).Bytes());
        if (!reply)
            return std::nullopt;
        if (reply->Type == FXP_STATUS) {
            TIn in(reply->Body);
            if (in.U32() != FX_EOF)
                listed = StatusOk(reply, "Cannot read folder " + path);
            break;
        }
        if (reply->Type != FXP_NAME) {
            Lost("Cannot read folder " + path + ": unexpected reply from the instrument");
            return std::nullopt;
        }
        TIn in(reply->Body);
        const std::uint32_t count = in.U32();
        // Every reply must bring entries, or a server could keep the listing going forever.
        if (count == 0) {
            Lost("Cannot read folder " + path + ": malformed listing");
            return std::nullopt;
        }
        for (std::uint32_t n = count; n > 0 && in.Ok(); --n) {
            std::string name(in.Str());
            in.Str();  // the "ls -l" line
            TRemoteEntry entry = ReadAttributes(in);
            entry.Name = std::move(name);
            entries.push_back(std::move(entry));
        }
        if (!in.Ok()) {
            Lost("Cannot read folder " + path + ": malformed listing");
            return std::nullopt;
        }
        if (entries.size() > kMaxFolderEntries) {
            listed = Fail("Cannot read folder " + path + ": more than " + std::to_string(kMaxFolderEntries) +
                          " entries");
            break;
        }
    }
    std::string error = m_error;
    if (!CloseHandle(*handle, "Cannot close folder " + path) || !listed) {
        if (!listed)
            m_error = error;
        return std::nullopt;
    }
    return entries;
}

std::vector<TSftpClient::TDirListing> TSftpClient::ReadDirs(const std::vector<std::string>& paths)
{
    enum class TStep { stOpen, stRead, stClose };
    struct TFolder {
        TStep Step = TStep::stOpen;
        std::string Handle;
        bool Listed = true;
        bool Done = false;
        TClock::time_point End;  // the listing's deadline
    };
    std::vector<TDirListing> results(paths.size());
    std::vector<TFolder> folders(paths.size());
    std::map<std::uint32_t, std::size_t> waiting;  // request id -> folder
    // Every result not yet complete fails with the connection's error.
    auto lost = [&](const std::string& text) {
        Lost(text);
        for (std::size_t i = 0; i < folders.size(); ++i)
            if (!folders[i].Done) {
                results[i].Entries.reset();
                results[i].Error = m_error;
            }
        return results;
    };
    auto send = [&](std::size_t i, std::uint8_t type, std::string_view payload) {
        const std::uint32_t id = Send(type, payload);
        if (id != 0)
            waiting[id] = i;
        return id != 0;
    };
    auto finish = [&](std::size_t i, bool ok) {
        folders[i].Done = true;
        if (!ok || !folders[i].Listed) {
            results[i].Entries.reset();
            results[i].Error = m_error;
        }
    };
    // Enough folders at a time to fill the link, few enough to keep the server's handles.
    constexpr std::size_t kFoldersInFlight = 16;
    std::size_t next = 0;
    auto start = [&]() {
        while (next < paths.size() && waiting.size() < kFoldersInFlight) {
            results[next].Entries.emplace();
            folders[next].End = ListingEnd();
            if (!send(next, FXP_OPENDIR, TOut().Str(paths[next]).Bytes()))
                return false;
            ++next;
        }
        return true;
    };
    if (!start())
        return lost("Cannot list folders: " + m_error);
    auto due = ReplyDue();
    while (!waiting.empty()) {
        auto reply = Receive(due);
        if (!reply)
            return lost("Cannot list folders: " + m_error);
        const auto it = waiting.find(reply->Id);
        if (it == waiting.end())
            return lost("Cannot list folders: the instrument answered out of turn");
        due = ReplyDue();
        const std::size_t i = it->second;
        waiting.erase(it);
        TFolder& folder = folders[i];
        const std::string& path = paths[i];
        if (folder.Step != TStep::stClose && TClock::now() >= folder.End)
            return lost("Cannot read folder " + path + ": " + ListingLate());
        bool sent = true;
        switch (folder.Step) {
        case TStep::stOpen:
            if (reply->Type == FXP_HANDLE) {
                TIn in(reply->Body);
                folder.Handle = std::string(in.Str());
                if (!in.Ok())
                    return lost("Cannot open folder " + path + ": malformed reply");
                results[i].Opened = true;
                folder.Step = TStep::stRead;
                sent = send(i, FXP_READDIR, TOut().Str(folder.Handle).Bytes());
            } else if (reply->Type == FXP_STATUS) {
                StatusOk(reply, "Cannot open folder " + path);
                finish(i, false);
            } else {
                return lost("Cannot open folder " + path + ": unexpected reply from the instrument");
            }
            break;
        case TStep::stRead:
            if (reply->Type == FXP_NAME) {
                TIn in(reply->Body);
                const std::uint32_t count = in.U32();
                if (count == 0)
                    return lost("Cannot read folder " + path + ": malformed listing");
                for (std::uint32_t n = count; n > 0 && in.Ok(); --n) {
                    std::string name(in.Str());
                    in.Str();
                    TRemoteEntry entry = ReadAttributes(in);
                    entry.Name = std::move(name);
                    results[i].Entries->push_back(std::move(entry));
                }
                if (!in.Ok())
                    return lost("Cannot read folder " + path + ": malformed listing");
                if (results[i].Entries->size() > kMaxFolderEntries) {
                    folder.Listed = Fail("Cannot read folder " + path + ": more than " +
                                         std::to_string(kMaxFolderEntries) + " entries");
                    results[i].Error = m_error;
                    folder.Step = TStep::stClose;
                    sent = send(i, FXP_CLOSE, TOut().Str(folder.Handle).Bytes());
                } else {
                    sent = send(i, FXP_READDIR, TOut().Str(folder.Handle).Bytes());
                }
            } else if (reply->Type == FXP_STATUS) {
                if (TIn(reply->Body).U32() != FX_EOF) {
                    folder.Listed = StatusOk(reply, "Cannot read folder " + path);
                    results[i].Error = m_error;
                }
                folder.Step = TStep::stClose;
                sent = send(i, FXP_CLOSE, TOut().Str(folder.Handle).Bytes());
            } else {
                return lost("Cannot read folder " + path + ": unexpected reply from the instrument");
            }
            break;
        case TStep::stClose: {
            const std::string error = results[i].Error;
            const bool closed = StatusOk(reply, "Cannot close folder " + path);
            finish(i, closed);
            if (closed && !error.empty())
                results[i].Error = error;
            break;
        }
        }
        if (!sent || !start())
            return lost("Cannot list folders: " + m_error);
    }
    return results;
}

bool TSftpClient::TestOpenDir(const std::string& path)
{
    auto handle = OpenHandle(FXP_OPENDIR, TOut().Str(path).Bytes(), "Cannot open folder " + path);
    return handle && CloseHandle(*handle, "Cannot close folder " + path);
}

std::optional<TRemoteEntry> TSftpClient::Stat(const std::string& path)
{
    auto reply = Call(FXP_STAT, TOut().Str(path).Bytes());
    if (!reply)
        return std::nullopt;
    if (reply->Type == FXP_ATTRS) {
        TIn in(reply->Body);
        TRemoteEntry entry = ReadAttributes(in);
        entry.Name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
        if (in.Ok())
            return entry;
    }
    StatusOk(reply, "Cannot find " + path);
    return std::nullopt;
}

std::unique_ptr<TSftpFile> TSftpClient::OpenFile(const std::string& path, TSftpAccess access,
                                                 TSftpDisposition disposition, std::optional<std::uint32_t> createMode)
{
    std::uint32_t flags = access == TSftpAccess::saReadOnly ? FXF_READ : FXF_WRITE;
    if (disposition == TSftpDisposition::sdCreateTruncate)
        flags |= FXF_CREAT | FXF_TRUNC;
    else if (disposition == TSftpDisposition::sdCreateNew)
        flags |= FXF_CREAT | FXF_EXCL;
    TOut request;
    request.Str(path).U32(flags);
    if (createMode)
        request.U32(ATTR_PERMISSIONS).U32(*createMode);
    else
        request.U32(0);
    auto handle = OpenHandle(FXP_OPEN, request.Bytes(), "Cannot open " + path);
    if (!handle)
        return nullptr;
    return std::unique_ptr<TSftpFile>(new TSftpFile(*this, std::move(*handle), path));
}

std::optional<std::string> TSftpClient::ReadFile(const std::string& path, std::size_t maxBytes)
{
    auto file = OpenFile(path, TSftpAccess::saReadOnly, TSftpDisposition::sdOpenExisting);
    if (!file)
        return std::nullopt;
    auto text = file->ReadAll(maxBytes + 1);
    // After a failed read the file closes itself, and the read's error stays.
    if (!text || !file->Close())
        return std::nullopt;
    if (text->size() > maxBytes) {
        Fail(path + " is larger than " + std::to_string(maxBytes) + " bytes");
        return std::nullopt;
    }
    return text;
}

bool TSftpClient::DownloadFile(const std::string& remote, const std::filesystem::path& local,
                               const TTransferControl* control)
{
    const std::string what = "Cannot download " + remote;
    m_localFailure = false;
    // A lost connection says nothing of the file: the message names it.
    auto named = [&] { return m_error.starts_with(what) ? false : Fail(what + ": " + m_error); };
    auto handle = OpenHandle(FXP_OPEN, TOut().Str(remote).U32(FXF_READ).U32(0).Bytes(), what);
    if (!handle)
        return named();
    auto attributes = Call(FXP_FSTAT, TOut().Str(*handle).Bytes());
    if (!attributes)
        return named();
    std::optional<std::uint64_t> size;
    if (attributes->Type == FXP_ATTRS) {
        TIn in(attributes->Body);
        TRemoteEntry entry = ReadAttributes(in);
        if (entry.HasSize)
            size = entry.Size;
    }
    // Without a size from the open file the read goes one byte past the
    // listed size, or past the limit, so a longer file shows and fails.
    const std::optional<std::uint64_t> listed = control ? control->ListedSize : std::nullopt;
    const std::uint64_t most = size ? *size : listed ? *listed : control ? control->MaxUnsizedBytes : kLargestInstrumentFile;
    const std::uint64_t readTo = size ? *size : most + 1;
    const std::string tooLong = listed ? what + ": the file is longer than the " + std::to_string(most) + " bytes listed"
                                       : what + ": the instrument gives no size for the file, and it has more than " +
                                             std::to_string(most) + " bytes";

    // The bytes go to a temporary file beside the target, renamed once complete.
    std::string temp = local.string() + std::string(kPartSuffix);
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        std::string why = std::strerror(errno);
        CloseHandle(*handle, what);
        m_localFailure = true;
        return Fail(what + ": cannot create " + temp + ": " + why);
    }
    ::fchmod(fd, 0644);
    auto abandon = [&](std::string text) {
        ::close(fd);
        ::unlink(temp.c_str());
        return Fail(std::move(text));
    };

    std::vector<TPending> pending;
    std::uint64_t next = 0, received = 0;
    bool eof = false;
    std::string failure;
    // Only the answer to a read in flight moves the time the next one is due.
    auto due = ReplyDue();
    while (failure.empty()) {
        if (Cancelled(control)) {
            failure = what + ": cancelled";
            break;
        }
        while (!eof && next < readTo && int(pending.size()) < kRequestsInFlight) {
            std::uint32_t length = std::uint32_t(std::min<std::uint64_t>(kChunkBytes, readTo - next));
            std::uint32_t id = Send(FXP_READ, TOut().Str(*handle).U64(next).U32(length).Bytes());
            if (id == 0)
                return abandon(m_error);
            pending.push_back({id, next, length});
            next += length;
        }
        if (pending.empty())
            break;
        auto reply = Receive(due);
        if (!reply)
            return abandon(what + ": " + m_error);
        auto it = std::find_if(pending.begin(), pending.end(), [&](const TPending& p) { return p.Id == reply->Id; });
        if (it == pending.end()) {
            Lost("unexpected reply");
            return abandon(what + ": the instrument answered out of turn");
        }
        due = ReplyDue();
        TPending request = *it;
        pending.erase(it);
        if (reply->Type == FXP_DATA) {
            TIn in(reply->Body);
            std::string_view data = in.Str();
            if (!in.Ok() || data.size() > request.Length || data.empty()) {
                Lost("malformed data");
                return abandon(what + ": malformed data from the instrument");
            }
            if (request.Offset + data.size() > most) {
                failure = tooLong;
                break;
            }
            if (::pwrite(fd, data.data(), data.size(), off_t(request.Offset)) != ssize_t(data.size())) {
                failure = what + ": cannot write " + temp + ": " + std::strerror(errno);
                m_localFailure = true;
                break;
            }
            received += data.size();
            if (data.size() < request.Length) {
                // A short read: ask for the rest of that piece.
                std::uint64_t from = request.Offset + data.size();
                std::uint32_t rest = request.Length - std::uint32_t(data.size());
                std::uint32_t id = Send(FXP_READ, TOut().Str(*handle).U64(from).U32(rest).Bytes());
                if (id == 0)
                    return abandon(m_error);
                pending.push_back({id, from, rest});
            }
            Report(control, received, size.value_or(listed.value_or(0)));
        } else if (reply->Type == FXP_STATUS && TIn(reply->Body).U32() == FX_EOF) {
            eof = true;
            if ((size || listed) && request.Offset < most)
                failure = what + ": the file became shorter while it was read";
        } else {
            StatusOk(reply, what);
            failure = m_error;
        }
    }
    if (!Drain(pending))
        return abandon((failure.empty() ? what : failure) + ": " + m_error);
    bool closed = CloseHandle(*handle, what);
    if (!failure.empty())
        return abandon(failure);
    if (!closed)
        return abandon(m_error);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || ((size || listed) && std::uint64_t(st.st_size) != most) ||
        std::uint64_t(st.st_size) != received)
        return abandon(what + ": the local copy does not have the size of the file on the instrument");
    if (::close(fd) != 0) {
        ::unlink(temp.c_str());
        m_localFailure = true;
        return Fail(what + ": cannot write " + temp);
    }
    if (::rename(temp.c_str(), local.c_str()) != 0) {
        std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        m_localFailure = true;
        return Fail(what + ": cannot rename " + temp + " to " + local.string() + ": " + why);
    }
    return true;
}

bool TSftpClient::WriteStream(const std::string& handle, std::uint64_t offset, int fd, std::uint64_t total,
                              const TTransferControl* control, std::string_view what, std::uint64_t* written)
{
    std::vector<TPending> pending;
    std::uint64_t done = 0;
    bool localEnd = false;
    std::string failure;
    std::string chunk(kChunkBytes, '\0');
    auto due = ReplyDue();
    while (failure.empty()) {
        if (Cancelled(control)) {
            failure = std::string(what) + ": cancelled";
            break;
        }
        while (!localEnd && int(pending.size()) < kRequestsInFlight) {
            ssize_t n = ::read(fd, chunk.data(), chunk.size());
            if (n < 0) {
                failure = std::string(what) + ": cannot read the local file: " + std::strerror(errno);
                break;
            }
            if (n == 0) {
                localEnd = true;
                break;
            }
            std::uint32_t id = Send(FXP_WRITE, TOut().Str(handle).U64(offset).Str(std::string_view(chunk.data(), std::size_t(n))).Bytes());
            if (id == 0)
                return false;
            pending.push_back({id, offset, std::uint32_t(n)});
            offset += std::uint64_t(n);
        }
        if (pending.empty())
            break;
        auto reply = Receive(due);
        if (!reply)
            return false;
        auto it = std::find_if(pending.begin(), pending.end(), [&](const TPending& p) { return p.Id == reply->Id; });
        if (it == pending.end())
            return Lost(std::string(what) + ": the instrument answered out of turn");
        due = ReplyDue();
        std::uint32_t length = it->Length;
        pending.erase(it);
        if (!StatusOk(reply, what)) {
            failure = m_error;
            break;
        }
        done += length;
        if (written)
            *written = done;
        Report(control, done, total);
    }
    if (!Drain(pending))
        return false;
    return failure.empty() || Fail(failure);
}

bool TSftpClient::UploadFile(const std::filesystem::path& local, const std::string& remote,
                             TSftpDisposition disposition, const TTransferControl* control)
{
    int fd = ::open(local.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Fail("Cannot read " + local.string() + ": " + std::strerror(errno));
    auto file = OpenFile(remote, TSftpAccess::saWriteOnly, disposition);
    bool ok = false;
    if (file) {
        struct stat st {};
        ::fstat(fd, &st);
        ok = WriteStream(file->m_handle, 0, fd, std::uint64_t(st.st_size), control, "Cannot upload to " + remote, nullptr);
        std::string error = m_error;
        bool closed = file->Close();
        if (!ok)
            m_error = error;
        ok = ok && closed;
    }
    ::close(fd);
    return ok;
}

bool TSftpClient::RemoveFile(const std::string& path)
{
    return StatusOk(Call(FXP_REMOVE, TOut().Str(path).Bytes()), "Cannot remove " + path);
}

TSftpFile::TSftpFile(TSftpClient& client, std::string handle, std::string path)
    : m_client(&client), m_handle(std::move(handle)), m_path(std::move(path)), m_readEnd(client.ListingEnd())
{
}

TSftpFile::~TSftpFile()
{
    if (m_open && m_client->IsConnected())
        Close();
}

std::optional<std::string> TSftpFile::Read(std::size_t maxBytes)
{
    if (m_eof || maxBytes == 0)
        return std::string();
    if (TSftpClient::TClock::now() >= m_readEnd) {
        m_client->Lost("Cannot read " + m_path + ": the file did not end within " +
                       std::to_string(m_client->m_connection.Endpoint().DeadlineMs) + " ms");
        return std::nullopt;
    }
    std::uint32_t length = std::uint32_t(std::min<std::size_t>(maxBytes, TSftpClient::kChunkBytes));
    auto reply = m_client->Call(FXP_READ, TOut().Str(m_handle).U64(m_offset).U32(length).Bytes());
    if (!reply)
        return std::nullopt;
    if (reply->Type == FXP_DATA) {
        TIn in(reply->Body);
        std::string data(in.Str());
        if (in.Ok() && data.size() <= length) {
            m_offset += data.size();
            return data;
        }
    } else if (reply->Type == FXP_STATUS && TIn(reply->Body).U32() == FX_EOF) {
        m_eof = true;
        return std::string();
    }
    m_client->StatusOk(reply, "Cannot read " + m_path);
    return std::nullopt;
}

std::optional<std::string> TSftpFile::ReadAll(std::size_t maxBytes)
{
    std::string all;
    while (all.size() < maxBytes) {
        auto piece = Read(maxBytes - all.size());
        if (!piece)
            return std::nullopt;
        if (piece->empty())
            break;
        all += *piece;
    }
    return all;
}

std::optional<TRemoteEntry> TSftpFile::Attributes()
{
    auto reply = m_client->Call(FXP_FSTAT, TOut().Str(m_handle).Bytes());
    if (!reply)
        return std::nullopt;
    if (reply->Type == FXP_ATTRS) {
        TIn in(reply->Body);
        TRemoteEntry entry = ReadAttributes(in);
        entry.Name = m_path.substr(m_path.find_last_of('/') == std::string::npos ? 0 : m_path.find_last_of('/') + 1);
        if (in.Ok())
            return entry;
    }
    m_client->StatusOk(reply, "Cannot read the attributes of " + m_path);
    return std::nullopt;
}

bool TSftpFile::Write(std::string_view bytes)
{
    auto reply = m_client->Call(FXP_WRITE, TOut().Str(m_handle).U64(m_offset).Str(bytes).Bytes());
    if (!m_client->StatusOk(reply, "Cannot write " + m_path))
        return false;
    m_offset += bytes.size();
    return true;
}

bool TSftpFile::WriteFrom(const std::filesystem::path& local, const TTransferControl* control)
{
    int fd = ::open(local.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return m_client->Fail("Cannot read " + local.string() + ": " + std::strerror(errno));
    struct stat st {};
    ::fstat(fd, &st);
    std::uint64_t written = 0;
    bool ok = m_client->WriteStream(m_handle, m_offset, fd, std::uint64_t(st.st_size), control,
                                    "Cannot upload to " + m_path, &written);
    m_offset += written;
    ::close(fd);
    return ok;
}

bool TSftpFile::SetPermissions(std::uint32_t mode)
{
    auto reply = m_client->Call(FXP_FSETSTAT, TOut().Str(m_handle).U32(ATTR_PERMISSIONS).U32(mode).Bytes());
    return m_client->StatusOk(reply, "Cannot set the permissions of " + m_path);
}

bool TSftpFile::Close()
{
    if (!m_open)
        return true;
    m_open = false;
    return m_client->CloseHandle(m_handle, "Cannot close " + m_path);
}

}  // namespace qv
