/*
 * Builds the display texts of the task summary. These are the task's properties and coordinate
 * extents, the acquisition settings of a session with the extra IP and borehole rows, the
 * measurement log with tab stops that line up its columns, and the station rows with their map
 * link. Settings that are missing or do not read as numbers fall back to kNoValueText. Each log
 * line is built once as fields plus TAB counts, so one TLogLine feeds both the joined text and
 * LogTabStops.
 */
#include "views/logic/PropertiesToolTexts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/Helpers.h"
#include "model/InternalTask.h"
#include "model/MMCommon.h"
#include "model/NumberFormat.h"
#include "model/WebMap.h"

namespace qv {

namespace {

std::string Coordinate15(double v) { return FormatGeneral(v, 15); }

// Linear scan that compares setting names without regard to case; with duplicate names the first
// one wins. The returned pointer points into `settings` and is valid only as long as that vector
// lives.
const std::string* FindTaskSetting(const std::vector<TGenericSetting>& settings, std::string_view name)
{
    for (const TGenericSetting& s : settings) {
        if (SameTextIgnoringCase(s.Setting, name))
            return &s.Value;
    }
    return nullptr;
}

}  // namespace

std::string FileNamePart(std::string_view path)
{
    // Cuts after the last backslash, slash or colon, so "C:\data\p.xml" gives "p.xml". A path
    // without any of these is returned whole, and a path ending in one gives an empty name.
    const auto cut = path.find_last_of("\\/:");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string ElectrodeSpacingText(const TPosition& s)
{
    return " " + FormatPattern(s.X, "0.####") + "      Y: " + FormatPattern(s.Y, "0.####") + "      Z: " +
           FormatPattern(s.Z, "0.####");
}

std::array<std::string, 6> PositionExtents(const std::vector<const TPositionArray*>& columns)
{
    std::array<std::string, 6> out;
    int slot = 0;
    // Member pointers let one loop serve X, Y and Z; the slots fill in the order X min, X max, Y
    // min, Y max, Z min, Z max.
    for (double TPosition::*axis : {&TPosition::X, &TPosition::Y, &TPosition::Z}) {
        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        // It is `any`, not the infinite seeds, that decides the text: an axis whose values are all
        // NaN shows "--" and never an infinity.
        bool any = false;
        for (const TPositionArray* column : columns) {
            // Each pointer in `columns` is dereferenced, so none may be null.
            for (const TPosition& p : *column) {
                const double v = p.*axis;
                if (std::isnan(v))
                    continue;
                any = true;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
        out[size_t(slot++)] = any ? Coordinate15(lo) : kNoValueText;
        out[size_t(slot++)] = any ? Coordinate15(hi) : kNoValueText;
    }
    return out;
}

TTaskPropertyTexts TaskPropertyTexts(TInternalTask& task)
{
    TTaskPropertyTexts t;
    t.TaskName = task.Name();
    const bool data = task.hasData();
    const TTaskDataset* ds = data ? &task.Dataset() : nullptr;
    // Start and end are the least and greatest time texts under NameLessIgnoringCase, not parsed
    // times. Without a dataset, or with no times, both stay "--".
    if (ds && !ds->MeasTime.empty()) {
        const auto less = [](const TCellText& a, const TCellText& b) { return NameLessIgnoringCase(a, b); };
        const auto [first, last] = std::minmax_element(ds->MeasTime.begin(), ds->MeasTime.end(), less);
        t.StartTime = first->str();
        t.EndTime = last->str();
    }
    const TInstrumentData& instrument = task.Instrument();
    t.InstSerial = instrument.InstrumentID;
    t.SWVersion = instrument.SoftwareVersion;
    t.TXVersion = instrument.TXSWVersion;
    const int code = task.ArrayCode();
    t.ArrayCode = FormatInt(code);
    t.ArrayName = ArrayCodeToText(code);

    const std::vector<TGenericSetting> settings = task.getTaskSettings();
    if (const std::string* protocol = FindTaskSetting(settings, "ProtocolFile"))
        t.Protocol = FileNamePart(*protocol);
    if (const std::string* spread = FindTaskSetting(settings, "SpreadFile"))
        t.Spread = FileNamePart(*spread);

    // Spacing, data point count and extents need the dataset; without data the struct's defaults
    // ("--" and "0") stay in place.
    if (ds) {
        t.ElectrodeSpacing = ElectrodeSpacingText(task.ElectrodeSpacing());
        // The count of data points is the length of the Latitude column.
        t.NoDatapoints = FormatInt(static_cast<long long>(ds->Latitude.size()));
        t.ElectrodeExtents = PositionExtents(
            {&ds->ElectrodeArrayA, &ds->ElectrodeArrayB, &ds->ElectrodeArrayM, &ds->ElectrodeArrayN});
        t.FocusExtents = PositionExtents({&ds->FocusPoint});
    }
    return t;
}

// ------------------------------------------------------------ session settings

namespace {

std::optional<double> Number(const TAcqSettings& s, std::string_view name)
{
    // A missing setting, an unreadable one and a NaN or infinite one all give nullopt, so every
    // caller shows "--" for each of them.
    const auto v = ParseDouble(GetAcqSetting(s, name));
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return v;
}

std::string Scaled(const TAcqSettings& s, std::string_view name, double factor, double offset, int digits,
                   std::string_view unit)
{
    const auto v = Number(s, name);
    if (!v)
        return kNoValueText;
    // The offset is added before the factor is applied: a MarginLimitHigh of 1.25 with offset -1
    // and factor 100 gives 25 before formatting, with " %" appended.
    return FormatGeneral((*v + offset) * factor, digits) + std::string(unit);
}

std::string WithUnit(const TAcqSettings& s, std::string_view name, std::string_view unit)
{
    // The text is not checked, so an empty setting shows only the unit, e.g. " s".
    return GetAcqSetting(s, name) + std::string(unit);
}

std::string MeasureModeText(const TAcqSettings& s)
{
    const auto mode = ParseInt(GetAcqSetting(s, "MeasureMode"));
    return mode ? MeasureModeToText(static_cast<int>(*mode)) : std::string(kNoValueText);
}

void AddIPRows(const TAcqSettings& s, TSessionSettingTexts& out)
{
    // Each cell is given as {object name, text}; the first cell of a row is its caption.
    out.ExtraRows.push_back({{{"lblIPMinimumOffTime", "IP Minimum Off Time:"},
                              {"lblIPMinimumOffTimeValue", WithUnit(s, "IP_OffTimeSec", " s")}}});
    // The blank-separated list holds the delay at entry 0 and the window widths after it, so "0.01
    // 0.02 0.04" gives a delay of 0.01 and windows 1 and 2.
    const std::vector<std::string> list = SplitOnBlanks(GetAcqSetting(s, "IP_WindowSecList"));
    out.ExtraRows.push_back(
        {{{"lblIPDelayTime", "IP Delay Time:"}, {"lblIPDelayTimeValue", (list.empty() ? "" : list[0]) + " s"}}});
    out.ShowIPWindows = true;
    TSettingRow row{{{"lblIntTimeIPWindows", "Integration Time (s) for IP Windows"}}};
    for (std::size_t k = 1; k < list.size(); ++k) {
        const std::string name = "lblWindow" + FormatInt(static_cast<long long>(k));
        // With four windows to a row, a new row starts before windows 5, 9, 13 and so on. Each
        // continuation row begins with an empty caption cell, which keeps its value cells lined up
        // under those of the first row.
        if (k > 1 && (k - 1) % kIPWindowsPerRow == 0) {
            out.ExtraRows.push_back(std::move(row));
            row = TSettingRow{{{"", ""}}};
        }
        // Only the first window is captioned "Window 1:". Later windows show just "k:", and their
        // number cells are right-aligned.
        const std::string caption = k == 1 ? "Window 1:" : FormatInt(static_cast<long long>(k)) + ":";
        row.Cells.push_back({name, caption, false, k > 1});
        row.Cells.push_back({name + "Value", list[k]});
    }
    // The last row is always pushed; with no windows it holds only the caption cell.
    out.ExtraRows.push_back(std::move(row));
}

void AddBoreholeRows(const TAcqSettings& s, double spacingZ, TSessionSettingTexts& out)
{
    // Each entry gives the label object name, the caption and the setting key.
    static constexpr std::array<std::array<const char*, 3>, 6> logs = {{
        {"lblTemperature", "Temperature", "LogTemperature"},
        {"lblSelfPotential", "Self Potential", "LogSelfPotential"},
        {"lblShortNormal", "Short Normal", "LogShortNormal"},
        {"lblLongNormal", "Long Normal", "LogLongNormal"},
        {"lblLongLateral", "Long Lateral", "LogLateral18foot"},
        {"lblFluidResistivity", "Fluid Resistivity", "LogFluidResistivity"},
    }};
    for (const auto& [name, caption, setting] : logs)
        out.ExtraRows.push_back(
            {{{name, caption}, {std::string(name) + "Value", GetAcqSetting(s, setting) == "1" ? "Up" : "Down"}}});
    static constexpr std::array<std::array<const char*, 3>, 2> steps = {{
        {"lblStepDownDistance", "Step Down Distance", "BoreholeStepDown"},
        {"lblStepUpDistance", "Step Up Distance", "BoreholeStepUp"},
    }};
    for (const auto& [name, caption, setting] : steps) {
        // The cell starts as an emphasised "Not Available", which stays for an empty setting. A
        // present setting replaces the whole cell, which drops the emphasis, with the number times
        // spacingZ or "--": "2" with spacingZ 0.5 gives 1.
        TSettingCell value{std::string(name) + "Value", "Not Available", true};
        if (!GetAcqSetting(s, setting).empty()) {
            const auto v = Number(s, setting);
            value = {value.Name, v ? FormatGeneral(*v * spacingZ, 7) : std::string(kNoValueText)};
        }
        out.ExtraRows.push_back({{{name, caption}, value}});
    }
}

}  // namespace

TSessionSettingTexts SessionSettingTexts(const TAcqSettings* settings, int arrayCode, double spacingZ)
{
    TSessionSettingTexts out;
    // Filled first, so that the nullptr return shows "--" in all 18 values.
    out.Values.fill(kNoValueText);
    if (!settings)
        return out;
    const TAcqSettings& s = *settings;
    // The order must match kSessionValueLabels, with the MarginLimitHigh text last for
    // lblLoadVariationMargin. Fullwaveform shows "No" only for "0", so a missing setting shows
    // "Yes".
    out.Values = {
        MeasureModeText(s),
        GetAcqSetting(s, "StackLimitsLow"),
        GetAcqSetting(s, "StackLimitsHigh"),
        Scaled(s, "ErrorLimit", 100, 0, 3, " %"),
        WithUnit(s, "Acq_DelaySec", " s"),
        WithUnit(s, "Acq_TimeSec", " s"),
        GetAcqSetting(s, "Fullwaveform") == "0" ? "No" : "Yes",
        WithUnit(s, "BaseFreqHz", " Hz"),
        WithUnit(s, "SampleRateHz", " Hz"),
        Scaled(s, "CurrentLimitLowAmpere", 1000, 0, 7, " mA"),
        Scaled(s, "CurrentLimitHighAmpere", 1000, 0, 7, " mA"),
        WithUnit(s, "PowerLimitHighWatt", " W"),
        WithUnit(s, "VoltageLimitHighVolt", " V"),
        GetAcqSetting(s, "ElectrodeTest") == "0" ? "No" : "Focus One",
        Scaled(s, "ElectrodeResistanceBadLimitHighOhm", 0.001, 0, 7, " kOhm"),
        Scaled(s, "ElectrodeResistanceBadLimitLowOhm", 0.001, 0, 7, " kOhm"),
        Scaled(s, "ElectrodeTestCurrentAmpere", 1000, 0, 7, " mA"),
        Scaled(s, "MarginLimitHigh", 100, -1, 3, " %"),
    };
    // MeasureMode is read again here, this time as a number; IP rows are added only for modes 1
    // and 6.
    const auto mode = ParseInt(GetAcqSetting(s, "MeasureMode"));
    if (mode && (*mode == 1 || *mode == 6))
        AddIPRows(s, out);
    if (arrayCode == kBoreholeArrayCode)
        AddBoreholeRows(s, spacingZ, out);
    return out;
}

// ------------------------------------------------------------ measurement log

std::string TLogLine::Text() const
{
    // Field i follows Tabs[i - 1] TAB characters, and no TAB follows the last field.
    std::string text = Fields[0];
    for (std::size_t i = 1; i < Fields.size(); ++i) {
        text.append(std::size_t(Tabs[i - 1]), '\t');
        text += Fields[i];
    }
    return text;
}

TLogLine MeasurementLogHeaderLine()
{
    // These TAB counts differ from the entries' counts: "Time" is followed by three TABs, while an
    // entry's time is followed by one.
    return {{"Time", "Latitude", "Longitude", "Pos.Quality", "Source Type", "MeasID", "Description"},
            {3, 2, 2, 1, 1, 1}};
}

TLogLine MeasurementLogEntryLine(const TTaskLog& e)
{
    std::string description = e.description;
    // A line break in the description would split one entry over several lines of the log.
    std::replace_if(description.begin(), description.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return {{e.time, FormatPattern(e.posLatitude, "0.#####"), FormatPattern(e.posLongitude, "0.#####"),
             FormatInt(e.posQuality), e.sourceType, FormatInt(e.measureID), std::move(description)},
            {1, 2, 2, 2, e.sourceType.size() < 10 ? 2 : 1, 1}};
}

std::string MeasurementLogHeader() { return MeasurementLogHeaderLine().Text(); }

std::string MeasurementLogLine(const TTaskLog& e) { return MeasurementLogEntryLine(e).Text(); }

std::vector<TLogLine> MeasurementLog(const std::vector<TTaskLog>& log)
{
    std::vector<TLogLine> lines;
    // One extra slot for the header line.
    lines.reserve(log.size() + 1);
    lines.push_back(MeasurementLogHeaderLine());
    for (const TTaskLog& e : log)
        lines.push_back(MeasurementLogEntryLine(e));
    return lines;
}

std::vector<std::string> MeasurementLogLines(const std::vector<TTaskLog>& log)
{
    std::vector<std::string> lines;
    lines.reserve(log.size() + 1);
    for (const TLogLine& line : MeasurementLog(log))
        lines.push_back(line.Text());
    return lines;
}

std::vector<std::vector<double>> LogTabStops(const std::vector<TLogLine>& lines,
                                             const std::function<double(std::string_view)>& width, double gap)
{
    std::vector<std::vector<double>> widths(lines.size());
    std::array<double, kLogFieldCount> start{};
    // First pass: start[f + 1] collects the widest text of field f over all lines, the header
    // included. The last field's width is never needed.
    for (std::size_t l = 0; l < lines.size(); ++l) {
        widths[l].resize(kLogFieldCount - 1);
        for (std::size_t f = 0; f + 1 < kLogFieldCount; ++f) {
            widths[l][f] = width(lines[l].Fields[f]);
            start[f + 1] = std::max(start[f + 1], widths[l][f]);
        }
    }
    // A running sum turns the widths into column starts: start[f] = start[f - 1] + widest(f - 1) +
    // gap. Widths 30 and 50 with a gap of 10 give starts of 0, 40 and 100.
    for (std::size_t f = 1; f < kLogFieldCount; ++f)
        start[f] += start[f - 1] + gap;

    std::vector<std::vector<double>> stops(lines.size());
    for (std::size_t l = 0; l < lines.size(); ++l) {
        for (std::size_t f = 1; f < kLogFieldCount; ++f) {
            // A run of TABs: the last one reaches the column, the ones
            // before it stop on the way there.
            const double end = start[f - 1] + widths[l][f - 1];
            const int tabs = lines[l].Tabs[f - 1];
            // A line's stops number the sum of its Tabs. For a field ending at 35, a column at 40
            // and 2 TABs, the stops are 37.5 and 40; a count of 0 adds no stop.
            for (int t = 1; t <= tabs; ++t)
                stops[l].push_back(end + (start[f] - end) * t / tabs);
        }
    }
    return stops;
}

// ------------------------------------------------------------ stations

std::array<TStationColumn, 6> StationColumns(bool inMetres)
{
    if (inMetres)
        return {{{"Id", 29}, {"Latitude", 110}, {"Longitude", 110}, {"PosX (m)", 60}, {"PosY (m)", 60},
                 {"PosZ (m)", 60}}};
    return {{{"Id", 29}, {"Latitude", 110}, {"Longitude", 110}, {"PosX", 63}, {"PosY", 63}, {"PosZ", 63}}};
}

bool StationHasGPS(const TStation& s)
{
    // A position of exactly 0, 0 counts as no fix, and so do NaN and infinite values.
    return std::isfinite(s.Latitude) && std::isfinite(s.Longitude) && (s.Latitude != 0 || s.Longitude != 0);
}

std::array<std::string, 6> StationRowTexts(const TStation& s, bool inMetres, const TPosition& spacing)
{
    std::array<std::string, 6> row;
    row[0] = FormatInt(s.Id);
    if (StationHasGPS(s)) {
        row[1] = Coordinate15(s.Latitude);
        row[2] = Coordinate15(s.Longitude);
    } else {
        row[1] = row[2] = "No GPS Pos";
    }
    // In metres each grid coordinate is multiplied by the matching spacing component; otherwise
    // the raw grid value is shown.
    row[3] = Coordinate15(inMetres ? s.PosX * spacing.X : s.PosX);
    row[4] = Coordinate15(inMetres ? s.PosY * spacing.Y : s.PosY);
    row[5] = Coordinate15(inMetres ? s.PosZ * spacing.Z : s.PosZ);
    return row;
}

std::optional<std::string> StationMapUrl(const TStation& s)
{
    if (!StationHasGPS(s))
        return std::nullopt;
    return MapUrl(s.Latitude, s.Longitude);
}

}  // namespace qv
