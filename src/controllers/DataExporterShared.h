#pragma once
// What the export writers share: the text buffer they build a file in, the
// refusal they raise, row selection, IP values and the coordinate translation.

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "controllers/TaskDataset.h"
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

// A character of free text as it goes into a line: control characters become
// blanks so the text cannot break the line or add a field.
inline char PlainChar(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c; }

// A file's text, built line by line with CR LF line ends. Numbers are
// formatted straight into the text; it grows by doubling, so a writer that
// reserves about what it writes pays for one block.
class TExportText {
public:
    TExportText& operator<<(std::string_view text)
    {
        char* at = Room(text.size());
        if (!text.empty())
            std::memcpy(at, text.data(), text.size());
        m_size += text.size();
        return *this;
    }
    TExportText& operator<<(char c)
    {
        *Room(1) = c;
        ++m_size;
        return *this;
    }
    // Free text inside a line (`PlainChar`).
    TExportText& Plain(std::string_view text)
    {
        char* at = Room(text.size());
        for (const char c : text)
            *at++ = PlainChar(c);
        m_size += text.size();
        return *this;
    }
    // The general number text with 15 (or `digits`) significant digits.
    TExportText& Number(double value, int digits = 15)
    {
        char* at = Room(kGeneralFormatMaxChars);
        m_size += std::size_t(FormatGeneralTo(at, value, digits) - at);
        return *this;
    }
    // Fixed notation with `decimals` digits after the point.
    TExportText& Fixed(double value, int decimals)
    {
        char* at = Room(kFixedFormatMaxChars);
        m_size += std::size_t(FormatFixedTo(at, value, decimals) - at);
        return *this;
    }
    TExportText& Int(long long value)
    {
        char* at = Room(24);
        m_size += std::size_t(std::to_chars(at, at + 24, value).ptr - at);
        return *this;
    }
    // `count` copies of `c`.
    TExportText& Repeat(char c, std::size_t count)
    {
        std::memset(Room(count), c, count);
        m_size += count;
        return *this;
    }
    void EndLine() { *this << std::string_view("\r\n"); }
    void Line(std::string_view text)
    {
        *this << text;
        EndLine();
    }
    // Drops a trailing character (a separator written once too often).
    void DropLast()
    {
        if (m_size > 0)
            --m_size;
    }
    std::string_view Text() const { return {m_data.get(), m_size}; }
    std::size_t Size() const { return m_size; }
    // Room for `bytes` more without growing. A generous guess costs address
    // space only: pages never written are never touched.
    void Reserve(std::size_t bytes)
    {
        if (m_capacity - m_size < bytes)
            Grow(m_size + bytes);
    }

private:
    // Where `bytes` more go; the size is the caller's to advance.
    char* Room(std::size_t bytes)
    {
        if (m_capacity - m_size < bytes)
            Grow(std::max(m_size + bytes, 2 * m_capacity));
        return m_data.get() + m_size;
    }
    void Grow(std::size_t capacity);

    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// Room for a general number of 15 digits and its separator, for reserving.
inline constexpr std::size_t kNumberRoom = 24;

// One column's cells as the text export writes them: the texts of
// `TTaskDataset::DataValueAsString`, formatted straight into the file's text.
// Where a cell comes from is settled once per column, not once per cell.
class TCellWriter {
public:
    TCellWriter(const TTaskDataset& ds, int column);
    void Write(TExportText& out, int row) const;

private:
    const TTaskDataset* m_ds;
    TTaskDataset::TCellSource m_source;
};

// A name or free text for a header line: control characters become blanks so
// the text cannot break the line.
std::string HeaderText(std::string_view text);
// The program's version for file headers; empty before the settings exist.
std::string AppSoftwareVersion();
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

// The topography layout the options name, without remote electrodes;
// refused when there is none.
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
// written. With `failureType` other than eErrorNormal the entry of a failure
// has that type and carries the exception.
bool WriteExport(const std::filesystem::path& file, std::string_view proc, const std::string& failurePrefix,
                 const std::function<void(TExportText&)>& build, TErrorTypes failureType = eErrorNormal);

// The failure prefix most writers use.
std::string ExportFailedPrefix(const std::filesystem::path& file);

}  // namespace qv
