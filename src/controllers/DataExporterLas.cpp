// The log of a borehole task in the Log ASCII Standard, version 1.2: one row
// per depth with the temperature, self potential and resistivity curves.

#include <algorithm>
#include <cmath>
#include <limits>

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

// floor(log10(magnitude)) + 1 for a magnitude of at least 1, as the log gives
// it, without taking the log: counted against the powers of ten, except right
// beside one of them, where the log's rounding decides.
int IntegerDigits(double magnitude)
{
    constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
    constexpr double kBeside = 1e-12;  // far beyond the log's error of a few units in the last place
    auto byLog = [&] { return int(std::floor(std::log10(magnitude))) + 1; };
    if (!(magnitude < kPowers[10] * (1 - kBeside)))
        return byLog();
    int digits = 1;
    while (magnitude >= kPowers[digits])
        ++digits;
    if (magnitude < kPowers[digits - 1] * (1 + kBeside) || magnitude > kPowers[digits] * (1 - kBeside))
        return byLog();
    return digits;
}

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
                                                          : IntegerDigits(magnitude);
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

// Depth rows, the deepest first: each depth once, with its curves.
struct TDepthRows {
    std::vector<double> depth;  // strictly falling
    std::vector<TXOLLOGDataLine> line;
};

// The index of the first of the falling `depths` that is not above `limit`
// (their size if none). A caller walking down the depths passes its last
// answer as `from`: the next one lies at or just after it.
std::size_t FirstNotAbove(const std::vector<double>& depths, double limit, std::size_t from = 0)
{
    if (from > depths.size() || (from > 0 && !(depths[from - 1] > limit)))
        from = 0;
    const std::size_t scanned = std::min(from + 4, depths.size());
    for (std::size_t k = from; k < scanned; ++k)
        if (!(depths[k] > limit))
            return k;
    return std::size_t(std::lower_bound(depths.begin() + std::ptrdiff_t(scanned), depths.end(), limit,
                                        std::greater<double>()) -
                       depths.begin());
}

