#pragma once
// What the project summary shows: one row of texts per task of the project,
// read once with progress in the status bar.

#include <array>
#include <string>
#include <vector>

#include "model/Records.h"

namespace qv {

class TInternalProject;
class TStatusBarControllerClass;

struct TProjectSummaryColumn {
    const char* Header;
    int Width;  // pixels; 0 for the column that takes the rest
    bool RightAligned;
};
inline constexpr std::array<TProjectSummaryColumn, 8> kProjectSummaryColumns = {{
    {"No", 25, false},
    {"Name", 0, false},
    {"Date & Time", 140, false},
    {"X spac.", 60, false},
    {"Y spac.", 60, false},
    {"Z spac.", 60, false},
    {"No of data", 80, false},
    {"Mode", 80, true},
}};

using TProjectSummaryRow = std::array<std::string, kProjectSummaryColumns.size()>;

// The rows of the summary in its order. A time that is missing or zero and a
// spacing that is not a number show empty; an entry missing from one of the
// parallel arrays shows empty too.
std::vector<TProjectSummaryRow> ProjectSummaryRows(const TProjectSummary& summary);

// Fetches the project's summary and forms its rows, reporting progress: the
// read up to 50 %, then one equal step per task; the status bar says
// "Showing project summary" at the end. A project without tasks gives no rows.
std::vector<TProjectSummaryRow> ReadProjectSummaryRows(TInternalProject& project,
                                                       TStatusBarControllerClass& progress);

}  // namespace qv
