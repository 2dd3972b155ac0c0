/*
 * Exercises the acquisition-settings lookups: name lookups limited to the entries in use, number
 * reads that report failures and fall back to zero, and the IP-window helpers that read a
 * blank-separated list whose first number is the delay. The fixture captures every shown message
 * through a scoped notifier and every logged error through scoped app errors, so each test can
 * check both what was shown and what was logged. Messages raised while a TMessageBatch is alive
 * are merged into one shown text when the batch ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/AcqSettings.h"
#include "model/Errors.h"
#include "model/MessageBatch.h"
#include "support/RecordingNotifier.h"

namespace qv {
namespace {

using Texts = std::vector<std::string>;

class AcqSettingsTest : public ::testing::Test {
protected:
    test::RecordingNotifier notifier;
    ScopedNotifier scopedNotifier{notifier};
    ScopedAppErrors errors;

    // Copies the logged texts in log order so that a whole list can be compared in one
    // expectation.
    Texts ErrorTexts()
    {
        Texts out;
        for (int i = 0; i < errors.Errors().Count(); ++i)
            out.push_back(errors.Errors().Item(i)->Text);
        return out;
    }
};

// Sets nSettings to the number of entries because lookups only search the first nSettings entries.
TAcqSettings Settings(std::vector<TGenericSetting> entries)
{
    TAcqSettings s;
    s.nSettings = int(entries.size());
    s.AcqSetup = std::move(entries);
    return s;
}

TEST_F(AcqSettingsTest, LookUpByExactNameTakesTheFirstMatch)
{
    const TAcqSettings s = Settings({{"Acq_TimeSec", "1.5"},
                                     {"acq_delaysec", "9"},
                                     {"Acq_DelaySec", "0.25"},
                                     {"Acq_DelaySec", "7"},
                                     {"MeasureMode", "abc"}});
    // Matching is exact in letter case and the first match wins, so "acq_delaysec" is passed over
    // and the later "7" is never reached.
    EXPECT_EQ(GetAcqSetting(s, "Acq_DelaySec"), "0.25");
    EXPECT_EQ(GetAcqSetting(s, "ACQ_TIMESEC"), "");
    EXPECT_EQ(GetAcqSetting(TAcqSettings{}, "Acq_TimeSec"), "");
    EXPECT_EQ(GetAcqSettingValue(s, "Acq_TimeSec"), 1.5);
    EXPECT_EQ(GetAcqSettingValue(s, "Acq_DelaySec"), 0.25);
    // Successful lookups show nothing, and neither does a text lookup that finds nothing; only the
    // numeric read reports a miss.
    EXPECT_TRUE(notifier.Messages.empty());

    // Entries beyond the count in use are not settings, and a count beyond
    // the entries reads nothing that is not there.
    TAcqSettings partial = s;
    partial.nSettings = 1;
    EXPECT_EQ(GetAcqSetting(partial, "Acq_DelaySec"), "");
    partial.nSettings = 99;
    EXPECT_EQ(GetAcqSetting(partial, "MeasureMode"), "abc");
}

TEST_F(AcqSettingsTest, AValueThatDoesNotReadIsReportedAndGivesZero)
{
    const TAcqSettings s = Settings({{"MeasureMode", "abc"}, {"BaseFreqHz", ""}, {"SampleRateHz", "1,5"}});
    // A word, an empty text, a decimal comma and a missing name all read as 0, and each one is
    // reported once.
    for (const char* name : {"MeasureMode", "BaseFreqHz", "SampleRateHz", "IP_OffTimeSec"})
        EXPECT_EQ(GetAcqSettingValue(s, name), 0) << name;
    const Texts expected{"Error reading MeasureMode", "Error reading BaseFreqHz", "Error reading SampleRateHz",
                         "Error reading IP_OffTimeSec"};
    // Each failure is both shown and logged, in the order of the calls.
    EXPECT_EQ(notifier.Texts(), expected);
    EXPECT_EQ(ErrorTexts(), expected);
}

TEST_F(AcqSettingsTest, AMissingSettingInEverySessionIsShownOnceForTheOperation)
{
    const TSessionsAcqSettings sessions(50, Settings({{"Acq_TimeSec", "1"}}));
    {
        // The batch has to end before the check because its merged text is shown when it is
        // destroyed; the log still holds one entry per failure.
        TMessageBatch batch;
        for (const TAcqSettings& s : sessions)
            EXPECT_EQ(GetAcqSettingValue(s, "IP_OffTimeSec"), 0);
    }
    EXPECT_EQ(notifier.Texts(), Texts{"Error reading IP_OffTimeSec (50 times)"});
    EXPECT_EQ(errors.Errors().Count(), 50);
}

TEST_F(AcqSettingsTest, WindowList)
{
    // A double blank, tabs and a line end from the database are separators
    // like a single blank.
    for (const char* list : {"0.01 0.02 0.04 0.08", "  0.01  0.02\t0.04 \t 0.08\r\n", "\t0.01 0.02 0.04 0.08 "}) {
        SCOPED_TRACE(list);
        // The first number is the delay, so four numbers make three windows; index 0 reads the
        // delay and index 3 reads the last window.
        EXPECT_EQ(CountIPWindows(list), 3);
        EXPECT_EQ(GetIPWindowTime(list, 0), 0.01);
        EXPECT_EQ(GetIPWindowTime(list, 2), 0.04);
        EXPECT_EQ(GetIPWindowTime(list, 3), 0.08);
        // A sum runs from the first index to the last, both included: 1..2 gives 0.02 + 0.04. A
        // last index past the end is cut back to the list, so 0..99 gives 0.15, and a reversed
        // range gives 0.
        EXPECT_DOUBLE_EQ(SumIPWindowTimes(list, 1, 2), 0.06);
        EXPECT_DOUBLE_EQ(SumIPWindowTimes(list, 0, 99), 0.15);
        EXPECT_EQ(SumIPWindowTimes(list, 2, 1), 0);
        EXPECT_EQ(GetIPWindowTimes(list), (std::vector<double>{0.01, 0.02, 0.04, 0.08}));
    }
    EXPECT_TRUE(notifier.Messages.empty());
    EXPECT_EQ(errors.Errors().Count(), 0);

    // Only the delay, or nothing at all.
    EXPECT_EQ(CountIPWindows("0.01"), 0);
    EXPECT_EQ(CountIPWindows(" "), 0);
    EXPECT_TRUE(GetIPWindowTimes("").empty());
    EXPECT_EQ(SumIPWindowTimes("", 0, 5), 0);
    EXPECT_TRUE(notifier.Messages.empty());
}

TEST_F(AcqSettingsTest, AWindowBeyondTheListIsZeroWithANotice)
{
    // Not the length of the last window, which would pass for this one's.
    struct Case {
        const char* list;
        int index;
    };
    for (Case c : {Case{"0.01 0.02 0.04 0.08", 4}, Case{"0.01 0.02 0.04 0.08", 5}, Case{"0.01 0.02", -1},
                   Case{"", 0}}) {
        SCOPED_TRACE(c.index);
        // Each case is logged as a notice and nothing is shown.
        EXPECT_EQ(GetIPWindowTime(c.list, c.index), 0);
    }
    EXPECT_TRUE(notifier.Messages.empty());
    ASSERT_EQ(errors.Errors().Count(), 4);
    EXPECT_EQ(errors.Errors().Item(0)->Text,
              "IP-window time no: 4 is not in the IP-window list \"0.01 0.02 0.04 0.08\"; 0 is used");
    EXPECT_EQ(errors.Errors().Item(0)->Severity, eErrSevNotice);
}

TEST_F(AcqSettingsTest, ANumberThatDoesNotReadStopsTheWalk)
{
    struct Case {
        const char* list;
        int count;
        Texts countTexts;
        double time2;  // GetIPWindowTime(list, 2)
        Texts timeTexts;
        double sum;  // SumIPWindowTimes(list, 0, 1)
        std::vector<double> times;
    };
    const Texts timesError{"Error reading IP-window times"};
    const Case cases[] = {
        {"0.01 x 0.04 0.08", 1, {"Error reading IP-window no 1"}, 0.01, {"Error reading IP-window time no: 1"},
         0.01, {0.01}},
        {"0.01 0.02 0,04 0.08", 2, {"Error reading IP-window no 2"}, 0.02, {"Error reading IP-window time no: 2"},
         0.03, {0.01, 0.02}},
        // The last number is not needed to count the windows.
        {"0.01 0.02 x", 2, {}, 0.02, {"Error reading IP-window time no: 2"}, 0.03, {0.01, 0.02}},
        {"nan 0.02", 0, {"Error reading IP-window no 0"}, 0, {"Error reading IP-window time no: 0"}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        notifier.Messages.clear();
        EXPECT_EQ(CountIPWindows(c.list), c.count);
        EXPECT_EQ(notifier.Texts(), c.countTexts);

        notifier.Messages.clear();
        // The walk stops at the first number it cannot read and reports that number's index; the
        // value returned is the one the walk had reached, for example 0.01 for "0.01 x 0.04 0.08".
        EXPECT_EQ(GetIPWindowTime(c.list, 2), c.time2);
        EXPECT_EQ(notifier.Texts(), c.timeTexts);

        notifier.Messages.clear();
        EXPECT_DOUBLE_EQ(SumIPWindowTimes(c.list, 0, 1), c.sum);
        EXPECT_EQ(GetIPWindowTimes(c.list), c.times);
        // The sum and the full read each report one text, even when the bad number lies outside
        // the summed range, as the third case shows.
        EXPECT_EQ(notifier.Texts(), (Texts{timesError[0], timesError[0]}));
    }
}

}  // namespace
}  // namespace qv
