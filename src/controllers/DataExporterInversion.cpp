// Input files of the inversion programs: Res2dinv and Res3dinv data files and
// the BERT unified data format.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "controllers/DataExporter.h"
#include "controllers/DataExporterShared.h"
#include "model/Comparers.h"

namespace qv {

namespace {

// Compared with task.ArrayCode(); any other code is written as a four-electrode line.
constexpr int kPolePoleArrayCode = 2;
constexpr int kPoleDipoleArrayCode = 6;
// This name is both the header line of the borehole block and the name that marks a layout as the
// surface one.
constexpr const char* kSurfaceElectrodesLayout = "Surface Electrodes";
constexpr const char* kMeasurementTypeLine = "Type of measurement (0=app.resistivity,1=resistance)";
// More grid lines than any survey needs; a bound keeps bad spacings from
// filling the disk.
constexpr double kMaxGridLines = 10000;

void WriteEightZeros(TExportText& out)
{
    // Eight "0" lines end both .dat files.
    for (int i = 0; i < 8; ++i)
        out.Line("0");
}

// A count line, then the values each followed by TAB, ten to a line.
void WriteValueBlock(TExportText& out, const std::vector<double>& values)
{
    // Example: 12 values give the line "12", then a line of ten values each followed by a TAB,
    // then a line of two. Empty input gives only "0".
    out.Int(static_cast<long long>(values.size()));
    out.EndLine();
    for (std::size_t i = 0; i < values.size(); ++i) {
        out.Number(values[i]);
        out << '\t';
        if (i % 10 == 9 || i + 1 == values.size())
            out.EndLine();
    }
}

// Surface electrodes between two boreholes when the task has no layout of
// its own for them: the gap between the first points of the two boreholes
// divided into half as many steps as both have points, extended by a quarter
// of that count on either side.
std::vector<double> SyntheticSurfaceElectrodes(const TElectrodeLayout& first, const TElectrodeLayout& second)
{
    // n counts the points of both boreholes. Example: first X at 0 and 10, 10 points each: n=20
    // and step = 10/10 = 1.
    const double n = double(first.data.size() + second.data.size());
    const double x0 = first.data.front().X, x1 = second.data.front().X;
    const double lo = std::min(x0, x1), hi = std::max(x0, x1);
    const double step = (hi - lo) / (n / 2);
    std::vector<double> values;
    // Up to and including the first value not below hi (n / 2 + 1 steps at
    // most). A value a rounding error short of hi is hi: one step more would
    // add an electrode beyond the second borehole.
    const double reached = hi - 1e-9 * step;
    // Continuing the example, the loop pushes 1..10 and stops at 10, because 10 is not below
    // reached. The bound int(n)+2 only caps the loop.
    for (int k = 1; k <= int(n) + 2; ++k) {
        const double v = lo + k * step;
        values.push_back(v);
        if (!(v < reached))
            break;
    }
    // int(n)/4 truncates: n=21 gives 5. In the example, 5 steps past hi add 11..15.
    const int extra = int(n) / 4;
    for (int w = 1; w <= extra; ++w)
        values.push_back(hi + w * step);
    // a starts at 0, so lo itself is included; the example adds 0, −1, …, −5, and after sorting
    // there are 21 values from −5 to 15.
    for (int a = 0; a <= extra; ++a)
        values.push_back(lo - a * step);
    std::sort(values.begin(), values.end());
    return values;
}

void WriteRes2dinvBoreholes(TExportText& out, const TElectrodeLayoutList& layouts)
{
    out.Line(kSurfaceElectrodesLayout);
    // Any layout not named exactly like the surface one counts as a borehole; a later layout with
    // the surface name replaces an earlier one.
    const TElectrodeLayout* surface = nullptr;
    std::vector<const TElectrodeLayout*> boreholes;
    for (int i = 0; i < layouts.Count(); ++i) {
        const TElectrodeLayout* layout = layouts.Item(i);
        if (layout->name == kSurfaceElectrodesLayout)
            surface = layout;
        else
            boreholes.push_back(layout);
    }
    // Fewer than two boreholes are refused. With more than two, only the first two are written,
    // which matches the fixed count of 2 below.
    if (boreholes.size() < 2)
        throw EExportRefused("A borehole tomography task needs two borehole layouts for a Res2dinv file; the task has " +
                             FormatInt(static_cast<long long>(boreholes.size())) + ".");
    if (surface) {
        std::vector<double> xs;
        for (const TPosition& p : surface->data)
            xs.push_back(p.X);
        WriteValueBlock(out, xs);
    } else if (layouts.Count() == 2 && !boreholes[0]->data.empty() && !boreholes[1]->data.empty()) {
        WriteValueBlock(out, SyntheticSurfaceElectrodes(*boreholes[0], *boreholes[1]));
    } else {
        out.Line("0");
    }
    out.Line("Number of boreholes");
    out.Line("2");
    for (std::size_t b = 0; b < 2; ++b) {
        out.Line(HeaderText(boreholes[b]->name));
        out.Int(static_cast<long long>(boreholes[b]->data.size()));
        out.EndLine();
        for (const TPosition& p : boreholes[b]->data) {
            // Each borehole point is written as X and Z; Y is not written.
            out.Number(p.X) << ' ';
            out.Number(p.Z);
            out.EndLine();
        }
    }
}

// Writes TAB a TAB b and returns the stream so that calls can be chained.
TExportText& Pair(TExportText& out, double a, double b)
{
    out << '\t';
    out.Number(a) << '\t';
    return out.Number(b);
}

// A surface survey: its array code and the type of the values.
void WriteSurfaceArrayLines(TExportText& out, int arrayCode, int rhoFlag)
{
    // Surface header lines, in this order: "11", the array code, the measurement type title, then
    // the rho flag.
    out.Line("11");
    out.Int(arrayCode);
    out.EndLine();
    out.Line(kMeasurementTypeLine);
    out.Int(rhoFlag);
    out.EndLine();
}

// How the data lines of an inversion file are written.
struct TDataLineForm {
    const TExportPositions& positions;
    int arrayCode;
    // Set from RemoteElectrodeC == 1; B then serves as the current electrode, and for pole-pole N
    // as the potential electrode.
    bool remoteA;                // the current electrode A is the remote one
    // Z for the 2-D file (depth or elevation) and Y for the 3-D file.
    double TPosition::*second;   // the coordinate written after X
    bool allCoordinates;         // X, Y and Z of four electrodes
    bool withIP;
};

// One line per exported data point: the electrode count, the positions of the
// electrodes the array uses, the resistance and the IP values.
void WriteDataLines(TExportText& out, TInternalTask& task, const TTaskDataset& ds, const TDataLineForm& form)
{
    const auto second = form.second;
    // At most 14 positions and values plus the IP values a line, none longer
    // than 23 characters with its separator: the text never grows here.
    out.Reserve(std::size_t(ds.number_of_datapoints()) *
                (std::size_t(14 + (form.withIP ? ds.number_of_ip_values() : 0)) * kNumberRoom + 4));
    for (int i = 0; i < ds.number_of_datapoints(); ++i) {
        if (!ds.isDataPointEnabled(i))
            continue;
        const auto at = static_cast<std::size_t>(i);
        // Each electrode passes through the position translation; remote ones come back unchanged.
        const TPosition A = form.positions(ds.ElectrodeArrayA[at]), B = form.positions(ds.ElectrodeArrayB[at]);
        const TPosition M = form.positions(ds.ElectrodeArrayM[at]), N = form.positions(ds.ElectrodeArrayN[at]);
        const TPosition& current = form.remoteA ? B : A;
        // Pole-pole lines hold count 2 and only the current and potential electrodes; the other
        // two are not written.
        if (form.arrayCode == kPolePoleArrayCode) {
            const TPosition& potential = form.remoteA ? N : M;
            out << '2';
            Pair(out, current.X, current.*second);
            Pair(out, potential.X, potential.*second);
        } else if (form.arrayCode == kPoleDipoleArrayCode) {
            out << '3';
            for (const TPosition* p : {&current, &M, &N})
                Pair(out, p->X, p->*second);
        } else {
            out << '4';
            for (const TPosition* p : {&A, &B, &M, &N}) {
                Pair(out, p->X, p->*second);
                // With allCoordinates each electrode gets X, the second coordinate and Z, e.g. X Y
                // Z for a 3-D borehole array.
                if (form.allCoordinates) {
                    out << '\t';
                    out.Number(p->Z);
                }
            }
        }
        out << '\t';
        // The resistance comes after the positions, then the IP values, each behind a TAB.
        out.Number(ds.R[at]);
        if (form.withIP)
            AppendIPValues(out, task, ds, i, '\t');
        out.EndLine();
    }
}

}  // namespace

bool TDataExporter::ExportToDatFileRes2dinv(const std::filesystem::path& filename, TInternalTask& task)
{
    return WriteExport(filename, "ExportToDatFileRes2dinv", ExportFailedPrefix(filename), [&](TExportText& out) {
        TTaskDataset& ds = task.Dataset();
        const TDatasetFilter& f = *ds.Filter;
        const bool tomography = task.isBTTask();
        const int code = task.ArrayCode();
        const TExportPositions positions(task, f);
        // Both this and the TExportPositions above can throw EExportRefused before any line is
        // written.
        const std::unique_ptr<TElectrodeLayout> topography = f.ExportTopographyData ? TopographyLayout(task, f) : nullptr;

        out.Line(HeaderText(task.Name()));
        // The X of the task's electrode spacing is the unit spacing line of the file.
        out.Number(task.ElectrodeSpacing().X);
        out.EndLine();
        // A tomography task writes "12" in place of the surface array lines.
        if (tomography) {
            out.Line("12");
        } else {
            WriteSurfaceArrayLines(out, code, rho_flag);
        }
        out.Int(ds.getNumberOfUnfilteredDataPoints());
        out.EndLine();
        // Tomography always writes 2 here; surface tasks write CoordFlag.
        out.Int(tomography ? 2 : CoordFlag);
        out.EndLine();
        // A flag of 0 says that no IP lines follow, so a resistivity task gets
        // neither them nor IP values; an unknown mode keeps its -1 and its IP.
        const int ipMode = f.DoIncludeIPData ? IPModeFlag(task) : 0;
        const bool withIP = ipMode != 0;
        if (withIP) {
            out.Int(ipMode);
            out.EndLine();
            out.Line(IPparameter);
            out.Line(f.ExportIPinmsec ? "msec." : IPunit);
            // Kept on the exporter so that the time line stays readable after the export.
            IPtimeList = IPTimeLine(task, f);
            out.Line(IPtimeList);
        } else {
            out.Line("0");
        }
        // The borehole block comes after the IP lines and before the data lines.
        if (tomography)
            WriteRes2dinvBoreholes(out, task.ElectrodeCoordinateData());

        // Second coordinate Z, and never the extra Z column, in the 2-D file.
        WriteDataLines(out, task, ds, {positions, code, RemoteElectrodeC == 1, &TPosition::Z, false, withIP});

        if (topography) {
            // A sorted copy, so the task's layout keeps its own order.
            std::vector<TPosition> points = topography->data;
            std::sort(points.begin(), points.end(), TPositionComparer());
            out.Line("Topography in separate list");
            out.Line("2");
            out.Int(static_cast<long long>(points.size()));
            out.EndLine();
            for (const TPosition& p : points) {
                out.Number(p.X) << '\t';
                out.Number(p.Z);
                out.EndLine();
            }
            out.Line("1");
        }
        WriteEightZeros(out);
    });
}

// ------------------------------------------------------------ Res3dinv

namespace {

struct TAxisExtent {
    // Infinite start values make the first Add set both ends; Empty stays true until a value is
    // added.
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    void Add(double v)
    {
        min = std::min(min, v);
        max = std::max(max, v);
    }
    bool Empty() const { return min > max; }
};

// Grid lines every half spacing from the smallest to the largest coordinate.
std::vector<double> GridValues(const char* axis, const TAxisExtent& extent, double spacing)
{
    if (extent.Empty())
        throw EExportRefused("The task has no electrode positions to place a Res3dinv grid on.");
    // All electrodes on one coordinate give a single grid line, e.g. a profile whose Y are all
    // equal gets one Y line.
    if (extent.min == extent.max)
        return {extent.min};
    const double step = spacing / 2;
    if (!(step > 0))
        throw EExportRefused(std::string("The task's electrode spacing in ") + axis + " is " + FormatGeneral(spacing) +
                             ", but its electrodes spread from " + FormatGeneral(extent.min) + " to " +
                             FormatGeneral(extent.max) + " in " + axis +
                             ": a Res3dinv grid needs a spacing above 0 there.");
    // Example: min 0, max 10, spacing 2 gives step 1 and floor(10 + 1e-9) + 1 = 11 lines at 0..10.
    // The 1e-9 keeps a quotient like 9.9999999999 from losing a line.
    const double count = std::floor((extent.max - extent.min) / step + 1e-9) + 1;
    // Written as a negated test so that a NaN count is refused as well.
    if (!(count <= kMaxGridLines))
        throw EExportRefused(std::string("The Res3dinv grid in ") + axis + " would have " + FormatGeneral(count) +
                             " lines (more than " + FormatGeneral(kMaxGridLines) + "): the electrode spacing of " +
                             FormatGeneral(spacing) + " does not fit electrodes from " + FormatGeneral(extent.min) +
                             " to " + FormatGeneral(extent.max) + ".");
    std::vector<double> values;
    for (int k = 0; k < int(count); ++k)
        values.push_back(extent.min + k * step);
    return values;
}

void WriteGridLines(TExportText& out, const std::vector<double>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Three fixed decimals, ten values to a line separated by TABs.
        out.Fixed(values[i], 3);
        if (i % 10 == 9 || i + 1 == values.size())
            out.EndLine();
        else
            out << '\t';
    }
}

}  // namespace

