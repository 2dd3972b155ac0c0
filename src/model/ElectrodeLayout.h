#pragma once
// Electrode layouts: named lists of a task's electrode coordinates, either as
// distances along the laid-out cable or as horizontal distances, each with its
// height. The conversions turn one form into the other.

#include <memory>
#include <string>

#include "model/OwnedList.h"
#include "model/Records.h"

namespace qv {

class TElectrodeLayout {
public:
    TPositionArray data;  // in electrode order, metres
    std::string name;
    bool alongCable = false;  // X is the distance along the cable

    // Each conversion appends the converted points of this layout to the
    // target's `data` (which is not cleared). Nothing is appended when this
    // layout is empty or not of the form the conversion reads.

    // Two-coordinate layouts (X and height); distances accumulate.
    void ConvertHorizontalToCableXZ(TElectrodeLayout& CableLayout) const;
    // A cable step shorter than its height change repeats the previous point.
    void ConvertCableToHorizontalXZ(TElectrodeLayout& HorizontalLayout) const;

    // Three-coordinate layouts; each point is converted by itself: a
    // coordinate that differs from the previous point's is replaced by the
    // length with the height change added (or taken away), keeping its sign.
    void ConvertHorizontalToCableXYZ(TElectrodeLayout& CableLayout) const;
    // A coordinate smaller than the height change cannot be converted; it is
    // kept as it is and a notice goes to the error list.
    void ConvertCableToHorizontalXYZ(TElectrodeLayout& HorizontalLayout) const;
};

// The layouts of a task; frees the layouts it holds. Removing one hands it
// back to the caller instead of freeing it.
class TElectrodeLayoutList : public TOwnedList<TElectrodeLayout> {
public:
    using TOwnedList<TElectrodeLayout>::Add;

    // nullptr when `index` is out of range.
    std::unique_ptr<TElectrodeLayout> Remove(int index);
    // nullptr when `layout` is not in the list.
    std::unique_ptr<TElectrodeLayout> Remove(const TElectrodeLayout* layout);
};

}  // namespace qv
