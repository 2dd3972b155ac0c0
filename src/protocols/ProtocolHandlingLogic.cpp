/*
 * Keeps two check-box trees of spread and protocol files, one for a folder on the computer and one
 * for the instrument reached through its link, and transfers, deletes and analyses the ticked
 * files. The Reload methods list and read every .xml file into TSpreadProtocolFile summaries, and
 * BuildProtocolTree places each protocol under the spreads it names. ToggleNodeCheck and
 * TickedFiles turn the user's ticks into the file list that each command works on. Every command
 * runs inside a TBusyScope, which blocks the other commands and lets FixAlive try one reconnect
 * per command. Each reload also records the names it saw and whether its listing failed, and the
 * transfer commands use this to skip existing files and to refuse work when a listing was
 * incomplete.
 */
#include "protocols/ProtocolHandlingLogic.h"

#include <algorithm>
#include <climits>
#include <map>
#include <system_error>

#include "instrument/InternalInstrument.h"
#include "instrument/KQComm.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/Helpers.h"
#include "model/MMCommon.h"
#include "model/NumberFormat.h"
#include "model/TextFile.h"
#include "model/UserDialogs.h"
#include "model/UserNotifier.h"
#include "model/XmlDom.h"
#include "protocols/TextTokenReader.h"

namespace qv {

namespace {

// The limit on TKQData::usedSpreads, counted in characters by CutToCharacters.
constexpr std::size_t MaxUsedSpreadsLength = 255;
// Spread and protocol files are small; a larger file is not read.
constexpr std::uintmax_t MaxSpreadProtocolBytes = 64u << 20;
// How much of an unreadable text goes into the error list.
constexpr std::size_t MaxQuotedText = 1000;

// Lower-cases only through LowerAscii; file names are compared case-insensitively with this.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = LowerAscii(c);
    return lower;
}

// Keeps at most `max` characters (not bytes) of a UTF-8 text.
std::string CutToCharacters(std::string text, std::size_t max)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes (10xxxxxx) are not counted, so the cut falls just before the lead
        // byte of the first character over the limit; for example max 2 on "aéb" cuts at byte 3
        // and keeps "aé".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (++characters > max) {
            text.resize(i);
            break;
        }
    }
    return text;
}

void Note(TErrorTypes type, const std::string& text, const char* proc)
{
    // Every note goes to the application's error list as a notice of this unit, tagged with the
    // calling function's name.
    AppErrors().Add(type, eErrSevNotice, text, kProtocolHandlingUnit, proc);
}

std::unique_ptr<XmlDocument> ParseXml(const std::string& bytes, std::string& error)
{
    // The first parse's message stays in error; the retry's message in second is never reported.
    auto document = XmlDocument::Parse(bytes, &error);
    // Older converters wrote Windows-1252 under a UTF-8 declaration.
    if (!document && !IsValidUtf8(bytes)) {
        std::string second;
        document = XmlDocument::Parse(DecodeText(bytes), &second);
    }
    return document;
}

// Name, Description and the used spreads of a parsed document.
bool ExtractFromXml(const xmlNode* root, TSpreadProtocolFile& file)
{
    const bool protocol = IsElement(root, "Protocol");
    TKQData& d = file.Summary;
    std::string missing;
    const xmlNode* name = FirstChildElement(root, "Name");
    const xmlNode* description = FirstChildElement(root, "Description");
    const xmlNode* spreadFile = protocol ? FirstChildElement(root, "SpreadFile") : nullptr;
    // Only the first missing element is named, checked in the order Name, Description, SpreadFile;
    // SpreadFile is required only of a Protocol.
    if (!name)
        missing = "Name";
    else if (!description)
        missing = "Description";
    else if (protocol && !spreadFile)
        missing = "SpreadFile";
    if (!missing.empty()) {
        Note(eErrorMalformedProjectFile,
             "Unable to read XML file\r\nThe " + std::string(protocol ? "Protocol" : "Spread") + " has no " +
                 missing + " element",
             "ExtractFromXml");
        return false;
    }
    d.isProtocol = protocol;
    d.isSpread = !protocol;
    d.Datatype = protocol ? "Protocol" : "Spread";
    d.Name = OwnText(name);
    d.Description = OwnText(description);
    d.usedSpreads.clear();
    d.numberOfUsedSpreads = 0;
    file.SpreadFiles.clear();
    // The first SpreadFile and the SpreadFile elements right after it.
    for (const xmlNode* node = spreadFile; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (!IsElement(node, "SpreadFile"))
            break;
        const std::string used = OwnText(node);
        file.SpreadFiles.push_back(used);
        // SpreadFiles and numberOfUsedSpreads keep every name, while usedSpreads is cut to 255
        // characters, so a long list may end in the middle of a name.
        d.usedSpreads = CutToCharacters(d.numberOfUsedSpreads == 0 ? used : d.usedSpreads + ", " + used,
                                        MaxUsedSpreadsLength);
        ++d.numberOfUsedSpreads;
    }
    return true;
}

