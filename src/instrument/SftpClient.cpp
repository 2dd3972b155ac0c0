/*
 * Speaks SFTP version 3 to an instrument over a libssh channel: TOut builds big-endian request
 * packets, TIn parses replies, and every request goes through Send and Flush into one outgoing
 * buffer while Receive and ReadExact pull replies without blocking. Each wait is judged against an
 * idle time-out, a minimum byte rate and, for listings and file reads, a hard deadline. Connect,
 * AuthenticatePw and InitializeSftp must succeed in that order before any file call. Single calls
 * use Call for one request and its reply, while ReadDirs, DownloadFile and WriteStream keep many
 * requests in flight and match replies by id. Errors land in m_error through Fail, Lost (which
 * also disconnects) or Stop, and Refused turns away a call made while the connection's abort check
 * is running.
 */
#include "instrument/SftpClient.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <map>

namespace qv {
namespace {

// SFTP version 3 packet types, status codes and flags.
enum : std::uint8_t {
    FXP_INIT = 1, FXP_VERSION = 2, FXP_OPEN = 3, FXP_CLOSE = 4, FXP_READ = 5, FXP_WRITE = 6,
    FXP_FSTAT = 8, FXP_FSETSTAT = 10, FXP_OPENDIR = 11, FXP_READDIR = 12, FXP_REMOVE = 13, FXP_STAT = 17,
    FXP_STATUS = 101, FXP_HANDLE = 102, FXP_DATA = 103, FXP_NAME = 104, FXP_ATTRS = 105
};
enum : std::uint32_t { FX_OK = 0, FX_EOF = 1, FX_NO_SUCH_FILE = 2 };
enum : std::uint32_t { FXF_READ = 1, FXF_WRITE = 2, FXF_CREAT = 8, FXF_TRUNC = 0x10, FXF_EXCL = 0x20 };
enum : std::uint32_t { ATTR_SIZE = 1, ATTR_UIDGID = 2, ATTR_PERMISSIONS = 4, ATTR_ACMODTIME = 8, ATTR_EXTENDED = 0x80000000u };

// The largest packet accepted from a server; real ones stay below 256 KiB.
constexpr std::uint32_t kMaxPacket = 1024 * 1024;
// The longest status, handle, attributes or version a server sends: short
// texts and a few numbers.
constexpr std::uint32_t kSmallReplyBytes = 4 * 1024;
// A data reply's length field, before the file's bytes.
constexpr std::uint32_t kDataLengthBytes = 4;
// More entries than any instrument folder holds.
constexpr std::size_t kMaxFolderEntries = 1000000;
// What an OK status answers to a read or a listing request: nothing to go on with.
constexpr std::string_view kNoData = "a read with neither data nor end of file";
constexpr std::string_view kNoNames = "a listing request with neither names nor end of folder";

// Builds SFTP wire data: numbers are big-endian and a string is a 32-bit length followed by its
// bytes. Each method returns the builder, so a request is written as one chain of calls.
class TOut {
public:
    TOut& U8(std::uint8_t v)
    {
        m_bytes.push_back(char(v));
        return *this;
    }
    TOut& U32(std::uint32_t v)
    {
        // Most significant byte first: 0x01020304 becomes the bytes 01 02 03 04.
        for (int shift = 24; shift >= 0; shift -= 8)
            m_bytes.push_back(char((v >> shift) & 0xFF));
        return *this;
    }
    TOut& U64(std::uint64_t v)
    {
        // The high word goes first, so a 64-bit offset keeps the same big-endian order as a 32-bit
        // number.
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
    // Returns 0 once the reader is bad, so later fields of a broken packet read as zero and
    // callers need to test Ok() only once, after the last field.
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
        // The first word is widened to 64 bits before the shift; shifting a 32-bit value by 32
        // would lose it.
        std::uint64_t high = U32();
        return (high << 32) | U32();
    }
    std::string_view Str()
    {
        // A length beyond what remains marks the reader bad and yields an empty view. A good view
        // points into the caller's bytes, so those must outlive it.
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
        // Written as a subtraction so that a huge n cannot overflow. m_pos never passes the size
        // because every read checks first.
        if (m_ok && m_bytes.size() - m_pos >= n)
            return true;
        m_ok = false;
        return false;
    }
    std::string_view m_bytes;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

// Reads an SFTP v3 attribute block in the order its flags name the fields: size, uid and gid,
// permissions, access and modify times, then extended pairs. Only the size, the file type and the
// modify time are kept. The other fields are read and dropped so the reader stays at the right
// place. Without permissions TypeText stays "unknown" and both type flags keep the entry's
// defaults.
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
        // The access time comes first and is skipped; the modify time follows it.
        in.U32();
        e.ModifiedUnix = in.U32();
    }
    if (flags & ATTR_EXTENDED) {
        // The loop also stops once the reader is bad, so a huge pair count in a cut-off block ends
        // at once instead of counting down.
        for (std::uint32_t n = in.U32(); n > 0 && in.Ok(); --n) {
            in.Str();
            in.Str();
        }
    }
    return e;
}

// Used only when a status carries no message text. Codes not listed print their number, e.g.
// "status 7".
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

// Casts the stored untyped channel pointer back to libssh's channel type.
ssh_channel Channel(void* channel)
{
    return static_cast<ssh_channel>(channel);
}

// Progress reaches the caller only when both a control and a progress callback were given.
void Report(const TTransferControl* control, std::uint64_t done, std::uint64_t total)
{
    if (control && control->OnProgress)
        control->OnProgress(done, total);
}

// "64 MiB", or bytes when not whole MiB.
std::string SizeText(std::uint64_t bytes)
{
    // Whole MiB when the low 20 bits are zero: 67108864 gives "64 MiB", 1000 gives "1000 bytes".
    return bytes % (1u << 20) == 0 ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

// Caps at UINT64_MAX instead of wrapping: UINT64_MAX - 1 plus 5 gives UINT64_MAX.
std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// A local file's descriptor, closed however the call ends.
struct TLocalFd {
    int Fd = -1;
    ~TLocalFd()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

// The longest one wait slice: the abort check is asked between slices.
constexpr int kSliceMs = kHeartbeatMs / 2;

// Appends the entries of one reply of a listing, and their bytes of memory to
// `heldBytes` (those of every listing that shares the budget). Empty when that
// went well, "malformed" for a broken reply (also one without entries: a
// server could keep the listing going for ever), else why the listing is too large.
std::string AppendNames(std::string_view body, std::vector<TRemoteEntry>& entries, std::uint64_t& heldBytes,
                        std::uint64_t maxBytes)
{
    TIn in(body);
    // The number of names in this one reply. A listing takes several replies, each appended in
    // turn.
    const std::uint32_t count = in.U32();
    if (count == 0)
        return "malformed";
    for (std::uint32_t n = count; n > 0 && in.Ok(); --n) {
        // Copied out because the view points into the reply body, which is dropped after this
        // call.
        std::string name(in.Str());
        in.Str();  // the "ls -l" line
        TRemoteEntry entry = ReadAttributes(in);
        entry.Name = std::move(name);
        // The budget counts each entry's struct plus its name bytes; a 10-character name adds
        // sizeof(TRemoteEntry) + 10. The "ls -l" text is not counted.
        heldBytes += sizeof(TRemoteEntry) + entry.Name.size();
        entries.push_back(std::move(entry));
    }
    // A bad reader means the reply ended inside an entry. Entries pushed before that stay in the
    // vector, but every caller drops the listing on "malformed".
    if (!in.Ok())
        return "malformed";
    // The entry cap counts the whole vector, so it applies across all replies of one folder.
    if (entries.size() > kMaxFolderEntries)
        return "more than " + std::to_string(kMaxFolderEntries) + " entries";
    // The byte budget may be shared by several listings, so it can trip on a small folder listed
    // after large ones.
    if (heldBytes > maxBytes)
        return "more than " + SizeText(maxBytes) + " of names";
    return {};
}

}  // namespace

struct TSftpClient::TPacket {
    std::uint8_t Type = 0;
    std::uint32_t Id = 0;  // the version in a version packet
    std::string Body;      // what follows the id
};

// One request in flight in a pipelined transfer. It is kept to match a reply's id back to the
// offset and length asked for.
struct TSftpClient::TPending {
    std::uint32_t Id;
    std::uint64_t Offset;
    std::uint32_t Length;
    bool Read = true;  // a read (its reply may bring `Length` bytes), else a write
};

// The wait for one reply. It is due the idle time-out after it began plus
// the time its counted bytes (of the reply, and of requests the server took
// meanwhile) take at the minimum rate.
struct TSftpClient::TWait {
    // ReadExact moves Start forward by the time spent in the abort check, so that time is not
    // charged to the server.
    TClock::time_point Start = TClock::now();
    // Each counted byte lengthens the due time: Counted * 1000 / rate milliseconds in all.
    std::uint64_t Counted = 0;
    bool Answering = false;  // counted bytes of the reply have come
    // What the server did not answer, for the message.
    std::string What = "a request";
    // A hard end (a listing's or a file's deadline), and what is said then.
    std::optional<TClock::time_point> End;
    std::string EndText;
};

// A transfer's rate over the last window. The window counts only the time
// spent waiting for the server, never the program's own (painting, writing).
struct TSftpClient::TTransfer {
    // Reset together with WindowProgress each time a full window has been judged.
    TClock::duration Waited{};
    // The client's m_progress when the window began; the rate check compares the current count
    // against it.
    std::uint64_t WindowProgress = 0;
    std::string TooSlow;  // the message when the rate stays too low
    // An upload's progress is what the server takes; a download's only the
    // data it gets, not the requests for it.
    bool CountsSent = false;
};

// Installs a transfer's rate state and cancel flag on the client for one download or upload, and
// removes both however the call ends.
class TSftpClient::TTransferScope {
public:
    TTransferScope(TSftpClient& client, const TTransferControl* control, std::string tooSlow, bool countsSent)
        : m_client(client)
    {
        client.m_stopped = false;
        client.m_transfer = std::make_unique<TTransfer>();
        // The window starts from the client's running count, so only bytes moved from now on count
        // for this transfer.
        client.m_transfer->WindowProgress = client.m_progress;
        client.m_transfer->TooSlow = std::move(tooSlow);
        client.m_transfer->CountsSent = countsSent;
        client.m_connection.SetCancelFlag(control ? control->Cancel : nullptr);
    }
    ~TTransferScope()
    {
        // An exception left the transfer with replies in flight.
        if (std::uncaught_exceptions() > m_exceptions)
            m_client.Disconnect();
        m_client.m_transfer.reset();
        m_client.m_connection.SetCancelFlag(nullptr);
    }
    TTransferScope(const TTransferScope&) = delete;
    TTransferScope& operator=(const TTransferScope&) = delete;

private:
    TSftpClient& m_client;
    const int m_exceptions = std::uncaught_exceptions();
};

TSftpClient::TSftpClient() = default;

// Frees the channel and closes the session. Like every Disconnect, it does nothing while a call is
// in its abort check.
TSftpClient::~TSftpClient()
{
    Disconnect();
}

// Every error path ends here: the message is recorded and the stop flag cleared, so a caller that
// was stopped sets m_stopped again afterwards. It always returns false, so a failing call can
// return it directly.
bool TSftpClient::Fail(std::string text)
{
    m_error = std::move(text);
    m_stopped = false;
    return false;
}

bool TSftpClient::Lost(std::string text)
{
    // After a silence or a broken reply the conversation cannot be resumed.
    Disconnect();
    return Fail(std::move(text));
}

// m_stopped tells callers that a stop was asked for, not that the server failed. It is set after
// the error text because Fail would clear it.
bool TSftpClient::Stop()
{
    // Replies still in flight are not waited for: the next call connects anew.
    Disconnect();
    m_error = std::string(kStoppedText);
    m_stopped = true;
    return false;
}

bool TSftpClient::Refused()
{
    // The abort check pumps events while a call waits: a handler that
    // reaches this client then would break the conversation of that call.
    if (!m_connection.Asking())
        return false;
    // Only the error text is set; the connection and the waiting call are left untouched.
    m_error = std::string(kBusyText);
    return true;
}

// Drops any earlier session first, then opens the SSH connection. On failure the connection's
// error text, stop state and failure kind are copied, so the caller can tell a stop, a silent
// server and other failures apart.
bool TSftpClient::Connect(const TSshEndpoint& endpoint)
{
    if (Refused())
        return false;
    Disconnect();
    m_error.clear();
    m_stopped = false;
    m_connectFailure = TConnectFailure::Other;
    if (!m_connection.Connect(endpoint)) {
        // Fail clears m_stopped, so the connection's stop state is copied after it.
        Fail(m_connection.LastErrorText());
        m_stopped = m_connection.Stopped();
        m_connectFailure = m_connection.Failure();
        return false;
    }
    m_connectFailure = TConnectFailure::None;
    return true;
}

// Expects a connected session from Connect. The connection object authenticates, and a failure is
// reported the same way as in Connect.
bool TSftpClient::AuthenticatePw()
{
    if (Refused())
        return false;
    m_connectFailure = TConnectFailure::Other;
    if (!m_connection.Authenticate()) {
        Fail(m_connection.LastErrorText());
        m_stopped = m_connection.Stopped();
        m_connectFailure = m_connection.Failure();
        return false;
    }
    m_connectFailure = TConnectFailure::None;
    return true;
}

// Opens a session channel, starts the sftp subsystem on it and exchanges INIT and VERSION. Each
// failure records its step in m_initFailCode, from 1 (not connected) to 7 (wrong version), with
// the reason in m_initFailReason.
bool TSftpClient::InitializeSftp()
{
    if (Refused())
        return false;
    m_initFailCode = 0;
    m_initFailReason.clear();
    // Bytes left over from an earlier channel would otherwise go out ahead of INIT.
    m_out.clear();
    m_outSent = 0;
    m_connectFailure = TConnectFailure::Other;
    // A stop or a lost connection tears the whole session down. Otherwise only the channel is
    // freed, so the authenticated session can carry another try. m_stopped is set after Fail
    // because Fail clears it.
    auto fail = [this](int code, std::string reason) {
        const bool stopped = m_stopped || m_connection.Stopped();
        // A silent server is told apart: the user can do something about it.
        if (stopped)
            m_connectFailure = TConnectFailure::None;
        else if (m_connection.TimedOut() || (code == 5 && reason.find(kNoAnswerText) != std::string::npos))
            m_connectFailure = TConnectFailure::NoAnswer;
        m_initFailCode = code;
        m_initFailReason = reason;
        if (stopped || !m_connection.IsConnected()) {
            Disconnect();
        } else if (m_channel) {
            ssh_channel_free(Channel(m_channel));
            m_channel = nullptr;
        }
        Fail(std::move(reason));
        m_stopped = stopped;
        return false;
    };
    ssh_session session = m_connection.Session();
    if (!session || !m_connection.IsConnected())
        return fail(1, "Not connected");
    ssh_channel channel = ssh_channel_new(session);
    if (!channel)
        return fail(2, "Cannot create a channel");
    m_channel = channel;
    const int idle = m_connection.Endpoint().IdleTimeoutMs;
    int answer = SSH_ERROR;
    // Await is given SSH_AGAIN as the value to retry on and the idle time-out. A false return
    // means the wait itself failed; otherwise answer holds libssh's final result.
    if (!m_connection.Await([&] { return ssh_channel_open_session(channel); }, SSH_AGAIN, idle,
                            "the opening of a channel", &answer))
        return fail(3, m_connection.LastErrorText());
    if (answer != SSH_OK)
        return fail(3, std::string("Cannot open a channel: ") + ssh_get_error(session));
    if (!m_connection.Await([&] { return ssh_channel_request_subsystem(channel, "sftp"); }, SSH_AGAIN, idle,
                            "the start of SFTP", &answer))
        return fail(4, m_connection.LastErrorText());
    if (answer != SSH_OK)
        return fail(4, std::string("The server refused the SFTP subsystem: ") + ssh_get_error(session));
    // INIT has a length of 5 (the type byte plus the 4-byte version 3) and no request id. It is
    // only queued here; the flush inside Receive's reads sends it.
    m_out = TOut().U32(5).U8(FXP_INIT).U32(3).Bytes();
    TWait wait;
    wait.What = "the start of SFTP";
    // The VERSION reply's second word is the server's version, which TPacket keeps in Id. Any
    // value is accepted there, and up to kReplyBytes of the body count toward the due time.
    auto version = Receive(wait, [](std::uint32_t) { return std::optional<std::uint32_t>(kReplyBytes); });
    if (!version)
        return fail(m_stopped ? 6 : 5, m_stopped ? m_error : "No SFTP version from the server: " + m_error);
    if (version->Type != FXP_VERSION || version->Id < 3)
        return fail(7, "The server does not speak SFTP version 3");
    m_connectFailure = TConnectFailure::None;
    return true;
}

bool TSftpClient::IsConnected() const
{
    // All three must hold: a channel exists, the SSH session is up, and libssh still sees the
    // channel open.
    return m_channel && m_connection.IsConnected() && ssh_channel_is_open(Channel(m_channel));
}

void TSftpClient::Disconnect()
{
    if (Refused())
        return;
    if (m_channel) {
        ssh_channel_free(Channel(m_channel));
        m_channel = nullptr;
    }
    // Queued bytes belong to the channel just freed, so they are dropped with it and the next
    // channel starts with an empty buffer.
    m_out.clear();
    m_outSent = 0;
    m_connection.Disconnect();
}

// Appends one framed request: a length covering type, id and payload (payload + 5), the type byte,
// the id, then the payload. A 20-byte payload gives a length field of 25 and 29 bytes on the wire.
// A return of 0 means failure, which is why ids skip 0 when the counter wraps.
std::uint32_t TSftpClient::Send(std::uint8_t type, std::string_view payload, TWait* wait)
{
    if (!IsConnected()) {
        Fail("Not connected to the instrument");
        return 0;
    }
    std::uint32_t id = m_nextId++;
    if (m_nextId == 0)
        m_nextId = 1;
    m_out += TOut().U32(std::uint32_t(payload.size() + 5)).U8(type).U32(id).Bytes();
    m_out.append(payload);
    // What the window does not take now goes while the reply is waited for.
    if (!Flush(wait))
        return 0;
    // Counts every request accepted into the buffer, also when part of it is still unsent.
    ++m_requests;
    return id;
}

// Sends from m_outSent onward in writes of at most 1 MiB. A write of 0 means the server's window
// is full, and the rest waits for the next Flush, which ReadExact calls while it waits. It returns
// false only when the channel failed, after disconnecting.
bool TSftpClient::Flush(TWait* wait)
{
    // libssh writes as much as the server's window allows and never waits for more.
    while (m_outSent < m_out.size()) {
        const std::size_t left = m_out.size() - m_outSent;
        const int sent = ssh_channel_write(Channel(m_channel), m_out.data() + m_outSent,
                                           std::uint32_t(std::min<std::size_t>(left, 1u << 20)));
        if (sent < 0)
            return Lost("Cannot send to the instrument: " + std::string(ssh_get_error(m_connection.Session())));
        if (sent == 0)
            break;
        m_outSent += std::size_t(sent);
        // An upload's progress counts bytes as the server takes them, packet headers included.
        if (m_transfer && m_transfer->CountsSent)
            m_progress += std::uint64_t(sent);
        if (wait)
            wait->Counted += std::uint64_t(sent);
    }
    // The buffer is emptied only once all of it has gone, so m_outSent stays a valid offset into
    // it.
    if (m_outSent == m_out.size()) {
        m_out.clear();
        m_outSent = 0;
    }
    return true;
}

// Returns how many bytes of the main stream can be read now, 0 when none, or a negative libssh
// code such as SSH_EOF.
int TSftpClient::Available()
{
    ssh_channel channel = Channel(m_channel);
    // The server's error stream is read and dropped as it comes: libssh would
    // keep it all, up to hundreds of megabytes.
    char sink[4096];
    // Polls the error stream and reads it in 4096-byte pieces until nothing is left or a read
    // fails.
    while (ssh_channel_poll(channel, 1) > 0)
        if (ssh_channel_read_nonblocking(channel, sink, sizeof sink, 1) <= 0)
            break;
    return ssh_channel_poll(channel, 0);
}

// A deadline DeadlineMs from now, used for a listing and as an open file's whole read deadline.
TSftpClient::TClock::time_point TSftpClient::ListingEnd() const
{
    return TClock::now() + std::chrono::milliseconds(m_connection.Endpoint().DeadlineMs);
}

std::string TSftpClient::ListingLate() const
{
    return "the listing did not end within " + DurationText(m_connection.Endpoint().DeadlineMs);
}

// Reads exactly count bytes of the main stream, flushing queued requests between reads and polling
// in slices of at most kSliceMs so the abort check runs often. Only the first `counted` bytes read
// add to wait.Counted and m_progress; the rest are read without moving the due time. After a
// silent slice it judges the transfer's rate window, then the hard end, then the due time, and any
// of these ends the connection.
bool TSftpClient::ReadExact(char* into, std::size_t count, TWait& wait, std::size_t counted)
{
    const TSshEndpoint& endpoint = m_connection.Endpoint();
    // A zero minimum rate is taken as 1 byte per second, so the divisions below stay defined.
    const std::uint64_t rate = std::max<std::uint64_t>(endpoint.MinRateBytesPerSecond, 1);
    while (count > 0) {
        if (!IsConnected())
            return Lost("The connection to the instrument was closed");
        const auto asking = TClock::now();
        // StopAsked runs the abort check, which may pump events and paint; its time is measured
        // around it.
        if (m_connection.StopAsked())
            return Stop();
        // The abort check may paint for a while: that time is the program's, not the server's.
        wait.Start += TClock::now() - asking;
        if (!Flush(&wait))
            return false;
        // What has come is read before anything is judged late: time the
        // program spent elsewhere (the abort check paints) is not the server's.
        const int available = Available();
        if (available < 0)
            return Lost(available == SSH_EOF ? "The instrument closed the file connection"
                                             : "The connection to the instrument failed: " +
                                                   std::string(ssh_get_error(m_connection.Session())));
        if (available > 0) {
            // Asks for at most what is still wanted, so the bytes of the next packet stay in
            // libssh.
            const int got = ssh_channel_read_nonblocking(Channel(m_channel), into,
                                                         std::uint32_t(std::min<std::size_t>(count, std::size_t(available))), 0);
            if (got < 0)
                return Lost("The connection to the instrument failed: " + std::string(ssh_get_error(m_connection.Session())));
            into += got;
            count -= std::size_t(got);
            // With counted 100 and 150 bytes got, progress is 100 and counted drops to 0, so the
            // last 50 bytes move neither the due time nor the transfer count.
            const std::size_t progress = std::min(counted, std::size_t(got));
            counted -= progress;
            wait.Counted += progress;
            wait.Answering = wait.Answering || progress > 0;
            m_progress += progress;
            continue;
        }
        // Nothing has come, also after looking once more: only now is the wait late.
        const auto now = TClock::now();
        // Once the waited time fills a window, the progress made in it must reach rate times
        // window. At 10000 B/s and a 5000 ms window, 50000 bytes are needed, else the transfer is
        // too slow.
        if (m_transfer && m_transfer->Waited >= std::chrono::milliseconds(endpoint.MinRateWindowMs)) {
            if (m_progress - m_transfer->WindowProgress < rate * std::uint64_t(endpoint.MinRateWindowMs) / 1000)
                return Lost(m_transfer->TooSlow);
            m_transfer->Waited = {};
            m_transfer->WindowProgress = m_progress;
        }
        // A hard end fails the wait even while bytes are still coming in.
        if (wait.End && now >= *wait.End)
            return Lost(wait.EndText);
        // Start plus the idle time-out plus Counted * 1000 / rate ms. With idle 30000 ms, a rate
        // of 10000 B/s and 200000 counted bytes, the wait is due 50000 ms after Start.
        const auto due = wait.Start + std::chrono::milliseconds(endpoint.IdleTimeoutMs) +
                         std::chrono::milliseconds(wait.Counted * 1000 / rate);
        if (now >= due) {
            // Bytes still unsent mean the server's window stayed shut: if some went, it takes them
            // too slowly; if none went, it took nothing.
            if (m_outSent < m_out.size())
                return Lost(wait.Counted > 0 ? "The instrument takes what is sent to it more slowly than " + RateText(rate)
                                             : "The instrument took nothing of what was sent to it for " +
                                                   DurationText(endpoint.IdleTimeoutMs));
            if (wait.Answering)
                return Lost("The instrument sent its answer more slowly than " + RateText(rate));
            return Lost("The instrument did not answer " + wait.What + " within " + DurationText(endpoint.IdleTimeoutMs));
        }
        // Sleeps until the nearer of the due time and the hard end, but never longer than one
        // slice.
        auto until = wait.End ? std::min(due, *wait.End) : due;
        until = std::min(until, now + std::chrono::milliseconds(kSliceMs));
        if (m_outSent < m_out.size()) {
            // Waiting for the window to open (or for a reply).
            m_connection.PollSocket(until);
        } else {
            const auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
            // A negative slice is clamped to 0, so the poll returns at once and the checks above
            // run again.
            ssh_channel_poll_timeout(Channel(m_channel), int(std::max<long long>(slice, 0)), 0);
        }
        // Only time spent in these polls counts toward the rate window.
        if (m_transfer)
            m_transfer->Waited += TClock::now() - now;
    }
    return true;
}

// Reads the 9-byte head (length, type, id) without counting it, then checks the packet before
// reading its body. The length must lie in 5..kMaxPacket, `expected` must accept the id, data must
// not exceed what was asked, and other replies except names must be small. `expected` returns how
// many body bytes may count toward progress and the due time.
std::optional<TSftpClient::TPacket> TSftpClient::Receive(TWait& wait, const TExpected& expected)
{
    char head[9];
    if (!ReadExact(head, sizeof head, wait, 0))
        return std::nullopt;
    TIn headIn(std::string_view(head, sizeof head));
    const std::uint32_t length = headIn.U32();
    TPacket packet;
    // Length 5 is the smallest valid packet: a type byte and an id with no body.
    if (length < 5 || length > kMaxPacket) {
        Lost("The instrument sent a malformed SFTP packet");
        return std::nullopt;
    }
    packet.Type = std::uint8_t(head[4]);
    TIn idIn(std::string_view(head + 5, 4));
    packet.Id = idIn.U32();
    // Only a reply to a request in flight may follow, and only its own length counts.
    const std::optional<std::uint32_t> counted = expected(packet.Id);
    if (!counted) {
        Lost("The instrument answered out of turn");
        return std::nullopt;
    }
    const std::uint32_t bodyLength = length - 5;
    if (packet.Type == FXP_DATA && bodyLength > *counted) {
        Lost("The instrument sent more data than was asked for");
        return std::nullopt;
    }
    // Only data and names are long: any other reply past a small size is not
    // one a server sends, and must not move its due time.
    std::uint32_t limit = *counted;
    if (packet.Type != FXP_DATA && packet.Type != FXP_NAME) {
        if (bodyLength > kSmallReplyBytes) {
            Lost("The instrument sent an oversized reply");
            return std::nullopt;
        }
        // The counted part of these replies is also capped at kSmallReplyBytes.
        limit = std::min(limit, kSmallReplyBytes);
    }
    // For a read of 32768 bytes counted as 32772, a full data reply has a 32772-byte body and
    // gives progress 32772 - 4 = 32768.
    std::uint32_t progress = std::min(bodyLength, limit);
    // Of a data reply only the file's bytes are progress, not the length
    // before them: a server answering every read with one byte would
    // otherwise pass five times as fast as it sends the file.
    if (packet.Type == FXP_DATA)
        progress -= std::min(progress, kDataLengthBytes);
    // The body holds only what follows the id; Type and Id come from the head.
    packet.Body.resize(bodyLength);
    if (!ReadExact(packet.Body.data(), packet.Body.size(), wait, progress))
        return std::nullopt;
    return packet;
}

// One request and its reply. The hard end is taken from limits when given, and only the reply with
// this request's id is accepted; any other id loses the connection. counted is how much of the
// reply counts toward the due time.
std::optional<TSftpClient::TPacket> TSftpClient::Call(std::uint8_t type, std::string_view payload,
                                                      std::uint32_t counted, const TWait* limits)
{
    TWait wait;
    if (limits) {
        wait.End = limits->End;
        wait.EndText = limits->EndText;
    }
    std::uint32_t id = Send(type, payload, &wait);
    if (id == 0)
        return std::nullopt;
    return Receive(wait, [&](std::uint32_t got) {
        return got == id ? std::optional<std::uint32_t>(counted) : std::nullopt;
    });
}

// True only for a status reply with code OK. A missing reply keeps the error already set, a reply
// of another type loses the connection, and any other status fails with the server's message or,
// when that is empty, the code's text.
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

// Handles a reply that is neither data or names nor an end. An OK status fails with the `nothing`
// text; anything else goes through StatusOk for its message. It always returns false.
bool TSftpClient::FailUnended(const std::optional<TPacket>& reply, std::string_view what, std::string_view nothing)
{
    // Dropped, it would leave a gap in the file or end the listing early.
    if (reply && reply->Type == FXP_STATUS && TIn(reply->Body).U32() == FX_OK)
        return Fail(std::string(what) + ": the instrument answered " + std::string(nothing));
    StatusOk(reply, what);
    return false;
}

// Sends an open-type request and returns the handle from a HANDLE reply. On a status reply its
// code goes to *refusal, so callers can tell a missing path. A HANDLE too short to read loses the
// connection, as any other reply type does.
std::optional<std::string> TSftpClient::OpenHandle(std::uint8_t type, std::string_view payload, std::string_view what,
                                                   std::optional<std::uint32_t>* refusal)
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
    if (reply->Type == FXP_STATUS) {
        if (refusal)
            *refusal = TIn(reply->Body).U32();
        StatusOk(reply, what);
    } else {
        Lost(std::string(what) + ": unexpected reply from the instrument");
    }
    return std::nullopt;
}

bool TSftpClient::CloseHandle(const std::string& handle, std::string_view what)
{
    // The close's status decides the result; a failed close sets m_error.
    return StatusOk(Call(FXP_CLOSE, TOut().Str(handle).Bytes()), what);
}

// Opens the folder, then sends one READDIR at a time until an end-of-folder status, appending each
// reply's names. The handle is closed after an ended, refused or oversize listing, but not after a
// lost connection. *opened tells whether the open worked, *missing whether the server said no such
// file.
std::optional<std::vector<TRemoteEntry>> TSftpClient::ReadDir(const std::string& path, bool* opened, bool* missing)
{
    if (opened)
        *opened = false;
    if (missing)
        *missing = false;
    if (Refused())
        return std::nullopt;
    std::optional<std::uint32_t> refusal;
    auto handle = OpenHandle(FXP_OPENDIR, TOut().Str(path).Bytes(), "Cannot open folder " + path, &refusal);
    if (!handle) {
        if (missing)
            *missing = refusal == FX_NO_SUCH_FILE;
        return std::nullopt;
    }
    if (opened)
        *opened = true;
    // The deadline holds also while a reply is coming in.
    TWait limits;
    limits.End = ListingEnd();
    limits.EndText = "Cannot read folder " + path + ": " + ListingLate();
    std::vector<TRemoteEntry> entries;
    std::uint64_t ownBytes = 0;
    // Inside a TListingRun the names budget is shared with the other listings of that run;
    // otherwise it is ownBytes, this listing's alone.
    std::uint64_t& heldBytes = ListingBytes(ownBytes);
    bool listed = true;
    for (;;) {
        // Checked before each request as well, since Call looks at the deadline only while it
        // waits.
        if (TClock::now() >= *limits.End) {
            Lost(limits.EndText);
            return std::nullopt;
        }
        auto reply = Call(FXP_READDIR, TOut().Str(*handle).Bytes(), kReplyBytes, &limits);
        if (!reply)
            return std::nullopt;
        if (reply->Type == FXP_STATUS) {
            // End of folder ends the listing normally. Any other status, OK included, marks it
            // failed, and the handle is still closed.
            if (TIn(reply->Body).U32() != FX_EOF)
                listed = FailUnended(reply, "Cannot read folder " + path, kNoNames);
            break;
        }
        if (reply->Type != FXP_NAME) {
            Lost("Cannot read folder " + path + ": unexpected reply from the instrument");
            return std::nullopt;
        }
        const std::string problem = AppendNames(reply->Body, entries, heldBytes, m_connection.Endpoint().MaxListingBytes);
        if (problem == "malformed") {
            Lost("Cannot read folder " + path + ": malformed listing");
            return std::nullopt;
        }
        if (!problem.empty()) {
            listed = Fail("Cannot read folder " + path + ": " + problem);
            break;
        }
    }
    // The close could overwrite m_error, so the listing's own error is saved and put back when the
    // listing failed; a close failure after a good listing keeps the close's error.
    std::string error = m_error;
    if (!CloseHandle(*handle, "Cannot close folder " + path) || !listed) {
        if (!listed)
            m_error = error;
        return std::nullopt;
    }
    return entries;
}

// Lists many folders at once: up to kFoldersInFlight are in flight, each stepping through open,
// reads and close, with replies matched to folders by request id in `waiting`. Each result ends
// with either entries or an error. A lost connection gives every unfinished folder the
// connection's error and returns at once.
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
    // One budget of names for the whole call (or the open run), however many folders it lists.
    std::uint64_t ownBytes = 0;
    std::uint64_t& heldBytes = ListingBytes(ownBytes);
    std::vector<TDirListing> results(paths.size());
    if (Refused()) {
        for (TDirListing& result : results)
            result.Error = m_error;
        return results;
    }
    std::vector<TFolder> folders(paths.size());
    std::map<std::uint32_t, std::size_t> waiting;  // request id -> folder
    // Every result not yet complete fails with the connection's error.
    auto lost = [&](const std::string& text) {
        if (!m_stopped)
            Lost(text);
        for (std::size_t i = 0; i < folders.size(); ++i)
            if (!folders[i].Done) {
                results[i].Entries.reset();
                results[i].Error = m_error;
            }
        return results;
    };
    // Sent without a wait: bytes that do not fit the window go out during the next Receive.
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
        // Each unfinished folder has exactly one request in `waiting`, so its size is the number
        // of folders in flight.
        while (next < paths.size() && waiting.size() < kFoldersInFlight) {
            // Entries start empty rather than absent, so a successful empty folder still has a
            // list.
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
    while (!waiting.empty()) {
        // The earliest deadline of a listing still in flight holds also while a reply comes in.
        TWait wait;
        // Folders at the close step have no deadline; the earliest deadline of the others becomes
        // the wait's hard end.
        for (const auto& [id, i] : waiting)
            if (folders[i].Step != TStep::stClose && (!wait.End || folders[i].End < *wait.End)) {
                wait.End = folders[i].End;
                wait.EndText = "Cannot read folder " + paths[i] + ": " + ListingLate();
            }
        auto reply = Receive(wait, [&](std::uint32_t id) {
            return waiting.count(id) ? std::optional<std::uint32_t>(kReplyBytes) : std::nullopt;
        });
        // A deadline message already names its folder and is kept as it is.
        if (!reply)
            return lost(m_error.starts_with("Cannot read folder ") ? m_error : "Cannot list folders: " + m_error);
        // Receive accepts only ids in `waiting`, so the lookup always finds one.
        const auto it = waiting.find(reply->Id);
        const std::size_t i = it->second;
        waiting.erase(it);
        TFolder& folder = folders[i];
        const std::string& path = paths[i];
        // A reply that arrives after its folder's deadline fails the whole call.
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
                // A refused open fails only that folder; StatusOk has set m_error for finish to
                // copy.
                StatusOk(reply, "Cannot open folder " + path);
                finish(i, false);
            } else {
                return lost("Cannot open folder " + path + ": unexpected reply from the instrument");
            }
            break;
        case TStep::stRead:
            if (reply->Type == FXP_NAME) {
                const std::string problem = AppendNames(reply->Body, *results[i].Entries, heldBytes,
                                                          m_connection.Endpoint().MaxListingBytes);
                if (problem == "malformed")
                    return lost("Cannot read folder " + path + ": malformed listing");
                // An oversize listing fails only that folder, and its handle is still closed.
                if (!problem.empty()) {
                    folder.Listed = Fail("Cannot read folder " + path + ": " + problem);
                    results[i].Entries.reset();
                    results[i].Error = m_error;
                    folder.Step = TStep::stClose;
                    sent = send(i, FXP_CLOSE, TOut().Str(folder.Handle).Bytes());
                } else {
                    sent = send(i, FXP_READDIR, TOut().Str(folder.Handle).Bytes());
                }
            } else if (reply->Type == FXP_STATUS) {
                if (TIn(reply->Body).U32() != FX_EOF) {
                    folder.Listed = FailUnended(reply, "Cannot read folder " + path, kNoNames);
                    results[i].Error = m_error;
                }
                folder.Step = TStep::stClose;
                sent = send(i, FXP_CLOSE, TOut().Str(folder.Handle).Bytes());
            } else {
                return lost("Cannot read folder " + path + ": unexpected reply from the instrument");
            }
            break;
        case TStep::stClose: {
            // Other folders may have set m_error between this folder's failure and its close; the
            // saved text puts back this folder's own error after a good close.
            const std::string error = results[i].Error;
            const bool closed = StatusOk(reply, "Cannot close folder " + path);
            finish(i, closed);
            if (closed && !error.empty())
                results[i].Error = error;
            break;
        }
        }
        // After each reply the freed slot is refilled from the paths not yet started.
        if (!sent || !start())
            return lost("Cannot list folders: " + m_error);
    }
    return results;
}

