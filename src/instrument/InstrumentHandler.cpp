/*
 * Keeps the handler's list of instruments in step with the instruments file and with live
 * connections. FormatInstrumentsFile and ParseInstrumentsFile convert between file entries and XML
 * text. Save builds entries from the list and writes them; before replacing an existing file that
 * does not parse as Complete, it copies that file aside. Load parses the file, creating it through
 * Save when it is missing, and appends one instrument for each entry that has a serial number.
 * Every connect goes through the private Connect, which brackets the attempt with the link hook
 * and keeps the failure text that ConnectNewInstrument uses to tell a failure from a stop.
 */
#include "instrument/InstrumentHandler.h"

#include <system_error>

#include "model/AppIni.h"
#include "model/DateTime.h"
#include "model/Errors.h"
#include "model/TextFile.h"
#include "model/UserNotifier.h"
#include "model/XmlDom.h"
#include "protocols/ReadWriteXML.h"

namespace qv {
namespace {

// Source name passed with every error-list entry made here.
constexpr std::string_view Unit = "InstrumentHandler";

// A free name beside the file for a copy that must not be overwritten.
std::filesystem::path AsideName(const std::filesystem::path& file)
{
    // The first try is the file name plus ".bad-" and a timestamp, then "-2", "-3" and so on.
    // symlink_status makes a dangling symlink count as taken.
    const std::string base = file.string() + ".bad-" + DateTime::Now().Format("yyyy-mm-dd_hh-nn-ss");
    std::filesystem::path name = base;
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(name, ec)); ++n)
        name = base + "-" + std::to_string(n);
    return name;
}

}  // namespace

std::string FormatInstrumentsFile(const std::vector<TInstrumentsFileEntry>& instruments)
{
    // An empty list gives a self-closing root, so the text is well-formed either way; escaping
    // keeps quotes or ampersands in a serial or address from breaking the attribute.
    std::string text = "<?xml version=\"1.0\"?>\r\n";
    if (instruments.empty())
        return text + "<Instruments/>\r\n";
    text += "<Instruments>\r\n";
    for (const auto& instrument : instruments)
        text += "  <Instrument serialnumber=\"" + EscapeXmlAttribute(instrument.serialnumber) + "\" lastUsedIP=\"" +
                EscapeXmlAttribute(instrument.lastUsedIP) + "\"/>\r\n";
    return text + "</Instruments>\r\n";
}

TInstrumentsFileContent ParseInstrumentsFile(std::string_view bytes)
{
    TInstrumentsFileContent content;
    std::string error;
    // On failure the parser returns no document and leaves its reason in error.
    const auto document = XmlDocument::Parse(bytes, &error);
    if (!document) {
        content.Status = TInstrumentsFileStatus::NotWellFormed;
        content.Problem = "not well-formed XML (" + error + ")";
        return content;
    }
    const xmlNode* root = document->Root();
    if (!IsElement(root, "Instruments")) {
        content.Status = TInstrumentsFileStatus::WrongRoot;
        content.Problem = "the document element is not Instruments";
        return content;
    }
    // Text, comments and other elements are skipped. A missing attribute becomes an empty string,
    // so an entry without a serial number still parses here and is filtered out by Load.
    for (const xmlNode* node = root->children; node; node = node->next) {
        if (!IsElement(node, "Instrument"))
            continue;
        TInstrumentsFileEntry& entry = content.Instruments.emplace_back();
        entry.serialnumber = Attribute(node, "serialnumber").value_or(std::string());
        entry.lastUsedIP = Attribute(node, "lastUsedIP").value_or(std::string());
    }
    return content;
}

std::filesystem::path TInstrumentHandler::ProjectsDir() const
{
    // Appending "" adds the trailing separator; with no folder set, the result is empty.
    return m_file.empty() ? std::filesystem::path() : m_file.parent_path() / "";
}

void TInstrumentHandler::SetProjectsDir(const std::filesystem::path& folder)
{
    m_file = folder / (std::string(InstrumentsFileName) + std::string(InstrumentsFileExtension));
}

int TInstrumentHandler::IndexOf(const TInternalInstrument& pcInstrument) const
{
    // Matches by serial number, not identity, so a different object with the same serial counts.
    return FindFirst([&](const TInternalInstrument& i) { return i.SerialNumber() == pcInstrument.SerialNumber(); });
}