// The node `path` leads to; nullptr when there is none.
TProtocolTreeNode* MutableNodeAt(TProtocolTreeNode& top, const TTreePath& path)
{
    // An empty path yields the top node; any index outside the children yields nullptr.
    TProtocolTreeNode* node = &top;
    for (const int i : path) {
        if (i < 0 || std::size_t(i) >= node->Children.size())
            return nullptr;
        node = &node->Children[std::size_t(i)];
    }
    return node;
}

TProtocolTreeNode Node(std::string text, TNodeKind kind)
{
    TProtocolTreeNode node;
    node.Text = std::move(text);
    node.Kind = kind;
    return node;
}

TProtocolTreeNode FileNode(const TSpreadProtocolFile& file)
{
    const TKQData& d = file.Summary;
    // File nodes start unticked and carry a copy of the whole file record.
    TProtocolTreeNode node = Node(d.Filename, d.isSpread ? TNodeKind::nkSpread : TNodeKind::nkProtocol);
    node.State = csUnticked;
    node.File = file;
    if (d.isSpread) {
        TProtocolTreeNode info = Node("Info", TNodeKind::nkInfo);
        info.Children.push_back(Node("Name: " + d.Name, TNodeKind::nkInfoLine));
        info.Children.push_back(Node("Description: " + d.Description, TNodeKind::nkInfoLine));
        node.Children.push_back(std::move(info));
        // The Protocols node must stay the last child of a spread, because BuildProtocolTree and
        // ToggleNodeCheck reach it through Children.back().
        node.Children.push_back(Node("Protocols", TNodeKind::nkProtocols));
    } else {
        node.Children.push_back(Node("Name: " + d.Name, TNodeKind::nkInfoLine));
        node.Children.push_back(Node("Description: " + d.Description, TNodeKind::nkInfoLine));
        node.Children.push_back(
            Node("Number of used spreads: " + FormatInt(d.numberOfUsedSpreads), TNodeKind::nkInfoLine));
    }
    return node;
}

// A range value, or "-" while it still holds its starting value (nothing found).
std::string RangeText(int value)
{
    // Either KQXMLClass starting value means the range saw no electrode, switch address or id.
    if (value == KQXMLClass::RangeMinStart || value == KQXMLClass::RangeMaxStart)
        return "-";
    return FormatInt(value);
}

// A reason as a sentence's end: never empty, without a full stop of its own.
std::string ReasonText(std::string reason)
{
    // For example " Timeout.. " becomes "Timeout", and a blank reason becomes "no reason was
    // given".
    reason = std::string(TrimText(reason));
    while (!reason.empty() && reason.back() == '.')
        reason.pop_back();
    return reason.empty() ? "no reason was given" : reason;
}

// Normalised lexically and then lower-cased, so "A/./b.XML" and "a/b.xml" give the same key; the
// file system is not consulted.
std::string NormalPath(const std::filesystem::path& path) { return Lower(path.lexically_normal().string()); }

// Whether anything, a broken link too, has the name; nothing when that cannot be told.
std::optional<bool> NameTaken(const std::filesystem::path& path, std::error_code& ec)
{
    // symlink_status does not follow links, so a broken link still counts as a taken name.
    const auto status = std::filesystem::symlink_status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        // A missing name is an answer rather than an error, so ec is cleared before returning
        // false.
        ec.clear();
        return false;
    }
    if (ec)
        return std::nullopt;
    return true;
}

}  // namespace

// ---- Trees ---------------------------------------------------------------------