// Only the outermost run opens the shared budget at 0 and clears it at its end; a nested run finds
// one open and leaves it alone.
TSftpClient::TListingRun::TListingRun(TSftpClient& client) : m_client(client), m_opened(!client.m_runListingBytes)
{
    if (m_opened)
        client.m_runListingBytes = 0;
}

TSftpClient::TListingRun::~TListingRun()
{
    if (m_opened)
        m_client.m_runListingBytes.reset();
}

std::uint64_t& TSftpClient::ListingBytes(std::uint64_t& own)
{
    // A reference to the run's counter while a run is open, else to the caller's own.
    return m_runListingBytes ? *m_runListingBytes : own;
}

bool TSftpClient::TestOpenDir(const std::string& path)
{
    if (Refused())
        return false;
    auto handle = OpenHandle(FXP_OPENDIR, TOut().Str(path).Bytes(), "Cannot open folder " + path);
    // True only when the folder opens and its handle closes again.
    return handle && CloseHandle(*handle, "Cannot close folder " + path);
}

std::optional<TRemoteEntry> TSftpClient::Stat(const std::string& path)
{
    if (Refused())
        return std::nullopt;
    auto reply = Call(FXP_STAT, TOut().Str(path).Bytes());
    if (!reply)
        return std::nullopt;
    if (reply->Type == FXP_ATTRS) {
        TIn in(reply->Body);
        TRemoteEntry entry = ReadAttributes(in);
        // The part after the last slash, or the whole path when there is none: "/data/run1.csv"
        // gives "run1.csv".
        entry.Name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
        if (in.Ok())
            return entry;
    }
    // Attributes cut short also reach here and, not being a status, lose the connection.
    StatusOk(reply, "Cannot find " + path);
    return std::nullopt;
}

