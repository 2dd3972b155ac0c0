/*
 * Converts electrode coordinates between cable-distance form and horizontal form by walking a
 * layout's points in order against an earlier point. The XZ walker adds up horizontal steps worked
 * out from each height change. The XYZ walker recomputes each changed coordinate from its own
 * value and the height change. The lambda passed to each walker supplies the geometry, and returns
 * NaN to mark a step it cannot convert. The list class removes layouts and hands them back to the
 * caller, keeping its current index on the same layout.
 */
#include "model/ElectrodeLayout.h"

#include <cmath>

#include "model/Errors.h"

namespace qv {

namespace {

constexpr const char* kUnit = "Types";

// The two-coordinate conversions: `step` turns the change from the previous
// input point into the horizontal step to add, or gives NaN when the step is
// impossible (the previous output point is then repeated and the previous
// input point stays the base of the next step).
template <class Step>
void ConvertXZ(const TPositionArray& in, TPositionArray& out, Step step)
{
    if (in.empty())
        return;
    // The first point is copied unchanged as the origin. Horizontal points (0,0,10) and (3,0,14)
    // give cable X 0 and then 5, since sqrt(9 + 16) = 5.
    TPosition prevIn = in.front();
    TPosition prevOut = in.front();
    out.push_back(prevOut);
    for (size_t i = 1; i < in.size(); ++i) {
        const TPosition& cur = in[i];
        const double dx = step(cur.X - prevIn.X, cur.Z - prevIn.Z);
        if (!std::isnan(dx)) {
            // Every point after the first gets Y = 0; only the first point keeps its input Y.
            prevOut = TPosition{prevOut.X + dx, 0, cur.Z};
            // The base moves only on success. Cable points (0,·,10), (3,·,14), (10,·,14): the
            // middle step fails (9 - 16 < 0), and the third is measured from the first, giving
            // sqrt(100 - 16) ≈ 9.17.
            prevIn = cur;
        }
        out.push_back(prevOut);
    }
}

// The three-coordinate conversions, point by point against the previous
// input point. `convert` gives the new coordinate or NaN when impossible.
template <class Convert>
void ConvertXYZ(const TPositionArray& in, TPositionArray& out, Convert convert)
{
    for (size_t i = 0; i < in.size(); ++i) {
        const TPosition& cur = in[i];
        if (i == 0) {
            out.push_back(cur);
            continue;
        }
        const TPosition& prev = in[i - 1];
        const double dz = cur.Z - prev.Z;
        // A coordinate equal to the previous point's is kept without calling `convert`, so only
        // axes that change receive the height correction.
        auto one = [&](double c, double p) {
            if (c == p)
                return c;
            const double converted = convert(c, dz, int(i));
            return std::isnan(converted) ? c : converted;
        };
        out.push_back(TPosition{one(cur.X, prev.X), one(cur.Y, prev.Y), cur.Z});
    }
}

}  // namespace

void TElectrodeLayout::ConvertHorizontalToCableXZ(TElectrodeLayout& CableLayout) const
{
    if (alongCable)
        return;
    ConvertXZ(data, CableLayout.data, [](double dx, double dz) { return std::sqrt(dx * dx + dz * dz); });
}

void TElectrodeLayout::ConvertCableToHorizontalXZ(TElectrodeLayout& HorizontalLayout) const
{
    if (!alongCable)
        return;
    ConvertXZ(data, HorizontalLayout.data, [](double dx, double dz) {
        const double s = dx * dx - dz * dz;
        // When |dz| exceeds |dx| the radicand is negative, and NaN marks the step as impossible.
        return s >= 0 ? std::sqrt(s) : std::nan("");
    });
}

void TElectrodeLayout::ConvertHorizontalToCableXYZ(TElectrodeLayout& CableLayout) const
{
    if (alongCable)
        return;
    ConvertXYZ(data, CableLayout.data, [](double c, double dz, int) {
        // copysign keeps the direction of the coordinate: c = -3 with dz = 4 gives -5.
        return std::copysign(std::sqrt(c * c + dz * dz), c);
    });
}

void TElectrodeLayout::ConvertCableToHorizontalXYZ(TElectrodeLayout& HorizontalLayout) const
{
    if (!alongCable)
        return;
    ConvertXYZ(data, HorizontalLayout.data, [this](double c, double dz, int index) {
        const double s = c * c - dz * dz;
        if (s >= 0)
            return std::copysign(std::sqrt(s), c);
        // The notice is logged once per failing coordinate, so a point whose X and Y both fail
        // adds two entries. index + 1 numbers electrodes from 1.
        AppErrors().Add(eErrorNormal, eErrSevNotice,
                        "Layout \"" + name + "\", electrode " + std::to_string(index + 1) +
                            ": the height change is larger than the distance along the cable; "
                            "the coordinate is kept as it is",
                        kUnit, "ConvertCableToHorizontalXYZ");
        return std::nan("");
    });
}

std::unique_ptr<TElectrodeLayout> TElectrodeLayoutList::Remove(int index)
{
    if (index < 0 || index >= Count())
        return nullptr;
    std::unique_ptr<TElectrodeLayout> out = std::move(m_list[size_t(index)]);
    m_list.erase(m_list.begin() + index);
    // Keeps m_index on the same layout: removing the current layout clears it to -1, and removing
    // an earlier one shifts it down by one.
    if (m_index == index)
        m_index = -1;
    else if (m_index > index)
        --m_index;
    return out;
}

std::unique_ptr<TElectrodeLayout> TElectrodeLayoutList::Remove(const TElectrodeLayout* layout)
{
    // Matches by address, so an equal copy that is not in the list is not removed.
    return Remove(FindFirst([layout](const TElectrodeLayout& l) { return &l == layout; }));
}

}  // namespace qv