TProtocolTreeNode BuildProtocolTree(const std::vector<TSpreadProtocolFile>& files, std::vector<std::string>* placed)
{
    // Spreads are added first, in the files' order; a later spread with the same file name,
    // ignoring case, is dropped, and only the kept one goes into placed.
    TProtocolTreeNode top = Node("Spreads", TNodeKind::nkSpreads);
    std::map<std::string, std::size_t> spreadIndex;  // lower-case file name -> child of top
    for (const auto& file : files) {
        if (!file.Summary.isSpread)
            continue;
        const std::string key = Lower(file.Summary.Filename);
        if (spreadIndex.count(key))
            continue;
        spreadIndex[key] = top.Children.size();
        top.Children.push_back(FileNode(file));
        if (placed)
            placed->push_back(file.Summary.Filename);
    }
    TProtocolTreeNode missing = Node("Protocols missing spread", TNodeKind::nkMissingSpread);
    // Every protocol goes into placed. It is copied under each distinct spread it names, matched
    // after trimming and ignoring case, so one protocol may appear several times.
    for (const auto& file : files) {
        if (!file.Summary.isProtocol)
            continue;
        if (placed)
            placed->push_back(file.Summary.Filename);
        std::set<std::size_t> under;
        for (const auto& used : file.SpreadFiles) {
            const auto found = spreadIndex.find(Lower(TrimText(used)));
            if (found != spreadIndex.end() && under.insert(found->second).second)
                top.Children[found->second].Children.back().Children.push_back(FileNode(file));
        }
        // A protocol none of whose spreads are present goes into the missing node, which is always
        // the last child of top, even when empty.
        if (under.empty())
            missing.Children.push_back(FileNode(file));
    }
    top.Children.push_back(std::move(missing));
    return top;
}

const TProtocolTreeNode* NodeAt(const TProtocolTreeNode& top, const TTreePath& path)
{
    // The const_cast only lets both lookups share MutableNodeAt, which does not change the tree.
    return MutableNodeAt(const_cast<TProtocolTreeNode&>(top), path);
}

void ToggleNodeCheck(TProtocolTreeNode& top, const TTreePath& path)
{
    TProtocolTreeNode* node = MutableNodeAt(top, path);
    if (!node || node->State == csNone)
        return;
    // Ticking a protocol listed under a spread, at path {spread, Protocols, protocol}, ticks that
    // spread too; protocols in the missing node have a two-step path and tick nothing else.
    if (node->State == csUnticked) {
        node->State = csTicked;
        // A protocol under a spread: Spreads > spread > Protocols > protocol.
        if (node->Kind == TNodeKind::nkProtocol && path.size() == 3) {
            TProtocolTreeNode* spread = MutableNodeAt(top, {path[0]});
            if (spread && spread->Kind == TNodeKind::nkSpread && spread->State == csUnticked)
                spread->State = csTicked;
        }
        return;
    }
    // Unticking a spread unticks every protocol under its Protocols node, while ticking a spread
    // leaves its protocols as they are.
    node->State = csUnticked;
    if (node->Kind == TNodeKind::nkSpread && !node->Children.empty())
        for (auto& protocol : node->Children.back().Children)
            protocol.State = csUnticked;
}

std::vector<TSpreadProtocolFile> TickedFiles(const TProtocolTreeNode& top)
{
    std::vector<TSpreadProtocolFile> ticked;
    std::set<std::string> seen;
    // Children are pushed in reverse so the first child is popped first, which gives the tree's
    // top-down order.
    std::vector<const TProtocolTreeNode*> stack = {&top};
    // Depth first, in the order the tree shows.
    while (!stack.empty()) {
        const TProtocolTreeNode* node = stack.back();
        stack.pop_back();
        // A protocol shown under several spreads is returned once, keyed on its lower-cased full
        // path.
        if (node->State == csTicked && seen.insert(Lower(node->File.Summary.FullPath)).second)
            ticked.push_back(node->File);
        for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it)
            stack.push_back(&*it);
    }
    return ticked;
}

// ---- Reader ----------------------------------------------------------------------