// Three outcomes: true for attributes, false for a no-such-file status, and nullopt for any other
// failure, with m_error set.
std::optional<bool> TSftpClient::Exists(const std::string& path)
{
    if (Refused())
        return std::nullopt;
    auto reply = Call(FXP_STAT, TOut().Str(path).Bytes());
    if (reply && reply->Type == FXP_ATTRS)
        return true;
    if (reply && reply->Type == FXP_STATUS && TIn(reply->Body).U32() == FX_NO_SUCH_FILE)
        return false;
    if (reply)
        StatusOk(reply, "Cannot find " + path);
    return std::nullopt;
}

// Maps access and disposition onto SFTP open flags, and sends permissions only when createMode is
// given. Write access with sdCreateNew gives WRITE | CREAT | EXCL, 0x2A; sdOpenExisting adds no
// flag.
std::unique_ptr<TSftpFile> TSftpClient::OpenFile(const std::string& path, TSftpAccess access,
                                                 TSftpDisposition disposition, std::optional<std::uint32_t> createMode)
{
    // Reset first, so it tells only about this call.
    m_openMissing = false;
    if (Refused())
        return nullptr;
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
    std::optional<std::uint32_t> refusal;
    auto handle = OpenHandle(FXP_OPEN, request.Bytes(), "Cannot open " + path, &refusal);
    if (!handle) {
        m_openMissing = refusal == FX_NO_SUCH_FILE;
        return nullptr;
    }
    // The file keeps a pointer to this client, so the client must outlive it.
    return std::unique_ptr<TSftpFile>(new TSftpFile(*this, std::move(*handle), path));
}

