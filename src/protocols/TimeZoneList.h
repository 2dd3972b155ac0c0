#pragma once
// The time zones an instrument knows, by region, read from its zone listing
// (one "/region/zone" per line), and the time-zone packages kept on the PC.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Region -> its zones in listing order (a zone listed twice is kept twice).
// Regions are ordered by character code. A zone of more than one level is
// its levels joined by "/". Lines without a zone, lines that do not start
// with "/" and the folder headings of the listing (ending in ":") are skipped
// and named in `skipped`.
using TTimeZones = std::map<std::string, std::vector<std::string>>;
TTimeZones ParseTimeZoneList(std::string_view text, std::vector<std::string>* skipped = nullptr);

// An answer read from the instrument: its text, or nothing and why not.
struct TInstrumentAnswer {
    std::optional<std::string> Text;
    std::string Error;
};

// What the time dialog shows of the instrument. What could not be read, or
// came back empty, is unknown: the time shows "--", there are no zones, and
// `Problem` says in one message what was not read and why (empty when all
// was read). Without `zones` only the time was asked.
struct TInstrumentTimeView {
    std::string Time;
    TTimeZones Zones;
    std::vector<std::string> Skipped;  // lines of the zone listing without a zone
    std::string Problem;
};
TInstrumentTimeView InstrumentTimeView(const TInstrumentAnswer& time,
                                       const std::optional<TInstrumentAnswer>& zones = std::nullopt);

// The folder that holds the time-zone packages: the documents folder,
// "QuendalineKQ", "IPK".
std::string TimeZonePackagesFolder();
// The "*.ipk" files of the folder (extension without regard to case), by
// name; or, in words for the user, why none can be taken.
struct TTimeZonePackages {
    std::vector<std::string> Files;
    std::string Problem;  // empty when the folder was read
};
TTimeZonePackages TimeZonePackages(const std::string& folder);

}  // namespace qv
