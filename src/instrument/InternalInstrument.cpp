#include "instrument/InternalInstrument.h"

#include <exception>

#include "model/Errors.h"
#include "model/TextFile.h"
#include "model/UserNotifier.h"

namespace qv {
namespace {

constexpr std::string_view Unit = "InternalInstrument";
// "/etc/hostname" holds one short line; the data-upload file one connection text.
constexpr std::size_t kHostnameBytes = 4096;
constexpr std::size_t kUploadFileBytes = 64 * 1024;
// The version lines stand near the top of the log; the rest is never needed.
constexpr std::size_t kLogBytes = 8u << 20;
constexpr std::string_view ReleaseMarker = "Release:";
constexpr std::string_view TxMarker = "SW:";

std::string Trimmed(std::string_view text) { return std::string(TrimBlanks(text)); }

// Why an instrument that was connected to could not be identified.
std::string Unidentified(const TKQComm& link)
{
    if (link.LastErrorText().find(kNoAnswerText) != std::string::npos)
        return "the instrument does not answer.";
    return "the connection was lost while the instrument was identified (" + Trimmed(link.LastErrorText()) + ").";
}

// What the user is told after ": " of why the link could not connect.
std::string LinkReason(const TKQComm& link)
{
    switch (link.LastConnectFailure()) {
    case TConnectFailure::NoAnswer: return "the instrument does not answer.";
    case TConnectFailure::Refused: return "the connection was refused (is the instrument switched on?).";
    case TConnectFailure::Unreachable:
        return "the address cannot be reached (is the instrument switched on and connected to this network?).";
    case TConnectFailure::HostKeyChanged:
        return "the instrument there presented another host key than the one recorded for this address "
               "(recorded key " + link.RecordedHostKey() + ", presented key " + link.PresentedHostKey() +
               "). Nothing was sent to it. If the instrument was really swapped or reset, remove it in the "
               "explorer and connect it anew.";
    case TConnectFailure::LoginRefused: return "the instrument refused the login.";
    case TConnectFailure::None:
    case TConnectFailure::Other: break;
    }
    std::string text = Trimmed(link.ConnectFailureText().empty() ? link.LastErrorText() : link.ConnectFailureText());
    if (text.empty())
        return "the connection failed.";
    return text.back() == '.' ? text : text + ".";
}

}  // namespace

std::optional<std::string> LogValue(std::string_view log, std::string_view marker)
{
    const auto at = log.find(marker);
    if (at == std::string_view::npos)
        return std::nullopt;
    const auto start = at + marker.size();
    const auto end = log.find_first_of("\r\n", start);
    return Trimmed(log.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

TInternalInstrument::TInternalInstrument() : m_connector(std::make_unique<TKQComm>())
{
    m_connector->KQError_verboseError = false;
    m_connector->KQError_reportError = false;
    m_connector->KQError_raiseExceptionOnError = false;
    ResetErrorHandler();
}

TInternalInstrument::TInternalInstrument(std::string psSerialNumber) : TInternalInstrument()
{
    m_serialNumber = std::move(psSerialNumber);
}

TInternalInstrument::~TInternalInstrument() = default;

bool TInternalInstrument::IsConnected()
{
    // A connection that the program closed itself (a stop, a file that
    // failed) leaves the link ready to connect again for the next command:
    // the instrument is disconnected only by the user, or once connecting
    // again has failed.
    m_isConnected = m_connector->IsConnected() || (m_isConnected && m_connector->IsInitialized());
    return m_isConnected;
}

void TInternalInstrument::SetConnector(std::unique_ptr<TKQComm> link)
{
    if (!link)
        return;
    m_connector = std::move(link);
    if (!m_connector->HasErrorHandler())
        ResetErrorHandler();
}

std::string TInternalInstrument::ProjectsPath() const
{
    return std::string(m_revision == eREV1 ? KQProjectsPathRev1 : KQProjectsPathRev2);
}

void TInternalInstrument::ResetErrorHandler()
{
    m_connector->SetOnError([this](TKQComm&, TKQCAction action, const std::string& text) { HandleError(action, text); });
}

void TInternalInstrument::HandleError(TKQCAction action, const std::string& text)
{
    AppErrors().Add(eErrorInstrumentComm, eErrSevWarning, " --Error! Action: " + ActionToText(action) + " Text: " + text,
                    Unit, "HandleError");
}

bool TInternalInstrument::Refuse(bool clearAddress)
{
    // No later command may reach an instrument that was not identified.
    m_connector->DisConnect();
    m_connector->SetHostname({});
    if (clearAddress) {
        // Another instrument, or none identified: what was listed was not this one's.
        m_connector->ForgetListedSizes();
        m_ipNo.clear();
    }
    m_isConnected = false;
    m_revision = eREVNone;
    m_uploadString.clear();
    m_uploadUnread.clear();
    m_hasUploadFile = false;
    return false;
}

const std::string& TInternalInstrument::ConnectFailedText() const
{
    return m_connectFailedText;
}

void TInternalInstrument::Failed(const std::string& address, const std::string& reason)
{
    if (m_connector->EscPressed) {
        m_connectFailedText.clear();
        return;
    }
    m_connectFailedText = "A connection cannot be made using IP address " + address + ": " +
                          (reason.empty() ? LinkReason(*m_connector) : reason);
}

bool TInternalInstrument::Connect(const std::string& psIPNo)
{
    TKQComm& link = *m_connector;
    // A reconnect that the user stops learns nothing of the instrument: it
    // stays as it was, connected, and the next command connects again.
    const bool reconnecting = !psIPNo.empty() && psIPNo == m_ipNo && IsConnected();
    const TInstrumentRev revision = m_revision;
    const std::string firmware = m_firmwareVersion, tx = m_txVersion, upload = m_uploadString,
                      uploadUnread = m_uploadUnread;
    const bool hasUpload = m_hasUploadFile;
    m_connectFailedText.clear();
    const auto failed = [&](const std::string& reason = {}) {
        Failed(psIPNo, reason);
        if (!reconnecting || !link.EscPressed)
            return Refuse(false);
        m_isConnected = true;
        m_revision = revision;
        m_firmwareVersion = firmware;
        m_txVersion = tx;
        m_hasUploadFile = hasUpload;
        m_uploadString = upload;
        m_uploadUnread = uploadUnread;
        return false;
    };
    link.SetHostname(psIPNo);
    if (!link.InitComm())
        return failed(psIPNo.empty() ? "no address is known for the instrument; connect it first." : "");
    try {
        const auto hostname =
            link.DownloadText(std::string(KQHostnameFile), kHostnameBytes,
                              [](std::string_view text) { return text.find('\n') != std::string_view::npos; });
        if (!hostname)
            return failed(Unidentified(link));
        const std::string decoded = DecodeText(*hostname);
        const std::string serial = Trimmed(std::string_view(decoded).substr(0, decoded.find_first_of("\r\n")));
        if (serial.empty()) {
            AppErrors().Add(eErrorInstrumentComm, eErrSevWarning,
                            "Instrument did not report a serial number. IP-no: " + psIPNo, Unit, "Connect");
            Failed(psIPNo, "the instrument there did not report a serial number.");
            return Refuse(true);
        }
        if (!m_serialNumber.empty() && serial != m_serialNumber) {
            AppErrors().Add(eErrorInstrumentComm, eErrSevNotice,
                            "Instrument " + m_serialNumber + " is not at " + psIPNo + ": the instrument there is " +
                                serial,
                            Unit, "Connect");
            Failed(psIPNo, "another instrument answered there: " + serial + ", not " + m_serialNumber + ".");
            return Refuse(true);
        }
        m_revision = link.NewMediaDirExists() ? eREV2 : eREV1;
        ReadVersions();
        // A log read that lost the connection keeps its own reason: the
        // upload file is not asked of a closed link.
        if (link.IsConnected())
            ReadUploadFile();
        // A missing log or upload file is no fault, but a step that ended the
        // connection (a deadline) is: the next command would fail.
        if (!link.IsConnected()) {
            if (link.EscPressed)
                return failed();
            Failed(psIPNo, Unidentified(link));
            AppErrors().Add(eErrorInstrumentComm, eErrSevWarning,
                            "The connection to the instrument at " + psIPNo + " was lost while connecting: " +
                                link.LastErrorText(),
                            Unit, "Connect");
            return Refuse(false);
        }
        m_serialNumber = serial;
        m_ipNo = psIPNo;
        m_lastUsedIP = psIPNo;
        m_isConnected = true;
        return true;
    } catch (const std::exception& e) {
        return failed(std::string(e.what()) + ".");
    }
}

void TInternalInstrument::ReadVersions()
{
    // Read only until both version lines have arrived whole.
    std::size_t releaseAt = std::string_view::npos, txAt = std::string_view::npos, scanned = 0;
    const auto enough = [&](std::string_view text) {
        const std::size_t from = scanned > ReleaseMarker.size() ? scanned - ReleaseMarker.size() : 0;
        if (releaseAt == std::string_view::npos)
            releaseAt = text.find(ReleaseMarker, from);
        if (txAt == std::string_view::npos)
            txAt = text.find(TxMarker, from);
        scanned = text.size();
        return releaseAt != std::string_view::npos && txAt != std::string_view::npos &&
               text.find('\n', std::max(releaseAt, txAt)) != std::string_view::npos;
    };
    const auto log = m_connector->DownloadText(std::string(m_revision == eREV1 ? KQLogFileRev1 : KQLogFile), kLogBytes,
                                               enough);
    if (!log)
        return;
    if (auto value = LogValue(*log, ReleaseMarker))
        m_firmwareVersion = DecodeText(*value);
    if (auto value = LogValue(*log, TxMarker))
        m_txVersion = DecodeText(*value);
}

void TInternalInstrument::ReadUploadFile()
{
    // Kept in memory only: the text holds a password.
    const std::string path(KQDataUploadFile);
    const auto text = m_connector->DownloadText(path, kUploadFileBytes);
    m_uploadString = text ? Trimmed(DecodeText(*text)) : std::string();
    m_uploadUnread.clear();
    m_hasUploadFile = text.has_value();
    if (text)
        return;
    // Only an instrument that says there is no such file holds no string; a
    // file that could not be read may hold one, which a string sent without
    // knowing it would replace.
    if (m_connector->LastOpenMissing())
        return;
    m_hasUploadFile = true;
    const std::string& why = m_connector->LastErrorText();
    m_uploadUnread = why.empty() ? "the file " + path + " could not be read" : why;
}

void TInternalInstrument::DisConnect()
{
    m_connector->DisConnect();
    m_isConnected = false;
    m_uploadString.clear();
    m_uploadUnread.clear();
    m_hasUploadFile = false;
}

void TInternalInstrument::SetConnectedIP(const std::string& psIPNo)
{
    m_isConnected = true;
    m_ipNo = psIPNo;
    m_lastUsedIP = psIPNo;
}

bool TInternalInstrument::FixAlive()
{
    m_connectFailedText.clear();
    if (m_connector->TestOpenDir(std::string(KQProtocolsPath)))
        return true;
    // The user stopped the link's work: reconnecting waits for the next command.
    if (m_connector->EscPressed)
        return false;
    const std::string text = "Instrument need to be reconnected. IP-no: " + m_ipNo;
    AppErrors().Add(eErrorLog, eErrSevDebug, text, Unit, "FixAlive");
    AppErrors().Add(eErrorLog, eErrSevDebug, "LastErrorText: " + m_connector->LastErrorText(), Unit, "FixAlive");
    Trace().Trace(text);
    // Connecting anew replaces all that is known of the connection, or
    // leaves the instrument disconnected (a stopped reconnect leaves it as it was).
    if (Connect(m_ipNo))
        return true;
    // Unreachable for now, but still the instrument identified at this
    // address: later commands try it again, each connection checking the host
    // key. An address refused for another identity stays forgotten.
    if (!m_ipNo.empty())
        m_connector->SetHostname(m_ipNo);
    return false;
}

bool TInternalInstrument::ReadProjects(bool pbIncludeDataFiles)
{
    return m_connector->ReadProjects(ProjectsPath(), pbIncludeDataFiles, m_projects);
}

}  // namespace qv