std::optional<std::string> TSftpClient::ReadFile(const std::string& path, std::size_t maxBytes)
{
    if (Refused())
        return std::nullopt;
    auto file = OpenFile(path, TSftpAccess::saReadOnly, TSftpDisposition::sdOpenExisting);
    if (!file)
        return std::nullopt;
    // One byte more than maxBytes is asked for, so a longer file shows and is refused instead of
    // being cut short: with maxBytes 100, a 101-byte file fails.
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

// Downloads into a temporary file beside the target with up to kRequestsInFlight reads in flight,
// then renames it into place. The expected length comes from the open file's size, else the listed
// size, else a limit. Free space above a reserve is checked before and during the writing. Every
// failure names the remote file unless it was a stop.
bool TSftpClient::DownloadFile(const std::string& remote, const std::filesystem::path& local,
                               const TTransferControl* control)
{
    if (Refused())
        return false;
    const std::string what = "Cannot download " + remote;
    const TSshEndpoint& endpoint = m_connection.Endpoint();
    TTransferScope transfer(*this, control,
                            what + ": the instrument sends too slowly (less than " +
                                RateText(endpoint.MinRateBytesPerSecond) + " for " +
                                DurationText(endpoint.MinRateWindowMs) + ")",
                            false);
    m_localFailure = false;
    // A lost connection says nothing of the file: the message names it. A stop says only that.
    auto named = [&] { return m_stopped || m_error.starts_with(what) ? false : Fail(what + ": " + m_error); };
    auto handle = OpenHandle(FXP_OPEN, TOut().Str(remote).U32(FXF_READ).U32(0).Bytes(), what);
    if (!handle)
        return named();
    auto attributes = Call(FXP_FSTAT, TOut().Str(*handle).Bytes());
    if (!attributes)
        return named();
    std::optional<std::uint64_t> size;
    // A status reply or a block without a size leaves size empty; the listed size or the limit is
    // used then.
    if (attributes->Type == FXP_ATTRS) {
        TIn in(attributes->Body);
        TRemoteEntry entry = ReadAttributes(in);
        if (entry.HasSize)
            size = entry.Size;
    }
    const std::optional<std::uint64_t> listed = control ? control->ListedSize : std::nullopt;
    // The open file may be larger than listed (it grows while it is measured),
    // but a size far beyond cannot be right and would fill the disk.
    if (size && listed) {
        // Up to twice the listed size plus a margin: a listed 1000 bytes allows 2000 +
        // kGrowthMarginBytes.
        const std::uint64_t allowed = SaturatingAdd(SaturatingAdd(*listed, *listed), kGrowthMarginBytes);
        if (*size > allowed) {
            CloseHandle(*handle, what);
            return Fail(what + ": the instrument gives " + std::to_string(*size) + " bytes for the file, far more than the " +
                        std::to_string(*listed) + " bytes listed (at most " + std::to_string(allowed) + " are accepted)");
        }
    }
    // Without a size from the open file the read goes one byte past the
    // listed size, or past the limit, so a longer file shows and fails.
    const std::uint64_t unsizedLimit = control ? control->MaxUnsizedBytes : kLargestInstrumentFile;
    // Without a listed size, the open file's size is held to the same limit.
    if (size && !listed && *size > unsizedLimit) {
        CloseHandle(*handle, what);
        return Fail(what + ": the instrument gives " + std::to_string(*size) + " bytes for the file, more than the " +
                    std::to_string(unsizedLimit) + " bytes accepted");
    }
    // most is the longest file accepted; readTo is where reads stop, the exact size when known,
    // else one past most. Listed at 1000 with no size, reads go to 1001, and a byte at offset 1000
    // fails as too long.
    const std::uint64_t most = size ? *size : listed ? *listed : unsizedLimit;
    const std::uint64_t readTo = size ? *size : SaturatingAdd(most, 1);
    const std::string tooLong = listed ? what + ": the file is longer than the " + std::to_string(most) + " bytes listed"
                                       : what + ": the instrument gives no size for the file, and it has more than " +
                                             std::to_string(most) + " bytes";

    // The disk keeps a reserve of free space: a download fails before it would use it.
    std::string folder = local.parent_path().string();
    if (folder.empty())
        folder = ".";
    const std::uint64_t reserve = control ? control->DiskReserveBytes : kDiskReserveBytes;
    const std::string diskFull = what + ": writing it would leave less than " + SizeText(reserve) + " free on " + folder;
    // Free bytes above the reserve; nothing when the disk cannot tell.
    auto room = [&]() -> std::optional<std::uint64_t> {
        struct statvfs disk {};
        if (::statvfs(folder.c_str(), &disk) != 0)
            return std::nullopt;
        // f_bavail counts blocks free to unprivileged users, in units of f_frsize.
        const std::uint64_t free = std::uint64_t(disk.f_bavail) * disk.f_frsize;
        return free > reserve ? free - reserve : 0;
    };
    // Only a known size can be checked here; an unsized file is checked while it is written.
    if (const auto left = room(); left && *left < (size ? *size : 0)) {
        CloseHandle(*handle, what);
        m_localFailure = true;
        return Fail(diskFull);
    }

    // The bytes go to a temporary file beside the target, renamed once
    // complete; however the download ends before, also by an exception of
    // the progress or the abort check, it is closed and removed.
    struct TPartFile {
        std::string Path;
        int Fd = -1;
        ~TPartFile()
        {
            if (Fd >= 0)
                ::close(Fd);
            if (!Path.empty())
                ::unlink(Path.c_str());
        }
    } part;
    // mkstemp needs the template to end in six X characters, which kPartSuffix must supply. The
    // file is created in the target's folder, so the rename stays within one file system.
    std::string temp = local.string() + std::string(kPartSuffix);
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        std::string why = std::strerror(errno);
        CloseHandle(*handle, what);
        m_localFailure = true;
        return Fail(what + ": cannot create " + temp + ": " + why);
    }
    part.Path = temp;
    part.Fd = fd;
    ::fchmod(fd, 0644);
    // A stop keeps its own text; any other message gets the file's name in front, once.
    auto abandon = [&](const std::string& text) {
        return m_stopped ? false : Fail(text.starts_with(what) ? text : what + ": " + text);
    };

    std::vector<TPending> pending;
    // Counts up to Length + 4 bytes: the data plus its string length, matching what Receive
    // subtracts.
    auto inFlight = [&](std::uint32_t id) -> std::optional<std::uint32_t> {
        for (const TPending& p : pending)
            if (p.Id == id)
                return p.Length + 4;
        return std::nullopt;
    };
    std::uint64_t next = 0, received = 0;
    // The free space is looked at again before this many bytes have been written.
    std::uint64_t roomChecked = 0;
    bool eof = false;
    std::string failure;
    while (failure.empty()) {
        // The wait for the next reply begins now: time spent on the last one is not the server's.
        TWait wait;
        // Keeps the pipeline full up to readTo until an end of file is seen; each request asks for
        // up to kChunkBytes.
        while (!eof && next < readTo && int(pending.size()) < kRequestsInFlight) {
            std::uint32_t length = std::uint32_t(std::min<std::uint64_t>(kChunkBytes, readTo - next));
            std::uint32_t id = Send(FXP_READ, TOut().Str(*handle).U64(next).U32(length).Bytes(), &wait);
            if (id == 0)
                return abandon(m_error);
            pending.push_back({id, next, length});
            next += length;
        }
        if (pending.empty())
            break;
        auto reply = Receive(wait, inFlight);
        if (!reply)
            return abandon(m_error);
        // Receive accepts only ids in pending, so the search always finds one.
        auto it = std::find_if(pending.begin(), pending.end(), [&](const TPending& p) { return p.Id == reply->Id; });
        TPending request = *it;
        pending.erase(it);
        if (reply->Type == FXP_DATA) {
            TIn in(reply->Body);
            std::string_view data = in.Str();
            // An empty data reply is refused, since it would never move the read forward.
            if (!in.Ok() || data.size() > request.Length || data.empty()) {
                Lost("malformed data");
                return abandon("malformed data from the instrument");
            }
            // Judged by the reply's own offset, so replies out of order are measured by where they
            // land.
            if (request.Offset + data.size() > most) {
                failure = tooLong;
                break;
            }
            if (received + data.size() > roomChecked) {
                const auto left = room();
                if (left && *left < data.size()) {
                    failure = diskFull;
                    m_localFailure = true;
                    break;
                }
                // Looked at more often as the room shrinks, so the reserve is never reached.
                roomChecked = received + (left ? std::max<std::uint64_t>(data.size(), std::min<std::uint64_t>(*left / 2, 16u << 20))
                                               : UINT64_MAX - received);
            }
            // pwrite at the reply's offset puts each piece in place, whatever order replies arrive
            // in.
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
                // Sent without a wait; it goes out during the next Receive.
                std::uint32_t id = Send(FXP_READ, TOut().Str(*handle).U64(from).U32(rest).Bytes());
                if (id == 0)
                    return abandon(m_error);
                pending.push_back({id, from, rest});
            }
            // The total is the open file's size, else the listed size, else 0.
            Report(control, received, size.value_or(listed.value_or(0)));
        } else if (reply->Type == FXP_STATUS && TIn(reply->Body).U32() == FX_EOF) {
            eof = true;
            // An end before most with a known length means the file shrank; without one, the end
            // just stops the reads.
            if ((size || listed) && request.Offset < most)
                failure = what + ": the file became shorter while it was read";
        } else {
            FailUnended(reply, what, kNoData);
            failure = m_error;
        }
    }
    if (!pending.empty()) {
        // The file failed: replies still in flight are not waited for (a
        // server may trickle them), the next call connects anew.
        Disconnect();
        return abandon(failure);
    }
    // The handle is closed even after a failure, while no replies are in flight.
    bool closed = CloseHandle(*handle, what);
    if (!failure.empty())
        return abandon(failure);
    if (!closed)
        return abandon(m_error);
    struct stat st {};
    // The temporary file must hold exactly what was received, and the known length when there is
    // one.
    if (::fstat(fd, &st) != 0 || ((size || listed) && std::uint64_t(st.st_size) != most) ||
        std::uint64_t(st.st_size) != received)
        return abandon("the local copy does not have the size of the file on the instrument");
    // part no longer owns the descriptor, so a failed close is reported here and not repeated by
    // its destructor, which still removes the file.
    part.Fd = -1;
    if (::close(fd) != 0) {
        m_localFailure = true;
        return Fail(what + ": cannot write " + temp);
    }
    if (::rename(temp.c_str(), local.c_str()) != 0) {
        std::string why = std::strerror(errno);
        m_localFailure = true;
        return Fail(what + ": cannot rename " + temp + " to " + local.string() + ": " + why);
    }
    // Cleared so the destructor does not unlink the temporary name after the rename.
    part.Path.clear();
    return true;
}

