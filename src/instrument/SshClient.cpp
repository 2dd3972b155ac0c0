/*
 * Connects to an instrument over SSH with libssh in non-blocking mode, checks the server's host
 * key against the program's known-hosts file, logs in with a password and can run one remote
 * command while collecting its output. A TSshConnection owns the libssh session: Connect must
 * succeed before Authenticate, and both before Session() is used for channels. Every wait goes
 * through Await or PollSocket, which sleep at most kSliceMs per slice and ask StopAsked between
 * slices, so the abort check and the cancel flag can end any wait. The process-wide access values
 * live in one function-local static that ScopedInstrumentAccess swaps and restores. ForgetHostKey
 * rewrites the known-hosts file so that the next Connect records whatever key it finds.
 */
#include "instrument/SshClient.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

#include "model/Folders.h"
#include "model/TextFile.h"

namespace qv {
namespace {

// The modern algorithms first; older instruments get ssh-rsa host keys and the
// group14-sha1 key exchange, which a server offering anything better never picks.
const char* const kKeyExchange =
    "curve25519-sha256,curve25519-sha256@libssh.org,ecdh-sha2-nistp256,ecdh-sha2-nistp384,"
    "ecdh-sha2-nistp521,diffie-hellman-group18-sha512,diffie-hellman-group16-sha512,"
    "diffie-hellman-group-exchange-sha256,diffie-hellman-group14-sha256,diffie-hellman-group14-sha1";
// Ordered by preference like kKeyExchange, with ssh-rsa last so it is only agreed when the server
// offers nothing else on the list.
const char* const kHostKeys =
    "ssh-ed25519,ecdsa-sha2-nistp521,ecdsa-sha2-nistp384,ecdsa-sha2-nistp256,rsa-sha2-512,rsa-sha2-256,ssh-rsa";

// The function-local static is built on first use and shared by InstrumentAccess and
// ScopedInstrumentAccess.
TInstrumentAccess& CurrentAccess()
{
    static TInstrumentAccess access;
    return access;
}

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so changes of the wall-clock time never shorten or stretch a time-out.
long long MsSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// The longest one wait slice: the abort check is asked between slices.
constexpr int kSliceMs = kHeartbeatMs / 2;

// Negative once `t` has passed; PollSocket clamps that to zero.
long long MsUntil(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
}

// "SHA256:..." of a key, as OpenSSH shows it.
std::string Fingerprint(ssh_key key)
{
    // Returns "(unknown)" for a null key or a failed hash; otherwise both libssh buffers are freed
    // before the text is returned.
    unsigned char* hash = nullptr;
    size_t length = 0;
    if (!key || ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != 0)
        return "(unknown)";
    char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
    std::string result = text ? text : "(unknown)";
    ssh_string_free_char(text);
    ssh_clean_pubkey_hash(&hash);
    return result;
}

// How the known-hosts file names an endpoint.
std::string HostPattern(std::string_view host, int port)
{
    return port == 22 ? std::string(host) : "[" + std::string(host) + "]:" + std::to_string(port);
}

// The fingerprint of the first key the known-hosts file records for the endpoint.
std::string RecordedFingerprint(const std::filesystem::path& file, std::string_view host, int port)
{
    const std::string pattern = HostPattern(host, port);
    // "(unknown)" doubles as the loop guard: reading stops at the first line that yields an entry
    // with both a host name and a key.
    std::string found = "(unknown)";
    try {
        std::istringstream in(ReadFileBytes(file));
        for (std::string line; std::getline(in, line) && found == "(unknown)";) {
            ssh_knownhosts_entry* entry = nullptr;
            if (ssh_known_hosts_parse_line(pattern.c_str(), line.c_str(), &entry) == SSH_OK && entry &&
                entry->hostname && entry->publickey)
                found = Fingerprint(entry->publickey);
            // Freed on every pass, whether or not the line parsed.
            ssh_knownhosts_entry_free(entry);
        }
    } catch (const EFileError&) {
    }
    // A file that cannot be read leaves "(unknown)", so the changed-key message can still be
    // built.
    return found;
}

// What a failed TCP connect tells: libssh gives the system's text for the
// socket's error, in the process's language, so it is compared with the
// system's own texts rather than with English words.
TConnectFailure SocketFailure(const std::string& why)
{
    // The reason text is searched for each errno text, so a message that contains "Connection
    // refused" in the process's language maps to Refused.
    const auto says = [&](int code) { return why.find(std::strerror(code)) != std::string::npos; };
    if (says(ECONNREFUSED))
        return TConnectFailure::Refused;
    if (says(EHOSTUNREACH) || says(ENETUNREACH) || says(EHOSTDOWN))
        return TConnectFailure::Unreachable;
    return TConnectFailure::Other;
}

}  // namespace

std::string DurationText(long long ms)
{
    // Whole seconds are shown as seconds: 15000 gives "15 s", 1500 gives "1500 ms".
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

std::string RateText(std::uint64_t bytesPerSecond)
{
    // 2048 gives "2 KiB/s", 1500 gives "1500 bytes/s"; zero divides evenly and gives "0 KiB/s".
    return bytesPerSecond % 1024 == 0 ? std::to_string(bytesPerSecond / 1024) + " KiB/s"
                                      : std::to_string(bytesPerSecond) + " bytes/s";
}

const TInstrumentAccess& InstrumentAccess()
{
    return CurrentAccess();
}

// Saves the values in force and installs the new ones; the destructor puts the saved ones back, so
// nested scopes unwind in reverse order.
ScopedInstrumentAccess::ScopedInstrumentAccess(TInstrumentAccess access) : m_previous(CurrentAccess())
{
    CurrentAccess() = std::move(access);
}

ScopedInstrumentAccess::~ScopedInstrumentAccess()
{
    CurrentAccess() = std::move(m_previous);
}

std::filesystem::path KnownHostsFileOf(const TInstrumentAccess& access)
{
    // An empty path in `access` means the default file in the common application-data folder.
    return access.KnownHostsFile.empty() ? Folders().CommonAppData / "known_hosts" : access.KnownHostsFile;
}

std::string EndpointText(std::string_view host, int port)
{
    return port == 22 ? std::string(host) : std::string(host) + ":" + std::to_string(port);
}

TSshConnection::TSshConnection() = default;

TSshConnection::~TSshConnection()
{
    // Closes and frees any open session, so an early return never leaks it.
    Disconnect();
}

std::string TSshConnection::SessionError() const
{
    const char* text = m_session ? ssh_get_error(m_session) : nullptr;
    // Falls back to a generic text when there is no session or libssh has no message.
    return text && *text ? text : "the connection failed";
}

void TSshConnection::SetStopped()
{
    m_stopped = true;
    // Replaces any earlier error text, so callers that report LastErrorText show the stop.
    m_error = std::string(kStoppedText);
}

bool TSshConnection::StopAsked()
{
    // The flag costs nothing to read; the abort check may paint, so it is asked once a slice.
    bool stop = m_cancel && m_cancel->load();
    // The cancel flag is read on every call, but the abort check runs only once kSliceMs have
    // passed since it was last asked.
    if (!stop && m_endpoint.AbortCheck && Clock::now() - m_lastAsked >= std::chrono::milliseconds(kSliceMs)) {
        // The guard clears m_asking on every exit from this block, even if the abort check throws,
        // so Asking() is true only while the check runs.
        struct TAsking {
            bool& Flag;
            ~TAsking() { Flag = false; }
        } asking{m_asking = true};
        stop = m_endpoint.AbortCheck();
        // It may have painted for a while: the next one is a slice from now.
        m_lastAsked = Clock::now();
    }
    if (stop)
        SetStopped();
    return stop;
}

void TSshConnection::PollSocket(Clock::time_point due)
{
    // Never sleeps past `due` or past one slice: with `due` 350 ms away it waits 100 ms, and with
    // `due` already passed it polls without waiting.
    const long long left = std::clamp<long long>(MsUntil(due), 0, kSliceMs);
    const int fd = m_session ? ssh_get_fd(m_session) : -1;
    // Without a socket there is nothing to wait on, so poll only sleeps for the slice.
    if (fd < 0) {
        ::poll(nullptr, 0, int(left));
        return;
    }
    pollfd p{fd, POLLIN, 0};
    // POLLOUT is asked only while libssh has data to send; a writable socket would otherwise end
    // every poll at once and the loop would spin.
    if (ssh_get_poll_flags(m_session) & SSH_WRITE_PENDING)
        p.events |= POLLOUT;
    ::poll(&p, 1, int(left));
}

bool TSshConnection::Await(const std::function<int()>& step, int again, int timeoutMs, std::string_view what,
                           int* answer)
{
    // `due` is a variable because time spent in the abort check is added to it below.
    auto due = Clock::now() + std::chrono::milliseconds(timeoutMs);
    m_timedOut = false;
    for (;;) {
        // The step runs once more after the due time, so an answer that came
        // while the program was busy elsewhere still counts.
        *answer = step();
        if (*answer != again)
            return true;
        // Example: with a 15000 ms time-out, an abort check that paints for 2 s moves `due` 2 s
        // later, so the server still gets its full 15 s.
        const auto asking = Clock::now();
        if (StopAsked())
            return false;
        // The abort check may paint for a while: that time is the program's, not the server's.
        due += Clock::now() - asking;
        if (Clock::now() >= due) {
            // The text then reads, for example, "The instrument did not answer the login within 15
            // s".
            SetError(std::string(kNoAnswerText) + " " + std::string(what) + " within " + DurationText(timeoutMs));
            m_timedOut = true;
            return false;
        }
        PollSocket(due);
    }
}

bool TSshConnection::Connect(const TSshEndpoint& endpoint)
{
    // Clears every per-attempt state, so the failure getters describe only this attempt.
    Disconnect();
    m_endpoint = endpoint;
    m_error.clear();
    m_hostKeyRefused = false;
    m_recordedKey.clear();
    m_presentedKey.clear();
    m_failure = TConnectFailure::Other;
    m_timedOut = false;
    m_stopped = false;
    m_session = ssh_new();
    if (!m_session) {
        m_error = "Cannot create an SSH session";
        return false;
    }
    if (m_endpoint.KnownHostsFile.empty())
        m_endpoint.KnownHostsFile = KnownHostsFileOf({});
    const std::string knownHosts = m_endpoint.KnownHostsFile.string();
    std::error_code ec;
    // A folder that cannot be made is ignored here; the failure shows later if the first key
    // cannot be recorded.
    std::filesystem::create_directories(m_endpoint.KnownHostsFile.parent_path(), ec);
    // libssh reads these options through pointers, so the port and flags are held in locals.
    int port = endpoint.Port;
    bool no = false;
    int yes = 1;
    // The user's own SSH configuration must not change how instruments are reached.
    if (ssh_options_set(m_session, SSH_OPTIONS_PROCESS_CONFIG, &no) != 0 ||
        ssh_options_set(m_session, SSH_OPTIONS_HOST, endpoint.Host.c_str()) != 0 ||
        ssh_options_set(m_session, SSH_OPTIONS_PORT, &port) != 0 ||
        ssh_options_set(m_session, SSH_OPTIONS_USER, endpoint.User.c_str()) != 0 ||
        ssh_options_set(m_session, SSH_OPTIONS_KNOWNHOSTS, knownHosts.c_str()) != 0 ||
        ssh_options_set(m_session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, knownHosts.c_str()) != 0 ||
        ssh_options_set(m_session, SSH_OPTIONS_KEY_EXCHANGE, kKeyExchange) != 0 ||
        ssh_options_set(m_session, SSH_OPTIONS_HOSTKEYS, kHostKeys) != 0 ||
        ssh_options_set(m_session, SSH_OPTIONS_NODELAY, &yes) != 0) {
        m_error = "Invalid SSH settings for " + EndpointText(endpoint.Host, endpoint.Port) + ": " + SessionError();
        Disconnect();
        return false;
    }
    // Every call on the session returns at once, so every wait can be stopped.
    ssh_set_blocking(m_session, 0);
    int answer = SSH_ERROR;
    // The connect time-out bounds the whole of connecting and the key exchange.
    const std::string where = EndpointText(endpoint.Host, endpoint.Port);
    // Once the server's banner has arrived, a stall lies in the key exchange rather than in
    // reaching the host.
    const auto phase = [&] {
        return ssh_get_serverbanner(m_session) ? "the host-key exchange" : "the connection";
    };
    std::string late;
    const bool answered = Await(
        [&] {
            const int rc = ssh_connect(m_session);
            // Refreshed after every step, so the time-out text names the stage that was reached
            // last.
            late = phase();
            return rc;
        },
        SSH_AGAIN, endpoint.ConnectTimeoutMs, "", &answer);
    if (!answered) {
        if (!m_stopped)
            m_error = "The instrument at " + where + " did not answer " + late + " within " +
                      DurationText(endpoint.ConnectTimeoutMs);
        // A stop counts as None so that callers do not report it as a fault of the instrument.
        m_failure = m_stopped ? TConnectFailure::None : TConnectFailure::NoAnswer;
        Disconnect();
        return false;
    }
    if (answer != SSH_OK) {
        const std::string why = SessionError();
        m_error = "Cannot connect to " + where + ": " + why;
        // Only a failed connect on the socket reaches here; the reason text is classified into
        // Refused, Unreachable or Other.
        m_failure = SocketFailure(why);
        Disconnect();
        return false;
    }
    // The host key is checked before any login, so the password never goes to a server whose key
    // differs from the recorded one.
    if (!CheckHostKey()) {
        if (m_hostKeyRefused)
            m_failure = TConnectFailure::HostKeyChanged;
        Disconnect();
        return false;
    }
    m_failure = TConnectFailure::None;
    return true;
}

bool TSshConnection::CheckHostKey()
{
    ssh_key offered = nullptr;
    if (ssh_get_server_publickey(m_session, &offered) != SSH_OK) {
        m_error = "The server sent no host key: " + SessionError();
        return false;
    }
    const std::string offeredPrint = Fingerprint(offered);
    // Only the fingerprint is kept; the key is freed at once.
    ssh_key_free(offered);
    const std::string where = EndpointText(m_endpoint.Host, m_endpoint.Port);
    switch (ssh_session_is_known_server(m_session)) {
    case SSH_KNOWN_HOSTS_OK:
        return true;
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
        // First contact: the key is recorded and trusted from now on.
        if (ssh_session_update_known_hosts(m_session) != SSH_OK) {
            m_error = "Cannot record the host key of " + where + " in " + m_endpoint.KnownHostsFile.string() + ": " +
                      SessionError();
            return false;
        }
        return true;
    case SSH_KNOWN_HOSTS_CHANGED:
    // Both answers count as a changed key: the fingerprints are kept for RecordedKey and
    // PresentedKey, and HostKeyRefused becomes true.
    case SSH_KNOWN_HOSTS_OTHER: {
        m_hostKeyRefused = true;
        m_recordedKey = RecordedFingerprint(m_endpoint.KnownHostsFile, m_endpoint.Host, m_endpoint.Port);
        m_presentedKey = offeredPrint;
        // The parts of the text are separated by "\r\n" line breaks.
        m_error = "The instrument at " + where +
                  " presented another host key than the one recorded for this address.\r\n"
                  "Recorded key: " + m_recordedKey + "\r\nPresented key: " + offeredPrint +
                  "\r\nNothing was sent to it. If the instrument was reset or replaced, remove it from the "
                  "instruments and connect it again to accept the new key.";
        return false;
    }
    case SSH_KNOWN_HOSTS_ERROR:
    default:
        // A known-hosts answer that is neither listed nor OK is reported with libssh's error text.
        m_error = "Cannot check the host key of " + where + ": " + SessionError();
        return false;
    }
}

bool TSshConnection::Authenticate()
{
    if (!m_session) {
        m_error = "Not connected";
        return false;
    }
    int rc = SSH_AUTH_ERROR;
    m_failure = TConnectFailure::Other;
    // A null user makes libssh log in as the user set on the session in Connect; the wait is
    // bounded by the idle time-out.
    if (!Await([&] { return ssh_userauth_password(m_session, nullptr, m_endpoint.Password.c_str()); },
               SSH_AUTH_AGAIN, m_endpoint.IdleTimeoutMs, "the login", &rc)) {
        // A stop maps to None, a time-out to NoAnswer, anything else to Other; in each case the
        // session is closed.
        m_failure = m_stopped ? TConnectFailure::None : m_timedOut ? TConnectFailure::NoAnswer : TConnectFailure::Other;
        Disconnect();
        return false;
    }
    if (rc == SSH_AUTH_SUCCESS) {
        m_failure = TConnectFailure::None;
        return true;
    }
    // A wrong password gives LoginRefused; other answers keep Other. In both cases the session
    // stays open until Disconnect or the destructor.
    if (rc == SSH_AUTH_DENIED)
        m_failure = TConnectFailure::LoginRefused;
    m_error = rc == SSH_AUTH_DENIED ? "The instrument refused the login of user \"" + m_endpoint.User + "\""
                                    : "Login failed: " + SessionError();
    return false;
}

bool TSshConnection::IsConnected() const
{
    // False before Connect and after Disconnect, since there is no session then.
    return m_session && ssh_is_connected(m_session);
}

void TSshConnection::Disconnect()
{
    // Can be called again and again; after the first call there is no session left.
    if (!m_session)
        return;
    // A session that never finished connecting is freed without a disconnect message.
    if (ssh_is_connected(m_session))
        ssh_disconnect(m_session);
    ssh_free(m_session);
    m_session = nullptr;
}

bool ForgetHostKey(const std::filesystem::path& knownHostsFile, std::string_view host, int port)
{
    std::error_code ec;
    // A missing file records nothing, so there is nothing to forget.
    if (!std::filesystem::exists(knownHostsFile, ec))
        return true;
    const std::string pattern = HostPattern(host, port);
    std::string kept;
    bool changed = false;
    try {
        std::istringstream in(ReadFileBytes(knownHostsFile));
        for (std::string line; std::getline(in, line);) {
            // "host[,host...] keytype key": drop the pattern, and the line when no host is left.
            std::string hosts = line.substr(0, line.find(' '));
            std::string rest = line.substr(hosts.size());
            std::string left;
            bool dropped = false;
            std::istringstream names(hosts);
            for (std::string name; std::getline(names, name, ',');) {
                if (name == pattern)
                    dropped = true;
                else
                    left += (left.empty() ? "" : ",") + name;
            }
            // Lines without the pattern, blank lines and comment lines are copied unchanged.
            if (!dropped || line.empty() || line[0] == '#') {
                kept += line + "\n";
                continue;
            }
            changed = true;
            // A line whose only host was the pattern is dropped completely.
            if (!left.empty())
                kept += left + rest + "\n";
        }
        // When no line matched, the file is not written at all.
        if (changed)
            WriteFileAtomic(knownHostsFile, kept);
    } catch (const EFileError&) {
        // A read or write failure returns false, and the caller cannot rely on the key being
        // forgotten.
        return false;
    }
    return true;
}

namespace {

// More output than any instrument command gives; a command that goes on
// printing is stopped there rather than filling the memory.
constexpr std::size_t kMaxCommandOutput = 16u << 20;

// Output of a command as it arrives on either stream, and its end.
struct TExecState {
    // Standard output and standard error are appended in the order they arrive.
    std::string Output;
    // Set once a chunk would push the output past kMaxCommandOutput, and that chunk is dropped.
    bool TooLong = false;
    // Filled only if the server sends an exit status.
    std::optional<int> ExitStatus;
    // Set when the channel closes, which ends the output loop.
    bool Closed = false;
    // Every callback moves this forward, and the idle time-out is measured from it.
    Clock::time_point LastActivity = Clock::now();
};

int OnData(ssh_session, ssh_channel, void* data, uint32_t len, int, void* user)
{
    auto* state = static_cast<TExecState*>(user);
    // The stream argument is ignored, so both streams merge. Example: with 10 bytes of room left,
    // a 20-byte chunk is dropped whole and TooLong is set.
    if (state->Output.size() + len > kMaxCommandOutput)
        state->TooLong = true;
    else
        state->Output.append(static_cast<const char*>(data), len);
    state->LastActivity = Clock::now();
    // The full length is reported as consumed even when the chunk is dropped.
    return int(len);
}

void OnExitStatus(ssh_session, ssh_channel, int status, void* user)
{
    auto* state = static_cast<TExecState*>(user);
    state->ExitStatus = status;
    state->LastActivity = Clock::now();
}

void OnEnd(ssh_session, ssh_channel, void* user)
{
    auto* state = static_cast<TExecState*>(user);
    state->Closed = true;
    state->LastActivity = Clock::now();
}

void OnEof(ssh_session, ssh_channel, void* user)
{
    // An end of file only counts as activity; the loop waits on for the channel to close.
    static_cast<TExecState*>(user)->LastActivity = Clock::now();
}

}  // namespace

TExecResult RunSshCommand(const TSshEndpoint& endpoint, std::string_view command)
{
    TExecResult result;
    TSshConnection connection;
    // Copies the connection's error and stop state into the result; the connection closes itself
    // when it goes out of scope.
    auto failed = [&] {
        result.ErrorText = connection.LastErrorText();
        result.Stopped = connection.Stopped();
        return result;
    };
    if (!connection.Connect(endpoint))
        return failed();
    result.Connected = true;
    if (!connection.Authenticate())
        return failed();
    result.Authenticated = true;

    ssh_session session = connection.Session();
    TExecState state;
    // The callbacks live on this stack frame and `state` points into it, so each return path below
    // removes them before the channel is freed.
    ssh_channel_callbacks_struct callbacks{};
    callbacks.userdata = &state;
    callbacks.channel_data_function = OnData;
    callbacks.channel_exit_status_function = OnExitStatus;
    callbacks.channel_close_function = OnEnd;
    callbacks.channel_eof_function = OnEof;
    ssh_callbacks_init(&callbacks);

    ssh_channel channel = ssh_channel_new(session);
    if (!channel) {
        result.ErrorText = "Cannot create a command channel";
        return result;
    }
    ssh_set_channel_callbacks(channel, &callbacks);
    const std::string text(command);
    int answer = SSH_ERROR;
    // The command is requested only when the channel opened with SSH_OK; `answer` holds the result
    // of the last step that ran.
    if (!connection.Await([&] { return ssh_channel_open_session(channel); }, SSH_AGAIN, endpoint.IdleTimeoutMs,
                          "the opening of a channel", &answer) ||
        (answer == SSH_OK &&
         !connection.Await([&] { return ssh_channel_request_exec(channel, text.c_str()); }, SSH_AGAIN,
                           endpoint.IdleTimeoutMs, "the start of the command", &answer))) {
        ssh_remove_channel_callbacks(channel, &callbacks);
        ssh_channel_free(channel);
        return failed();
    }
    // The server answered, but not with SSH_OK, so the command never started.
    if (answer != SSH_OK) {
        result.ErrorText = "The instrument refused the command: " + std::string(ssh_get_error(session));
        ssh_remove_channel_callbacks(channel, &callbacks);
        ssh_channel_free(channel);
        return result;
    }
    result.Started = true;
    // The command gets no input.
    ssh_channel_send_eof(channel);

    ssh_event event = ssh_event_new();
    ssh_event_add_session(event, session);
    const Clock::time_point started = Clock::now();
    state.LastActivity = started;
    // Output is taken as it comes; a silence longer than the idle time-out
    // ends the wait, and so does the deadline, however much the command prints.
    for (bool lateChecked = false; !state.Closed && !state.TooLong;) {
        // Example: with a 15000 ms idle time-out and the last output 14950 ms ago, `left` is 50.
        const long long left = endpoint.IdleTimeoutMs - MsSince(state.LastActivity);
        const long long toDeadline = endpoint.DeadlineMs - MsSince(started);
        if (left <= 0 || toDeadline <= 0) {
            // Output that came while the program was busy elsewhere is taken first.
            if (!lateChecked) {
                lateChecked = true;
                if (ssh_event_dopoll(event, 0) == SSH_ERROR)
                    break;
                continue;
            }
            result.TimedOut = true;
            result.ErrorText = toDeadline <= 0
                                   ? "The command did not finish within " + DurationText(endpoint.DeadlineMs)
                                   : "The instrument sent nothing for " + DurationText(endpoint.IdleTimeoutMs) +
                                         " while the command ran";
            break;
        }
        // The poll-once check is armed again after any pass where time remained.
        lateChecked = false;
        const auto asking = Clock::now();
        if (connection.StopAsked()) {
            result.Stopped = true;
            result.ErrorText = connection.LastErrorText();
            break;
        }
        // The abort check may paint for a while: that time is no silence of
        // the server's (no output is taken meanwhile). The deadline bounds
        // the user's wait, so it counts all time.
        state.LastActivity += Clock::now() - asking;
        // Example: with `left` 15000 and `toDeadline` 40, the poll waits 40 ms.
        const long long slice = std::min({left, toDeadline, (long long)kSliceMs});
        if (ssh_event_dopoll(event, int(slice)) == SSH_ERROR || !ssh_is_connected(session)) {
            // A close that arrives on the last poll is not counted as a lost connection.
            if (!state.Closed)
                result.ErrorText = "The connection was lost while the command ran: " + std::string(ssh_get_error(session));
            break;
        }
    }
    // The session leaves the event before the event is freed.
    ssh_event_remove_session(event, session);
    ssh_event_free(event);

    result.Output = std::move(state.Output);
    // A command stopped for too much output, or by the user, reports no exit status, so Ran() is
    // false for it.
    if (state.TooLong)
        result.ErrorText = "The command printed more than " + std::to_string(kMaxCommandOutput) + " bytes";
    else if (!result.Stopped)
        result.ExitStatus = state.ExitStatus;
    // Covers a loop that ended without a close and without any other reason being set.
    if (!state.Closed && !result.TimedOut && result.ErrorText.empty())
        result.ErrorText = "The command did not finish";
    // Closing the channel may still read packets; none may reach `state` after this function.
    ssh_remove_channel_callbacks(channel, &callbacks);
    // The channel is closed only if the server has not closed it already.
    if (!state.Closed)
        ssh_channel_close(channel);
    ssh_channel_free(channel);
    return result;
}

}  // namespace qv
