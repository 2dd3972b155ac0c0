// The log of a borehole task in the Log ASCII Standard, version 1.2: one row
// per depth with the temperature, self potential and resistivity curves.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "controllers/DataExporter.h"
#include "controllers/DataExporterShared.h"

namespace qv {

namespace {

constexpr double kNull = -999.25;
// A 10 km well logged every centimetre; more rows than that come from a bad
// depth or step.
constexpr double kMaxLogRows = 1e6;

// One depth row; every curve starts as null.
struct TXOLLOGDataLine {
    double DEPT = kNull;
    double Temp = kNull;
    double SP = kNull;
    double SN = kNull;
    double SNIP = kNull;
    double LN = kNull;
    double LNIP = kNull;
    double LL = kNull;
    double LLIP = kNull;
    double FLUID = kNull;
};

// Measure modes of a borehole data point.
enum : int {
    kModeTemperature = 1003,
    kModeSelfPotential = 1004,
    kModeShortNormal = 1007,
    kModeLongNormal = 1008,
    kModeLongLateral = 1009,
    kModeFluid = 1010,
};

// Fixed point with `decimals` digits, rounded to no more than `precision`
// significant digits, right-aligned in `width` (never cut). A value whose
// integer part has more digits than the precision is written in scientific
// notation.
void LasNumber(TExportText& out, double value, int width, int precision, int decimals)
{
    char text[kFixedFormatMaxChars + 64];
    char* end = text;
    const double magnitude = std::abs(value);
    const int integerDigits = !std::isfinite(magnitude) ? precision + 1
                              : magnitude < 1             ? 0
                                                          : int(std::floor(std::log10(magnitude))) + 1;
    if (integerDigits > precision) {
        end = FormatGeneralTo(text, value, precision);
    } else {
        const int kept = std::min(decimals, precision - integerDigits);
        end = FormatFixedTo(text, value, std::max(kept, 0));
        if (kept < decimals) {
            if (kept <= 0)
                *end++ = '.';
            end = std::fill_n(end, decimals - std::max(kept, 0), '0');
        }
    }
    const int length = int(end - text);
    if (length < width)
        out.Repeat(' ', std::size_t(width - length));
    out << std::string_view(text, std::size_t(length));
}

// A depth row; `nullCell` is the text of a null curve value, which most
// curves of a depth are.
void WriteRow(TExportText& out, const TXOLLOGDataLine& r, std::string_view nullCell)
{
    LasNumber(out, r.DEPT, 7, 5, 2);
    for (const double v : {r.Temp, r.SP, r.SN, r.SNIP, r.LN, r.LNIP, r.LL, r.LLIP, r.FLUID}) {
        // A log reader takes numbers only: a value that is none is missing.
        if (v == kNull || !std::isfinite(v))
            out << nullCell;
        else
            LasNumber(out, v, 13, 9, 5);
    }
    out.EndLine();
}

// A comment line cut to the 256 characters a log line may have, never inside
// a UTF-8 character.
std::string LasLine(std::string line)
{
    constexpr std::size_t kMaxLine = 256;
    if (line.size() > kMaxLine) {
        std::size_t cut = kMaxLine;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        line.resize(cut);
    }
    return line;
}

// A header value padded on the left to 29 characters.
std::string Padded(const std::string& value)
{
    return value.size() >= 29 ? value : std::string(29 - value.size(), ' ') + value;
}

// Depth rows by depth, the deepest first.
using TDepthRows = std::map<double, TXOLLOGDataLine, std::greater<double>>;

struct TRun {
    double first = 0;  // its largest depth
    int members = 0;
};

constexpr const char* kWellLines[] = {
    " COMP.                       COMPANY:",
    " WELL.                          WELL:",
    "  FLD.                         FIELD:",
    "  LOC.                      LOCATION:",
    " PROV.                      PROVINCE:",
    " CNTY.                        COUNTY:",
    " STAT.                         STATE:",
    " CTRY.                       COUNTRY:",
    " SRVC.               SERVICE COMPANY:",
};
constexpr const char* kCurveLines[] = {
    " DEPT.m                             :Depth",
    " Temp.DEGC                          :Tempertature",
    "   SP.V                             :Spontaneous Potential",
    "   SN.OHMM                          :Short Normal",
};

}  // namespace

bool TDataExporter::ExportToXOLLOG(const std::filesystem::path& filename, TInternalTask& task,
                                   const std::string& ProjectName)
{
    return WriteExport(filename, "ExportToXOLLOG", ExportFailedPrefix(filename), [&](TExportText& out) {
        const double spacingZ = task.ElectrodeSpacing().Z;
        if (!(spacingZ > 0))
            throw EExportRefused("The Z spacing of task " + HeaderText(task.Name()) + " is " + FormatGeneral(spacingZ) +
                                 ": a log needs a depth step above 0.");
        const std::optional<std::map<int, double>> depths = task.createDepthMap();
        if (!depths)
            throw EExportRefused("Task " + HeaderText(task.Name()) +
                                 " is not a borehole task: it has no depths to write a log of.");
        TTaskDataset& ds = task.Dataset();
        const TDatasetFilter& f = *ds.Filter;
        const double step = -spacingZ;
        const double tolerance = std::abs(step - 0.009);
        // Written depths meet stored ones within a small part of the step.
        const double match = spacingZ / 10;

        TDepthRows rows;
        // No depth: NaN, which no row has.
        std::vector<double> depthOf(static_cast<std::size_t>(ds.number_of_datapoints()),
                                    std::numeric_limits<double>::quiet_NaN());
        int unreadable = 0;
        for (int i = 0; i < ds.number_of_datapoints(); ++i) {
            const int measure = ds.MeasID[std::size_t(i)];
            const auto found = depths->find(measure);
            if (found == depths->end())
                throw std::runtime_error("measure " + FormatInt(measure) + " has no depth");
            const double d = found->second;
            if (!std::isfinite(d)) {
                ++unreadable;
                continue;
            }
            depthOf[std::size_t(i)] = d;
            rows.try_emplace(d).first->second.DEPT = d;
        }
        if (unreadable > 0)
            ReportToUser(TMessageKind::mkInformation, eErrSevNotice,
                         FormatInt(unreadable) + " measures of task " + HeaderText(task.Name()) +
                             " have no readable depth and are left out of the log.",
                         kDataExporterUnit, "ExportToXOLLOG");
        if (rows.empty())
            throw EExportRefused("Task " + HeaderText(task.Name()) + " has no depths to write a log of.");

        const bool withIP = ds.hasIP && f.DoSumIpData;
        for (int i = 0; i < ds.number_of_datapoints(); ++i) {
            const double d = depthOf[std::size_t(i)];
            if (std::isnan(d) || !f.getPointIsActive(i))
                continue;
            TXOLLOGDataLine& r = rows[d];
            const double rho = ds.Rho[std::size_t(i)];
            auto ip = [&] { return task.getSummarisedIP(i, f.StartIPSumWindow, f.EndIPSumWindow, f.ExportIPinmsec); };
            switch (ds.Mode[std::size_t(i)]) {
            case kModeTemperature: r.Temp = ds.LTemp[std::size_t(i)]; break;
            case kModeSelfPotential: r.SP = ds.SP[std::size_t(i)]; break;
            case kModeShortNormal:
                r.SN = rho;
                if (withIP)
                    r.SNIP = ip();
                break;
            case kModeLongNormal:
                r.LN = rho;
                if (withIP)
                    r.LNIP = ip();
                break;
            case kModeLongLateral:
                r.LL = rho;
                if (withIP)
                    r.LLIP = ip();
                break;
            case kModeFluid: r.FLUID = rho; break;
            default: break;
            }
        }

        // Runs of depths one step apart, the deepest run first.
        std::vector<TRun> runs;
        double previous = 0;
        for (const auto& [d, row] : rows) {
            if (runs.empty() || previous - d >= tolerance)
                runs.push_back({d, 0});
            ++runs.back().members;
            previous = d;
        }

        auto near = [&](double d) {
            auto it = rows.lower_bound(d + match);  // the first depth not above d + match
            return it != rows.end() && std::abs(it->first - d) <= match ? it : rows.end();
        };
        auto rowAt = [&](double d) {
            const auto it = near(d);
            if (it != rows.end())
                return it->second;
            TXOLLOGDataLine empty;
            empty.DEPT = d;
            return empty;
        };

        const bool pad = f.DoPadBHData && runs.size() > 1;
        double start = 0, stop = 0;
        long long written = 0;
        if (pad) {
            // Every step from the deepest to the shallowest depth becomes a
            // row: bounded before any is made.
            const double steps = (rows.begin()->first - rows.rbegin()->first) / spacingZ + 1;
            if (!(steps <= kMaxLogRows))
                throw EExportRefused("The padded log of task " + HeaderText(task.Name()) + " would have " +
                                     FormatGeneral(std::floor(steps)) + " rows (more than " +
                                     FormatGeneral(kMaxLogRows) + "): the depth step of " + FormatGeneral(spacingZ) +
                                     " does not fit depths from " + FormatGeneral(rows.rbegin()->first) + " to " +
                                     FormatGeneral(rows.begin()->first) + ".");
            // Null rows fill each gap down to the next run.
            for (std::size_t r = 0; r + 1 < runs.size(); ++r) {
                const double next = runs[r + 1].first;
                const long long last = runs[r].members + static_cast<long long>((runs[r].first - next) / spacingZ) + 1;
                for (long long j = runs[r].members; j <= last; ++j) {
                    const double x = runs[r].first + double(j) * step;
                    if (x <= next + match)
                        break;
                    if (near(x) == rows.end())
                        rows.try_emplace(x).first->second.DEPT = x;
                }
            }
            start = rows.begin()->first;
            stop = rows.rbegin()->first;
            written = static_cast<long long>(rows.size());
        } else {
            start = runs.back().first;
            stop = start + (runs.back().members - 1) * step;
            written = runs.back().members;
        }

        const std::string time = DateTimeText(task.Time());
        out.Line("~Version Information");
        out.Line(" VERS.                          1.20:CWLS log ASCII Standard -VERSION 1.20");
        out.Line(" WRAP.                            NO:Multiple lines per depth step");
        out.EndLine();
        out.Line("# File created by OLMA Quendaline Vantrel");
        out.Line(std::string("# ") + kMakerWebAddress);
        out.Line(LasLine("# Software version: " + HeaderText(AppSoftwareVersion())));
        out.Line(LasLine("# Project:" + HeaderText(ProjectName)));
        out.Line(LasLine("# Task:\t" + HeaderText(task.Name())));
        out.Line("# " + time);
        out.EndLine();
        out.Line("~Well Information");
        out.Line("# MNEM.UNIT       Data Type    Information");
        out.Line("# ---------    -------------   ------------------------------");
        out.Line(" STRT.M" + Padded(FormatGeneral(start)) + ":START DEPTH");
        out.Line(" STOP.M" + Padded(FormatGeneral(stop)) + ":STOP DEPTH");
        out.Line(" STEP.M" + Padded(FormatGeneral(step)) + ":STEP");
        out.Line(" NULL.M" + Padded("-999.25000") + ":NULL VALUE");
        for (const char* line : kWellLines)
            out.Line(line);
        out.Line(" DATE.                      LOG DATE:" + time);
        out.Line("  UWI.                UNIQUE WELL ID:");
        out.Line("  APU.                    API NUMBER:");
        out.Line("# ----------------------------------------------------");
        out.EndLine();
        out.Line("~Curve Information");
        out.Line("# MNEM.UNIT\t\tCurve Description");
        out.Line("# --------------------------------------");
        for (const char* line : kCurveLines)
            out.Line(line);
        out.Line(f.ExportIPinmsec ? " SNIP.msec                          :Short Normal IP" : " SNIP.mV/V                          :Short Normal IP");
        out.Line("   LN.OHMM                          :Long Normal Resisitivity");
        out.Line(f.ExportIPinmsec ? " LNIP.msec                          :Long Normal IP" : " LNIP.mV/V                          :Long Normal IP");
        out.Line("   LL.OHMM                          :Long Lateral  Resisitivity");
        out.Line(f.ExportIPinmsec ? " LLIP.msec                          :Long Lateral  IP" : " LLIP.mV/V                          :Long Lateral  IP");
        out.Line("FLUID.OHMM                          :Fluid Resisitivity");
        out.EndLine();
        TExportText nullCell;
        LasNumber(nullCell, kNull, 13, 9, 5);
        if (!pad && runs.size() > 1) {
            out.Line("# The following rows were exluded due to inconsistency with STEP ");
            for (std::size_t r = 0; r + 1 < runs.size(); ++r) {
                for (int j = 0; j < runs[r].members; ++j) {
                    out << '#';
                    WriteRow(out, rowAt(runs[r].first + j * step), nullCell.Text());
                }
            }
        }
        out.Line("~ASCII Log data section");
        out.Reserve(std::size_t(written) * 128);
        for (long long j = 0; j < written; ++j)
            WriteRow(out, rowAt(start + double(j) * step), nullCell.Text());
    });
}

}  // namespace qv