// Reads the local descriptor in chunks from its current position and sends each as a WRITE at the
// next remote offset, up to kRequestsInFlight at once. Each OK status adds its request's length to
// done and *written, so written counts only bytes the server confirmed. A stop or lost connection
// returns at once with its message.
bool TSftpClient::WriteStream(const std::string& handle, std::uint64_t offset, int fd, std::uint64_t total,
                              const TTransferControl* control, std::string_view what, std::uint64_t* written)
{
    const TSshEndpoint& endpoint = m_connection.Endpoint();
    TTransferScope transfer(*this, control,
                            std::string(what) + ": the instrument takes the file too slowly (less than " +
                                RateText(endpoint.MinRateBytesPerSecond) + " for " +
                                DurationText(endpoint.MinRateWindowMs) + ")",
                            true);
    std::vector<TPending> pending;
    // Write replies are statuses, so each counts only kReplyBytes.
    auto inFlight = [&](std::uint32_t id) -> std::optional<std::uint32_t> {
        for (const TPending& p : pending)
            if (p.Id == id)
                return kReplyBytes;
        return std::nullopt;
    };
    std::uint64_t done = 0;
    bool localEnd = false;
    std::string failure;
    std::string chunk(kChunkBytes, '\0');
    while (failure.empty()) {
        TWait wait;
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
            std::uint32_t id = Send(FXP_WRITE, TOut().Str(handle).U64(offset).Str(std::string_view(chunk.data(), std::size_t(n))).Bytes(), &wait);
            if (id == 0)
                return false;
            pending.push_back({id, offset, std::uint32_t(n), false});
            offset += std::uint64_t(n);
        }
        if (pending.empty())
            break;
        auto reply = Receive(wait, inFlight);
        if (!reply)
            return m_stopped ? false : Fail(m_error.starts_with(what) ? m_error : std::string(what) + ": " + m_error);
        auto it = std::find_if(pending.begin(), pending.end(), [&](const TPending& p) { return p.Id == reply->Id; });
        // Replies may come in any order; each is matched to its request by id.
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
    // Replies still in flight are not waited for: the next call connects anew.
    if (!pending.empty())
        Disconnect();
    // Fail always returns false, so this is true only when no failure was recorded.
    return failure.empty() || Fail(failure);
}

