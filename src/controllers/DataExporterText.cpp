// The text export, the Universal Sounding Format and the AGS Workbench ini file.

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "controllers/DataExporter.h"
#include "controllers/DataExporterShared.h"
#include "model/MessageBatch.h"
#include "model/WebMap.h"

namespace qv {

namespace {

// Both the title pass and the value pass of ExportToTxt branch on this test. They stay aligned
// column for column only while both use it.
bool IsIPColumn(int column) { return column == eDataColIP || column == eDataColVIP; }

// Title of the one column that stands in for every IP column when IP data is summed. For example,
// windows 3 to 8 give "IP sum window 3-8".
std::string SumTitle(const TDatasetFilter& f)
{
    return "IP sum window " + FormatInt(f.StartIPSumWindow) + "-" + FormatInt(f.EndIPSumWindow);
}

// The smallest positive component of the spacing; 0 when there is none
// (a line's spacing has no Y or Z).
double SmallestSpacing(const TPosition& s)
{
    // Starting at infinity lets any positive component win the first comparison. For example,
    // spacing (2, 0, 0.5) gives 0.5, while (0, 0, 0) leaves infinity and so returns 0.
    double smallest = std::numeric_limits<double>::infinity();
    for (const double v : {s.X, s.Y, s.Z}) {
        if (v > 0)
            smallest = std::min(smallest, v);
    }
    return std::isinf(smallest) ? 0.0 : smallest;
}

// Runs one part of the text export; its failure names the part.
template <class Body>
void Section(const char* label, Body&& body)
{
    // Only exceptions derived from std::exception are wrapped. The rethrow is a plain
    // runtime_error, so a more specific type thrown inside a part does not reach the caller as
    // that type. Its message becomes, for example, "Error caught in 3 data points: ...".
    try {
        body();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("Error caught in ") + label + ": " + e.what());
    }
}

// Writes the header lines, every task setting, one serial line per measurement's instrument, the
// IP flag, and then the acquisition settings under a heading that repeats the task time.
void WriteSettingsBlock(TExportText& out, const std::filesystem::path& file, const std::string& projectName,
                        TInternalTask& task)
{
    // Formatted once, because the same text is used in the Time line and in the acquisition
    // heading below.
    const std::string time = DateTimeText(task.Time());
    out.Line("Filename: " + HeaderText(file.string()));
    out.Line("Project name: " + HeaderText(projectName));
    out.Line("Task name: " + HeaderText(task.Name()));
    out << "ArrayCode: ";
    out.Int(task.ArrayCode());
    out.EndLine();
    out.Line("Time: " + time);
    out << "Smallest electrode spacing: ";
    out.Number(SmallestSpacing(task.ElectrodeSpacing()));
    out.EndLine();
    // The ElectrodeSpacing setting is left out. The only spacing this block shows is the
    // smallest-component line above.
    for (const TGenericSetting& s : task.getTaskSettings()) {
        if (s.Setting != "ElectrodeSpacing")
            out.Line(HeaderText(s.Setting) + ": " + HeaderText(s.Value));
    }
    out.Line("Measurement mode: " + TaskModeToText(task.Mode()));
    for (const TInstrumentData& instrument : task.getInstrumentDataAllMeasurements())
        out.Line("InstrumentSerial: " + HeaderText(instrument.InstrumentID));
    out.Line(std::string("Has IP Measures: ") + (task.hasIP() ? "Yes" : "No"));
    out.EndLine();
    out.Line("Acquirement settings in use from time " + time);
    const TAcqSettings acq = task.getAcqSettings();
    // Bounded by both the stored count and the vector size, so a count that disagrees with the
    // list can never index past its end.
    const int n = std::min<int>(acq.nSettings, static_cast<int>(acq.AcqSetup.size()));
    for (int i = 0; i < n; ++i) {
        const TGenericSetting& s = acq.AcqSetup[static_cast<std::size_t>(i)];
        out.Line("\t- " + HeaderText(s.Setting) + ": " + HeaderText(s.Value));
    }
    out.EndLine();
}

// Writes a 79-dash rule, a header and one row per log entry. The tab runs between fields are fixed
// and do not adapt to the width of the values.
void WriteMeasurementLog(TExportText& out, TInternalTask& task)
{
    out.EndLine();
    out.Line(std::string(79, '-'));
    out.Line("Measurement log:");
    out.Line("Time\t\t\t\t\t\t\t\tLatitude\tLongitude\tPos.Quality\tSource Type\tMeasID\tDescription");
    for (const TTaskLog& row : task.getTaskMeasurementLog()) {
        out << HeaderText(row.time) << "\t\t";
        out.Number(row.posLatitude);
        out << "\t\t\t";
        out.Number(row.posLongitude);
        out << "\t\t\t\t";
        out.Int(row.posQuality);
        out << "\t\t\t" << HeaderText(row.sourceType) << '\t';
        out.Int(row.measureID);
        out << "\t\t\t" << HeaderText(row.description);
        out.EndLine();
    }
}

}  // namespace

