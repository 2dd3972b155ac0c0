#pragma once
// The SSH side of the instrument link: where an instrument is reached and with
// which credentials, the checked host key, and one shell command run on the
// instrument with its merged output and exit status.
//
// Every connection first checks the server's host key against the program's
// known-hosts file (trust on first use): the password is sent only to a
// server whose key is the one recorded for that address, or to a server seen
// for the first time, whose key is then recorded.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct ssh_session_struct;

namespace qv {

// How often a call that waits on the server asks whether the user stopped it.
inline constexpr int kHeartbeatMs = 200;
// The slowest a server may send and still be waited for: a reply must come
// within the idle time-out plus its length at this rate, and a transfer that
// stays below it over `kMinRateWindowMs` fails (a download counts the data it
// receives, an upload what the server takes). About 8 kbit/s, far below any
// radio or cellular link that works at all.
inline constexpr std::uint32_t kMinRateBytesPerSecond = 1024;
inline constexpr int kMinRateWindowMs = 60 * 1000;
// The most names and entries the folder listings of one call, or of one run
// of listings (all the projects with their files), may hold in memory.
inline constexpr std::uint64_t kMaxListingBytes = 64ull << 20;
// The failure text of a call that the user stopped.
inline constexpr std::string_view kStoppedText = "Stopped by the user";

// Why a connection to an instrument could not be made, as far as the user
// can act on it.
enum class TConnectFailure {
    None,            // connected, or stopped by the user
    NoAnswer,        // the instrument stayed silent (hung, or a cable pulled behind a switch)
    Refused,         // nothing listens at the address (switched off, or still starting)
    Unreachable,     // no route to the address
    HostKeyChanged,  // another host key than the one recorded for the address
    LoginRefused,    // the instrument refused the login
    Other,           // see the error text
};

// How the failure text of a wait that ran out of time begins.
inline constexpr std::string_view kNoAnswerText = "The instrument did not answer";

// "15 s" for whole seconds, else "1500 ms": how messages give a time.
std::string DurationText(long long ms);
// "1 KiB/s", or "100 bytes/s" when not whole KiB.
std::string RateText(std::uint64_t bytesPerSecond);

// How the program reaches its instruments. The program uses the defaults
// below; tests point them at a stand-in instrument (another port, user and
// passwords, a known-hosts file of their own, short time-outs).
struct TInstrumentAccess {
    int Port = 22;
    std::string User = "root";
    // The link's fixed password and the one of the update dialog's shell.
    std::string LinkPassword = "plim";
    std::string ShellPassword = "QuillorbendMaplevoxar";
    // Empty: "known_hosts" in the program's data folder.
    std::filesystem::path KnownHostsFile;
    // File transfers: connecting, and the longest silence of the server.
    int SftpConnectTimeoutMs = 15000;
    int SftpIdleTimeoutMs = 15000;
    // Remote commands: connecting, and the longest wait for output.
    int CommandConnectTimeoutMs = 30000;
    int CommandTimeoutMs = 15000;
    // The longest one remote command may run, however much it prints. The
    // slowest real step is the update dialog's: unpacking an update archive
    // with tar and running its update script on the instrument's card, a few
    // minutes; cutting an update short is worse than a long wait.
    int CommandDeadlineMs = 30 * 60 * 1000;
    // The link's own commands (clock, time zone, packages, a project's first
    // time, deleting a project) take seconds on the instrument; some run
    // before a download can be stopped, so they get a shorter bound.
    int LinkCommandDeadlineMs = 5 * 60 * 1000;
    // The longest one folder listing, or reading one open file piece by
    // piece, may take, however many replies it gets. The largest real folder,
    // a full-waveform folder of some thousand raw files, lists in a few dozen
    // round trips, and the texts read so (names, the log, protocol files) in
    // a few hundred at most: seconds even over a slow link.
    int ListingDeadlineMs = 5 * 60 * 1000;
    // The slowest a server may send or take a transfer (see `kMinRateBytesPerSecond`).
    std::uint32_t MinRateBytesPerSecond = kMinRateBytesPerSecond;
    int MinRateWindowMs = kMinRateWindowMs;
    // The most names a listing may hold (see `kMaxListingBytes`).
    std::uint64_t MaxListingBytes = kMaxListingBytes;
};

// The access values of this process; tests replace them with `ScopedInstrumentAccess`.
const TInstrumentAccess& InstrumentAccess();

class ScopedInstrumentAccess {
public:
    explicit ScopedInstrumentAccess(TInstrumentAccess access);
    ~ScopedInstrumentAccess();
    ScopedInstrumentAccess(const ScopedInstrumentAccess&) = delete;
    ScopedInstrumentAccess& operator=(const ScopedInstrumentAccess&) = delete;

private:
    TInstrumentAccess m_previous;
};

// The known-hosts file that `access` names (its own, or the program's default).
std::filesystem::path KnownHostsFileOf(const TInstrumentAccess& access);

// One SSH server and a login on it.
struct TSshEndpoint {
    std::string Host;
    int Port = 22;
    std::string User;
    std::string Password;  // never written to a log, a trace or a file
    std::filesystem::path KnownHostsFile;
    int ConnectTimeoutMs = 30000;
    // The longest the server may stay silent during an operation: for
    // requests on the file connection, the longest wait for the answer to
    // one of them (bytes of other packets do not count).
    int IdleTimeoutMs = 15000;
    // The longest a whole command, a whole folder listing or reading one
    // file piece by piece may take (see `TInstrumentAccess`).
    int DeadlineMs = 30 * 60 * 1000;
    // The slowest a server may send (see `kMinRateBytesPerSecond`); tests shorten the window.
    std::uint32_t MinRateBytesPerSecond = kMinRateBytesPerSecond;
    int MinRateWindowMs = kMinRateWindowMs;
    // The most names one listing call or run may keep (see `kMaxListingBytes`); tests make it smaller.
    std::uint64_t MaxListingBytes = kMaxListingBytes;
    // Asked at least every `kHeartbeatMs` while any call waits on the server:
    // connecting, the host-key exchange, the login, opening a channel,
    // starting SFTP, every SFTP request and reply, a command's output and every
    // write to a channel. It may paint the window: the time it takes counts
    // towards none of the server's time-outs, only towards the deadlines of a
    // command, a listing or reading a file piece by piece. When
    // it answers true the call ends at once: the connection is closed
    // (replies in flight are not waited for), nothing is left half written on
    // this computer (a download's temporary file is removed), and the call
    // fails as stopped (`kStoppedText`).
    std::function<bool()> AbortCheck;
};

// What became of one remote command. A command that could not be run has
// `Started` false (and so no exit status); its output is empty.
struct TExecResult {
    bool Connected = false;      // connected, and the host key was accepted
    bool Authenticated = false;  // the password was accepted
    bool Started = false;        // the server started the command
    bool TimedOut = false;       // the server stayed silent too long
    bool Stopped = false;        // the abort check stopped it
    std::optional<int> ExitStatus;
    // Standard output and standard error merged in the order they arrived,
    // as the instrument sent them (line ends unchanged).
    std::string Output;
    // Why the command could not be run or did not finish; empty otherwise.
    std::string ErrorText;