// Opens the remote file with the disposition, streams the local file into it and closes it. When
// the upload failed, the upload's error and stop state are kept over whatever the close set.
bool TSftpClient::UploadFile(const std::filesystem::path& local, const std::string& remote,
                             TSftpDisposition disposition, const TTransferControl* control)
{
    if (Refused())
        return false;
    const TLocalFd fd{::open(local.c_str(), O_RDONLY | O_CLOEXEC)};
    if (fd.Fd < 0)
        return Fail("Cannot read " + local.string() + ": " + std::strerror(errno));
    auto file = OpenFile(remote, TSftpAccess::saWriteOnly, disposition);
    bool ok = false;
    if (file) {
        struct stat st {};
        ::fstat(fd.Fd, &st);
        ok = WriteStream(file->m_handle, 0, fd.Fd, std::uint64_t(st.st_size), control, "Cannot upload to " + remote, nullptr);
        const std::string error = m_error;
        const bool stopped = m_stopped;
        bool closed = file->Close();
        if (!ok) {
            m_error = error;
            m_stopped = stopped;
        }
        ok = ok && closed;
    }
    return ok;
}

bool TSftpClient::RemoveFile(const std::string& path)
{
    if (Refused())
        return false;
    return StatusOk(Call(FXP_REMOVE, TOut().Str(path).Bytes()), "Cannot remove " + path);
}