bool ReadSpreadProtocolXml(const std::filesystem::path& path, TSpreadProtocolFile& file)
{
    std::error_code ec;
    // For a missing path, file keeps its old contents; it is reset only after this check passes.
    if (!std::filesystem::is_regular_file(path, ec)) {
        Note(eErrorDirFile, "File missing" + path.string(), "ReadSpreadProtocolXml");
        return false;
    }
    file = {};
    file.Summary.Filename = path.filename().string();
    std::string bytes;
    std::string error;
    try {
        // file_size returns the largest uintmax_t on error, so !ec keeps a failed size lookup from
        // reading as too large.
        if (std::filesystem::file_size(path, ec) > MaxSpreadProtocolBytes && !ec)
            error = "The file is larger than " + FormatInt(MaxSpreadProtocolBytes >> 20) + " MB";
        else
            bytes = ReadFileBytes(path);
    } catch (const EFileError& e) {
        error = e.what();
    }
    const auto document = error.empty() ? ParseXml(bytes, error) : nullptr;
    if (!document) {
        Note(eErrorMalformedProjectFile, "Unable to read XML file: " + path.string() + "\r\n" + error,
             "ReadSpreadProtocolXml");
        return false;
    }
    const xmlNode* root = document->Root();
    // A document whose root is neither Spread nor Protocol is noted and refused.
    if (!IsElement(root, "Spread") && !IsElement(root, "Protocol")) {
        Note(eErrorMalformedProjectFile, "Malformed file: " + path.string(), "ReadSpreadProtocolXml");
        return false;
    }
    return ExtractFromXml(root, file);
}

bool ReadSpreadProtocolXmlText(const std::string& text, TSpreadProtocolFile& file)
{
    file = {};
    std::string error;
    const auto document = ParseXml(text, error);
    if (!document) {
        // With no path to name, the decoded text itself is quoted, cut to 1000 characters.
        Note(eErrorMalformedProjectFile,
             "Unable to read XML file: " + CutToCharacters(DecodeText(text), MaxQuotedText) + "\r\n" + error,
             "ReadSpreadProtocolXml");
        return false;
    }
    const xmlNode* root = document->Root();
    // Unlike the file reader, this refuses a root of another kind without a note.
    if (!IsElement(root, "Spread") && !IsElement(root, "Protocol"))
        return false;
    return ExtractFromXml(root, file);
}

std::string FileAnalysisText(const TKQData& d)
{
    // Range values still at their starting value show as "-" through RangeText.
    if (d.isSpread) {
        return "Spread  " + d.Name + " in " + d.Filename + "\n" +
               "Number of cables: " + FormatInt(d.numberOfCables) + "\n" +
               "Number of Electrodes: " + FormatInt(d.numberOfElectrodes) + "\n" +
               "Roll along X,Y: " + FormatGeneral(d.rollAlongX) + ", " + FormatGeneral(d.rollAlongY) + "\n" +
               "Min/Max switch address: " + RangeText(d.minSwitchAddress) + ", " + RangeText(d.maxSwitchAddress) +
               "\n" + "Min/Max ID: " + RangeText(d.minId) + ", " + RangeText(d.maxId) + "\n" +
               "Cable configuration: " + d.cableConfig;
    }
    std::string text = "Protocol  " + d.Name + " in " + d.Filename + "\n" + "Depends on spread(s) " +
                       d.usedSpreads + "\n" + "No of TX pairs: " + FormatInt(d.numberOfTX) + "\n" +
                       "Min TX: " + RangeText(d.minTX) + ", MaxTX: " + RangeText(d.maxTX) + "\n";
    if (d.TXHas0)
        text += "TX remote electrode used\n";
    text += "No of RX pairs: " + FormatInt(d.numberOfRX) + "\n" + "Min RX: " + RangeText(d.minRX) +
            ", MaxRX: " + RangeText(d.maxRX) + "\n";
    if (d.RXHas0)
        text += "RX remote electrode used\n";
    return text;
}

// ---- The manager -------------------------------------------------------------------

class TProtocolHandlingLogic::TBusyScope {
public:
    // m_reconnectFailed is cleared so that each command may try one reconnect in FixAlive.
    explicit TBusyScope(TProtocolHandlingLogic& logic) : m_logic(logic)
    {
        m_logic.m_busy = true;
        m_logic.m_reconnectFailed = false;
        if (m_logic.m_onBusyChanged)
            m_logic.m_onBusyChanged(true);
    }
    // The destructor clears the busy flag on every exit from a command, early returns included.
    ~TBusyScope()
    {
        m_logic.m_busy = false;
        if (m_logic.m_onBusyChanged)
            m_logic.m_onBusyChanged(false);
    }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    TProtocolHandlingLogic& m_logic;
};

