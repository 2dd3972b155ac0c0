#pragma once
// One instrument as the program knows it: its serial number (its identity),
// where and whether it is connected, its hardware revision, firmware and
// transmitter versions, the data-upload connection stored on it, its link and
// the projects last listed on it.

#include <memory>
#include <string>

#include "instrument/KQComm.h"
#include "instrument/KQProjects.h"
#include "model/Records.h"

namespace qv {

class TInternalInstrument {
public:
    TInternalInstrument();
    explicit TInternalInstrument(std::string psSerialNumber);
    ~TInternalInstrument();
    TInternalInstrument(const TInternalInstrument&) = delete;
    TInternalInstrument& operator=(const TInternalInstrument&) = delete;

    const std::string& SerialNumber() const { return m_serialNumber; }
    void SetSerialNumber(std::string value) { m_serialNumber = std::move(value); }
    // Connected, or closed by the program itself (a stop, a failed file) with
    // the link ready to connect again: a command connects anew by itself. An
    // instrument shows as disconnected once the user disconnected it or once
    // connecting again failed. Asks the link and keeps the answer.
    bool IsConnected();
    // The address of the current connection; empty after a refused one.
    const std::string& IpNo() const { return m_ipNo; }
    const std::string& LastUsedIP() const { return m_lastUsedIP; }
    void SetLastUsedIP(std::string value) { m_lastUsedIP = std::move(value); }
    TInstrumentRev Revision() const { return m_revision; }
    void SetRevision(TInstrumentRev value) { m_revision = value; }
    const std::string& FirmwareVersion() const { return m_firmwareVersion; }
    const std::string& TXVersion() const { return m_txVersion; }
    bool HasUploadFile() const { return m_hasUploadFile; }
    const std::string& UploadString() const { return m_uploadString; }
    // Why the data-upload file could not be read when the instrument was
    // connected; empty when it was read or is not there. The instrument may
    // then hold a string: `HasUploadFile` is true and `UploadString` empty.
    const std::string& UploadFileUnread() const { return m_uploadUnread; }
    // After the data-upload string was stored on the instrument or removed from it.
    void SetUploadFile(bool has, std::string text)
    {
        m_hasUploadFile = has;
        m_uploadString = has ? std::move(text) : std::string();
        m_uploadUnread.clear();
    }

    TKQComm& Connector() { return *m_connector; }
    // Takes over another link (the old one is freed); its errors come here.
    void SetConnector(std::unique_ptr<TKQComm> link);
    TKQProjects& KQProjects() { return m_projects; }

    // "/media/hda1/projects/" for revision 1, else "/media/mmcblk0p1/projects/".
    std::string ProjectsPath() const;

    // Connects at the address and identifies the instrument there: false when
    // it cannot be reached, names no serial number, or names another serial
    // number than this instrument's; the link is then closed again.
    bool Connect(const std::string& psIPNo);
    void DisConnect();
    void SetConnectedIP(const std::string& psIPNo);
    // Checks the connection by opening the protocols folder; when that fails,
    // reconnects once at the same address. When that fails too, the link keeps
    // the address, so a later command connects there again. While the user's
    // stop is pending it does not reconnect.
    bool FixAlive();
    // The message for the user after the last connect attempt failed: "A connection cannot be made
    // using IP address " + the address, then the reason; empty when the last attempt connected or
    // was stopped by the user.
    const std::string& ConnectFailedText() const;
    bool ReadProjects(bool pbIncludeDataFiles);
    // Makes this instrument the receiver of its link's errors again.
    void ResetErrorHandler();

private:
    void HandleError(TKQCAction action, const std::string& text);
    // Closes the link and forgets its address after a failed connect.
    bool Refuse(bool clearAddress);
    // Keeps the message for a failed connect at the address: the link's reason, or `reason` when given.
    void Failed(const std::string& address, const std::string& reason = {});
    void ReadVersions();
    void ReadUploadFile();

    std::string m_serialNumber;
    bool m_isConnected = false;
    std::string m_ipNo;
    std::string m_lastUsedIP;
    std::string m_connectFailedText;
    TInstrumentRev m_revision = eREVNone;
    std::string m_firmwareVersion;
    std::string m_txVersion;
    bool m_hasUploadFile = false;
    std::string m_uploadString;
    std::string m_uploadUnread;
    std::unique_ptr<TKQComm> m_connector;
    TKQProjects m_projects;
};

// The text after the first occurrence of `marker` in the first line that
// holds it, trimmed; nothing when no line holds it.
std::optional<std::string> LogValue(std::string_view log, std::string_view marker);

}  // namespace qv
