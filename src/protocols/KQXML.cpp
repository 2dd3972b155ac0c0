#include "protocols/KQXML.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "model/NumberFormat.h"
#include "model/TextFile.h"
#include "model/XmlDom.h"

namespace qv {

namespace {

constexpr std::size_t MaxUsedSpreadsLength = 255;

// A number field that is not a number: ends the summary with an error text.
struct BadNumber {
    std::string message;
};

// Keeps at most `maxCharacters` characters (not bytes) of a UTF-8 text.
void CutToCharacters(std::string& text, std::size_t maxCharacters)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (++characters > maxCharacters) {
            text.resize(i);
            return;
        }
    }
}

std::optional<int> ToInt(std::string_view text)
{
    const auto value = ParseInt(text);
    if (!value || *value < INT_MIN || *value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(*value);
}

int IntOf(const xmlNode* element)
{
    const std::string text = OwnText(element);
    if (const auto value = ToInt(text))
        return *value;
    throw BadNumber{"The " + std::string(reinterpret_cast<const char*>(element->name)) + " value \"" +
                    text + "\" is not an integer"};
}

double DoubleOf(const xmlNode* parent, std::string_view tag)
{
    const std::string text = ChildContent(parent, tag);
    if (const auto value = ParseDouble(text))
        return *value;
    throw BadNumber{"The Rollalong " + std::string(tag) + " value \"" + text + "\" is not a number"};
}

// The pairs of one kind ("Tx" or "Rx") of a measure into count, range and
// the remote-electrode flag.
void AddPairs(const xmlNode* measure, std::string_view tag, int& count, int& minimum, int& maximum,
              bool& has0, bool (*splitMinMax)(const std::string&, int&, int&))
{
    count += CountChildElements(measure, tag);
    for (const xmlNode* child = measure->children; child; child = child->next) {
        if (!IsElement(child, tag))
            continue;
        const std::string text = OwnText(child);
        if (text.empty())
            continue;
        int a = 0;
        int b = 0;
        if (!splitMinMax(text, a, b))
            throw BadNumber{"The " + std::string(tag) + " value \"" + text +
                            "\" is not a pair of electrode numbers"};
        for (const int electrode : {a, b}) {
            if (electrode > 0) {
                minimum = std::min(minimum, electrode);
                maximum = std::max(maximum, electrode);
            } else if (electrode == 0) {
                has0 = true;
            }
        }
    }
}

// Both kinds name themselves in the document element's first children.
void ReadNames(TKQData& d, const xmlNode* root)
{
    d.usedSpreads.clear();
    d.cableConfig.clear();
    d.Name = ChildContent(root, "Name");
    d.Description = ChildContent(root, "Description");
}

}  // namespace

bool KQXMLClass::parse()
{
    prValidData = false;
    m_errorText.clear();
    ClearRecord(prCurrent);

    std::unique_ptr<XmlDocument> document;
    if (!prXML.empty()) {
        document = XmlDocument::Parse(prXML, &m_errorText);
        // Files written by older converters carry Windows-1252 bytes under a
        // UTF-8 declaration; read those as the text their writer meant.
        if (!document && !IsValidUtf8(prXML)) {
            document = XmlDocument::Parse(DecodeText(prXML));
            if (document)
                m_errorText.clear();
        }
    }
    const xmlNode* root = document ? document->Root() : nullptr;

    try {
        if (FindFirstElement(root, "Protocol")) {
            prCurrent.isProtocol = true;
            prCurrent.isSpread = false;
            prCurrent.Datatype = "Protocol";
            prValidData = ParseProtocol(root);
            return true;
        }
        if (FindFirstElement(root, "Spread")) {
            prCurrent.isSpread = true;
            prCurrent.isProtocol = false;
            prCurrent.Datatype = "Spread";
            prValidData = ParseSpread(root);
            return true;
        }
    } catch (const BadNumber& bad) {
        prValidData = false;
        m_errorText = bad.message;
        return false;
    }
    prCurrent.Description = NotKQFileText;
    return false;
}