TProtocolHandlingLogic::TProtocolHandlingLogic(TInternalInstrument* instrument)
{
    if (HasAppIni())
        m_pcFolder = AppIni().SpreadAndProtocolsDir();
    // Both trees start as a Spreads node holding only the empty missing-spread node, so there is a
    // tree to show before any load.
    m_computerTree = BuildProtocolTree({});
    m_instrumentTree = BuildProtocolTree({});
    SetInstrument(instrument);
}

void TProtocolHandlingLogic::SetInstrument(TInternalInstrument* instrument)
{
    m_instrument = instrument;
    if (!m_instrument)
        return;
    TKQComm& link = m_instrument->Connector();
    link.KQRawData_PreserveSubDirectories = false;
    link.KQError_verboseError = true;
    link.KQError_reportError = true;
    link.KQError_raiseExceptionOnError = false;
}

std::string TProtocolHandlingLogic::InstrumentCaption() const
{
    if (!m_instrument)
        return "Instrument";
    return "Instrument: " + m_instrument->SerialNumber() + " IP: " + m_instrument->IpNo();
}

void TProtocolHandlingLogic::ToggleComputerNode(const TTreePath& path) { ToggleNodeCheck(m_computerTree, path); }

void TProtocolHandlingLogic::ToggleInstrumentNode(const TTreePath& path)
{
    ToggleNodeCheck(m_instrumentTree, path);
}

void TProtocolHandlingLogic::KeepAlive() const
{
    if (m_keepAlive)
        m_keepAlive();
}

bool TProtocolHandlingLogic::FixAlive()
{
    // Every command runs in a busy scope, which forgets the last command's failure.
    if (!m_instrument || m_reconnectFailed)
        return false;
    if (m_instrument->FixAlive())
        return true;
    m_reconnectFailed = true;
    if (!m_instrument->ConnectFailedText().empty())
        Notifier().Error(m_instrument->ConnectFailedText());
    return false;
}

std::optional<TKQData> TProtocolHandlingLogic::FileAt(const TProtocolTreeNode& tree, const TTreePath& path) const
{
    const TProtocolTreeNode* node = NodeAt(tree, path);
    // Returns nothing while a command runs, for an invalid path, or for a node whose state is
    // csNone; otherwise the summary is copied out of the tree.
    if (m_busy || !node || node->State == csNone)
        return std::nullopt;
    return node->File.Summary;
}

bool TProtocolHandlingLogic::PcHasFile(const std::filesystem::path& path) const
{
    return m_filesOnPC.count(NormalPath(path)) > 0;
}

bool TProtocolHandlingLogic::LoadFromComputer()
{
    // A second load started while a command runs is refused with false.
    if (m_busy)
        return false;
    TBusyScope busy(*this);
    ReloadComputer();
    return true;
}

bool TProtocolHandlingLogic::LoadFromInstrument()
{
    if (m_busy)
        return false;
    TBusyScope busy(*this);
    ReloadInstrument();
    return true;
}

void TProtocolHandlingLogic::ReloadComputer()
{
    m_filesOnPC.clear();
    m_pcUnread.clear();
    std::vector<std::string> paths;
    TListingFailure failure;
    // An empty folder name lists nothing and is not reported; a listing fault is kept in
    // m_pcUnread, which TransferToComputer checks later.
    if (!m_pcFolder.empty() && !FindFilesByExtension(m_pcFolder, ".xml", true, paths, &failure)) {
        m_pcUnread =
            "The directory " + failure.Folder.string() + " could not be read: " + failure.Error.message() + ".";
        Note(eErrorDirFile, m_pcUnread, "LoadFromComputer");
    }
    std::vector<std::string> entries;
    // Each entry is "name=path" so that sorting orders the files by name, ignoring case; the path
    // is cut back out after the first '='.
    for (const auto& path : paths)
        entries.push_back(std::filesystem::path(path).filename().string() + "=" + path);
    SortNamesIgnoringCase(entries);
    std::vector<TSpreadProtocolFile> files;
    for (const auto& entry : entries) {
        const std::string path = entry.substr(entry.find('=') + 1);
        // Every listed path is recorded, readable or not, so a transfer will not write over an
        // unreadable file of the same name.
        m_filesOnPC.insert(NormalPath(path));
        TSpreadProtocolFile file;
        if (ReadSpreadProtocolXml(path, file)) {
            file.Summary.FullPath = path;
            files.push_back(std::move(file));
        } else {
            Note(eErrorXMLFile, "Cannot read spread/protocol file: " + path, "LoadFromComputer");
        }
        // KeepAlive is called once per file, so the caller's callback keeps running through long
        // listings.
        KeepAlive();
    }
    m_computerTree = BuildProtocolTree(files);
    if (m_onTreesChanged)
        m_onTreesChanged();
    // The warning comes after the tree update, so the user sees what was read.
    if (!m_pcUnread.empty())
        Notifier().Warning(m_pcUnread + "\n\nSpreads and protocols in it may be missing from the list.");
}

