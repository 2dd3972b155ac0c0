#pragma once
// Converts an ORG protocol file of the older imaging system into a protocol
// XML file for the instrument. Line 1 holds the old array code and the relay
// and measuring channel counts, line 2 the address file and a description,
// every further line one measurement: the current electrodes A and B and,
// for 1 to 4 channels, one potential pair per channel, or for 7 channels
// eight potential electrodes (seven adjacent pairs) and a note. Electrode
// numbers are checked against the address file; consecutive lines with the
// same current pair become one Measure. Seven-channel pairs get their
// plotting point (Focus).

#include <filesystem>
#include <string>
#include <vector>

#include "protocols/ADRConverter.h"

namespace qv {

struct TORGConversion {
    std::filesystem::path OrgFile;
    std::filesystem::path ProtocolFile;
};

struct TORGConversionResult : TConversionResult {
    // The input echo and the range messages: kept, not shown.
    std::vector<std::string> HiddenLog;
    int Measurements = 0;  // receiver pairs written
    int Errors = 0;
};

// The protocol's Arraycode for an old array code.
int ArrayCodeOfOldCode(int oldCode);
// Line 2 of an ORG file without the characters the old tools could not take:
// only tab, blank, "+", ",", "-", ".", digits, ":", ";" and ASCII letters stay.
std::string FilteredLine(std::string_view line);

// Reads, checks, writes (atomically: a stopped or failed run leaves no file
// and an old file untouched) and reports.
TORGConversionResult ConvertORGtoXML(const TORGConversion& options);

}  // namespace qv
