#pragma once
// The stations of a task. The list owns its stations; their addresses stay
// valid while the list lives, also when more stations are added.

#include <memory>
#include <vector>

#include "model/Station.h"

namespace qv {

class TStations {
public:
    using TStationList = std::vector<std::unique_ptr<TStation>>;

    const TStationList& List() const { return m_list; }
    int Count() const { return static_cast<int>(m_list.size()); }

    // The station at `pIndex`; nullptr out of range.
    TStation* Item(int pIndex) const;
    // `Item(CurrIndex())`.
    TStation* CurrItem() const { return Item(m_index); }
    // -1 when there is no current station.
    int CurrIndex() const { return m_index; }
    void SetCurrIndex(int value) { m_index = value; }

    // The index of the first station with the id of `pcStation` / with
    // `piId`; -1 when none.
    int IndexOf(const TStation& pcStation) const { return IndexOf(pcStation.Id); }
    int IndexOf(int piId) const;

    // Appends a new empty station, makes it current and returns it.
    TStation& Add();
    // Takes over `pcStation`, appends it, makes it current and returns it.
    // A null pointer adds nothing and returns nullptr.
    TStation* Add(std::unique_ptr<TStation> pcStation);

private:
    TStationList m_list;
    int m_index = -1;
};

}  // namespace qv