void TProtocolHandlingLogic::ReloadInstrument()
{
    m_filesOnInstrument.clear();
    m_instrumentUnread.clear();
    std::vector<TSpreadProtocolFile> files;
    bool listingFailed = false;
    // When the link cannot be reached, m_instrumentUnread is still set so the tree shows "(not
    // read)", but no warning follows, because FixAlive already reported the failed connect.
    if (!OnlyPC() && FixAlive()) {
        TKQComm& link = m_instrument->Connector();
        std::vector<std::string> entries;
        TKQFileDatas listed;
        if (!link.ListSpreadsProtocols(listed)) {
            listingFailed = true;
            const std::string folder(KQProtocolsPath);
            std::string reason = ReasonText(link.LastErrorText());
            // The folder is named only when the link's error text does not already contain it.
            if (reason.find(folder) == std::string::npos)
                reason = "Cannot read folder " + folder + ": " + reason;
            m_instrumentUnread = "The spreads and protocols on the instrument could not be read: " + reason + ".";
            Note(eErrorDirFile, m_instrumentUnread, "LoadFromInstrument");
        }
        // Only plain ".xml" files: sub-folders and other files are no spreads.
        for (const auto& item : listed) {
            // Entries the listing did return are still read after a listing failure, so a partial
            // list is shown.
            if (item.isPlainFile && IsPlainRemoteName(item.filenameInKQ) && HasExtension(item.filenameInKQ, ".xml"))
                entries.push_back(item.filenameInKQ + "=" + JoinRemotePath(item.pathInKQ, item.filenameInKQ));
        }
        SortNamesIgnoringCase(entries);
        for (const auto& entry : entries) {
            const std::string path = entry.substr(entry.find('=') + 1);
            TSpreadProtocolFile file;
            // Each file's text is fetched with the same size limit as computer files, and the file
            // name is taken after the last '/' of the instrument path.
            if (ReadSpreadProtocolXmlText(link.ReadTextFile(path, MaxSpreadProtocolBytes), file)) {
                file.Summary.FullPath = path;
                file.Summary.Filename = path.substr(path.rfind('/') + 1);
                files.push_back(std::move(file));
            } else {
                Note(eErrorXMLFile, "Cannot read spread/protocol file: " + path, "LoadFromInstrument");
            }
            KeepAlive();
        }
    } else if (!OnlyPC()) {
        // The failed connect speaks for itself; the tree must still not pass
        // for an empty folder.
        m_instrumentUnread =
            "The spreads and protocols on the instrument could not be read: the instrument could not be reached.";
    }
    std::vector<std::string> placed;
    m_instrumentTree = BuildProtocolTree(files, &placed);
    // An unread folder must not look like an empty one.
    if (!m_instrumentUnread.empty())
        m_instrumentTree.Text += " (not read)";
    // m_filesOnInstrument holds the lower-cased names of the files placed in the tree, and
    // TransferToInstrument skips those names unless overwriting is allowed.
    for (const auto& name : placed)
        m_filesOnInstrument.insert(Lower(name));
    if (m_onTreesChanged)
        m_onTreesChanged();
    if (listingFailed)
        Notifier().Warning(m_instrumentUnread + "\n\nSpreads and protocols on it may be missing from the list.");
}

bool TProtocolHandlingLogic::DownloadFileToPC(const std::string& folder, const std::string& name)
{
    if (!FixAlive())
        return false;
    // The file is fetched by name into the given computer folder.
    if (m_instrument->Connector().KQProtocol_getProtocolFileByName(name, folder))
        return true;
    Notifier().Error("Failed to transfer file " + name + " to computer.");
    return false;
}

