#include "model/AcqSettings.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "model/Errors.h"
#include "model/MessageBatch.h"
#include "model/NumberFormat.h"

namespace qv {

namespace {

constexpr const char* kUnit = "Settings";

void ReportReadError(std::string text, std::string_view proc)
{
    ReportToUser(TMessageKind::mkPlain, eErrSevWarning, text, kUnit, proc);
}

// Walks the numbers of an IP window list without copying it. Blanks, tabs and
// line ends separate; runs of them count as one, so a double blank or a
// trailing line end in a stored list is no error.
class TWindowListReader {
public:
    explicit TWindowListReader(std::string_view list) : m_rest(list) { SkipSeparators(); }

    bool AtEnd() const { return m_rest.empty(); }

    // The next piece; the reader must not be at its end.
    std::string_view Next()
    {
        std::size_t n = 0;
        while (n < m_rest.size() && !IsSeparator(m_rest[n]))
            ++n;
        std::string_view piece = m_rest.substr(0, n);
        m_rest.remove_prefix(n);
        SkipSeparators();
        return piece;
    }

private:
    static bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    void SkipSeparators()
    {
        while (!m_rest.empty() && IsSeparator(m_rest.front()))
            m_rest.remove_prefix(1);
    }

    std::string_view m_rest;
};

}  // namespace

std::string GetAcqSetting(const TAcqSettings& settings, std::string_view name)
{
    const std::size_t n = std::min(settings.AcqSetup.size(), std::size_t(std::max(settings.nSettings, 0)));
    for (std::size_t i = 0; i < n; ++i) {
        if (settings.AcqSetup[i].Setting == name)
            return settings.AcqSetup[i].Value;
    }
    return {};
}

double GetAcqSettingValue(const TAcqSettings& settings, std::string_view name)
{
    if (std::optional<double> value = ParseDouble(GetAcqSetting(settings, name)))
        return *value;
    ReportReadError("Error reading " + std::string(name), "GetAcqSettingValue");
    return 0;
}

int CountIPWindows(std::string_view list)
{
    TWindowListReader reader(list);
    int count = 0;
    while (!reader.AtEnd()) {
        const std::string_view piece = reader.Next();
        // The last number is the length of the last window, counted by the
        // number before it.
        if (reader.AtEnd())
            break;
        if (!ParseDouble(piece)) {
            ReportReadError("Error reading IP-window no " + std::to_string(count), "CountIPWindows");
            break;
        }
        ++count;
    }
    return count;
}

double GetIPWindowTime(std::string_view list, int index)
{
    TWindowListReader reader(list);
    double last = 0;
    for (int position = 0; position <= index && !reader.AtEnd(); ++position) {
        const std::optional<double> value = ParseDouble(reader.Next());
        if (!value) {
            ReportReadError("Error reading IP-window time no: " + std::to_string(position), "GetIPWindowTime");
            return last;
        }
        if (position == index)
            return *value;
        last = *value;
    }
    // Another window's length would pass unnoticed as this one's.
    AppErrors().Add(eErrorNormal, eErrSevNotice,
                    "IP-window time no: " + std::to_string(index) + " is not in the IP-window list \"" +
                        std::string(list) + "\"; 0 is used",
                    kUnit, "GetIPWindowTime");
    return 0;
}

double SumIPWindowTimes(std::string_view list, int from, int to)
{
    TWindowListReader reader(list);
    double sum = 0;
    for (int position = 0; !reader.AtEnd(); ++position) {
        const std::optional<double> value = ParseDouble(reader.Next());
        if (!value) {
            ReportReadError("Error reading IP-window times", "SumIPWindowTimes");
            break;
        }
        if (position >= from && position <= to)
            sum += *value;
    }
    return sum;
}

std::vector<double> GetIPWindowTimes(std::string_view list)
{
    TWindowListReader reader(list);
    std::vector<double> times;
    while (!reader.AtEnd()) {
        const std::optional<double> value = ParseDouble(reader.Next());
        if (!value) {
            ReportReadError("Error reading IP-window times", "GetIPWindowTimes");
            break;
        }
        times.push_back(*value);
    }
    return times;
}

}  // namespace qv