// The column's source is resolved once here, so Write does no column lookup per row. The writer
// keeps a pointer to the dataset, so the dataset must outlive it.
TCellWriter::TCellWriter(const TTaskDataset& ds, int column) : m_ds(&ds), m_source(ds.CellSource(column)) {}

void TCellWriter::Write(TExportText& out, int row) const
{
    // Rows outside the dataset write nothing. The caller still adds its tab, so the cell comes out
    // empty.
    if (row < 0 || row >= m_ds->number_of_datapoints())
        return;
    const auto at = static_cast<std::size_t>(row);
    using TKind = TTaskDataset::TCellSource::TKind;
    const TTaskDataset::TCellSource& s = m_source;
    switch (s.Kind) {
    case TKind::Empty: break;
    case TKind::Text: out.Plain((*s.Texts)[at].view()); break;
    case TKind::Int: out.Int((*s.Ints)[at]); break;
    // Every numeric kind here passes 6 to Number. The summed and per-window IP cells in
    // ExportToTxt use Number's default instead.
    case TKind::Real: out.Number((*s.Reals)[at], 6); break;
    case TKind::IntAsReal: out.Number((*s.Ints)[at], 6); break;
    // Axis is a pointer to a member and picks X, Y or Z of the row's stored position.
    case TKind::Coordinate: out.Number((*s.Positions)[at].*s.Axis, 6); break;
    // This kind reads only window 1 of the row's window record.
    case TKind::FirstWindow: out.Number(s.Windows->Window(row, 1), 6); break;
    }
}

