/*
 * Exercises TStations, a list of stations with a current index. Add makes the new station current
 * and returns it, or returns nullptr for a null station without changing the list. IndexOf returns
 * the first station whose Id matches, either from an Id or from a station. Item, SetCurrIndex and
 * CurrItem give nullptr, not an error, for indexes outside the list, and a station keeps its
 * address while the list grows.
 */
#include <gtest/gtest.h>

#include <memory>

#include "model/Stations.h"

namespace qv {
namespace {

TEST(Stations, AddMakesTheNewStationCurrentAndLooksUpByFirstMatchingId)
{
    TStations stations;
    EXPECT_EQ(stations.Count(), 0);
    EXPECT_EQ(stations.CurrIndex(), -1);
    EXPECT_EQ(stations.CurrItem(), nullptr);

    // A default station has Id 0, so IndexOf(0) below finds it at index 0.
    TStation& empty = stations.Add();
    EXPECT_EQ(empty.Id, 0);
    EXPECT_EQ(empty.TimeStamp, "");
    EXPECT_EQ(stations.CurrIndex(), 0);

    TStation* given = stations.Add(std::make_unique<TStation>(7, 2, 1.5, 2.5, -3, 59.1, 18.2, 4, "2021-05-04 10:00:00"));
    ASSERT_NE(given, nullptr);
    // A second station with Id 7 lands at index 2, but IndexOf(7) still returns 1, the first
    // match.
    stations.Add(std::make_unique<TStation>(7, 9, 0, 0, 0, 0, 0, 0, ""));  // duplicate id
    EXPECT_EQ(stations.Count(), 3);
    EXPECT_EQ(stations.CurrIndex(), 2);
    EXPECT_EQ(stations.CurrItem()->SpreadPositionId, 9);

    EXPECT_EQ(stations.IndexOf(7), 1);
    EXPECT_EQ(stations.IndexOf(TStation(7, 0, 0, 0, 0, 0, 0, 0, "")), 1);
    EXPECT_EQ(stations.IndexOf(0), 0);
    EXPECT_EQ(stations.IndexOf(8), -1);
    EXPECT_EQ(stations.IndexOf(TStation(-5, 0, 0, 0, 0, 0, 0, 0, "")), -1);

    const TStation* item = stations.Item(1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->PosZ, -3);
    EXPECT_EQ(item->Latitude, 59.1);
    EXPECT_EQ(item->PosQuality, 4);
    EXPECT_EQ(item->TimeStamp, "2021-05-04 10:00:00");

    EXPECT_EQ(stations.Add(nullptr), nullptr);
    EXPECT_EQ(stations.Count(), 3);
}

TEST(Stations, IndexesOutOfRangeGiveNoStation)
{
    TStations stations;
    stations.Add();
    for (int index : {-1, 1, 1000}) {
        EXPECT_EQ(stations.Item(index), nullptr) << index;
        // SetCurrIndex accepts an index outside the list; the checked effect is that CurrItem then
        // returns nullptr.
        stations.SetCurrIndex(index);
        EXPECT_EQ(stations.CurrItem(), nullptr) << index;
    }
}

TEST(Stations, StationsKeepTheirAddressWhileTheListGrows)
{
    // Views keep a reference to a station in their list rows.
    TStations stations;
    // The address is taken before 1000 more Adds, so the check below holds only if growing the
    // list never moves a station.
    TStation* first = &stations.Add();
    first->Id = 42;
    for (int i = 0; i < 1000; ++i)
        stations.Add().Id = i;
    EXPECT_EQ(stations.Item(0), first);
    EXPECT_EQ(first->Id, 42);
    // The list frees every station; LeakSanitizer checks this under the asan preset.
}

}  // namespace
}  // namespace qv
