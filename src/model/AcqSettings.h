#pragma once
// The acquisition settings the instrument recorded per session (name-value
// pairs), and the routines that look a setting up and take the IP window list
// apart.
//
// The IP window list ("IP_WindowSecList") holds numbers in seconds separated
// by blanks or tabs: the first is the delay before window 1, each further one
// the length of the next window, so window k has its length at position k
// (counted from 0).
//
// Unreadable values are reported through `ReportToUser`: callers that look up
// settings for many sessions or rows open a `TMessageBatch` around the loop.

#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct TGenericSetting {
    std::string Setting;
    std::string Value;  // as the instrument wrote it
};

// The settings of one session (or of a whole task).
struct TAcqSettings {
    int nSettings = 0;  // entries of `AcqSetup` in use
    std::vector<TGenericSetting> AcqSetup;
};

// One entry per session of a task.
using TSessionsAcqSettings = std::vector<TAcqSettings>;

// The value of the first setting named exactly `name` (case counts); empty
// when there is none.
std::string GetAcqSetting(const TAcqSettings& settings, std::string_view name);
// That value as a decimal number ("." separator); when it does not read as
// one (an empty or missing value too), "Error reading " + name is reported
// and the result is 0.
double GetAcqSettingValue(const TAcqSettings& settings, std::string_view name);

// The number of windows after the leading delay. A number that does not read
// reports "Error reading IP-window no " + the count so far, which is the
// result.
int CountIPWindows(std::string_view list);
// The number at position `index`, reading the list from the start; a number
// that does not read reports "Error reading IP-window time no: " + its
// position and gives the last one read (0 when none). An index outside the
// list gives 0 and a notice in the error list.
double GetIPWindowTime(std::string_view list, int index);
// The sum of the numbers at positions `from` to `to`, inclusive (from 0 the
// delay counts too). A number that does not read anywhere in the list
// reports "Error reading IP-window times" and gives the sum so far.
double SumIPWindowTimes(std::string_view list, int from, int to);
// Every number of the list in order; after a number that does not read
// ("Error reading IP-window times") the numbers read before it.
std::vector<double> GetIPWindowTimes(std::string_view list);

}  // namespace qv
