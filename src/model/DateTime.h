#pragma once
// A local civil date and time with millisecond resolution, or "missing".
// Rendered and parsed with fixed patterns only, never the user's locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

class DateTime {
public:
    // A missing value (a database NULL, an unreadable time).
    DateTime() = default;

    // Out-of-range fields give a missing value.
    static DateTime FromCivil(int year, int month, int day, int hour = 0, int minute = 0,
                              int second = 0, int millisecond = 0);
    // The current local time.
    static DateTime Now();
    // Local civil time of a Unix time (seconds since 1970 UTC).
    static DateTime FromUnixTime(std::int64_t secondsUtc);
    // The serial day number used by spreadsheets and many Windows programs:
    // days since 1899-12-30, the fraction giving the time of day.
    static DateTime FromSerialDays(double days);

    bool IsMissing() const { return !m_valid; }

    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    int Millisecond() const;

    // Milliseconds since 1970-01-01 00:00 of the same civil clock (no zone).
    std::int64_t CivilMilliseconds() const { return m_ms; }
    double ToSerialDays() const;
    // The Unix time of this local civil time (interpreted in the local zone).
    std::int64_t ToUnixTime() const;

    // "yyyy-mm-dd hh:mm:ss"; empty when missing.
    std::string ToString() const;
    // "yyyy-mm-dd"; empty when missing.
    std::string ToShortDate() const;
    // "hh:mm"; empty when missing.
    std::string ToShortTime() const;
    // "hh:mm:ss"; empty when missing.
    std::string ToLongTime() const;
    // Any pattern of the letters yyyy, mm, dd, hh, nn (minutes), ss, zzz
    // (milliseconds); other characters are copied. Empty when missing.
    std::string Format(std::string_view pattern) const;

    // Reads "yyyy-mm-dd hh:mm:ss", "yyyy-mm-dd hh:mm:ss.zzz", "yyyy-mm-ddThh:mm:ss",
    // "yyyy-mm-dd hh:mm" and "yyyy-mm-dd"; anything else gives no value.
    static std::optional<DateTime> Parse(std::string_view text);

    DateTime AddMilliseconds(std::int64_t ms) const;
    DateTime AddDays(int days) const { return AddMilliseconds(std::int64_t(days) * 86400000); }

    friend bool operator==(const DateTime&, const DateTime&) = default;
    friend bool operator<(const DateTime& a, const DateTime& b)
    {
        return a.m_valid != b.m_valid ? !a.m_valid : a.m_ms < b.m_ms;
    }

private:
    std::int64_t m_ms = 0;
    bool m_valid = false;
};

}  // namespace qv