// The read deadline starts when the file is opened: Read fails once DeadlineMs have passed since
// then.
TSftpFile::TSftpFile(TSftpClient& client, std::string handle, std::string path)
    : m_client(&client), m_handle(std::move(handle)), m_path(std::move(path)), m_readEnd(client.ListingEnd())
{
}

TSftpFile::~TSftpFile()
{
    // Closed only while the connection stands; a lost connection takes the handle with it.
    if (m_open && m_client->IsConnected())
        Close();
}

// One READ of at most kChunkBytes at the current offset. An empty string means end of file or
// maxBytes 0; nullopt means a failure, with m_error set.
std::optional<std::string> TSftpFile::Read(std::size_t maxBytes)
{
    if (m_client->Refused())
        return std::nullopt;
    if (m_eof || maxBytes == 0)
        return std::string();
    // The deadline holds also while a reply is coming in.
    TSftpClient::TWait limits;
    limits.End = m_readEnd;
    limits.EndText = "Cannot read " + m_path + ": the file did not end within " +
                     DurationText(m_client->m_connection.Endpoint().DeadlineMs);
    if (TSftpClient::TClock::now() >= m_readEnd) {
        m_client->Lost(limits.EndText);
        return std::nullopt;
    }
    std::uint32_t length = std::uint32_t(std::min<std::size_t>(maxBytes, TSftpClient::kChunkBytes));
    auto reply = m_client->Call(FXP_READ, TOut().Str(m_handle).U64(m_offset).U32(length).Bytes(), length + 4, &limits);
    if (!reply)
        return std::nullopt;
    if (reply->Type == FXP_DATA) {
        TIn in(reply->Body);
        std::string data(in.Str());
        if (in.Ok() && data.empty()) {
            // An empty piece would pass for the end of the file and cut the text short.
            m_client->Lost("Cannot read " + m_path + ": malformed data from the instrument");
            return std::nullopt;
        }
        // A data reply too short to read ends in FailUnended below.
        if (in.Ok() && data.size() <= length) {
            m_offset += data.size();
            return data;
        }
    } else if (reply->Type == FXP_STATUS && TIn(reply->Body).U32() == FX_EOF) {
        m_eof = true;
        return std::string();
    }
    m_client->FailUnended(reply, "Cannot read " + m_path, kNoData);
    return std::nullopt;
}