    // The command ran to its end and reported an exit status.
    bool Ran() const { return Started && !TimedOut && ExitStatus.has_value(); }
    // The command ran to its end and exited with status 0.
    bool Succeeded() const { return Ran() && *ExitStatus == 0; }
};

// One SSH connection to an endpoint: connect within the connect time-out,
// check the host key, log in with the password.
class TSshConnection {
public:
    TSshConnection();
    ~TSshConnection();
    TSshConnection(const TSshConnection&) = delete;
    TSshConnection& operator=(const TSshConnection&) = delete;

    // Connects and checks the host key; false with `LastErrorText` when the
    // server cannot be reached or its key differs from the recorded one (then
    // nothing has been sent to it).
    bool Connect(const TSshEndpoint& endpoint);
    // Logs in with the endpoint's user and password.
    bool Authenticate();
    bool IsConnected() const;
    void Disconnect();
    const std::string& LastErrorText() const { return m_error; }
    void SetError(std::string text)
    {
        m_error = std::move(text);
        m_stopped = false;
    }
    // The last `Connect` failed because the server presented another host key
    // than the one recorded for it.
    bool HostKeyRefused() const { return m_hostKeyRefused; }
    // Of a refused host key: the fingerprints of the recorded and the presented key.
    const std::string& RecordedKey() const { return m_recordedKey; }
    const std::string& PresentedKey() const { return m_presentedKey; }
    // Why the last `Connect` or `Authenticate` failed; `None` after success or a stop.
    TConnectFailure Failure() const { return m_failure; }
    // The last failed wait ran out of time (see `Await`).
    bool TimedOut() const { return m_timedOut; }
    const TSshEndpoint& Endpoint() const { return m_endpoint; }
    // The last failure was a stop (see `TSshEndpoint::AbortCheck`).
    bool Stopped() const { return m_stopped; }