// The export is written in numbered parts, and a failure names its part. The settings block and
// the measurement log are written only when the filter asks for them. The columns, titles,
// optional position translation and value rows are always written.
bool TDataExporter::ExportToTxt(const std::filesystem::path& psFilename, const std::string& ProjectName,
                                TInternalTask& task)
{
    return WriteExport(psFilename, "ExportToTxt", ExportFailedPrefix(psFilename), [&](TExportText& out) {
        TTaskDataset& ds = task.Dataset();
        const TDatasetFilter& f = *ds.Filter;
        if (f.DoIncludeSettingsAndMeasurementData)
            Section("1 ExportSettings", [&] { WriteSettingsBlock(out, psFilename, ProjectName, task); });

        std::vector<int> columns;
        // Every filter column is taken, or only the active ones when ExportOnlyVisibleColumns is
        // set. The same list drives the titles and the values, so both produce the same cells.
        Section("2 lbEnabledDataColumns", [&] {
            for (const TDataColumn column : f.DataColumns()) {
                if (!f.ExportOnlyVisibleColumns || f.isDataColumnActive(column))
                    columns.push_back(column);
            }
        });
        // The dataset's window count sets how many titles each unsummed IP column expands into,
        // and it also enters the buffer estimate.
        const int windows = ds.number_of_ip_values();
        Section("3 data points", [&] {
            std::vector<std::string> titles;
            bool sumPlaced = false;
            // A non-IP column gets one title. When summing, only the first IP column adds the
            // shared sum title, so IP and VIP together still make one column. Otherwise each IP
            // column gets one title per window, and with DoIncludeIPData off it gets none. For
            // example, {R, IP, VIP} with 3 windows, unsummed, gives 1 + 3 + 3 = 7 titles.
            for (const int column : columns) {
                if (!IsIPColumn(column)) {
                    titles.push_back(TTaskDataset::DataColumnTitle(column, f.ExportIPinmsec, 0));
                } else if (f.DoIncludeIPData && f.DoSumIpData) {
                    if (!sumPlaced)
                        titles.push_back(SumTitle(f));
                    sumPlaced = true;
                } else if (f.DoIncludeIPData) {
                    for (int k = 1; k <= windows; ++k)
                        titles.push_back(TTaskDataset::DataColumnTitle(column, f.ExportIPinmsec, k));
                }
            }
            // Titles are joined by tabs with none after the last. The value rows below put a tab
            // after every cell.
            for (std::size_t i = 0; i < titles.size(); ++i) {
                if (i > 0)
                    out << '\t';
                out << titles[i];
            }
            out.EndLine();
        });

        // Positions are translated in a copy so the task keeps its own. The
        // copy's filter is a fresh one: which rows take part is the task's.
        std::unique_ptr<TTaskDataset> translated;
        // TExportPositions decides whether positions move at all. When they do not, no copy is
        // made and the cells read the task's own dataset.
        Section("4 coord translation", [&] {
            const TExportPositions positions(task, f);
            if (!positions.Translating())
                return;
            translated = ds.Clone();
            if (!translated)
                throw std::runtime_error("the dataset could not be copied");
            // Only the A, B, M and N electrode positions of the copy are mapped through the
            // translation.
            for (int i = 0; i < translated->number_of_datapoints(); ++i) {
                const auto at = static_cast<std::size_t>(i);
                translated->ElectrodeArrayA[at] = positions(translated->ElectrodeArrayA[at]);
                translated->ElectrodeArrayB[at] = positions(translated->ElectrodeArrayB[at]);
                translated->ElectrodeArrayM[at] = positions(translated->ElectrodeArrayM[at]);
                translated->ElectrodeArrayN[at] = positions(translated->ElectrodeArrayN[at]);
            }
        });
        // Which rows are written, and the IP window values, still come from the task's dataset;
        // only the non-IP cells read from this one.
        const TTaskDataset& cells = translated ? *translated : ds;

        Section("5 values", [&] {
            // Cells are numbers and times; a longer note grows the text.
            out.Reserve(static_cast<std::size_t>(ds.number_of_datapoints()) *
                        ((columns.size() + 2 * static_cast<std::size_t>(windows)) * kNumberRoom + 2));
            // Only chargeability windows are divided. For example, a stored window value of 25 is
            // written as 0.025 in msec mode and as 25 otherwise, while IP-voltage windows are
            // written as stored.
            const double divisor = f.ExportIPinmsec ? 1000.0 : 1.0;
            std::vector<TCellWriter> writers;
            writers.reserve(columns.size());
            for (const int column : columns)
                writers.emplace_back(cells, column);
            // Disabled rows write no line at all, so the rows left out of the file match the
            // filter.
            for (int i = 0; i < ds.number_of_datapoints(); ++i) {
                if (!ds.isDataPointEnabled(i))
                    continue;
                bool sumPlaced = false;
                for (std::size_t c = 0; c < columns.size(); ++c) {
                    const int column = columns[c];
                    if (!IsIPColumn(column)) {
                        writers[c].Write(out, i);
                        out << '\t';
                    } else if (f.DoIncludeIPData && f.DoSumIpData) {
                        if (!sumPlaced) {
                            // getSummarisedIP computes the sum over
                            // StartIPSumWindow..EndIPSumWindow once per row. It is written under
                            // the single sum title, whichever IP column comes first.
                            out.Number(task.getSummarisedIP(i, f.StartIPSumWindow, f.EndIPSumWindow, f.ExportIPinmsec));
                            out << '\t';
                        }
                        sumPlaced = true;
                    } else if (f.DoIncludeIPData) {
                        const bool chargeability = column == eDataColIP;
                        // The window values are read from the task's dataset rather than the
                        // translated copy. The translation changes only electrode positions, so
                        // the values are the same in both.
                        const auto row = chargeability ? std::as_const(ds).IP[i] : std::as_const(ds).Vip[i];
                        for (int k = 1; k <= windows; ++k) {
                            out.Number(chargeability ? row.IP(k) / divisor : row.IP(k));
                            out << '\t';
                        }
                    }
                }
                out.EndLine();
            }
        });

        if (f.DoIncludeSettingsAndMeasurementData)
            Section("6 measure data", [&] { WriteMeasurementLog(out, task); });
    });
}

