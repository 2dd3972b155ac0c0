/*
 * Checks DateTime. It covers building values from civil fields, rejecting impossible fields with a
 * missing value, fixed and pattern formatting, and parsing of ISO-like text. It also covers serial
 * days counted from 1899-12-30, day and millisecond arithmetic, ordering, and Unix time in the
 * local zone. A default DateTime is missing: it formats as empty text, stays missing under
 * arithmetic and orders before 0001-01-01. Parse accepts the text ToString writes and gives back
 * an equal value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "model/DateTime.h"

namespace qv {
namespace {

TEST(DateTime, RendersFixedPatterns)
{
    // A leap day with 7 ms, so the output shows both the leap-year rule and zero padding of the
    // millisecond field.
    const DateTime t = DateTime::FromCivil(2024, 2, 29, 13, 5, 9, 7);
    ASSERT_FALSE(t.IsMissing());
    EXPECT_EQ(t.ToString(), "2024-02-29 13:05:09");
    EXPECT_EQ(t.ToShortDate(), "2024-02-29");
    EXPECT_EQ(t.ToShortTime(), "13:05");
    EXPECT_EQ(t.ToLongTime(), "13:05:09");
    // In patterns mm is the month, nn the minutes and zzz the milliseconds padded to three digits.
    EXPECT_EQ(t.Format("dd.mm.yyyy hh:nn:ss.zzz"), "29.02.2024 13:05:09.007");
    EXPECT_EQ(DateTime::FromCivil(2024, 1, 1).ToString(), "2024-01-01 00:00:00");
    // Years are padded to four digits; years 1 and 9999 are accepted, while 0 and 10000 below are
    // missing.
    EXPECT_EQ(DateTime::FromCivil(1, 1, 1).ToString(), "0001-01-01 00:00:00");
    EXPECT_EQ(DateTime::FromCivil(9999, 12, 31, 23, 59, 59, 999).Format("yyyy-mm-dd hh:nn:ss.zzz"),
              "9999-12-31 23:59:59.999");
    // A date before the serial-day epoch still reports its year.
    EXPECT_EQ(DateTime::FromCivil(1899, 12, 30).Year(), 1899);
}

TEST(DateTime, OutOfRangeFieldsGiveAMissingValue)
{
    // Each row holds year, month, day, hour, minute, second and millisecond. 2100 is divisible by
    // 100 but not by 400, so it has no 29 February, while 2000 below does.
    const int bad[][7] = {
        {2023, 2, 29, 0, 0, 0, 0}, {2100, 2, 29, 0, 0, 0, 0}, {2024, 13, 1, 0, 0, 0, 0},
        {2024, 0, 1, 0, 0, 0, 0},  {2024, 4, 31, 0, 0, 0, 0}, {2024, 1, 0, 0, 0, 0, 0},
        {2024, 1, 1, 24, 0, 0, 0}, {2024, 1, 1, 0, 60, 0, 0}, {2024, 1, 1, 0, 0, 60, 0},
        {2024, 1, 1, 0, 0, 0, 1000}, {0, 1, 1, 0, 0, 0, 0},   {10000, 1, 1, 0, 0, 0, 0},
    };
    for (const auto& f : bad)
        EXPECT_TRUE(DateTime::FromCivil(f[0], f[1], f[2], f[3], f[4], f[5], f[6]).IsMissing())
            << f[0] << "-" << f[1] << "-" << f[2] << " " << f[3] << ":" << f[4] << ":" << f[5];
    EXPECT_FALSE(DateTime::FromCivil(2000, 2, 29).IsMissing());

    const DateTime missing;
    EXPECT_TRUE(missing.IsMissing());
    EXPECT_EQ(missing.ToString(), "");
    EXPECT_EQ(missing.ToShortTime(), "");
    EXPECT_TRUE(missing.AddDays(3).IsMissing());
    EXPECT_TRUE(missing < DateTime::FromCivil(1, 1, 1));
}

TEST(DateTime, ParsesWhatItWrites)
{
    const std::pair<const char*, const char*> good[] = {
        {"2023-07-14 08:30:15", "2023-07-14 08:30:15.000"},
        {"2023-07-14 08:30:15.250", "2023-07-14 08:30:15.250"},
        {"2023-07-14T08:30:15", "2023-07-14 08:30:15.000"},
        {"2023-07-14 08:30", "2023-07-14 08:30:00.000"},
        {"2023-07-14", "2023-07-14 00:00:00.000"},
        {" 2023-07-14 ", "2023-07-14 00:00:00.000"},
    };
    // The T separator, a missing seconds or time part, and surrounding spaces are all accepted;
    // the missing fields read as zero.
    for (const auto& [text, full] : good) {
        const auto t = DateTime::Parse(text);
        ASSERT_TRUE(t.has_value()) << text;
        EXPECT_EQ(t->Format("yyyy-mm-dd hh:nn:ss.zzz"), full);
    }
    // Rejected inputs are unpadded fields, other separators, an impossible date, a zone suffix, a
    // fraction without three digits, and trailing text.
    for (const char* bad : {"", "2023-7-14", "2023/07/14", "2023-02-30", "2023-07-14 8:30",
                            "2023-07-14 08:30:15Z", "2023-07-14 08:30:15.5", "14.07.2023",
                            "2023-07-14 25:00", "2023-07-14x", "abcd-ef-gh"})
        EXPECT_FALSE(DateTime::Parse(bad).has_value()) << bad;

    const DateTime t = DateTime::FromCivil(1987, 10, 3, 23, 59, 1);
    // ToString output parses back to an equal value.
    EXPECT_EQ(DateTime::Parse(t.ToString()), t);
}

TEST(DateTime, SerialDaysCountFrom1899_12_30)
{
    // 25569 days after the epoch is 1970-01-01, and the .5 in 45000.5 is noon.
    EXPECT_EQ(DateTime::FromSerialDays(0).ToString(), "1899-12-30 00:00:00");
    EXPECT_EQ(DateTime::FromSerialDays(45000.5).ToString(), "2023-03-15 12:00:00");
    EXPECT_EQ(DateTime::FromSerialDays(25569).ToString(), "1970-01-01 00:00:00");
    // Before the epoch the fraction is still the time of day.
    EXPECT_EQ(DateTime::FromSerialDays(-1.25).ToString(), "1899-12-29 06:00:00");
    // NaN and a count far beyond year 9999 give a missing value.
    EXPECT_TRUE(DateTime::FromSerialDays(std::numeric_limits<double>::quiet_NaN()).IsMissing());
    EXPECT_TRUE(DateTime::FromSerialDays(1e300).IsMissing());

    // 36526.999988426 is one second before midnight; 1e-8 day is under a millisecond, so the round
    // trip keeps millisecond precision.
    for (double d : {45000.75, -1.25, 0.0, 36526.999988426})
        EXPECT_NEAR(DateTime::FromSerialDays(d).ToSerialDays(), d, 1e-8) << d;
}

TEST(DateTime, ArithmeticAndOrderFollowTheCivilClock)
{
    const DateTime t = DateTime::FromCivil(2024, 2, 28, 23, 0, 0);
    EXPECT_EQ(t.AddDays(1).ToShortDate(), "2024-02-29");
    EXPECT_EQ(t.AddDays(2).ToShortDate(), "2024-03-01");
    // 3600000 ms is one hour, carrying 23:00 into the leap day.
    EXPECT_EQ(t.AddMilliseconds(3600000).ToString(), "2024-02-29 00:00:00");
    EXPECT_EQ(DateTime::FromCivil(1960, 1, 1).AddDays(-1).ToShortDate(), "1959-12-31");
    EXPECT_TRUE(t < t.AddMilliseconds(1));
    // CivilMilliseconds counts milliseconds of civil time from 1970-01-01 00:00:00.
    EXPECT_EQ(DateTime::FromCivil(1970, 1, 1, 0, 0, 1).CivilMilliseconds(), 1000);
}

TEST(DateTime, UnixTimeUsesTheLocalZone)
{
    // A zone rule written out, so the test needs no time-zone database.
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    // Unix time 0 is 01:00 in this zone. 1690000000 falls in summer time, so it is two hours
    // ahead, and ToUnixTime reverses the shift.
    EXPECT_EQ(DateTime::FromUnixTime(0).ToString(), "1970-01-01 01:00:00");
    EXPECT_EQ(DateTime::FromUnixTime(1690000000).ToString(), "2023-07-22 06:26:40");  // summer
    const DateTime t = DateTime::FromCivil(2023, 7, 22, 6, 26, 40);
    EXPECT_EQ(t.ToUnixTime(), 1690000000);

    const DateTime now = DateTime::Now();
    ASSERT_FALSE(now.IsMissing());
    // Now must agree with the system clock to within two seconds.
    EXPECT_LE(std::llabs(now.ToUnixTime() - std::int64_t(std::time(nullptr))), 2);
}

}  // namespace
}  // namespace qv