// Stops at maxBytes or at end of file; a file exactly maxBytes long returns without its end having
// been seen.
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
    if (m_client->Refused())
        return std::nullopt;
    auto reply = m_client->Call(FXP_FSTAT, TOut().Str(m_handle).Bytes());
    if (!reply)
        return std::nullopt;
    if (reply->Type == FXP_ATTRS) {
        TIn in(reply->Body);
        TRemoteEntry entry = ReadAttributes(in);
        // The name is the part of the path after its last slash, as in Stat.
        entry.Name = m_path.substr(m_path.find_last_of('/') == std::string::npos ? 0 : m_path.find_last_of('/') + 1);
        if (in.Ok())
            return entry;
    }
    m_client->StatusOk(reply, "Cannot read the attributes of " + m_path);
    return std::nullopt;
}

bool TSftpFile::Write(std::string_view bytes)
{
    if (m_client->Refused())
        return false;
    auto reply = m_client->Call(FXP_WRITE, TOut().Str(m_handle).U64(m_offset).Str(bytes).Bytes());
    if (!m_client->StatusOk(reply, "Cannot write " + m_path))
        return false;
    // The offset moves only when the server confirms the write.
    m_offset += bytes.size();
    return true;
}

bool TSftpFile::WriteFrom(const std::filesystem::path& local, const TTransferControl* control)
{
    if (m_client->Refused())
        return false;
    const TLocalFd fd{::open(local.c_str(), O_RDONLY | O_CLOEXEC)};
    if (fd.Fd < 0)
        return m_client->Fail("Cannot read " + local.string() + ": " + std::strerror(errno));
    struct stat st {};
    ::fstat(fd.Fd, &st);
    std::uint64_t written = 0;
    bool ok = m_client->WriteStream(m_handle, m_offset, fd.Fd, std::uint64_t(st.st_size), control,
                                    "Cannot upload to " + m_path, &written);
    // Moves by what the server confirmed, also when the stream failed partway, so a later Write
    // continues right after it.
    m_offset += written;
    return ok;
}

bool TSftpFile::SetPermissions(std::uint32_t mode)
{
    if (m_client->Refused())
        return false;
    // FSETSTAT with only the permissions flag set leaves the other attributes alone.
    auto reply = m_client->Call(FXP_FSETSTAT, TOut().Str(m_handle).U32(ATTR_PERMISSIONS).U32(mode).Bytes());
    return m_client->StatusOk(reply, "Cannot set the permissions of " + m_path);
}

bool TSftpFile::Close()
{
    if (!m_open)
        return true;
    if (m_client->Refused())
        return false;
    // Cleared before the close request, so a failed close is not tried again, also not by the
    // destructor.
    m_open = false;
    return m_client->CloseHandle(m_handle, "Cannot close " + m_path);
}

}  // namespace qv