// ------------------------------------------------------------ USF

namespace {

// Mean longitude and latitude of the task's data points, "lon,lat".
std::string MapQueryCoordinates(const TTaskDataset& ds)
{
    // The mean covers every data point, enabled or not. With no points the sums stay 0 and the
    // result is "0.000000,0.000000".
    double lon = 0, lat = 0;
    const int n = ds.number_of_datapoints();
    for (int i = 0; i < n; ++i) {
        lon += ds.Longitude[static_cast<std::size_t>(i)];
        lat += ds.Latitude[static_cast<std::size_t>(i)];
    }
    if (n > 0) {
        lon /= n;
        lat /= n;
    }
    return FormatPattern(lon, "0.000000") + "," + FormatPattern(lat, "0.000000");
}

constexpr int kWennerAlphaArrayCode = 1;
constexpr int kSchlumbergerArrayCode = 7;

}  // namespace

bool TDataExporter::ExportToUSF(const std::filesystem::path& filename, TInternalTask& task,
                                const USFExportHeader& Header)
{
    // An array code other than the two accepted ones is refused before any line is written to the
    // output.
    return WriteExport(filename, "ExportToUSF", ExportFailedPrefix(filename), [&](TExportText& out) {
        const int code = task.ArrayCode();
        if (code != kWennerAlphaArrayCode && code != kSchlumbergerArrayCode)
            throw EExportRefused("Sorry, export to Universal Sounding Format is not implemented for " +
                                 ArrayCodeToText(code));
        TTaskDataset& ds = task.Dataset();
        const TDatasetFilter& f = *ds.Filter;
        const DateTime time = task.Time();

        out.Line("//USF: Universal Sounding Format");
        out.Line("//SOUNDINGS: 1");
        out.Line("//END");
        out.EndLine();
        out.Line(std::string("! ") + kMakerWebAddress);
        out.Line("! File created by OLMA Quendaline KQ Utility Software ver: " + HeaderText(AppSoftwareVersion()));
        out.Line("! Data measured by OLMA Quendaline KQ S/N: " + HeaderText(Header.InstrumentID));
        out.Line("! Instrument software version: " + HeaderText(Header.SoftwareVersion));
        out.Line("! Project: " + HeaderText(Header.ProjectName));
        out.Line("! Task: " + HeaderText(task.Name()));
        out.Line("! " + DateTimeText(time));
        if (task.hasCoordinates())
            out.Line("! ! Location on map: " + WebMapPage() + "?q=" + MapQueryCoordinates(ds));
        out.EndLine();
        std::string array = ArrayCodeToText(code);
        // Only ASCII lower-case letters are raised. Every other byte of the array name is kept as
        // it is.
        std::transform(array.begin(), array.end(), array.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
        out.Line("/ARRAY:\t" + array);
        out.Line("/DATE:\t" + time.Format("yyyymmdd"));
        out << "/DAYTIME:\t";
        // DAYTIME is the time as fractional hours. For example, 14:30:36 gives 14 + 0.5 + 0.01 =
        // 14.51, and a missing time gives 0.
        out.Number(time.IsMissing() ? 0.0 : time.Hour() + time.Minute() / 60.0 + time.Second() / 3600.0);
        out.EndLine();
        out << "/POINTS:\t";
        // POINTS comes from getNumberOfUnfilteredDataPoints. The data rows below skip disabled
        // points.
        out.Int(ds.getNumberOfUnfilteredDataPoints());
        out.EndLine();
        out.Line("/END");
        out.EndLine();

        // The first point decides the columns of every row: a reader counts
        // them from the title line.
        const bool chargeability = f.DoIncludeIPData && ds.number_of_datapoints() > 0 && ds.IP[0].nIP > 0;
        out.Line(chargeability ? "INDEX,\tSPACING,\tMN,\tRESISTIVITY,\tCHARGEABILITY" : "INDEX,\tSPACING,\tMN,\tRESISTIVITY");
        out.Reserve(std::size_t(ds.number_of_datapoints()) * (5 * kNumberRoom + 2));
        for (int i = 0; i < ds.number_of_datapoints(); ++i) {
            if (!ds.isDataPointEnabled(i))
                continue;
            const auto at = static_cast<std::size_t>(i);
            // Only the X coordinates are read, so every electrode is placed on one line with Y
            // passed as 0.
            const double A = ds.ElectrodeArrayA[at].X, B = ds.ElectrodeArrayB[at].X;
            const double M = ds.ElectrodeArrayM[at].X, N = ds.ElectrodeArrayN[at].X;
            // K comes from ElectrodeDistances on those X positions, and the RESISTIVITY column is
            // K times the row's R.
            const double K = ElectrodeDistances(A, 0, B, 0, M, 0, N, 0);
            // INDEX is the row's 1-based position in the dataset, so a disabled row leaves a gap
            // in the numbering.
            out.Fixed(i + 1, 4) << ",\t";
            // SPACING is half the A-B distance and MN is the M-N distance. For example, A = -10
            // and B = 10 give SPACING 10.
            out.Fixed(std::abs(A - B) / 2, 4) << ",\t";
            out.Fixed(std::abs(M - N), 4) << ",\t";
            out.Fixed(K * ds.R[at], 4);
            if (chargeability) {
                out << ",\t";
                out.Fixed(task.getSummarisedIP(i, f.StartIPSumWindow, f.EndIPSumWindow, f.ExportIPinmsec), 4);
            }
            out.EndLine();
        }
        out.Line("/END");
        out.EndLine();
        out.EndLine();
        out.EndLine();
    });
}

bool TDataExporter::ExportToUSF(const std::filesystem::path& filename, TInternalTask& task)
{
    // Without a header, the instrument, software and project fields are written as "?".
    return ExportToUSF(filename, task, USFExportHeader{"?", "?", "?"});
}

// ------------------------------------------------------------ AGS Workbench

namespace {

constexpr int kMaxPulses = 10000;
constexpr int kRes100IPMode = 6;

// A stored setting that must read as a number.
double RequiredNumber(const TAcqSettings& settings, std::string_view name)
{
    // The message names both the rejected text and the setting, so a damaged session can be traced
    // from the error alone.
    const std::string text = GetAcqSetting(settings, name);
    const std::optional<double> value = ParseDouble(text);
    if (!value)
        throw std::runtime_error("'" + HeaderText(text) + "' is not a valid number for \"" + std::string(name) + "\"");
    return *value;
}

// A stored setting that must read as a whole number.
long long RequiredInteger(const TAcqSettings& settings, std::string_view name)
{
    const double value = RequiredNumber(settings, name);
    // The value must be whole and within ±1e9, so "3" passes and "12.5" is refused. NaN fails the
    // equality test and infinity fails the bound.
    if (!(std::trunc(value) == value && std::abs(value) <= 1e9))
        throw std::runtime_error("'" + HeaderText(GetAcqSetting(settings, name)) + "' is not a valid integer for \"" +
                                 std::string(name) + "\"");
    return static_cast<long long>(value);
}

// `count` copies of `value` joined by ", ".
std::string Repeated(int count, const std::string& value)
{
    // A count of 0 or less gives an empty string, because the loop never runs.
    std::string out;
    out.reserve(static_cast<std::size_t>(count) * (value.size() + 2));
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ", ";
        out += value;
    }
    return out;
}

}  // namespace