// The depth rows of the points' finite depths: the first point of a depth
// gives the row its depth, the last its DEPT (they differ only in the sign of
// zero). `rowOf` gets each point's row; points without one keep -1.
TDepthRows MakeDepthRows(const std::vector<double>& depthOf, std::vector<int>& rowOf)
{
    std::vector<int> order;
    order.reserve(depthOf.size());
    for (std::size_t i = 0; i < depthOf.size(); ++i)
        if (!std::isnan(depthOf[i]))
            order.push_back(int(i));
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const double da = depthOf[std::size_t(a)], db = depthOf[std::size_t(b)];
        return da > db || (da == db && a < b);
    });
    TDepthRows rows;
    rowOf.assign(depthOf.size(), -1);
    for (const int i : order) {
        const double d = depthOf[std::size_t(i)];
        if (rows.depth.empty() || rows.depth.back() != d) {
            rows.depth.push_back(d);
            rows.line.emplace_back();
        }
        rows.line.back().DEPT = d;
        rowOf[std::size_t(i)] = int(rows.depth.size()) - 1;
    }
    return rows;
}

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
        if (!task.isBHData())
            throw EExportRefused("Task " + HeaderText(task.Name()) +
                                 " is not a borehole task: it has no depths to write a log of.");
        TTaskDataset& ds = task.Dataset();
        const TDatasetFilter& f = *ds.Filter;
        const double step = -spacingZ;
        const double tolerance = std::abs(step - 0.009);
        // Written depths meet stored ones within a small part of the step.
        const double match = spacingZ / 10;

        // No depth: NaN, which no row has.
        std::vector<double> depthOf(static_cast<std::size_t>(ds.number_of_datapoints()),
                                    std::numeric_limits<double>::quiet_NaN());
        int unreadable = 0;
        for (int i = 0; i < ds.number_of_datapoints(); ++i) {
            const double d = ds.Depth[std::size_t(i)];
            if (!std::isfinite(d)) {
                ++unreadable;
                continue;
            }
            depthOf[std::size_t(i)] = d;
        }
        if (unreadable > 0)
            ReportToUser(TMessageKind::mkInformation, eErrSevNotice,
                         FormatInt(unreadable) + " measures of task " + HeaderText(task.Name()) +
                             " have no readable depth and are left out of the log.",
                         kDataExporterUnit, "ExportToXOLLOG");
        std::vector<int> rowOf;
        TDepthRows rows = MakeDepthRows(depthOf, rowOf);
        if (rows.depth.empty())
            throw EExportRefused("Task " + HeaderText(task.Name()) + " has no depths to write a log of.");

        const bool withIP = ds.hasIP && f.DoSumIpData;
        for (int i = 0; i < ds.number_of_datapoints(); ++i) {
            if (rowOf[std::size_t(i)] < 0 || !f.getPointIsActive(i))
                continue;
            TXOLLOGDataLine& r = rows.line[std::size_t(rowOf[std::size_t(i)])];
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
        for (const double d : rows.depth) {
            if (runs.empty() || previous - d >= tolerance)
                runs.push_back({d, 0});
            ++runs.back().members;
            previous = d;
        }

        // The row of depth d: the first not above d + match (index k), when
        // within `match` of d; else a null row at d.
        auto rowAt = [&](double d, std::size_t k) {
            if (k < rows.depth.size() && std::abs(rows.depth[k] - d) <= match)
                return rows.line[k];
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
            const double steps = (rows.depth.front() - rows.depth.back()) / spacingZ + 1;
            if (!(steps <= kMaxLogRows))
                throw EExportRefused("The padded log of task " + HeaderText(task.Name()) + " would have " +
                                     FormatGeneral(std::floor(steps)) + " rows (more than " +
                                     FormatGeneral(kMaxLogRows) + "): the depth step of " + FormatGeneral(spacingZ) +
                                     " does not fit depths from " + FormatGeneral(rows.depth.back()) + " to " +
                                     FormatGeneral(rows.depth.front()) + ".");
            // Null rows fill each gap down to the next run. They come
            // falling, each beside no row made so far: the nearest of the
            // stored rows and the null rows before it decides.
            std::vector<double> nulls;
            auto nearAny = [&](double x) {
                const double limit = x + match;
                const std::size_t k = FirstNotAbove(rows.depth, limit);
                const std::size_t n = FirstNotAbove(nulls, limit);
                if (n == nulls.size())
                    return k < rows.depth.size() && std::abs(rows.depth[k] - x) <= match;
                const double first = k < rows.depth.size() ? std::max(rows.depth[k], nulls[n]) : nulls[n];
                return std::abs(first - x) <= match;
            };
            for (std::size_t r = 0; r + 1 < runs.size(); ++r) {
                const double next = runs[r + 1].first;
                const long long last = runs[r].members + static_cast<long long>((runs[r].first - next) / spacingZ) + 1;
                for (long long j = runs[r].members; j <= last; ++j) {
                    const double x = runs[r].first + double(j) * step;
                    if (x <= next + match)
                        break;
                    if (!nearAny(x))
                        nulls.push_back(x);
                }
            }
            TDepthRows merged;
            merged.depth.reserve(rows.depth.size() + nulls.size());
            merged.line.reserve(rows.depth.size() + nulls.size());
            std::size_t k = 0;
            for (const double x : nulls) {
                for (; k < rows.depth.size() && rows.depth[k] > x; ++k) {
                    merged.depth.push_back(rows.depth[k]);
                    merged.line.push_back(rows.line[k]);
                }
                merged.depth.push_back(x);
                merged.line.emplace_back().DEPT = x;
            }
            for (; k < rows.depth.size(); ++k) {
                merged.depth.push_back(rows.depth[k]);
                merged.line.push_back(rows.line[k]);
            }
            rows = std::move(merged);
            start = rows.depth.front();
            stop = rows.depth.back();
            written = static_cast<long long>(rows.depth.size());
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
                    const double d = runs[r].first + j * step;
                    WriteRow(out, rowAt(d, FirstNotAbove(rows.depth, d + match)), nullCell.Text());
                }
            }
        }
        out.Line("~ASCII Log data section");
        out.Reserve(std::size_t(written) * 128);
        // The depths written fall, so each search starts where the last ended.
        std::size_t from = 0;
        for (long long j = 0; j < written; ++j) {
            const double d = start + double(j) * step;
            from = FirstNotAbove(rows.depth, d + match, from);
            WriteRow(out, rowAt(d, from), nullCell.Text());
        }
    });
}

}  // namespace qv