    // The libssh session, for the SFTP and command channels. It never blocks:
    // every wait goes through `Await` or `PollSocket`.
    ssh_session_struct* Session() const { return m_session; }

    // A flag that stops the calls as the abort check does, while set (a transfer's cancel flag).
    void SetCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }
    // Asks the abort check (and the cancel flag) once a heartbeat has passed
    // since it was last asked; true when the user stopped. Then the error says so.
    bool StopAsked();
    // The abort check is running: it may pump events, and a handler that
    // reaches this connection then must not use it.
    bool Asking() const { return m_asking; }
    // Waits until the socket is ready for what libssh has to do, at most until
    // `due` and never longer than half a heartbeat.
    void PollSocket(std::chrono::steady_clock::time_point due);
    // Calls `step` (a libssh call in non-blocking mode) until it answers other
    // than `again`, asking the abort check between; false when `timeoutMs` of
    // waiting pass first ("The instrument did not answer <what> within ...")
    // or the user stopped. The step's own answer is left in `*answer`.
    bool Await(const std::function<int()>& step, int again, int timeoutMs, std::string_view what, int* answer);
    // Marks the last failure.
    void SetStopped();

private:
    bool CheckHostKey();
    std::string SessionError() const;

    ssh_session_struct* m_session = nullptr;
    TSshEndpoint m_endpoint;
    std::string m_error;
    bool m_hostKeyRefused = false;
    std::string m_recordedKey, m_presentedKey;
    TConnectFailure m_failure = TConnectFailure::None;
    bool m_timedOut = false;
    bool m_stopped = false;
    bool m_asking = false;
    const std::atomic<bool>* m_cancel = nullptr;
    std::chrono::steady_clock::time_point m_lastAsked{};
};

// "host" on port 22, else "host:port": how the program names an endpoint in messages.
std::string EndpointText(std::string_view host, int port);

// Removes what `knownHostsFile` records for host and port, so the next
// connection there records the key it finds. False when the file could not
// be rewritten.
bool ForgetHostKey(const std::filesystem::path& knownHostsFile, std::string_view host, int port);

// Connects, checks the host key, logs in, runs `command` in a session channel
// and collects its output until the channel closes. Waits at most
// `ConnectTimeoutMs` to connect, `IdleTimeoutMs` for each piece of output and
// `DeadlineMs` for the whole command (the abort check's time counts only
// towards the deadline); then the channel is closed and the result is `TimedOut`. A stop by the
// endpoint's abort check ends it at once (`Stopped`). The connection is
// always closed afterwards.
TExecResult RunSshCommand(const TSshEndpoint& endpoint, std::string_view command);

}  // namespace qv