bool TDataExporter::ExportToDatFileRes3dinv(const std::filesystem::path& filename, TInternalTask& task)
{
    return WriteExport(filename, "ExportToDatFileRes3dinv", ExportFailedPrefix(filename), [&](TExportText& out) {
        TTaskDataset& ds = task.Dataset();
        const TDatasetFilter& f = *ds.Filter;
        const int code = task.ArrayCode();
        const TExportPositions positions(task, f);
        const std::unique_ptr<TElectrodeLayout> topography = f.ExportTopographyData ? TopographyLayout(task, f) : nullptr;

        // The grid spans the positions as the data lines give them.
        TAxisExtent xs, ys;
        // Scans all four electrode columns, including disabled points, so the grid may be wider
        // than the lines written.
        for (const TPositionColumn* column : {&ds.ElectrodeArrayA, &ds.ElectrodeArrayB, &ds.ElectrodeArrayM,
                                              &ds.ElectrodeArrayN}) {
            for (const TPosition& stored : *column) {
                // A remote electrode lies far outside any grid, on every axis.
                if (IsRemoteElectrode(stored))
                    continue;
                // The translated position is used so that the grid covers the same positions the
                // data lines give.
                const TPosition p = positions(stored);
                xs.Add(p.X);
                ys.Add(p.Y);
            }
        }
        const TPosition spacing = task.ElectrodeSpacing();
        const std::vector<double> gridX = GridValues("X", xs, spacing.X);
        const std::vector<double> gridY = GridValues("Y", ys, spacing.Y);

        out.Line(HeaderText(task.Name()));
        out.Int(static_cast<long long>(gridX.size()));
        out.EndLine();
        out.Int(static_cast<long long>(gridY.size()));
        out.EndLine();
        out.Line("Nonuniform grid");
        out.Line("X-location of grid lines");
        WriteGridLines(out, gridX);
        out.Line("Y-location of grid lines");
        WriteGridLines(out, gridY);
        // In the 3-D file each layout is written with X Y Z, not just two boreholes.
        if (task.isBTTask()) {
            const TElectrodeLayoutList& layouts = task.ElectrodeCoordinateData();
            out.Line("12");
            out.Line("Number of boreholes");
            out.Int(layouts.Count());
            out.EndLine();
            for (int l = 0; l < layouts.Count(); ++l) {
                const TElectrodeLayout& layout = *layouts.Item(l);
                out.Line(HeaderText(layout.name));
                out.Int(static_cast<long long>(layout.data.size()));
                out.EndLine();
                for (const TPosition& p : layout.data) {
                    out.Number(p.X) << ' ';
                    out.Number(p.Y) << ' ';
                    out.Number(p.Z);
                    out.EndLine();
                }
            }
        } else {
            WriteSurfaceArrayLines(out, code, rho_flag);
        }
        out.Int(ds.getNumberOfUnfilteredDataPoints());
        out.EndLine();
        // Data lines carry IP values only when the header announces them.
        const bool withIP = f.DoIncludeIPData && IPModeFlag(task) > 0;
        if (withIP) {
            out.Line("IP present");
            out.Line(IPparameter);
            out.Line(f.ExportIPinmsec ? "msec." : IPunit);
            IPtimeList = IPTimeLine(task, f);
            out.Line(IPtimeList);
        }

        // Second coordinate Y; the extra Z column is written only for kBoreholeArrayCode.
        WriteDataLines(out, task, ds, {positions, code, RemoteElectrodeC == 1, &TPosition::Y,
                                       code == kBoreholeArrayCode, withIP});

        if (topography) {
            out.Line("Topography");
            out.Line("2");
            out.Line("Topography in unstructured list");
            out.Line("Number of points in list");
            out.Int(static_cast<long long>(topography->data.size()));
            out.EndLine();
            out.Line("List of topography data points (index,x,y,z)");
            // Topography points are numbered from 1.
            long long index = 1;
            for (const TPosition& p : topography->data) {
                out.Int(index++) << '\t';
                out.Number(p.X) << '\t';
                out.Number(p.Y) << '\t';
                out.Number(p.Z);
                out.EndLine();
            }
        }
        WriteEightZeros(out);
    });
}

