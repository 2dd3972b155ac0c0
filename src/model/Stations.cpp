/*
 * Implements the station list's lookup and append: stations are found by position or by database
 * id, and each append makes the new station current.
 */
#include "model/Stations.h"

namespace qv {

TStation* TStations::Item(int pIndex) const
{
    if (pIndex < 0 || pIndex >= Count())
        return nullptr;
    return m_list[static_cast<std::size_t>(pIndex)].get();
}

int TStations::IndexOf(int piId) const
{
    for (int i = 0; i < Count(); ++i) {
        // Linear search, so with duplicate ids the first match wins.
        if (m_list[static_cast<std::size_t>(i)]->Id == piId)
            return i;
    }
    return -1;
}

TStation& TStations::Add()
{
    return *Add(std::make_unique<TStation>());
}

TStation* TStations::Add(std::unique_ptr<TStation> pcStation)
{
    if (!pcStation)
        return nullptr;
    m_list.push_back(std::move(pcStation));
    m_index = Count() - 1;
    return m_list.back().get();
}

}  // namespace qv
