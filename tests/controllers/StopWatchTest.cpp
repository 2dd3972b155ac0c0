/*
 * Checks TStopWatch against a microsecond counter that the tests move by hand. The watch is built
 * from a start-on-create flag, a callback that reads the counter, and the number of ticks per
 * second. Each test advances ManualClock::now between Start, Stop and Accumulate, then reads the
 * elapsed ticks, the truncated milliseconds, the day-and-time text or the accumulated totals. One
 * test uses a nanosecond counter to check very long spans, and another uses the default monotonic
 * clock.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "controllers/StopWatch.h"

namespace qv {
namespace {

// A counter the test moves by hand, in microseconds.
struct ManualClock {
    // A nonzero start means the expected values only come out when the watch subtracts its start
    // reading.
    std::int64_t now = 5'000'000;
    TStopWatch Make(bool startOnCreate = false)
    {
        // The lambda captures this, so the watch reads the live counter; the ManualClock must
        // outlive the watch and must not be copied after Make. A rate of 1'000'000 ticks per
        // second makes one tick a microsecond.
        return TStopWatch(startOnCreate, [this] { return now; }, 1'000'000);
    }
};

constexpr std::int64_t Second = 1'000'000;

TEST(StopWatch, MeasuresBetweenTheLastStartAndTheLastStop)
{
    ManualClock clock;
    TStopWatch watch = clock.Make();
    EXPECT_FALSE(watch.IsRunning());
    EXPECT_TRUE(watch.IsHighResolution());
    watch.Start();
    EXPECT_TRUE(watch.IsRunning());
    // 2,345,678 µs: the raw ticks stay as they are, while the milliseconds truncate to 2345.
    clock.now += 2 * Second + 345'678;
    watch.Stop();
    EXPECT_FALSE(watch.IsRunning());
    EXPECT_EQ(watch.ElapsedTicks(), 2'345'678);
    EXPECT_EQ(watch.ElapsedMillisecs(), 2345);  // truncated, not rounded
    EXPECT_EQ(watch.Elapsed(), "0 days, 00:00:02.345");

    // A second Stop without a new Start lengthens the interval.
    clock.now += Second;
    watch.Stop();
    // 3,345,678 µs in all, measured from the same Start, truncates to 3345.
    EXPECT_EQ(watch.ElapsedMillisecs(), 3345);
}

TEST(StopWatch, ElapsedTextShowsDaysAndMillisecondsWithoutLeadingZeros)
{
    struct Case {
        std::int64_t ms;
        const char* text;
    };
    // 5 ms shows as ".5" and 0 ms as ".0", so the fraction is the bare millisecond count and not a
    // three-digit field; the day count has no upper width.
    const Case cases[] = {
        {0, "0 days, 00:00:00.0"},
        {5, "0 days, 00:00:00.5"},
        {1500, "0 days, 00:00:01.500"},
        {86'400'000 + 3'600'000 + 60'000 + 1500, "1 days, 01:01:01.500"},
        {86'400'000 - 1, "0 days, 23:59:59.999"},
        {400LL * 86'400'000 + 12'000, "400 days, 00:00:12.0"},
    };
    for (const Case& c : cases) {
        ManualClock clock;
        TStopWatch watch = clock.Make(true);
        // Milliseconds times 1000 give microsecond ticks on the manual clock.
        clock.now += c.ms * 1000;
        watch.Stop();
        EXPECT_EQ(watch.Elapsed(), c.text) << c.ms;
    }
}

TEST(StopWatch, AccumulatesIntervals)
{
    ManualClock clock;
    TStopWatch watch = clock.Make(true);
    EXPECT_TRUE(watch.IsRunning());
    clock.now += 250'000;
    watch.Stop();
    watch.Accumulate();
    watch.Start();
    clock.now += 1'000'999;
    watch.Stop();
    watch.Accumulate();
    EXPECT_EQ(watch.AccCount(), 2);
    // 250,000 µs gives 250 ms and 1,000,999 µs truncates to 1000 ms, so the total is 1250 and not
    // 1251.
    EXPECT_EQ(watch.AccMS(), 1250);

    watch.SetAccCount(0);
    watch.SetAccMS(0);
    EXPECT_EQ(watch.AccCount(), 0);
    EXPECT_EQ(watch.AccMS(), 0);
}

TEST(StopWatch, LongIntervalsOnANanosecondCounterDoNotOverflow)
{
    std::int64_t now = 0;
    TStopWatch watch(true, [&now] { return now; }, 1'000'000'000);
    // The expected count of 17,280,000,000 ms does not fit in 32 bits.
    now = 200LL * 86'400 * 1'000'000'000;  // 200 days in nanoseconds
    watch.Stop();
    EXPECT_EQ(watch.ElapsedMillisecs(), 200LL * 86'400'000);
    EXPECT_EQ(watch.Elapsed(), "200 days, 00:00:00.0");
}

TEST(StopWatch, RunsOnTheMonotonicClock)
{
    // With the real clock the readings are not under the test's control, so only their sign can be
    // checked.
    TStopWatch watch(true);
    watch.Stop();
    EXPECT_GE(watch.ElapsedTicks(), 0);
    EXPECT_GE(watch.ElapsedMillisecs(), 0);
}

}  // namespace
}  // namespace qv