// ------------------------------------------------------------ BERT

namespace {

// Positions compared by value, with -0 and 0 the same electrode.
struct TElectrodeKey {
    std::size_t operator()(const TPosition& p) const
    {
        std::size_t h = 0;
        // Adding 0.0 turns −0 into +0, so both give the same bits and the same hash.
        for (const double v : {p.X + 0.0, p.Y + 0.0, p.Z + 0.0}) {
            std::uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            // Each coordinate's bits are folded into the running value, so the order X, Y, Z
            // affects the result.
            h = (h ^ std::hash<std::uint64_t>()(bits)) * 0x9E3779B97F4A7C15ULL;
        }
        return h;
    }
};
using TElectrodeIndex = std::unordered_map<TPosition, int, TElectrodeKey>;

// The IP titles of the windows the data lines hold, each from the window
// times: start and end after the current is switched off, in milliseconds.
void WriteBERTIPTitles(TExportText& out, TInternalTask& task, const TTaskDataset& ds)
{
    const TDatasetFilter& f = *ds.Filter;
    // t[0] is the start after switch-off and t[i+1] is the length of window i+1, in seconds.
    // Example: t = {0.02, 0.04, 0.08} gives IP(20-60ms) and IP(60-140ms).
    const std::vector<double> t = task.getTimeWindows();
    const std::string unit = f.ExportIPinmsec ? "msec" : "mV/V";
    const int windows = ds.number_of_ip_values();
    // One time is the start, so a list of k times describes k−1 windows; an empty list gives 0.
    const int listed = std::max(0, int(t.size()) - 1);  // windows the list has times for
    auto title = [&](double from, double to) {
        out << " IP(";
        out.Number(1000 * from) << '-';
        out.Number(1000 * to) << "ms)[" << unit << ']';
    };
    auto sum = [&](int to) {  // t[0] + ... + t[to]
        double s = 0;
        for (int i = 0; i <= to && i < int(t.size()); ++i)
            s += t[std::size_t(i)];
        return s;
    };
    // Only a notice; the export goes on with fewer titles than IP columns.
    if (listed < windows)
        ReportToUser(TMessageKind::mkInformation, eErrSevNotice,
                     "The IP window list of task " + HeaderText(task.Name()) + " gives times for " + FormatInt(listed) +
                         " of its " + FormatInt(windows) + " IP windows; the others have no title.",
                     kDataExporterUnit, "ExportToBERT");
    if (f.DoSumIpData) {
        // One title for the range: with the example times, start 1 and end 2 give sum(0)=0.02 to
        // sum(2)=0.14, i.e. IP(20-140ms). The max keeps the end from falling below the start.
        const int start = std::max(1, f.StartIPSumWindow);
        const int end = std::min(f.EndIPSumWindow, std::min(windows, listed));
        title(sum(start - 1), sum(std::max(end, start - 1)));
        return;
    }
    double c = 0;
    // Writes only as many titles as both the window count and the list allow.
    for (int i = 0; i < std::min(windows, listed); ++i) {
        c += t[std::size_t(i)];
        title(c, c + t[std::size_t(i + 1)]);
    }
}

}  // namespace

