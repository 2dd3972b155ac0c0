/*
 * Builds the instrument's spread XML from an address file that has already been read, and runs the
 * whole conversion. ConvertADRtoXML reads the ADR file, carries over its log and messages, and
 * stops with an error message if the read failed. Otherwise it writes the text from SpreadXml to
 * the spread file, turning file errors into messages. After a successful write it logs one line
 * per electrode with its number, address and location. SpreadXml walks electrodes 1 to nElec in
 * order, so each run of equal cable numbers becomes one Cable element.
 */
#include "protocols/ADRConverter.h"

#include "model/TextFile.h"
#include "protocols/ReadWriteXML.h"
#include "protocols/TextTokenReader.h"

namespace qv {

namespace {

// "/data/old/" for "/data/old/x.adr": the folder as messages show it.
std::string FolderText(const std::filesystem::path& file)
{
    // For a bare name such as "x.adr" the parent path is empty, so the folder stays empty and
    // messages show the name alone.
    std::string folder = file.parent_path().string();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

}  // namespace

std::filesystem::path ProposedOutputFile(const std::string& protocolsFolder, const std::filesystem::path& input)
{
    // Only the last extension is replaced: "a.b.adr" proposes "a.b.xml".
    return std::filesystem::path(protocolsFolder) / (input.stem().string() + ".xml");
}

std::string SpreadXml(const TAddressFileRead& read, const std::string& spreadName, const TADRConversion& options)
{
    const TSpread& s = read.Spread;
    XmlLineFile xml;
    xml.WriteLine(XmlDeclaration);
    WriteOpenTag(xml, "Spread");
    WriteStrElement(xml, "Name", spreadName);
    WriteStrElement(xml, "Description", s.DescritionStr);
    xml.WriteEmptyLine();
    if (!options.Borehole) {
        WriteOpenTag(xml, "Rollalong");
        WriteIntElement(xml, "X", s.RollalongX);
        WriteIntElement(xml, "Y", s.RollalongY);
        WriteCloseTag(xml, "Rollalong");
    }
    // Every electrode stands in a Cable, those without a cable number in one
    // named 0; a change of cable closes the open one.
    bool cableOpen = false;
    int cable = 0;
    // n is nOneLine: nEach on a grid, nElec otherwise, as the reader sets it.
    const std::int64_t n = s.nOneLine;
    for (int i = 1; i <= s.nElec; ++i) {
        const int c = CableOfLocation(s.Location[i]);
        if (!cableOpen || c != cable) {
            if (cableOpen) {
                xml.WriteEmptyLine();
                WriteCloseTag(xml, "Cable");
            }
            xml.WriteEmptyLine();
            WriteOpenTag(xml, "Cable");
            WriteIntElement(xml, "Name", c);
            cable = c;
            cableOpen = true;
        }
        xml.WriteEmptyLine();
        WriteOpenTag(xml, "Electrode");
        WriteIntElement(xml, "Id", i);
        // The zero-based index is 64-bit, so adding it to the 64-bit origin coordinates does not
        // overflow int.
        const std::int64_t k = i - 1;
        // Borehole with nEach 4 on a grid: electrode 6 has k 5, so X is X0+1 and Z is Z0-1; off a
        // grid, n is nElec, so X stays X0.
        if (options.Borehole) {
            WriteIntElement(xml, "X", options.X0 + k / n);
            WriteIntElement(xml, "Y", options.Y0);
            WriteIntElement(xml, "Z", options.Z0 - k % n);
        } else if (read.Grid) {
            WriteIntElement(xml, "X", options.X0 + k % n);
            WriteIntElement(xml, "Y", options.Y0 + k / n);
        } else {
            WriteIntElement(xml, "X", options.X0 + k);
        }
        WriteStrElement(xml, "Name", s.Location[i]);
        // Addresses above 64 go to the second switch: 70 becomes SwitchId 2 with SwitchAddress 6.
        if (s.Addr[i] <= 64) {
            WriteIntElement(xml, "SwitchAddress", s.Addr[i]);
        } else {
            WriteIntElement(xml, "SwitchId", 2);
            WriteIntElement(xml, "SwitchAddress", s.Addr[i] - 64);
        }
        WriteCloseTag(xml, "Electrode");
    }
    if (cableOpen) {
        xml.WriteEmptyLine();
        WriteCloseTag(xml, "Cable");
    }
    xml.WriteEmptyLine();
    WriteCloseTag(xml, "Spread");
    return xml.Text();
}

TConversionResult ConvertADRtoXML(const TADRConversion& options)
{
    TConversionResult result;
    // The ADR file's stem names it in messages; the spread file's own stem becomes the spread's
    // Name.
    const std::string name = options.AdrFile.stem().string();
    TAddressFileRead read = ReadAddressFileAt(options.AdrFile, name);
    result.Log = read.Log;
    result.Messages = read.Messages;
    if (!read.Ok) {
        result.Messages.push_back("ERROR: Failed to read " + FolderText(options.AdrFile) + name + ".ADR");
        return result;
    }
    try {
        WriteFileAtomic(options.SpreadFile, SpreadXml(read, options.SpreadFile.stem().string(), options));
    } catch (const EFileError& e) {
        result.Messages.push_back(std::string("ERROR: ") + e.what());
        return result;
    }
    result.Written = true;
    const TSpread& s = read.Spread;
    // The electrode listing is logged only after the file has been written.
    for (int i = 1; i <= s.nElec; ++i)
        result.Log.push_back(IntToStrHelper(i) + " " + IntToStrHelper(s.Addr[i]) + " " + s.Location[i]);
    return result;
}

}  // namespace qv
