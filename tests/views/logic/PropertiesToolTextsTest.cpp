/*
 * Tests the text builders behind the properties tool. Session acquisition settings become label
 * values in their units, plus extra rows for IP windows and borehole logging. Measurement log
 * entries become tab-separated lines with computed tab stops, stations become grid rows and map
 * addresses, and position arrays become extent texts. Settings builds a TAcqSettings from
 * name/value pairs, Slot finds a label's index in kSessionValueLabels, and Names flattens extra
 * rows into comparable strings. SessionSettingTexts takes the settings pointer, a task code and a
 * spacing. The tests show that code 1001 adds the borehole rows and that the spacing scales the
 * step distances.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/Errors.h"
#include "model/WebMap.h"
#include "support/RecordingNotifier.h"
#include "views/logic/PropertiesToolTexts.h"

namespace qv {
namespace {

TAcqSettings Settings(std::vector<TGenericSetting> list)
{
    TAcqSettings s;
    // nSettings is kept equal to the size of AcqSetup.
    s.nSettings = static_cast<int>(list.size());
    s.AcqSetup = std::move(list);
    return s;
}

std::size_t Slot(const char* label)
{
    for (std::size_t i = 0; i < kSessionValueLabels.size(); ++i) {
        if (std::string_view(kSessionValueLabels[i]) == label)
            return i;
    }
    // A label absent from kSessionValueLabels maps to one past its end, so Values holds one slot
    // more than that list has labels.
    return kSessionValueLabels.size();  // lblLoadVariationMargin
}

TEST(SessionSettingTexts, ConvertsEachSettingToItsUnit)
{
    struct Case {
        const char* setting;
        const char* value;
        const char* label;
        const char* shown;
    };
    // Worked conversions: 0.0123 becomes 1.23 %, 0.0012345678 A becomes 1.234568 mA, 2 A becomes
    // 2000 mA, 25000 Ohm becomes 25 kOhm, and a margin of 1.25 becomes the 25 % above 1.
    const Case cases[] = {
        {"MeasureMode", "6", "lblMeasureMode", "RES/IP100"},
        {"MeasureMode", "4", "lblMeasureMode", "Illegal measure mode value: 4"},
        {"StackLimitsLow", "2", "lblMinStackings", "2"},
        {"ErrorLimit", "0.0123", "lblErrorLimit", "1.23 %"},
        {"Acq_DelaySec", "0.3", "lblDelayTime", "0.3 s"},
        {"Fullwaveform", "0", "lblFullWaveform", "No"},
        {"Fullwaveform", "1", "lblFullWaveform", "Yes"},
        {"BaseFreqHz", "50", "lblPowerLineFreq", "50 Hz"},
        {"CurrentLimitLowAmpere", "0.0012345678", "lblMinCurrent", "1.234568 mA"},
        {"CurrentLimitHighAmpere", "2", "lblMaxCurrent", "2000 mA"},
        {"PowerLimitHighWatt", "250", "lblMaxPower", "250 W"},
        {"VoltageLimitHighVolt", "600", "lblMaxOuputVoltage", "600 V"},
        {"ElectrodeTest", "0", "lblElectrodeTest", "No"},
        {"ElectrodeTest", "1", "lblElectrodeTest", "Focus One"},
        {"ElectrodeResistanceBadLimitHighOhm", "25000", "lblFailedElectrode", "25 kOhm"},
        {"ElectrodeResistanceBadLimitLowOhm", "1500", "lblBadElectrode", "1.5 kOhm"},
        {"ElectrodeTestCurrentAmpere", "0.005", "lblTestCurrent", "5 mA"},
        {"MarginLimitHigh", "1.25", "lblLoadVariationMargin", "25 %"},
        // Missing or unreadable numbers show "--", never a message.
        {"MeasureMode", "", "lblMeasureMode", "--"},
        {"ErrorLimit", "abc", "lblErrorLimit", "--"},
        {"CurrentLimitLowAmpere", "0,5", "lblMinCurrent", "--"},
        {"MarginLimitHigh", "nan", "lblLoadVariationMargin", "--"},
    };
    // The scoped notifier catches any user message raised during conversion, so the check after
    // the loop proves that bad input only shows "--".
    test::RecordingNotifier notifier;
    ScopedNotifier scoped(notifier);
    for (const Case& c : cases) {
        const TAcqSettings s = Settings({{c.setting, c.value}});
        const TSessionSettingTexts t = SessionSettingTexts(&s, 3, 0);
        EXPECT_EQ(t.Values[Slot(c.label)], c.shown) << c.setting << " = " << c.value;
    }
    EXPECT_TRUE(notifier.Messages.empty());

    // Null settings give "--" in every value slot and no extra rows, even with the borehole task
    // code.
    const TSessionSettingTexts none = SessionSettingTexts(nullptr, 1001, 1);
    for (const std::string& v : none.Values)
        EXPECT_EQ(v, "--");
    EXPECT_TRUE(none.ExtraRows.empty());
    EXPECT_FALSE(none.ShowIPWindows);
}

// A nameless cell becomes "_", so spacer cells keep their positions in the compared rows.
std::vector<std::vector<std::string>> Names(const TSessionSettingTexts& t)
{
    std::vector<std::vector<std::string>> rows;
    for (const TSettingRow& r : t.ExtraRows) {
        rows.emplace_back();
        for (const TSettingCell& c : r.Cells)
            rows.back().push_back(c.Name.empty() ? "_" : c.Name + "=" + c.Text);
    }
    return rows;
}

TEST(SessionSettingTexts, IPModesListTheWindowsFourToARow)
{
    // The window list is split on spaces and tabs. Its first item is the IP delay time, and the
    // rest are windows numbered from 1, four to a row. The trailing "x" becomes window 10.
    const TAcqSettings s = Settings({{"MeasureMode", "1"},
                                     {"IP_OffTimeSec", "0.5"},
                                     {"IP_WindowSecList", "0.01 0.02\t0.03 0.04 0.05 0.06 0.07 0.08 0.09 0.1 x"}});
    const TSessionSettingTexts t = SessionSettingTexts(&s, 3, 1);
    EXPECT_TRUE(t.ShowIPWindows);
    const auto rows = Names(t);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"lblIPMinimumOffTime=IP Minimum Off Time:",
                                                 "lblIPMinimumOffTimeValue=0.5 s"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"lblIPDelayTime=IP Delay Time:", "lblIPDelayTimeValue=0.01 s"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{
                           "lblIntTimeIPWindows=Integration Time (s) for IP Windows", "lblWindow1=Window 1:",
                           "lblWindow1Value=0.02", "lblWindow2=2:", "lblWindow2Value=0.03", "lblWindow3=3:",
                           "lblWindow3Value=0.04", "lblWindow4=4:", "lblWindow4Value=0.05"}));
    // Nine cells: one leading cell, then a label/value pair for each of windows 5 to 8.
    EXPECT_EQ(rows[3].size(), 9u);
    EXPECT_EQ(rows[3][1], "lblWindow5=5:");
    // A list item that is no number is still shown, as text.
    EXPECT_EQ(rows[4], (std::vector<std::string>{"_", "lblWindow9=9:", "lblWindow9Value=0.1", "lblWindow10=10:",
                                                 "lblWindow10Value=x"}));

    // Resistivity mode: no IP rows.
    const TAcqSettings res = Settings({{"MeasureMode", "2"}, {"IP_WindowSecList", "0.01 0.02"}});
    // Mode 2 gives no IP rows even when a window list is present.
    EXPECT_TRUE(SessionSettingTexts(&res, 3, 1).ExtraRows.empty());
}

TEST(SessionSettingTexts, BoreholeTasksAddLoggingRowsAndStepDistances)
{
    // LogTemperature 1 shows Up and 0 shows Down. BoreholeStepDown 4 times the spacing 0.5 gives
    // 2. The unreadable "x" shows "--".
    const TAcqSettings s = Settings({{"MeasureMode", "2"},
                                     {"LogTemperature", "1"},
                                     {"LogSelfPotential", "0"},
                                     {"BoreholeStepDown", "4"},
                                     {"BoreholeStepUp", "x"}});
    const TSessionSettingTexts t = SessionSettingTexts(&s, 1001, 0.5);
    const auto rows = Names(t);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0][1], "lblTemperatureValue=Up");
    EXPECT_EQ(rows[1][1], "lblSelfPotentialValue=Down");
    // Fluid resistivity has no setting here and shows Down.
    EXPECT_EQ(rows[5], (std::vector<std::string>{"lblFluidResistivity=Fluid Resistivity", "lblFluidResistivityValue=Down"}));
    EXPECT_EQ(rows[6][1], "lblStepDownDistanceValue=2");
    EXPECT_FALSE(t.ExtraRows[6].Cells[1].Emphasised);
    EXPECT_EQ(rows[7][1], "lblStepUpDistanceValue=--");

    const TAcqSettings empty = Settings({{"MeasureMode", "2"}});
    const TSessionSettingTexts e = SessionSettingTexts(&empty, 1001, 0.5);
    ASSERT_EQ(e.ExtraRows.size(), 8u);
    // With no step settings the step-distance cell reads "Not Available" and is emphasised, unlike
    // a converted number.
    EXPECT_EQ(e.ExtraRows[6].Cells[1].Text, "Not Available");
    EXPECT_TRUE(e.ExtraRows[6].Cells[1].Emphasised);
    // An IP borehole task shows both.
    const TAcqSettings ip = Settings({{"MeasureMode", "6"}, {"IP_WindowSecList", "0.01 0.02"}});
    // Three IP rows (off time, delay time and one window row for "0.02") plus the eight borehole
    // rows.
    EXPECT_EQ(SessionSettingTexts(&ip, 1001, 0.5).ExtraRows.size(), 3u + 8u);
}

TEST(MeasurementLog, LinesLineUpUnderTheHeader)
{
    EXPECT_EQ(MeasurementLogHeader(),
              "Time\t\t\tLatitude\t\tLongitude\t\tPos.Quality\tSource Type\tMeasID\tDescription");
    // Fields in order: time, latitude, longitude, position quality, source type, measurement id,
    // description. The latitude is shortened to 59.32931, and CR and LF each become a space.
    TTaskLog e{"2026-05-14 10:00:00", 59.329312345, 18.0686, 2, "Operator1", 17, "first\r\nsecond"};
    EXPECT_EQ(MeasurementLogLine(e),
              "2026-05-14 10:00:00\t59.32931\t\t18.0686\t\t2\t\tOperator1\t\t17\tfirst  second");
    // The ten-character source type is followed by one TAB, where the nine-character one got two.
    e.sourceType = "Instrument";
    e.description = "a\tb";
    EXPECT_EQ(MeasurementLogLine(e), "2026-05-14 10:00:00\t59.32931\t\t18.0686\t\t2\t\tInstrument\t17\ta\tb");
    // Two entries plus the header line.
    EXPECT_EQ(MeasurementLogLines({e, e}).size(), 3u);
}

// Tab stops of a monospaced font, one unit a character: every field of a
// column starts at one x, however many TABs its line writes before it.
TEST(MeasurementLog, TabStopsPutEveryFieldOfAColumnAtOneX)
{
    // MeasurementLog puts the header first, so entry lines start at index 1.
    const std::vector<TLogLine> lines = MeasurementLog({
        {"2026-05-14 09:30:00", 0, 0, 0, "System", 0, "Task started"},
        {"2026-05-14 09:59:59", 59.329312345, 18.068612345, 12, "Measurement", 200, "Measurement done"},
        {"2026-05-14 10:10:00", -33.9, -151.25, 2, "Remote control", 7, "Paused"},
    });
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].Text(), "2026-05-14 09:30:00\t0\t\t0\t\t0\t\tSystem\t\t0\tTask started");
    EXPECT_EQ(lines[0].Text(), MeasurementLogHeader());

    // One width unit per character, as in a monospaced font.
    const auto width = [](std::string_view text) { return double(text.size()); };
    // The gap of 2 is the space left after a column's widest text, and LogTabStops returns one
    // list of stops per line.
    const auto stops = LogTabStops(lines, width, 2);
    ASSERT_EQ(stops.size(), lines.size());
    // Where each field starts when the line is laid out with its stops.
    auto fieldStarts = [&](std::size_t l) {
        std::vector<double> starts;
        double x = 0;
        std::size_t stop = 0;
        bool afterTab = true;
        for (const char c : lines[l].Text()) {
            if (c == '\t') {
                while (stop < stops[l].size() && stops[l][stop] <= x)
                    ++stop;
                EXPECT_LT(stop, stops[l].size()) << "a TAB past the last stop, line " << l;
                if (stop < stops[l].size())
                    x = stops[l][stop];
                afterTab = true;
                continue;
            }
            if (afterTab && starts.size() < kLogFieldCount)
                starts.push_back(x);
            afterTab = false;
            x += 1;
        }
        return starts;
    };
    const std::vector<double> header = fieldStarts(0);
    ASSERT_EQ(header.size(), kLogFieldCount);
    // Each column starts two past the widest text of the one before it.
    EXPECT_DOUBLE_EQ(header[1], 19 + 2);
    EXPECT_DOUBLE_EQ(header[4], header[3] + std::string("Pos.Quality").size() + 2);
    for (std::size_t l = 1; l < lines.size(); ++l)
        EXPECT_EQ(fieldStarts(l), header) << lines[l].Text();
}

TEST(Stations, RowsInMetresAndTheMapOfAClick)
{
    const TStation s(4, 1, 2, 0.5, -1, 59.5, 17.25, 2, "");
    const TPosition spacing{2.5, 2, 0.5};
    // Unscaled, the row shows the stored positions. In metres each axis is multiplied by its
    // spacing: 2 * 2.5 = 5, 0.5 * 2 = 1 and -1 * 0.5 = -0.5.
    EXPECT_EQ(StationRowTexts(s, false, spacing),
              (std::array<std::string, 6>{"4", "59.5", "17.25", "2", "0.5", "-1"}));
    EXPECT_EQ(StationRowTexts(s, true, spacing),
              (std::array<std::string, 6>{"4", "59.5", "17.25", "5", "1", "-0.5"}));
    // The headers carry "(m)" only when the positions are shown in metres.
    EXPECT_EQ(StationColumns(true)[3].Header, std::string("PosX (m)"));
    EXPECT_EQ(StationColumns(false)[5].Header, std::string("PosZ"));
    EXPECT_EQ(StationMapUrl(s), "https://maps.google.com/maps?z=12&t=m&q=loc:59.5+17.25");

    // Both coordinates at 0, or either one not finite, means the station has no position and no
    // map address.
    for (const auto& [lat, lon] : std::vector<std::pair<double, double>>{
             {0, 0}, {std::nan(""), 17}, {59, std::numeric_limits<double>::infinity()}}) {
        const TStation none(5, 1, 0, 0, 0, lat, lon, 0, "");
        EXPECT_EQ(StationRowTexts(none, false, spacing)[1], "No GPS Pos");
        EXPECT_EQ(StationRowTexts(none, false, spacing)[2], "No GPS Pos");
        EXPECT_FALSE(StationMapUrl(none));
    }
    // One coordinate of 0 is a real position (on the equator or the meridian).
    EXPECT_EQ(StationMapUrl(TStation(6, 1, 0, 0, 0, 0, 17.25, 2, "")),
              "https://maps.google.com/maps?z=12&t=m&q=loc:0+17.25");
}

TEST(TaskPropertyTexts, ExtentsKeepRemoteMarkersAndSkipNaN)
{
    const TPositionArray a{{0, 0, 0}, {5, 1, -2}};
    const TPositionArray b{{1e38, 0, 0}, {std::nan(""), 3, 0}};
    // Per axis, the minimum and maximum over all points of every array, skipping NaN coordinates.
    // x spans 0 to 1e38, y spans 0 to 3, z spans -2 to 0, and 1e38 is printed in exponent form.
    EXPECT_EQ(PositionExtents({&a, &b}), (std::array<std::string, 6>{"0", "1E38", "0", "3", "-2", "0"}));
    const TPositionArray nan{{std::nan(""), std::nan(""), 1}};
    // An axis whose values are all NaN shows "--" for both ends.
    EXPECT_EQ(PositionExtents({&nan}), (std::array<std::string, 6>{"--", "--", "--", "--", "1", "1"}));
    // Z is rounded to four decimals: 0.12345 becomes 0.1235.
    EXPECT_EQ(ElectrodeSpacingText({2.5, 0, 0.12345}), " 2.5      Y: 0      Z: 0.1235");
    // The name part follows the last backslash, slash or drive colon.
    EXPECT_EQ(FileNamePart("C:\\Protocols\\GRAD_64.xml"), "GRAD_64.xml");
    EXPECT_EQ(FileNamePart("/spreads/line.xml"), "line.xml");
    EXPECT_EQ(FileNamePart("D:line.xml"), "line.xml");
}

TEST(WebMap, AddressesFromPositions)
{
    struct Case {
        double lat, lon;
        const char* query;
    };
    // Coordinates keep up to fifteen significant digits (59.329312345678912 becomes
    // 59.3293123456789), and small values use exponent form.
    const Case cases[] = {
        {59.5, 17.25, "loc:59.5+17.25"},
        {0, 0, "loc:0+0"},
        {-33.8688197, -151.2092955, "loc:-33.8688197+-151.2092955"},
        {59.329312345678912, 18.068581, "loc:59.3293123456789+18.068581"},
        {1e-7, 180, "loc:1E-7+180"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapUrl(c.lat, c.lon), std::string("https://maps.google.com/maps?z=12&t=m&q=") + c.query);
    // A coordinate that is not finite gives no address.
    EXPECT_FALSE(MapUrl(std::nan(""), 17));
    EXPECT_FALSE(MapUrl(59, -std::numeric_limits<double>::infinity()));
    EXPECT_EQ(WebMapPage(), "https://maps.google.com/maps");
}

}  // namespace
}  // namespace qv