void TProtocolHandlingLogic::TransferToComputer()
{
    if (m_busy || OnlyPC())
        return;
    TBusyScope busy(*this);
    const std::vector<TSpreadProtocolFile> ticked = TickedFiles(m_instrumentTree);
    std::set<std::string> names;
    std::vector<std::string> wanted;
    // Names are taken once each, ignoring case, and names the last computer listing holds are left
    // out before anything else is checked.
    for (const auto& file : ticked)
        if (names.insert(Lower(file.Summary.Filename)).second &&
            !PcHasFile(std::filesystem::path(m_pcFolder) / file.Summary.Filename))
            wanted.push_back(file.Summary.Filename);
    // When nothing is wanted there is no folder check and no reload.
    if (wanted.empty())
        return;
    std::error_code ec;
    if (m_pcFolder.empty() || !std::filesystem::is_directory(m_pcFolder, ec)) {
        Notifier().Error("The directory " + m_pcFolder + " does not exist.\n\nPlease set target directory.");
        return;
    }
    // Files the listing missed would be replaced unseen.
    if (!m_pcUnread.empty()) {
        Notifier().Error(m_pcUnread + "\n\nNo file was transferred to the computer.");
        return;
    }
    for (const auto& name : wanted) {
        // A file made since the listing is kept as a listed one is.
        const std::filesystem::path target = std::filesystem::path(m_pcFolder) / name;
        const std::optional<bool> taken = NameTaken(target, ec);
        // A name taken since the listing is skipped silently, while one whose state cannot be told
        // is reported and skipped.
        if (!taken)
            Notifier().Error("The file " + target.string() + " could not be checked: " + ec.message() +
                             ".\n\nIt was not transferred to the computer.");
        else if (!*taken)
            DownloadFileToPC(m_pcFolder, name);
        KeepAlive();
    }
    // The computer tree is read again after every transfer that got this far.
    ReloadComputer();
}

bool TProtocolHandlingLogic::UploadFileToInstrument(const std::string& path)
{
    std::error_code ec;
    // Fails before any reconnect when the local path is not a regular file.
    if (!std::filesystem::is_regular_file(path, ec)) {
        Notifier().Error("The directory " + path + " does not exist.\n\nPlease set source directory.");
        return false;
    }
    if (!FixAlive())
        return false;
    if (m_instrument->Connector().KQProtocol_putProtocolFileByName(path, AllowOverwrite))
        return true;
    Notifier().Error("Failed to transfer file " + path + " to instrument.");
    return false;
}

void TProtocolHandlingLogic::TransferToInstrument()
{
    if (m_busy || OnlyPC())
        return;
    TBusyScope busy(*this);
    const std::vector<TSpreadProtocolFile> ticked = TickedFiles(m_computerTree);
    if (ticked.empty())
        return;
    // Without overwriting, the listing decides what is skipped.
    if (!m_instrumentUnread.empty() && !AllowOverwrite) {
        Notifier().Error(m_instrumentUnread + "\n\nNo file was transferred to the instrument.");
        return;
    }
    if (!FixAlive())
        return;
    bool tried = false;
    for (const auto& file : ticked) {
        // Names seen in the last instrument listing are skipped unless AllowOverwrite is set; a
        // failed upload still counts as tried.
        if (m_filesOnInstrument.count(Lower(file.Summary.Filename)) && !AllowOverwrite)
            continue;
        UploadFileToInstrument(file.Summary.FullPath);
        tried = true;
        KeepAlive();
    }
    // The instrument is read again only when at least one upload was attempted.
    if (tried)
        ReloadInstrument();
}

void TProtocolHandlingLogic::DeleteSelected()
{
    if (m_busy || OnlyPC())
        return;
    TBusyScope busy(*this);
    std::vector<std::string> names;
    std::set<std::string> seen;
    // The ticked files are reduced to distinct names, ignoring case.
    for (const auto& file : TickedFiles(m_instrumentTree))
        if (seen.insert(Lower(file.Summary.Filename)).second)
            names.push_back(file.Summary.Filename);
    if (names.empty())
        return;
    // One confirmation covers all the selected files.
    if (Notifier().Ask("Are you sure you want to delete the selected protocols/spreads?") != TAnswer::aYes)
        return;
    if (!FixAlive())
        return;
    // Spreads and protocols share the folder; each file goes once, and the
    // tree is read again whatever the outcome.
    for (const auto& name : names) {
        m_instrument->Connector().KQProtocol_deleteProtocolFileByName(name);
        KeepAlive();
    }
    ReloadInstrument();
}

