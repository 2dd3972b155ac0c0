#pragma once
// The summary of a spread or protocol file: what kind of file it is, its name
// and description, the spreads a protocol uses, and (when asked for) the
// transmitter and receiver counts and electrode ranges of a protocol or the
// cables, electrodes, ids and switch addresses of a spread. The instrument
// link and the spread and protocol manager describe files with it.

#include <string>
#include <vector>

struct _xmlNode;

namespace qv {

struct TKQData {
    std::string Filename;      // file name without folder
    std::string FullPath;      // PC or instrument path; set by the caller
    std::string Name;
    std::string Description;   // "NOT OLMA KQ FILE" when the text is neither kind
    std::string Datatype;      // "Protocol" or "Spread"
    bool isSpread = false;
    bool isProtocol = false;
    int numberOfUsedSpreads = 0;
    std::string usedSpreads;   // the SpreadFile names joined by ", ", at most 255 characters
    int numberOfTX = 0;
    int numberOfRX = 0;
    int minTX = 0;             // electrode numbers above 0 only
    int maxTX = 0;
    int minRX = 0;
    int maxRX = 0;
    bool RXHas0 = false;       // some receiver pair uses a remote electrode (0)
    bool TXHas0 = false;
    int numberOfCables = 0;    // Cable children of the document element
    int numberOfElectrodes = 0;
    double rollAlongX = 0;
    double rollAlongY = 0;
    int minSwitchAddress = 0;
    int maxSwitchAddress = 0;
    int minId = 0;
    int maxId = 0;
    std::string cableConfig;   // electrodes per cable in document order, such as "21-21-20"

    friend bool operator==(const TKQData&, const TKQData&) = default;
};

using TStringarray = std::vector<std::string>;

class KQXMLClass {
public:
    // The text given for a file that is neither a spread nor a protocol.
    static constexpr const char* NotKQFileText = "NOT OLMA KQ FILE";
    // Starting values of the ranges, kept when nothing was found.
    static constexpr int RangeMinStart = 2147483647;
    static constexpr int RangeMaxStart = -2147483647;

    KQXMLClass() = default;

    const std::string& KQCXML_Version() const { return prVersion; }
    // The file's bytes as they were read; the file's declaration decides the
    // encoding.
    void SetXmlString(std::string xml) { prXML = std::move(xml); }
    void SetFullProtocol(bool on) { analyzeProtocol = on; }
    void SetFullSpread(bool on) { analyzeSpread = on; }

    // True when the text holds a Protocol or a Spread element (a Protocol
    // anywhere wins over a Spread). `isValidKQData` then tells whether the
    // file is usable and `parsed` gives the summary. A text that cannot be
    // read, or whose numbers are not numbers, gives false with `errorText`
    // saying why; `parsed` then keeps what was gathered before the fault.
    bool parse();

    const TKQData& parsed() const { return prCurrent; }
    bool isValidKQData() const { return prValidData; }
    // Why the last `parse` could not read the text; empty when it could.
    const std::string& errorText() const { return m_errorText; }

    static TKQData Emptyrecord() { return {}; }

private:
    bool ParseProtocol(const ::_xmlNode* root);
    bool ParseSpread(const ::_xmlNode* root);
    // The two electrode numbers of a pair text, smaller first; false when the
    // text is not one or two integers.
    static bool SplitMinMax(const std::string& text, int& lower, int& upper);
    static TStringarray SplitString(const std::string& separator, const std::string& text,
                                    std::size_t maxParts);
    static void ClearRecord(TKQData& record);

    std::string prVersion = "0.2BETA";
    std::string prXML;
    TKQData prCurrent;
    bool prValidData = false;
    bool analyzeProtocol = false;
    bool analyzeSpread = false;
    std::string m_errorText;
};

}  // namespace qv
