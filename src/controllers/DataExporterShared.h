#pragma once
// What the export writers share: the text buffer they build a file in, the
// refusal they raise, row selection, IP values and the coordinate translation.

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/DateTime.h"
#include "model/InternalTask.h"
#include "model/MessageBatch.h"
#include "model/NumberFormat.h"
#include "model/Records.h"

namespace qv {

inline constexpr const char* kDataExporterUnit = "DataExporter";

// A reason not to write a file, shown to the user as it stands.
class EExportRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Electrodes at these coordinates are the instrument's remote electrodes.
inline constexpr double kRemoteCoordinate = 1e30;
bool IsRemoteElectrode(const TPosition& p);

// A file's text, built line by line with CR LF line ends.
class TExportText {
public:
    TExportText& operator<<(std::string_view text)
    {
        m_text.append(text);
        return *this;
    }
    TExportText& operator<<(char c)
    {
        m_text.push_back(c);
        return *this;
    }
    // The general number text with 15 significant digits.
    TExportText& Number(double value);
    TExportText& Int(long long value);
    void EndLine() { m_text.append("\r\n"); }
    void Line(std::string_view text)
    {
        m_text.append(text);
        EndLine();
    }
    // Drops a trailing character (a separator written once too often).
    void DropLast()
    {
        if (!m_text.empty())
            m_text.pop_back();
    }
    const std::string& Text() const { return m_text; }
    void Reserve(std::size_t bytes) { m_text.reserve(bytes); }

private:
    std::string m_text;
};

// A name or free text for a header line: control characters become blanks so
// the text cannot break the line.
std::string HeaderText(std::string_view text);
// "yyyy-mm-dd hh:mm:ss", the time left out at exactly midnight.
std::string DateTimeText(const DateTime& time);

// Where the writers' positions come from: the dataset's own positions, or
// with topography those of the chosen layout. Remote electrodes are never
// translated; a position the layout does not cover becomes the origin.
class TExportPositions {
public:
    TExportPositions(TInternalTask& task, const TDatasetFilter& filter);
    bool Translating() const { return m_translation != nullptr; }
    TPosition operator()(const TPosition& p) const;

private:
    std::unique_ptr<TCoordinateTranslation> m_translation;
};

// The topography layout the options name; refused when there is none.
std::unique_ptr<TElectrodeLayout> TopographyLayout(TInternalTask& task, const TDatasetFilter& filter);

// The IP of a row as the writers append it: the summed window range, or each
// window (chargeability divided by 1000 in milliseconds mode).
void AppendIPValues(TExportText& out, TInternalTask& task, const TTaskDataset& ds, int row, char separator);

// 0 for a resistivity task, 1 for an IP task; otherwise the message
// "Mode <name> not recognized" and -1.
int IPModeFlag(TInternalTask& task);

// The IP time line of the inversion files: with a sum, the delay and the summed
// window times; else the window count, the list, the cycle time and the off time.
std::string IPTimeLine(TInternalTask& task, const TDatasetFilter& filter);

// Builds the file text and replaces the file with it. A failure is shown to
// the user and logged as a warning with `failurePrefix` and the reason (a
// refusal alone with its own text); the result tells whether the file was
// written.
bool WriteExport(const std::filesystem::path& file, std::string_view proc, const std::string& failurePrefix,
                 const std::function<void(TExportText&)>& build);

// The failure prefix most writers use.
std::string ExportFailedPrefix(const std::filesystem::path& file);

}  // namespace qv
