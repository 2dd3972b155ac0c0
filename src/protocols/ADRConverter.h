#pragma once
// Converts an ADR address file of the older imaging system into a spread XML
// file for the instrument: one Cable element per run of electrodes on the
// same cable, each electrode with its number, position, location name and
// switch address. Positions are counted from the first electrode's
// coordinates along a line, over a grid (roll-along move 0 in X) or down a
// borehole.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "protocols/AddressFile.h"

namespace qv {

struct TADRConversion {
    std::filesystem::path AdrFile;     // the file the user chose
    std::filesystem::path SpreadFile;  // where the spread goes
    std::int64_t X0 = 0;               // the first electrode's coordinates
    std::int64_t Y0 = 0;
    std::int64_t Z0 = 0;
    bool Borehole = false;
};

struct TConversionResult {
    bool Written = false;
    std::vector<std::string> Messages;  // one message box each, in order
    std::vector<std::string> Log;       // the window's log
};

// The save dialog's proposal: the protocols folder and the ADR file's name
// with ".xml" in place of its extension.
std::filesystem::path ProposedOutputFile(const std::string& protocolsFolder, const std::filesystem::path& input);

// The spread file's text for a read address file.
std::string SpreadXml(const TAddressFileRead& read, const std::string& spreadName, const TADRConversion& options);

// Reads, writes (atomically: a failed run leaves no file and an old file
// untouched) and reports.
TConversionResult ConvertADRtoXML(const TADRConversion& options);

}  // namespace qv
