#include "instrument/KQProject.h"

#include <algorithm>

namespace qv {

std::string TKQProject::LatestMod() const
{
    // Listings come in no particular order, so the newest is searched for; a
    // missing time sorts before every real one.
    const auto newest = std::max_element(LastMod.begin(), LastMod.end());
    if (newest == LastMod.end() || newest->IsMissing())
        return "NA";
    return newest->ToString();
}

}  // namespace qv