void TProtocolHandlingLogic::DeleteComputerFile(const TTreePath& path)
{
    const auto found = FileAt(m_computerTree, path);
    // FileAt gives nothing while busy, so this command cannot start inside another.
    if (!found)
        return;
    TBusyScope busy(*this);
    const TKQData& target = *found;
    if (Notifier().Ask("Are you sure you want to delete the file " + target.Filename) != TAnswer::aYes)
        return;
    std::error_code ec;
    // remove returns false when nothing was removed, which is also treated as a failure; the tree
    // is read again only on success.
    if (std::filesystem::remove(target.FullPath, ec) && !ec)
        ReloadComputer();
    else
        Notifier().Error("Cannot delete file " + target.Filename);
}

void TProtocolHandlingLogic::DeleteInstrumentFile(const TTreePath& path)
{
    const auto found = FileAt(m_instrumentTree, path);
    if (!found || OnlyPC())
        return;
    TBusyScope busy(*this);
    const TKQData& target = *found;
    if (Notifier().Ask("Are you sure you want to delete the file " + target.Filename) != TAnswer::aYes)
        return;
    if (!FixAlive())
        return;
    // Unlike DeleteSelected, a spread and a protocol each go through their own delete call.
    if (target.isSpread)
        m_instrument->Connector().KQSpread_deleteSpreadFileByName(target.Filename);
    else
        m_instrument->Connector().KQProtocol_deleteProtocolFileByName(target.Filename);
    ReloadInstrument();
}

void TProtocolHandlingLogic::AnalyseComputerFile(const TTreePath& path)
{
    const auto found = FileAt(m_computerTree, path);
    if (!found)
        return;
    TBusyScope busy(*this);
    const TKQData& target = *found;
    std::string error;
    KQXMLClass parser;
    // Full analysis is switched on only for the file's own kind, so the summary gets its cable or
    // electrode details.
    parser.SetFullSpread(target.isSpread);
    parser.SetFullProtocol(target.isProtocol);
    try {
        // ReadFileBytes may throw EFileError, which is caught below and reported in the same
        // message as a parse fault.
        parser.SetXmlString(ReadFileBytes(target.FullPath));
        if (parser.parse()) {
            TKQData summary = parser.parsed();
            // The tree's file name is put into the summary that the analysis text shows.
            summary.Filename = target.Filename;
            Notifier().Information(FileAnalysisText(summary));
            return;
        }
        // parse returned false, and errorText gives the reason.
        error = parser.errorText();
    } catch (const EFileError& e) {
        error = e.what();
    }
    const std::string text = "Unable to read XML file: " + target.FullPath + "\n" + error;
    AppErrors().Add(eErrorMalformedProjectFile, eErrSevNotice, text, kProtocolHandlingUnit, "AnalyseComputerFile");
    Notifier().Error(text);
}

void TProtocolHandlingLogic::AnalyseInstrumentFile(const TTreePath& path)
{
    const auto found = FileAt(m_instrumentTree, path);
    if (!found || OnlyPC())
        return;
    TBusyScope busy(*this);
    const TKQData& target = *found;
    if (!FixAlive())
        return;
    // The link reads and summarises the file by name on its side.
    const TKQData summary = m_instrument->Connector().KQXML_updateXMLForFile(target.Filename);
    // The link answers an empty summary when it cannot read or parse the file.
    if (summary.Filename.empty()) {
        Notifier().Error("Cannot read spread/protocol file: " + target.FullPath);
        return;
    }
    Notifier().Information(FileAnalysisText(summary));
}

void TProtocolHandlingLogic::SelectComputerFolder()
{
    if (m_busy)
        return;
    // The dialog starts at the ini's folder when an ini exists.
    const std::string start = HasAppIni() ? AppIni().SpreadAndProtocolsDir() : m_pcFolder;
    const auto chosen = Dialogs().ChooseFolder("Spreads and Protocols", start);
    if (!chosen)
        return;
    if (HasAppIni()) {
        AppIni().SetSpreadAndProtocolsDir(*chosen);
        // m_pcFolder is read back from the ini, so it holds the folder in the form the ini stores
        // it.
        m_pcFolder = AppIni().SpreadAndProtocolsDir();
    } else {
        m_pcFolder = *chosen;
    }
    // LoadFromComputer refuses while busy, and busy was already checked on entry here.
    LoadFromComputer();
}

}  // namespace qv
