#pragma once
// The IP decay curves of a measure: every data point's window values (mV/V)
// at the centre time of each window, one curve per receiver channel; and the
// measure list the IP decay view chooses from.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "views/logic/SeriesEnvelope.h"

namespace qv {

class TTaskDataset;

inline constexpr int kIPCurveChannels = 12;

// The distinct measure ids of a dataset as six-digit texts, in order of number.
std::vector<std::string> IPMeasureList(const TTaskDataset& dataset);

// What a text typed into the measure box asks for. A whole number is drawn
// whether or not the task has that measure (without one the chart stays
// empty); any other text is refused with `Problem`.
struct TTypedMeasure {
    bool Empty = false;         // nothing typed: nothing happens
    std::optional<int> Id;      // the measure to draw
    int ListIndex = -1;         // its entry in the measure list, or -1
    std::string Problem;        // the message for a text that is no measure id
};
TTypedMeasure ReadTypedMeasure(std::string_view text, const std::vector<std::string>& measures);

struct TIPCurves {
    // Curve of channel c + 1 (time in ms, value in mV/V); with several data
    // points on one channel the last in dataset order.
    std::array<std::vector<TXYPoint>, kIPCurveChannels> Series;
    std::array<bool, kIPCurveChannels> Used{};
    // The end of the last window drawn (ms) and the values' extremes with 0.
    double TimeEnd = 0;
    double ValueMin = 0, ValueMax = 0;
    int SkippedChannels = 0;  // data points on channels above 12
    bool WindowsWithoutTime = false;  // the window list is shorter than the windows
};

// `windowTimes`: entry 0 the delay before the first window, entry w the width
// of window w, in seconds. Only windows that have a width are drawn;
// non-finite values are left out. `onlyRow` >= 0 draws that row alone.
TIPCurves BuildIPCurves(const TTaskDataset& dataset, int measureId, const std::vector<double>& windowTimes,
                        int onlyRow = -1);

// The curve of one row.
std::vector<TXYPoint> IPCurveOfRow(const TTaskDataset& dataset, int row, const std::vector<double>& windowTimes,
                                   double* timeEnd = nullptr);

}  // namespace qv
