#pragma once
// Every instrument this workstation knows, with the one the menus and dialogs
// act on, connected by address and kept in the instruments file
// "instruments.olmainstr" of the data-storage folder.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/InternalInstrument.h"
#include "model/OwnedList.h"

namespace qv {

inline constexpr std::string_view InstrumentsFileName = "instruments";
inline constexpr std::string_view InstrumentsFileExtension = ".olmainstr";

// What became of connecting an address.
enum TeNewInstrument : int {
    eNewExists,      // a known instrument answered there and is now connected
    eNewConnFailed,
    eNewUsed,        // an instrument is already connected at that address
    eNewSuccess,     // a new instrument was added and connected
    eNewStopped,     // the user stopped connecting: nothing was added
};

// One entry of the instruments file.
struct TInstrumentsFileEntry {
    std::string serialnumber;
    std::string lastUsedIP;
};

enum class TInstrumentsFileStatus { Complete, NotWellFormed, WrongRoot };

struct TInstrumentsFileContent {
    std::vector<TInstrumentsFileEntry> Instruments;
    TInstrumentsFileStatus Status = TInstrumentsFileStatus::Complete;
    std::string Problem;  // why nothing could be read
};

// The file's text: declaration without encoding, `Instruments`, one
// `Instrument` per entry with `serialnumber` then `lastUsedIP`; CR LF ends.
std::string FormatInstrumentsFile(const std::vector<TInstrumentsFileEntry>& instruments);
TInstrumentsFileContent ParseInstrumentsFile(std::string_view bytes);

// The list owns its instruments; `CurrIndex` is 0 at first.
class TInstrumentHandler : public TOwnedList<TInternalInstrument> {
public:
    TInstrumentHandler() { m_index = 0; }

    // The folder of the instruments file, with a trailing "/"; setting it
    // names the file "instruments.olmainstr" in that folder.
    std::filesystem::path ProjectsDir() const;
    void SetProjectsDir(const std::filesystem::path& folder);
    const std::filesystem::path& InstrumentsFile() const { return m_file; }

    // The index of the first instrument with the same serial number; -1 when none.
    int IndexOf(const TInternalInstrument& pcInstrument) const;
    // The last instrument with that serial number; nullptr when none.
    TInternalInstrument* GetInstrument(std::string_view psSerialNumber) const;

    TeNewInstrument ConnectNewInstrument(const std::string& psIPNo);
    bool ConnectInstrument(TInternalInstrument& pcInstrument, const std::string& psIPNo);
    // Called with the link of an instrument just before a connect here, and
    // with nullptr once it has ended: the caller keeps its window painted and
    // offers the stop meanwhile (also for the instrument that a new connect
    // tries first, which has a link of its own).
    using TLinkHook = std::function<void(TKQComm*)>;
    void SetLinkHook(TLinkHook hook) { m_linkHook = std::move(hook); }
    // The message of the last connect here (see
    // `TInternalInstrument::ConnectFailedText`); empty when it connected or was stopped.
    const std::string& ConnectFailedText() const { return m_connectFailedText; }
    void DisconnectInstrument(TInternalInstrument& pcInstrument);
    // Removes the instrument from the list and frees it, and forgets the host
    // keys recorded for its addresses.
    void DeleteInstrument(const TInternalInstrument& pcInstrument);

    // Writes the file atomically; failures go to the error list.
    void Save();
    // Appends the instruments of the file. A file that cannot be read as an
    // instruments file is reported and copied aside first, so that no later
    // save loses it.
    void Load();
    // Forgets every instrument, then loads the file (or writes an empty one).
    void HardReset();

private:
    bool ContainsSerial(std::string_view serial) const;
    void RememberAddress(const std::string& ip);
    bool Connect(TInternalInstrument& instrument, const std::string& ip);
    // Keeps the message of the connect that just ended.
    bool Remember(const TInternalInstrument& instrument, bool connected);

    std::filesystem::path m_file;
    TLinkHook m_linkHook;
    std::string m_connectFailedText;
};

}  // namespace qv
