/*
 * Turns a task dataset's IP values into curve data. IPMeasureList gives the distinct measure ids
 * as six-digit strings, and ReadTypedMeasure matches typed text against that list numerically.
 * IPCurveOfRow places each IP window value at its window's centre time, taking a start time and
 * then window widths from `windowTimes`. BuildIPCurves collects one series per channel for a
 * measure or a single row, together with the value range and the latest end time.
 */
#include "views/logic/IPCurvePoints.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "controllers/TaskDataset.h"
#include "model/NumberFormat.h"

namespace qv {

std::vector<std::string> IPMeasureList(const TTaskDataset& dataset)
{
    // Only the first number_of_datapoints ids count; sorting and unique leave each id once,
    // ascending.
    std::vector<int> ids(dataset.MeasID.begin(), dataset.MeasID.begin() + dataset.number_of_datapoints());
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<std::string> out;
    out.reserve(ids.size());
    for (int id : ids) {
        char text[24];
        // E.g. 17 gives "000017"; longer ids keep all their digits.
        std::snprintf(text, sizeof text, "%.6d", id);
        out.emplace_back(text);
    }
    return out;
}

TTypedMeasure ReadTypedMeasure(std::string_view text, const std::vector<std::string>& measures)
{
    TTypedMeasure typed;
    const std::size_t first = text.find_first_not_of(" \t");
    // Only spaces and tabs are trimmed.
    text = first == std::string_view::npos ? std::string_view() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
    if (text.empty()) {
        typed.Empty = true;
        return typed;
    }
    const std::optional<long long> id = ParseInt(text);
    if (!id || *id < std::numeric_limits<int>::min() || *id > std::numeric_limits<int>::max()) {
        typed.Problem = "\"" + std::string(text) + "\" is not a measurement ID.";
        return typed;
    }
    typed.Id = int(*id);
    // The list holds each id once, so "12" and "000012" name the same entry.
    for (std::size_t i = 0; i < measures.size(); ++i)
        if (ParseInt(measures[i]) == *id) {
            typed.ListIndex = int(i);
            break;
        }
    return typed;
}

std::vector<TXYPoint> IPCurveOfRow(const TTaskDataset& dataset, int row, const std::vector<double>& windowTimes,
                                   double* timeEnd)
{
    std::vector<TXYPoint> points;
    // windowTimes[0] is the start and each later entry is a window width, all scaled by 1000. E.g.
    // {0.01, 0.02, 0.04} gives t = 10, then a centre of 20 with t = 30, then a centre of 50 with t
    // = 70.
    double t = windowTimes.empty() ? 0 : 1000 * windowTimes[0];
    const int windows = std::min(dataset.number_of_ip_values(), int(windowTimes.size()) - 1);
    for (int w = 1; w <= windows; ++w) {
        const double width = 1000 * windowTimes[std::size_t(w)];
        const double centre = t + width / 2;
        t += width;
        // IP windows are numbered from 1.
        const double value = dataset.IP[row].IP(w);
        // A skipped non-finite value still advances t.
        if (std::isfinite(value) && std::isfinite(centre))
            points.push_back({centre, value});
    }
    if (timeEnd)
        *timeEnd = std::max(*timeEnd, t);
    return points;
}

TIPCurves BuildIPCurves(const TTaskDataset& dataset, int measureId, const std::vector<double>& windowTimes,
                        int onlyRow)
{
    TIPCurves curves;
    curves.WindowsWithoutTime = dataset.number_of_ip_values() > int(windowTimes.size()) - 1;
    for (int i = 0; i < dataset.number_of_datapoints(); ++i) {
        // With onlyRow at 0 or above, that single row is used whatever its measure id.
        if (onlyRow >= 0 ? i != onlyRow : dataset.MeasID[std::size_t(i)] != measureId)
            continue;
        const int channel = dataset.Channel[std::size_t(i)];
        // Channel 0 is skipped silently, while other out-of-range channels are counted.
        if (channel == 0)
            continue;
        if (channel < 0 || channel > kIPCurveChannels) {
            ++curves.SkippedChannels;
            continue;
        }
        const std::size_t c = std::size_t(channel - 1);
        curves.Used[c] = true;
        // A later row on the same channel replaces the earlier series.
        curves.Series[c] = IPCurveOfRow(dataset, i, windowTimes, &curves.TimeEnd);
    }
    for (const auto& series : curves.Series)
        for (const TXYPoint& p : series) {
            curves.ValueMin = std::min(curves.ValueMin, p.Y);
            curves.ValueMax = std::max(curves.ValueMax, p.Y);
        }
    return curves;
}

}  // namespace qv