bool TDataExporter::ExportToBERT(const std::filesystem::path& filename, TInternalTask& task)
{
    return WriteExport(filename, "ExportToBERT", ExportFailedPrefix(filename), [&](TExportText& out) {
        TTaskDataset& ds = task.Dataset();
        const TDatasetFilter& f = *ds.Filter;
        const TExportPositions positions(task, f);
        const std::unique_ptr<TElectrodeLayout> topography = f.ExportTopographyData ? TopographyLayout(task, f) : nullptr;

        // Remote electrodes are no electrodes of the survey: they are not
        // listed, and a data line names them as electrode 0.
        TPositionArray electrodes = task.getUniqueElectrodeCoordinates();
        std::erase_if(electrodes, IsRemoteElectrode);
        TElectrodeIndex indexOf;
        indexOf.reserve(electrodes.size());
        out.Int(static_cast<long long>(electrodes.size())) << " # Number of electrodes";
        out.EndLine();
        out.Line("# X Y Z");
        int number = 0;
        for (const TPosition& e : electrodes) {
            // Keys are the stored positions, because data lines look up stored positions, while
            // the printed coordinates are the translated ones.
            indexOf.emplace(e, ++number);
            const TPosition p = positions(e);
            out.Number(p.X) << '\t';
            out.Number(p.Y) << '\t';
            out.Number(p.Z) << " # ";
            out.Int(number);
            out.EndLine();
        }
        out.Int(ds.getNumberOfUnfilteredDataPoints()) << " # Number of data";
        out.EndLine();
        out << "# A B M N R";
        if (f.DoIncludeIPData)
            WriteBERTIPTitles(out, task, ds);
        out.EndLine();

        // Same reserve rule as the other data lines: 5 fields plus IP values per point.
        out.Reserve(std::size_t(ds.number_of_datapoints()) *
                    (std::size_t(5 + (f.DoIncludeIPData ? ds.number_of_ip_values() : 0)) * kNumberRoom + 2));
        auto index = [&](const TPosition& p) {
            const auto found = indexOf.find(p);
            // A remote electrode, or any position not in the list, is written as 0.
            return found != indexOf.end() ? found->second : 0;
        };
        for (int i = 0; i < ds.number_of_datapoints(); ++i) {
            if (!ds.isDataPointEnabled(i))
                continue;
            const auto at = static_cast<std::size_t>(i);
            out.Int(index(ds.ElectrodeArrayA[at])) << '\t';
            out.Int(index(ds.ElectrodeArrayB[at])) << '\t';
            out.Int(index(ds.ElectrodeArrayM[at])) << '\t';
            out.Int(index(ds.ElectrodeArrayN[at])) << '\t';
            out.Number(ds.R[at]);
            if (f.DoIncludeIPData)
                AppendIPValues(out, task, ds, i, '\t');
            out.EndLine();
        }

        if (topography) {
            out.Int(static_cast<long long>(topography->data.size())) << "# Number of topopoints";
            out.EndLine();
            out.Line("# X Y H for each topo point");
            for (const TPosition& p : topography->data) {
                out.Number(p.X) << '\t';
                out.Number(p.Y) << '\t';
                out.Number(p.Z);
                out.EndLine();
            }
        }
    });
}

}  // namespace qv