TInternalInstrument* TInstrumentHandler::GetInstrument(std::string_view psSerialNumber) const
{
    // There is no early exit, so a later match replaces an earlier one.
    TInternalInstrument* found = nullptr;
    for (const auto& instrument : m_list)
        if (instrument->SerialNumber() == psSerialNumber)
            found = instrument.get();
    return found;
}

bool TInstrumentHandler::ContainsSerial(std::string_view serial) const
{
    return GetInstrument(serial) != nullptr;
}

void TInstrumentHandler::RememberAddress(const std::string& ip)
{
    // Without an application ini the address is simply not recorded; the connect result is
    // unaffected.
    if (HasAppIni())
        AppIni().SetRecUsedIPNo(ip);
}

bool TInstrumentHandler::Remember(const TInternalInstrument& instrument, bool connected)
{
    // Overwritten on every connect, so it describes only the latest attempt.
    m_connectFailedText = instrument.ConnectFailedText();
    return connected;
}

bool TInstrumentHandler::Connect(TInternalInstrument& instrument, const std::string& ip)
{
    if (!m_linkHook)
        return Remember(instrument, instrument.Connect(ip));
    // The link may be freed right after this; the caller lets go of it first, whatever happens.
    struct TUnhook {
        const TLinkHook& Hook;
        ~TUnhook() { Hook(nullptr); }
    } unhook{m_linkHook};
    m_linkHook(&instrument.Connector());
    return Remember(instrument, instrument.Connect(ip));
}

TeNewInstrument TInstrumentHandler::ConnectNewInstrument(const std::string& psIPNo)
{
    // Cleared so that an early return reports no stale text.
    m_connectFailedText.clear();
    // No early exit: among connected instruments at an equal address, the last one is chosen.
    int used = -1;
    for (int i = 0; i < Count(); ++i)
        if (SameInstrumentAddress(Item(i)->IpNo(), psIPNo) && Item(i)->IsConnected())
            used = i;
    // Already connected there: select it and connect nothing new.
    if (used >= 0) {
        m_index = used;
        RememberAddress(psIPNo);
        return eNewUsed;
    }

    // A failure always has its message; a stop has none.
    const auto failed = [this] { return m_connectFailedText.empty() ? eNewStopped : eNewConnFailed; };
    // A fresh object is tried first because only a connect reveals the serial number of what
    // answers.
    auto candidate = std::make_unique<TInternalInstrument>();
    if (!Connect(*candidate, psIPNo))
        return failed();
    // The serial is known, so the candidate is dropped and the known instrument is reconnected at
    // this address, leaving one object per serial in the list.
    if (ContainsSerial(candidate->SerialNumber())) {
        const std::string serial = candidate->SerialNumber();
        candidate->DisConnect();
        candidate.reset();
        TInternalInstrument* known = GetInstrument(serial);
        if (!Connect(*known, psIPNo))
            return failed();
        // Found by identity, because IndexOf would match the first equal serial, while
        // GetInstrument returned the last.
        m_index = FindFirst([&](const TInternalInstrument& i) { return &i == known; });
        RememberAddress(psIPNo);
        return eNewExists;
    }
    Add(std::move(candidate));
    RememberAddress(psIPNo);
    return eNewSuccess;
}

bool TInstrumentHandler::ConnectInstrument(TInternalInstrument& pcInstrument, const std::string& psIPNo)
{
    if (!Connect(pcInstrument, psIPNo))
        return false;
    RememberAddress(psIPNo);
    return true;
}

void TInstrumentHandler::DisconnectInstrument(TInternalInstrument& pcInstrument)
{
    if (pcInstrument.IsConnected())
        pcInstrument.DisConnect();
}

void TInstrumentHandler::DeleteInstrument(const TInternalInstrument& pcInstrument)
{
    // A removed instrument's host keys go too: that is how the user accepts
    // the new key of a reset or replaced instrument, as the refusal says.
    const TInstrumentAccess& access = InstrumentAccess();
    // Both the current and the last used address are handled. An address without a port takes
    // access.Port, and an empty host is skipped. A failure is only a warning: the instrument is
    // still removed.
    for (const std::string& address : {pcInstrument.IpNo(), pcInstrument.LastUsedIP()}) {
        const TInstrumentAddress endpoint = ParseInstrumentAddress(address, access.Port);
        if (!endpoint.Host.empty() && !ForgetHostKey(KnownHostsFileOf(access), endpoint.Host, endpoint.Port))
            AppErrors().Add(eErrorDirFile, eErrSevWarning,
                            "Cannot remove the host key of " + address + " from " + KnownHostsFileOf(access).string(),
                            Unit, "DeleteInstrument");
    }
    // Freed here, so pcInstrument must not be used after this call.
    std::erase_if(m_list, [&](const auto& i) { return i.get() == &pcInstrument; });
}

