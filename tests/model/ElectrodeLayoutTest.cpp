/*
 * Checks electrode layout geometry and ordering. It covers converting point lists between
 * horizontal distances and distances measured along the cable, in two and three coordinates. It
 * also covers removing layouts from TElectrodeLayoutList, and the comparers used to sort positions
 * and depths. The conversions are const members that read the source layout and append to a
 * target. They act only when the source's alongCable flag matches the direction of the conversion.
 * An impossible three-coordinate step is reported through the application errors, which the tests
 * capture with ScopedAppErrors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "model/Comparers.h"
#include "model/ElectrodeLayout.h"
#include "model/Errors.h"

namespace qv {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds a source layout with the given form flag and points.
TElectrodeLayout layout(bool alongCable, TPositionArray points)
{
    TElectrodeLayout l;
    l.alongCable = alongCable;
    l.data = std::move(points);
    return l;
}

// Compares point by point within 1e-12, since the conversions go through square roots.
void expectPoints(const TPositionArray& got, const TPositionArray& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].X, want[i].X, 1e-12) << "point " << i;
        EXPECT_NEAR(got[i].Y, want[i].Y, 1e-12) << "point " << i;
        EXPECT_NEAR(got[i].Z, want[i].Z, 1e-12) << "point " << i;
    }
}

using Conversion = void (TElectrodeLayout::*)(TElectrodeLayout&) const;

// One conversion case: the member to call, the source's alongCable flag, and the points going in
// and expected out.
struct XZCase {
    const char* name;
    Conversion convert;
    bool alongCable;
    TPositionArray in, out;
};

TEST(ElectrodeLayout, TwoCoordinateConversions)
{
    // Horizontal (0,0,0),(3,0,4) gives a cable step of sqrt(3² + 4²) = 5, then the flat step of 3
    // reaches 8. In the impossible case, 1 along the cable cannot hold a rise of 5; the next step
    // from (0,0,0) to (5,0,3) gives sqrt(5² − 3²) = 4. A source in the wrong form produces no
    // points.
    const XZCase cases[] = {
        {"horizontal to cable", &TElectrodeLayout::ConvertHorizontalToCableXZ, false,
         {{0, 0, 0}, {3, 0, 4}, {6, 0, 4}}, {{0, 0, 0}, {5, 0, 4}, {8, 0, 4}}},
        {"cable to horizontal", &TElectrodeLayout::ConvertCableToHorizontalXZ, true,
         {{0, 0, 0}, {5, 0, 4}, {8, 0, 4}}, {{0, 0, 0}, {3, 0, 4}, {6, 0, 4}}},
        // A step shorter than its height change repeats the previous point and
        // the next step starts again from the last usable point.
        {"impossible step", &TElectrodeLayout::ConvertCableToHorizontalXZ, true,
         {{0, 0, 0}, {1, 0, 5}, {5, 0, 3}}, {{0, 0, 0}, {0, 0, 0}, {4, 0, 3}}},
        {"first point kept as it is", &TElectrodeLayout::ConvertHorizontalToCableXZ, false,
         {{2, 7, 1}}, {{2, 7, 1}}},
        {"empty", &TElectrodeLayout::ConvertHorizontalToCableXZ, false, {}, {}},
        {"wrong form", &TElectrodeLayout::ConvertHorizontalToCableXZ, true, {{0, 0, 0}, {3, 0, 4}}, {}},
        {"wrong form back", &TElectrodeLayout::ConvertCableToHorizontalXZ, false, {{0, 0, 0}, {5, 0, 4}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TElectrodeLayout source = layout(c.alongCable, c.in);
        TElectrodeLayout target;
        (source.*c.convert)(target);
        expectPoints(target.data, c.out);
    }
}

TEST(ElectrodeLayout, ConversionsAppendToWhatTheTargetHolds)
{
    const TElectrodeLayout source = layout(false, {{0, 0, 0}, {3, 0, 4}});
    TElectrodeLayout target;
    // The existing point stays first, and the converted points follow it.
    target.data = {{9, 9, 9}};
    source.ConvertHorizontalToCableXZ(target);
    expectPoints(target.data, {{9, 9, 9}, {0, 0, 0}, {5, 0, 4}});
}

TEST(ElectrodeLayout, ThreeCoordinateConversionsKeepTheSignAndRoundTrip)
{
    // Captures application errors, so the test can show that this round trip raises none.
    ScopedAppErrors errors;
    // Each coordinate that changes takes the height change into its length.
    const TElectrodeLayout horizontal = layout(false, {{1, 1, 0}, {3, 1, 4}, {-6, -8, 4}, {-6, 2, 1}});
    TElectrodeLayout cable;
    cable.alongCable = true;
    horizontal.ConvertHorizontalToCableXYZ(cable);
    // After a rise of 4, X = 3 becomes sqrt(3² + 4²) = 5 and the unchanged Y stays. The flat step
    // to (-6,-8,4) keeps both coordinates. With a rise of -3, Y = 2 becomes sqrt(2² + 3²) =
    // sqrt(13).
    expectPoints(cable.data, {{1, 1, 0}, {5, 1, 4}, {-6, -8, 4}, {-6, std::sqrt(13.0), 1}});

    TElectrodeLayout back;
    cable.ConvertCableToHorizontalXYZ(back);
    expectPoints(back.data, horizontal.data);
    EXPECT_EQ(errors.Errors().Count(), 0);
}

TEST(ElectrodeLayout, ImpossibleThreeCoordinateStepKeepsTheCoordinateWithANotice)
{
    ScopedAppErrors errors;
    const TElectrodeLayout cable = layout(true, {{0, 0, 0}, {1, 7, 5}});
    TElectrodeLayout horizontal;
    cable.ConvertCableToHorizontalXYZ(horizontal);
    // The rise is 5: X = 1 gives 1 − 25 < 0, so it is kept and a notice is logged, while Y = 7
    // gives sqrt(49 − 25) = sqrt(24).
    expectPoints(horizontal.data, {{0, 0, 0}, {1, std::sqrt(24.0), 5}});
    ASSERT_EQ(errors.Errors().Count(), 1);
    const TError& e = *errors.Errors().Item(0);
    EXPECT_EQ(e.Severity, eErrSevNotice);
    EXPECT_EQ(e.Proc, "ConvertCableToHorizontalXYZ");
}

TEST(ElectrodeLayoutList, RemovingHandsTheLayoutBack)
{
    TElectrodeLayoutList list;
    TElectrodeLayout& a = list.Add();
    a.name = "a";
    list.Add().name = "b";
    // Removing by pointer hands ownership back as a unique_ptr, and the current item moves to the
    // remaining layout.
    std::unique_ptr<TElectrodeLayout> removed = list.Remove(&a);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->name, "a");
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Item(0)->name, "b");
    EXPECT_EQ(list.CurrItem()->name, "b");
    // An index out of range, or a pointer no longer in the list, gives nullptr.
    EXPECT_EQ(list.Remove(5), nullptr);
    EXPECT_EQ(list.Remove(removed.get()), nullptr);
}

TEST(Comparers, SortPositionsAndDepths)
{
    // Positions sort ascending by X, then Y, then Z; depths sort descending.
    std::vector<TPosition> positions{{1, 2, 0}, {1, 1, 5}, {0, 9, 9}};
    std::sort(positions.begin(), positions.end(), TPositionComparer());
    EXPECT_EQ(positions, (std::vector<TPosition>{{0, 9, 9}, {1, 1, 5}, {1, 2, 0}}));

    std::vector<double> depths{1, 3, 2};
    std::sort(depths.begin(), depths.end(), TDoubleComparer());
    EXPECT_EQ(depths, (std::vector<double>{3, 2, 1}));

    EXPECT_EQ(TPositionComparer::Compare({1, 2, 3}, {1, 2, 3}), 0);
    EXPECT_EQ(TPositionComparer::Compare({1, 2, 3}, {1, 2, 4}), -1);
    // Compare returns -1, 0 or 1 in sort order, so 1 before 2 counts as after for descending
    // depths.
    EXPECT_EQ(TDoubleComparer::Compare(1, 2), 1);
    EXPECT_EQ(TDoubleComparer::Compare(-0.0, 0.0), 0);
}

// NaN sorts last in both orders, so sorting data that holds NaN is well
// defined (the debug library and the sanitizers check the ordering).
TEST(Comparers, NaNSortsLast)
{
    // A fixed seed makes the run repeatable; about one value in five is NaN.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, 4);
    auto value = [&] { const int v = pick(rng); return v == 4 ? kNaN : double(v); };
    std::vector<TPosition> positions;
    std::vector<double> depths;
    for (int i = 0; i < 2000; ++i) {
        positions.push_back({value(), value(), value()});
        depths.push_back(value());
    }
    std::sort(positions.begin(), positions.end(), TPositionComparer());
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end(), TPositionComparer()));
    EXPECT_TRUE(std::isnan(positions.back().X));
    EXPECT_FALSE(std::isnan(positions.front().X));
    for (size_t i = 1; i < positions.size(); ++i)
        ASSERT_LE(TPositionComparer::Compare(positions[i - 1], positions[i]), 0);

    std::sort(depths.begin(), depths.end(), TDoubleComparer());
    // All NaN depths come after the last number, and the numbers before them are descending.
    const auto firstNaN = std::find_if(depths.begin(), depths.end(), [](double d) { return std::isnan(d); });
    ASSERT_NE(firstNaN, depths.end());
    EXPECT_TRUE(std::all_of(firstNaN, depths.end(), [](double d) { return std::isnan(d); }));
    EXPECT_TRUE(std::is_sorted(depths.begin(), firstNaN, std::greater<>()));

    // NaN orders after any number and equal to another NaN, in both comparers.
    EXPECT_EQ(TPositionComparer::Compare({kNaN, 0, 0}, {1, 0, 0}), 1);
    EXPECT_EQ(TPositionComparer::Compare({1, 0, 0}, {kNaN, 0, 0}), -1);
    EXPECT_EQ(TPositionComparer::Compare({kNaN, 0, 0}, {kNaN, 0, 0}), 0);
    EXPECT_EQ(TDoubleComparer::Compare(kNaN, 5), 1);
    EXPECT_EQ(TDoubleComparer::Compare(5, kNaN), -1);
}

}  // namespace
}  // namespace qv
