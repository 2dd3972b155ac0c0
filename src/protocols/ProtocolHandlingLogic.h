#pragma once
// What the spread and protocol manager shows and does, without widgets: the
// spread and protocol files of a PC folder and of an instrument's protocols
// folder as two trees (each spread with the protocols that use it), ticking,
// copying ticked files to the other side, deleting and analysing files.
//
// Every operation collects what it works on as values before it starts, and
// refuses to start while another runs: a message box shown in the middle of
// a transfer lets the window's events run, and nothing may rebuild or free a
// tree under a running loop. The trees are rebuilt once after a change.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "protocols/KQXML.h"

namespace qv {

class TInternalInstrument;

inline constexpr const char* kProtocolHandlingUnit = "ProtocolHandling";

// One spread or protocol file as the trees show it.
struct TSpreadProtocolFile {
    TKQData Summary;  // Filename, FullPath, kind, Name, Description, used spreads
    // The spread files a protocol names, one each (matching uses these: a
    // name may hold blanks, and the joined text is cut at 255 characters).
    std::vector<std::string> SpreadFiles;
};

enum class TNodeKind {
    nkSpreads,         // the top node
    nkSpread,
    nkInfo,            // "Info" under a spread
    nkInfoLine,        // "Name: ...", "Description: ...", "Number of used spreads: ..."
    nkProtocols,       // "Protocols" under a spread
    nkProtocol,
    nkMissingSpread,   // "Protocols missing spread"
};

// Spread and protocol nodes have a box; the others have none.
enum TCheckState : int { csNone = 0, csUnticked = 1, csTicked = 2 };

struct TProtocolTreeNode {
    std::string Text;
    TNodeKind Kind = TNodeKind::nkInfoLine;
    int State = csNone;
    TSpreadProtocolFile File;  // spread and protocol nodes
    std::vector<TProtocolTreeNode> Children;
};

// Child indices from the top node ("Spreads") down; empty is the top node.
using TTreePath = std::vector<int>;

// The tree of files in the order given: each spread once (the first of a
// file name, without regard to case), its protocols under it, a protocol
// that uses several of the spreads under each, and the protocols none of
// whose spreads is there under "Protocols missing spread". `placed`
// receives the file names of the spreads placed and of every protocol.
TProtocolTreeNode BuildProtocolTree(const std::vector<TSpreadProtocolFile>& files,
                                    std::vector<std::string>* placed = nullptr);

// The node at `path`; nullptr when there is none.
const TProtocolTreeNode* NodeAt(const TProtocolTreeNode& top, const TTreePath& path);

// A click on a node's box: ticking a protocol ticks its spread (a protocol is
// not chosen without it); unticking a spread unticks its protocols. Nodes
// without a box are left alone.
void ToggleNodeCheck(TProtocolTreeNode& top, const TTreePath& path);

// The ticked spread and protocol files, each file once.
std::vector<TSpreadProtocolFile> TickedFiles(const TProtocolTreeNode& top);

// The manager's own reader: the document element must be Spread or Protocol
// with Name and Description (and, for a protocol, a first SpreadFile and the
// SpreadFile siblings right after it). Failures are recorded in the error
// list; the text form records a document of another kind as nothing.
bool ReadSpreadProtocolXml(const std::filesystem::path& path, TSpreadProtocolFile& file);
bool ReadSpreadProtocolXmlText(const std::string& text, TSpreadProtocolFile& file);

// The lines of the analysis box for a full summary, separated by "\n".
std::string FileAnalysisText(const TKQData& summary);

class TProtocolHandlingLogic {
public:
    // Without an instrument the manager shows the PC side only.
    explicit TProtocolHandlingLogic(TInternalInstrument* instrument = nullptr);

    TInternalInstrument* Instrument() const { return m_instrument; }
    void SetInstrument(TInternalInstrument* instrument);
    bool OnlyPC() const { return m_onlyPC || !m_instrument; }
    void SetOnlyPC(bool value) { m_onlyPC = value; }
    // "Instrument: " + serial number + " IP: " + address.
    std::string InstrumentCaption() const;

    // The PC folder the trees are built from (the folder box).
    const std::string& PcFolder() const { return m_pcFolder; }
    void SetPcFolder(std::string folder) { m_pcFolder = std::move(folder); }
    bool AllowOverwrite = false;

    const TProtocolTreeNode& ComputerTree() const { return m_computerTree; }
    const TProtocolTreeNode& InstrumentTree() const { return m_instrumentTree; }
    void ToggleComputerNode(const TTreePath& path);
    void ToggleInstrumentNode(const TTreePath& path);

    // Building the trees; refused (false) while an operation runs. A PC
    // folder that cannot be listed whole is said to the user, and nothing is
    // transferred to the computer until it has been. The same holds for the
    // instrument's folder: its tree's top node says it was not read, and
    // nothing is uploaded on the strength of a listing that is not there.
    bool LoadFromComputer();
    bool LoadFromInstrument();

    // The commands of the window. Each refuses to start while another runs.
    void TransferToComputer();
    void TransferToInstrument();
    void DeleteSelected();
    void DeleteComputerFile(const TTreePath& path);
    void DeleteInstrumentFile(const TTreePath& path);
    void AnalyseComputerFile(const TTreePath& path);
    void AnalyseInstrumentFile(const TTreePath& path);
    // The folder browser; a choice is stored in the settings and read.
    void SelectComputerFolder();

    bool Busy() const { return m_busy; }
    bool CanClose() const { return !m_busy; }
    // Called between the steps of a long operation, to keep the window painted.
    void SetKeepAlive(std::function<void()> keepAlive) { m_keepAlive = std::move(keepAlive); }
    // Called when an operation starts (true) and ends (false).
    void SetOnBusyChanged(std::function<void(bool)> handler) { m_onBusyChanged = std::move(handler); }
    // Called after a tree was rebuilt.
    void SetOnTreesChanged(std::function<void()> handler) { m_onTreesChanged = std::move(handler); }

private:
    class TBusyScope;
    friend class TBusyScope;
    void KeepAlive() const;
    // Checks the connection, connecting again when needed; when that fails
    // the user is told why, once: the rest of the command does not try again.
    bool FixAlive();
    void ReloadComputer();
    void ReloadInstrument();
    bool DownloadFileToPC(const std::string& folder, const std::string& name);
    bool UploadFileToInstrument(const std::string& path);
    bool PcHasFile(const std::filesystem::path& path) const;
    // The file of a node with a box; nothing for other nodes, or while an
    // operation runs.
    std::optional<TKQData> FileAt(const TProtocolTreeNode& tree, const TTreePath& path) const;

    TInternalInstrument* m_instrument = nullptr;
    bool m_onlyPC = false;
    std::string m_pcFolder;
    TProtocolTreeNode m_computerTree;
    TProtocolTreeNode m_instrumentTree;
    // Full paths on the PC and file names on the instrument, lower case.
    std::set<std::string> m_filesOnPC;
    // Why the PC folder's listing is not whole; empty when it is.
    std::string m_pcUnread;
    std::set<std::string> m_filesOnInstrument;
    // Why the instrument's folder could not be listed; empty when it was.
    std::string m_instrumentUnread;
    bool m_busy = false;
    bool m_reconnectFailed = false;  // in the command that runs
    std::function<void()> m_keepAlive;
    std::function<void(bool)> m_onBusyChanged;
    std::function<void()> m_onTreesChanged;
};

}  // namespace qv