void TInstrumentHandler::Save()
{
    // No folder set yet: nothing to write.
    if (m_file.empty())
        return;
    std::error_code ec;
    // If the check itself fails, the file is treated as missing.
    const bool existed = std::filesystem::exists(m_file, ec);
    if (!existed)
        AppErrors().Add(eErrorDirFile, eErrSevNotice,
                        "Instruments file: " + m_file.string() + " is missing. An empty file will be created.", Unit,
                        "Save");
    try {
        // Errors from here on, including a failed read or a failed copy aside, land in the catch
        // block, so the existing file is not replaced.
        std::filesystem::create_directories(m_file.parent_path());
        if (existed) {
            // A file that does not read as an instruments file is kept aside
            // before it is replaced; a failure here stops the save.
            const std::string old = ReadFileBytes(m_file);
            // For example, a file whose root is Config parses as WrongRoot, so its bytes are
            // written to a fresh aside name first.
            if (ParseInstrumentsFile(old).Status != TInstrumentsFileStatus::Complete) {
                const std::filesystem::path aside = AsideName(m_file);
                WriteFileAtomic(aside, old);
                AppErrors().Add(eErrorDirFile, eErrSevNotice,
                                "The unreadable instruments file " + m_file.string() + " was kept as " + aside.string(),
                                Unit, "Save");
            }
        }
        std::vector<TInstrumentsFileEntry> entries;
        for (const auto& instrument : m_list)
            entries.push_back({instrument->SerialNumber(), instrument->LastUsedIP()});
        WriteFileAtomic(m_file, FormatInstrumentsFile(entries));
    } catch (const std::exception& e) {
        // Any std::exception is logged as a warning; Save itself does not throw.
        AppErrors().Add(eErrorUnknown, eErrSevWarning, e.what(), Unit, "Save", e);
    }
}

void TInstrumentHandler::Load()
{
    if (m_file.empty())
        return;
    std::error_code ec;
    if (!std::filesystem::exists(m_file, ec)) {
        // Save writes the current list. The check is repeated because Save reports failures only
        // to the error list.
        Save();
        if (!std::filesystem::exists(m_file, ec)) {
            AppErrors().Add(eErrorDirFile, eErrSevNotice, "Instrument file missing: " + m_file.string(), Unit, "Load");
            return;
        }
    }
    std::string bytes;
    try {
        bytes = ReadFileBytes(m_file);
    } catch (const EFileError& e) {
        AppErrors().Add(eErrorDirFile, eErrSevWarning, e.what(), Unit, "Load", e);
        return;
    }
    const TInstrumentsFileContent content = ParseInstrumentsFile(bytes);
    // Nothing is added from a malformed file; the next Save copies it aside before overwriting it.
    if (content.Status != TInstrumentsFileStatus::Complete) {
        AppErrors().Add(eErrorMalformedProjectFile, eErrSevNotice, "Malformed instrumentfile: " + m_file.string(), Unit,
                        "Load");
        return;
    }
    for (const auto& entry : content.Instruments) {
        // An instrument without a serial number would take any instrument for itself.
        if (entry.serialnumber.empty()) {
            Notifier().Error("Instrument " + entry.serialnumber + " was not added due to error.");
            continue;
        }
        auto instrument = std::make_unique<TInternalInstrument>(entry.serialnumber);
        instrument->SetLastUsedIP(entry.lastUsedIP);
        // The current index is restored around Add, so loading keeps the selection.
        const int current = m_index;
        Add(std::move(instrument));
        m_index = current;
    }
}

void TInstrumentHandler::HardReset()
{
    // The instruments are freed, but m_index is left as it was. Load then appends into the empty
    // list, or Save writes a file with an empty root.
    m_list.clear();
    std::error_code ec;
    if (std::filesystem::exists(m_file, ec))
        Load();
    else
        Save();
}

}  // namespace qv