bool TDataExporter::ExportToIni(const std::filesystem::path& psFilePath, TInternalTask& pcTask)
{
    const std::string prefix = "Unable to create AGS Workbench inifile: " + psFilePath.string() + " ";
    return WriteExport(psFilePath, "ExportToIni", prefix, [&](TExportText& out) {
        // Only the first session's acquisition settings describe the waveform.
        if (pcTask.SessionsAcqSettings().empty())
            throw std::runtime_error("the task has no sessions");
        const TAcqSettings& settings = pcTask.SessionsAcqSettings().front();
        const long long mode = RequiredInteger(settings, "MeasureMode");
        // StackLimitsHigh is doubled except in mode kRes100IPMode. For example, 4 stacks give 8
        // pulses, or 4 in that mode. The 1..kMaxPulses bound keeps p inside int and the joined
        // strings below at a limited size.
        const long long pulses = RequiredInteger(settings, "StackLimitsHigh") * (mode != kRes100IPMode ? 2 : 1);
        if (!(pulses >= 1 && pulses <= kMaxPulses))
            throw std::runtime_error("the number of pulses (" + FormatInt(pulses) + ") lies outside 1 to " +
                                     FormatInt(kMaxPulses));
        const int p = static_cast<int>(pulses);
        const double delay = RequiredNumber(settings, "Acq_DelaySec");
        // The end of the DC interval is the parsed delay plus the acquisition time, formatted by
        // FormatGeneral. It is repeated as every Ton value below.
        const std::string end = FormatGeneral(delay + RequiredNumber(settings, "Acq_TimeSec"));
        // Outside mode kRes100IPMode the stored IP_OffTimeSec text is written as it stands,
        // without being parsed.
        const std::string off = mode != kRes100IPMode ? HeaderText(GetAcqSetting(settings, "IP_OffTimeSec")) : "0";
        std::string amp;
        // The signs alternate starting at +1. For example, p = 4 gives "1, -1, 1, -1".
        for (int i = 0; i < p; ++i)
            amp += i == 0 ? "1" : (i % 2 == 0 ? ", 1" : ", -1");

        out.Line("[Waveforms]");
        out.Line("NWaveForms=1");
        out.Line(mode == kRes100IPMode ? "WaveTypes=4" : "WaveTypes=1");
        out.Line("NPulses=" + FormatInt(p));
        // StartDCInt writes the stored Acq_DelaySec text, while EndDCInt is built from its parsed
        // value.
        out.Line("StartDCInt=" + HeaderText(GetAcqSetting(settings, "Acq_DelaySec")));
        out.Line("EndDCInt=" + end);
        out.Line("Ton=" + Repeated(p, end));
        out.Line("Toff=" + Repeated(p, off));
        out.Line("Amp=" + amp);
        out.EndLine();
        // The filter section is written with every count and parameter at 0.
        for (const char* line : {"[Filters]", "NFilters=0", "LPCutOffs=0", "LPOrders=0", "LPFreqs=0", "HPCutOffs=0",
                                 "HPOrders=0", "HPFreqs=0"})
            out.Line(line);
        out.EndLine();
    }, eErrorUnknown);
}

}  // namespace qv