bool KQXMLClass::ParseProtocol(const xmlNode* root)
{
    TKQData& d = prCurrent;
    ReadNames(d, root);

    ForEachElement(root, [&](const xmlNode* node) {
        if (!IsElement(node, "SpreadFile"))
            return;
        ++d.numberOfUsedSpreads;
        if (d.numberOfUsedSpreads > 1)
            d.usedSpreads += ", ";
        d.usedSpreads += OwnText(node);
        CutToCharacters(d.usedSpreads, MaxUsedSpreadsLength);
    });
    const bool valid = d.numberOfUsedSpreads > 0;
    if (!analyzeProtocol)
        return valid;

    d.minTX = d.minRX = RangeMinStart;
    d.maxTX = d.maxRX = RangeMaxStart;
    d.numberOfTX = d.numberOfRX = 0;
    ForEachElement(root, [&](const xmlNode* node) {
        if (!IsElement(node, "Measure"))
            return;
        AddPairs(node, "Tx", d.numberOfTX, d.minTX, d.maxTX, d.TXHas0, &SplitMinMax);
        AddPairs(node, "Rx", d.numberOfRX, d.minRX, d.maxRX, d.RXHas0, &SplitMinMax);
    });
    if (d.minTX == RangeMinStart && d.TXHas0)
        d.minTX = 0;
    if (d.minRX == RangeMinStart && d.RXHas0)
        d.minRX = 0;
    return valid;
}

bool KQXMLClass::ParseSpread(const xmlNode* root)
{
    TKQData& d = prCurrent;
    ReadNames(d, root);
    d.numberOfCables = CountChildElements(root, "Cable");
    d.numberOfElectrodes = 0;
    if (!analyzeSpread)
        return false;

    if (const xmlNode* rollAlong = FindFirstElement(root, "Rollalong")) {
        d.rollAlongX = DoubleOf(rollAlong, "X");
        d.rollAlongY = DoubleOf(rollAlong, "Y");
    }
    d.minSwitchAddress = d.minId = RangeMinStart;
    d.maxSwitchAddress = d.maxId = RangeMaxStart;
    int cables = 0;
    ForEachElement(root, [&](const xmlNode* node) {
        if (!IsElement(node, "Cable"))
            return;
        ++cables;
        const int electrodes = CountChildElements(node, "Electrode");
        if (!d.cableConfig.empty())
            d.cableConfig += '-';
        d.cableConfig += FormatInt(electrodes);
        d.numberOfElectrodes += electrodes;
    });
    ForEachElement(root, [&](const xmlNode* node) {
        if (!IsElement(node, "Electrode"))
            return;
        for (const xmlNode* child = node->children; child; child = child->next) {
            if (IsElement(child, "Id")) {
                const int id = IntOf(child);
                d.minId = std::min(d.minId, id);
                d.maxId = std::max(d.maxId, id);
            } else if (IsElement(child, "SwitchAddress")) {
                const int address = IntOf(child);
                d.minSwitchAddress = std::min(d.minSwitchAddress, address);
                d.maxSwitchAddress = std::max(d.maxSwitchAddress, address);
            }
        }
    });
    return cables > 0;
}

TStringarray KQXMLClass::SplitString(const std::string& separator, const std::string& text,
                                     std::size_t maxParts)
{
    TStringarray parts;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto at = separator.empty() ? std::string_view::npos : rest.find(separator);
        if (at == std::string_view::npos || (maxParts != 0 && parts.size() + 1 == maxParts)) {
            parts.emplace_back(rest);
            break;
        }
        parts.emplace_back(rest.substr(0, at));
        rest.remove_prefix(at + separator.size());
    }
    return parts;
}

bool KQXMLClass::SplitMinMax(const std::string& text, int& lower, int& upper)
{
    const TStringarray parts = SplitString(" ", text, 2);
    if (parts.empty())
        return false;
    const auto a = ToInt(parts[0]);
    // A single number is read as a pair of that electrode with itself.
    const auto b = parts.size() > 1 ? ToInt(parts[1]) : a;
    if (!a || !b)
        return false;
    lower = std::min(*a, *b);
    upper = std::max(*a, *b);
    return true;
}

void KQXMLClass::ClearRecord(TKQData& record)
{
    std::string fullPath = std::move(record.FullPath);
    record = TKQData{};
    record.FullPath = std::move(fullPath);
}

}  // namespace qv
