/*
 * Holds a date-time as milliseconds since 1970-01-01 on a zone-free civil clock, plus a validity
 * flag. Each field accessor and formatter turns that count back into calendar fields on demand
 * through CivilFromMs. Constructors build the count through range checks and DaysFromCivil. Local
 * time enters only through localtime_r in Now and FromUnixTime, and leaves only through mktime in
 * ToUnixTime. Serial days are converted by shifting by the fixed day offset between the two
 * epochs. Text goes out through one pattern formatter and comes in through a strict fixed-format
 * parser.
 */
#include "model/DateTime.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>

namespace qv {
namespace {

constexpr std::int64_t kMsPerDay = 86400000;
// Days from 1899-12-30 (serial day 0) to 1970-01-01.
constexpr std::int64_t kSerialEpochOffset = 25569;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // January and February count as months 13 and 14 of the previous year, so a leap day falls at
    // the end of the shifted year. For 2000-03-01: era 5, yoe 0, doy 0, doe 0, and the result is 5
    // * 146097 - 719468 = 11017 days.
    y -= m <= 2;
    // Floor division for negative years keeps era boundaries on multiples of 400.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

struct Civil {
    int year, month, day, hour, minute, second, millisecond;
};

Civil CivilFromMs(std::int64_t ms)
{
    // Floors toward minus infinity, so the time of day is never negative. For ms = -1 this gives
    // days -1 and rest 86399999, which is 23:59:59.999 of 1969-12-31.
    std::int64_t days = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
    std::int64_t rest = ms - days * kMsPerDay;
    // Moves the origin to 0000-03-01, the same shifted calendar that DaysFromCivil uses.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = unsigned(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so values 10 and 11 are January and February of the next civil
    // year; that is why (m <= 2) is added to the year below.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    Civil c;
    c.year = int(std::int64_t(yoe) + era * 400 + (m <= 2));
    c.month = int(m);
    c.day = int(d);
    c.hour = int(rest / 3600000);
    rest %= 3600000;
    c.minute = int(rest / 60000);
    rest %= 60000;
    c.second = int(rest / 1000);
    c.millisecond = int(rest % 1000);
    return c;
}

bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `m` must be 1..12 or the table is read out of bounds; FromCivil checks the month before it
    // calls this.
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

DateTime FromTm(const std::tm& t, int millisecond)
{
    // tm_sec can be 60 on a leap second, which FromCivil rejects; clamping to 59 keeps the result
    // valid.
    return DateTime::FromCivil(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                               std::min(t.tm_sec, 59), millisecond);
}

void AppendPadded(std::string& out, int value, int width)
{
    char buf[16];
    // Converts the magnitude and writes the sign before the zero padding, so -5 at width 2 becomes
    // "-05".
    auto r = std::to_chars(buf, buf + sizeof buf, value < 0 ? -value : value);
    if (value < 0)
        out += '-';
    // Padding only adds characters; a value with more digits than `width` is never cut.
    for (int n = int(r.ptr - buf); n < width; ++n)
        out += '0';
    out.append(buf, r.ptr);
}

// Reads exactly `width` digits at `pos`.
bool ReadDigits(std::string_view text, size_t& pos, int width, int& value)
{
    // `pos` moves only when all digits are read, so a failed read leaves it at the start of the
    // field.
    if (pos + size_t(width) > text.size())
        return false;
    value = 0;
    for (int i = 0; i < width; ++i) {
        const char c = text[pos + size_t(i)];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    pos += size_t(width);
    return true;
}

bool Expect(std::string_view text, size_t& pos, char c)
{
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

}  // namespace

DateTime DateTime::FromCivil(int year, int month, int day, int hour, int minute, int second,
                             int millisecond)
{
    DateTime t;
    // Short-circuit order matters here: DaysInMonth is reached only after the month has passed the
    // 1..12 check. This check also rejects 29 February in years that are not leap years.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || millisecond < 0 || millisecond > 999)
        return t;
    // Example: 1970-01-02 01:00 gives 1 * 86400000 + 3600000 = 90000000.
    t.m_ms = DaysFromCivil(year, unsigned(month), unsigned(day)) * kMsPerDay +
             std::int64_t(hour) * 3600000 + std::int64_t(minute) * 60000 +
             std::int64_t(second) * 1000 + millisecond;
    t.m_valid = true;
    return t;
}

DateTime DateTime::Now()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    std::tm t{};
    // Floors to whole seconds so the remainder passed on is 0..999 also before 1970. For ms =
    // -1500 this gives secs -2 and 500 ms.
    const std::time_t secs = std::time_t(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    // A time that localtime_r cannot convert gives a missing value.
    if (!::localtime_r(&secs, &t))
        return {};
    return FromTm(t, int(ms - std::int64_t(secs) * 1000));
}

DateTime DateTime::FromUnixTime(std::int64_t secondsUtc)
{
    std::tm t{};
    const std::time_t secs = std::time_t(secondsUtc);
    if (!::localtime_r(&secs, &t))
        return {};
    return FromTm(t, 0);
}

DateTime DateTime::FromSerialDays(double days)
{
    // The whole part counts days; the fraction is the time of day also for
    // dates before the epoch (-1.25 is 1899-12-29 06:00).
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return {};
    // The bound checked just above keeps whole * kMsPerDay near 2.6e14 at most, well inside int64.
    // The year check below then sets the real range.
    const double whole = std::trunc(days);
    // The fraction is taken as an absolute value and always added forward from the start of the
    // shifted whole day. This is how the negative serial form carries the time of day.
    const double fraction = std::fabs(days - whole);
    std::int64_t ms = std::int64_t(whole - kSerialEpochOffset) * kMsPerDay +
                      std::llround(fraction * double(kMsPerDay));
    DateTime t;
    t.m_ms = ms;
    t.m_valid = true;
    // m_valid has to be set before this call, because Year returns 0 for a missing value.
    const int year = t.Year();
    if (year < 1 || year > 9999)
        return {};
    return t;
}

int DateTime::Year() const { return m_valid ? CivilFromMs(m_ms).year : 0; }
int DateTime::Month() const { return m_valid ? CivilFromMs(m_ms).month : 0; }
int DateTime::Day() const { return m_valid ? CivilFromMs(m_ms).day : 0; }
int DateTime::Hour() const { return m_valid ? CivilFromMs(m_ms).hour : 0; }
int DateTime::Minute() const { return m_valid ? CivilFromMs(m_ms).minute : 0; }
int DateTime::Second() const { return m_valid ? CivilFromMs(m_ms).second : 0; }
int DateTime::Millisecond() const { return m_valid ? CivilFromMs(m_ms).millisecond : 0; }

double DateTime::ToSerialDays() const
{
    if (!m_valid)
        return 0;
    // Uses the same floor division as CivilFromMs, so the time part below lies in [0, 1).
    const std::int64_t floorDays =
        m_ms >= 0 ? m_ms / kMsPerDay : -((-m_ms + kMsPerDay - 1) / kMsPerDay);
    const double day = double(floorDays + kSerialEpochOffset);
    const double time = double(m_ms - floorDays * kMsPerDay) / double(kMsPerDay);
    // Before the epoch the time of day is subtracted from the (negative) day.
    return day < 0 ? day - time : day + time;
}

std::int64_t DateTime::ToUnixTime() const
{
    if (!m_valid)
        return 0;
    const Civil c = CivilFromMs(m_ms);
    std::tm t{};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    // -1 lets mktime decide whether daylight saving applies to this local time.
    t.tm_isdst = -1;
    return std::int64_t(::mktime(&t));
}

std::string DateTime::ToString() const { return Format("yyyy-mm-dd hh:nn:ss"); }
std::string DateTime::ToShortDate() const { return Format("yyyy-mm-dd"); }
std::string DateTime::ToShortTime() const { return Format("hh:nn"); }
std::string DateTime::ToLongTime() const { return Format("hh:nn:ss"); }

std::string DateTime::Format(std::string_view pattern) const
{
    if (!m_valid)
        return {};
    const Civil c = CivilFromMs(m_ms);
    std::string out;
    out.reserve(pattern.size() + 4);
    // Tokens match from left to right, with the longer ones tried first. Text that matches no
    // token, such as a lone "y", is copied as it stands, so "mmm" gives the month followed by a
    // literal "m".
    for (size_t i = 0; i < pattern.size();) {
        const std::string_view rest = pattern.substr(i);
        if (rest.substr(0, 4) == "yyyy") {
            AppendPadded(out, c.year, 4);
            i += 4;
        } else if (rest.substr(0, 3) == "zzz") {
            AppendPadded(out, c.millisecond, 3);
            i += 3;
        } else if (rest.substr(0, 2) == "mm") {
            AppendPadded(out, c.month, 2);
            i += 2;
        } else if (rest.substr(0, 2) == "dd") {
            AppendPadded(out, c.day, 2);
            i += 2;
        } else if (rest.substr(0, 2) == "hh") {
            AppendPadded(out, c.hour, 2);
            i += 2;
        } else if (rest.substr(0, 2) == "nn") {
            AppendPadded(out, c.minute, 2);
            i += 2;
        } else if (rest.substr(0, 2) == "ss") {
            AppendPadded(out, c.second, 2);
            i += 2;
        } else {
            out += pattern[i++];
        }
    }
    return out;
}

std::optional<DateTime> DateTime::Parse(std::string_view text)
{
    // Only blanks and tabs are trimmed; other whitespace makes the text fail.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    if (!ReadDigits(text, pos, 4, year) || !Expect(text, pos, '-') ||
        !ReadDigits(text, pos, 2, month) || !Expect(text, pos, '-') ||
        !ReadDigits(text, pos, 2, day))
        return std::nullopt;
    // The time part is optional and must start with a single blank or "T".
    if (pos < text.size()) {
        if (text[pos] != ' ' && text[pos] != 'T')
            return std::nullopt;
        ++pos;
        if (!ReadDigits(text, pos, 2, hour) || !Expect(text, pos, ':') ||
            !ReadDigits(text, pos, 2, minute))
            return std::nullopt;
        // Seconds may follow the minutes, and milliseconds only follow seconds. "2024-01-01
        // 10:20.123" therefore fails, because "." is not ":".
        if (pos < text.size()) {
            if (!Expect(text, pos, ':') || !ReadDigits(text, pos, 2, second))
                return std::nullopt;
            if (pos < text.size() &&
                (!Expect(text, pos, '.') || !ReadDigits(text, pos, 3, ms)))
                return std::nullopt;
        }
        // Catches anything left after the last field read, such as a fourth millisecond digit.
        if (pos != text.size())
            return std::nullopt;
    }
    // The text format is checked above; the range check happens only here, so "2023-02-30" is well
    // formed but gives no value.
    const DateTime t = FromCivil(year, month, day, hour, minute, second, ms);
    if (t.IsMissing())
        return std::nullopt;
    return t;
}

DateTime DateTime::AddMilliseconds(std::int64_t ms) const
{
    // A missing value stays missing. A valid result is not range-checked after the shift.
    if (!m_valid)
        return *this;
    DateTime t = *this;
    t.m_ms += ms;
    return t;
}

}  // namespace qv
