/*
 * Builds links into the public web-map service: its bare map page, and that page centred on a
 * coordinate pair.
 */
#include "model/WebMap.h"

#include <cmath>

#include "model/NumberFormat.h"

namespace qv {

std::string WebMapPage()
{
    return std::string(kWebMapService) + "maps";
}

std::optional<std::string> MapUrl(double latitude, double longitude)
{
    if (!std::isfinite(latitude) || !std::isfinite(longitude))
        return std::nullopt;
    return WebMapPage() + "?z=12&t=m&q=loc:" + FormatGeneral(latitude, 15) + "+" + FormatGeneral(longitude, 15);
}

}  // namespace qv
