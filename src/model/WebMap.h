#pragma once
// The public web-map service the program sends the user to: the map position
// of a task, a station's GPS position, and the map line of a sounding export.

#include <optional>
#include <string>

namespace qv {

// Scheme and host of the service; its page "maps" reads the query below.
inline constexpr const char* kWebMapService = "https://maps.google.com/";

// The service's map page, without a query.
std::string WebMapPage();

// The page centred on a position: "maps?z=12&t=m&q=loc:" + latitude + "+" +
// longitude, each in the general format with up to 15 significant digits and
// "." whatever the locale. Nothing for a NaN or infinite coordinate: no page
// can show it.
std::optional<std::string> MapUrl(double latitude, double longitude);

}  // namespace qv
