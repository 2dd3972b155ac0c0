#pragma once
// Elapsed-time measurement for timing traces (start-up time, load times).
// Runs on the monotonic clock, so a change of the wall clock never shows up
// as a negative or huge interval.

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class TStopWatch {
public:
    // Reads the current counter value in ticks.
    using TickSource = std::function<std::int64_t()>;

    explicit TStopWatch(bool pbStartOnCreate = false);
    // A stopwatch on another counter (tests drive it by hand); `frequency` is
    // its number of ticks per second and must be positive.
    TStopWatch(bool pbStartOnCreate, TickSource counter, std::int64_t frequency);

    void Start();
    void Stop();
    // Adds the last interval to `AccMS` and counts it.
    void Accumulate();

    bool IsRunning() const { return m_isRunning; }
    // The monotonic clock always has sub-millisecond resolution.
    bool IsHighResolution() const { return true; }

    // Between the last `Start` and the last `Stop`.
    std::int64_t ElapsedTicks() const { return m_stopCount - m_startCount; }
    std::int64_t ElapsedMillisecs() const;
    // "<days> days, hh:nn:ss.z", the milliseconds without leading zeros:
    // "1 days, 01:01:01.500", "0 days, 00:00:02.5".
    std::string Elapsed() const;

    int AccCount() const { return m_accCount; }
    void SetAccCount(int value) { m_accCount = value; }
    std::int64_t AccMS() const { return m_accMS; }
    void SetAccMS(std::int64_t value) { m_accMS = value; }

private:
    TickSource m_counter;
    std::int64_t m_frequency;
    bool m_isRunning = false;
    std::int64_t m_startCount = 0;
    std::int64_t m_stopCount = 0;
    int m_accCount = 0;
    std::int64_t m_accMS = 0;
};

}  // namespace qv
