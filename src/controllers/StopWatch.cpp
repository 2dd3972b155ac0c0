/*
 * Measures the time between Start and Stop by reading a tick source. By default the source is the
 * steady clock's raw tick count, and its ticks per second are taken from the clock's period.
 * ElapsedMillisecs converts the tick difference to milliseconds. Elapsed formats those
 * milliseconds as days and clock time, and Accumulate adds them to a running total and count. The
 * elapsed values read the stored start and stop readings, so they describe the last completed
 * Start/Stop pair, not a running interval.
 */
#include "controllers/StopWatch.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <utility>

namespace qv {

namespace {

std::int64_t steadyTicks()
{
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

constexpr std::int64_t steadyFrequency()
{
    using Period = std::chrono::steady_clock::period;
    // With a period of 1/den seconds, den is the number of ticks per second. A clock whose period
    // numerator is not 1 would stop the build here instead of giving a wrong frequency.
    static_assert(Period::num == 1, "the monotonic clock ticks in fractions of a second");
    return Period::den;
}

// Two-digit field with a leading zero.
void appendTwoDigits(std::string& out, std::int64_t value)
{
    // Only the last two digits are written, so callers pass values below 100; the hours in Elapsed
    // are under 24 because whole days are split off first.
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

void appendNumber(std::string& out, std::int64_t value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace

TStopWatch::TStopWatch(bool pbStartOnCreate) : TStopWatch(pbStartOnCreate, steadyTicks, steadyFrequency()) {}

// A non-positive frequency falls back to 1000, so ElapsedMillisecs never divides by zero.
TStopWatch::TStopWatch(bool pbStartOnCreate, TickSource counter, std::int64_t frequency)
    : m_counter(std::move(counter)), m_frequency(frequency > 0 ? frequency : 1000)
{
    if (pbStartOnCreate)
        Start();
}

void TStopWatch::Start()
{
    m_startCount = m_counter();
    m_isRunning = true;
}

void TStopWatch::Stop()
{
    m_stopCount = m_counter();
    m_isRunning = false;
}

void TStopWatch::Accumulate()
{
    m_accMS += ElapsedMillisecs();
    ++m_accCount;
}

std::int64_t TStopWatch::ElapsedMillisecs() const
{
    // ticks * 1000 / frequency without overflowing for long intervals on a
    // nanosecond counter.
    const std::int64_t ticks = ElapsedTicks();
    // Whole seconds and the remainder are scaled separately. For example, 2,500,000,000 ticks at
    // 1,000,000,000 per second give 2 * 1000 + 500,000,000 * 1000 / 1,000,000,000 = 2500.
    return ticks / m_frequency * 1000 + ticks % m_frequency * 1000 / m_frequency;
}

std::string TStopWatch::Elapsed() const
{
    constexpr std::int64_t msPerDay = 86'400'000;
    const std::int64_t ms = ElapsedMillisecs();
    const std::int64_t days = ms / msPerDay;
    const std::int64_t rest = std::llabs(ms % msPerDay);

    std::string out;
    appendNumber(out, days);
    out += " days, ";
    appendTwoDigits(out, rest / 3'600'000);
    out += ':';
    appendTwoDigits(out, rest / 60'000 % 60);
    out += ':';
    appendTwoDigits(out, rest / 1000 % 60);
    out += '.';
    // The milliseconds are not padded, so 1500 ms ends in ".500" but 2005 ms ends in ".5".
    appendNumber(out, rest % 1000);
    return out;
}

}  // namespace qv
