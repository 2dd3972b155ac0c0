#include "views/logic/TableCells.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/NumberFormat.h"

namespace qv {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// An infinite apparent resistivity is shown as this value, which other
// programs reading our data take for "no value".
constexpr double kInfiniteRho = -99999;
// How many characters of an IP window's text are kept.
constexpr size_t kIPCut = 9;

double ReadBack(const char* begin, const char* end)
{
    return ParseDouble(std::string_view(begin, size_t(end - begin))).value_or(kNaN);
}

char* Copy(char* out, std::string_view text)
{
    return std::copy(text.begin(), text.end(), out);
}

// The shortest general text of an IP window value cut to nine characters
// and read back: 12.3456789012 -> 12.345678. Only a fixed-notation text whose
// integer part fits in the cut can be cut without changing the magnitude;
// others (exponents, very large values) keep six significant digits.
char* RenderIPWindow(char* out, double value, double& key)
{
    if (!std::isfinite(value)) {
        key = std::isnan(value) ? kNaN : value;
        return FormatGeneralTo(out, value, 15);
    }
    char full[kGeneralFormatMaxChars];
    const char* end = FormatGeneralTo(full, value, 15);
    const std::string_view text(full, size_t(end - full));
    const size_t integerChars = std::min(text.find('.'), text.size());
    if (text.find('E') == std::string_view::npos && integerChars <= kIPCut) {
        key = ReadBack(full, full + std::min(text.size(), kIPCut));
        return FormatGeneralTo(out, key, 15);
    }
    char* textEnd = FormatGeneralTo(out, value, 6);
    key = ReadBack(out, textEnd);
    return textEnd;
}

// Written with `digits` significant digits and read back, so the number
// sorted by is the number shown.
char* RenderRounded(char* out, double value, int digits, double& key)
{
    char* end = FormatGeneralTo(out, value, digits);
    key = std::isfinite(value) ? ReadBack(out, end) : (std::isnan(value) ? kNaN : value);
    return end;
}

}  // namespace

TTableColumnCells::TTableColumnCells(const TTaskDataset& dataset, int kind, int window)
    : m_source(dataset.CellSource(kind)), m_window(window)
{
    using TKind = TTaskDataset::TCellSource::TKind;
    switch (m_source.Kind) {
    case TKind::Empty: m_rule = TRule::Empty; return;
    case TKind::Text: m_rule = TRule::Text; return;
    case TKind::Int:
    case TKind::IntAsReal: m_rule = TRule::Int; return;
    case TKind::Coordinate: break;
    case TKind::Real: break;
    case TKind::FirstWindow:
        // A window outside the task's windows has no values.
        m_rule = window >= 1 && window <= dataset.number_of_ip_values() ? TRule::IPWindow : TRule::Empty;
        return;
    }
    switch (kind) {
    case eDataColFX:
    case eDataColFY:
    case eDataColFZ:
    case eDataColI:
    case eDataColVOut:
    case eDataColVR:
    case eDataColSP:
    case eDataColR:
    case eDataColLatitude:
    case eDataColLongitude: m_rule = TRule::Round9; break;
    case eDataColRHO: m_rule = TRule::Rho; break;
    case eDataColVarCoEff:
    case eDataColPInt:
    case eDataColPExt:
    case eDataColTemp:
    case eDataColLTemp: m_rule = TRule::Round5; break;
    default: m_rule = TRule::Plain; break;  // electrode coordinates, the IP delay window
    }
}

double TTableColumnCells::Value(int row) const
{
    const size_t r = size_t(row);
    using TKind = TTaskDataset::TCellSource::TKind;
    switch (m_source.Kind) {
    case TKind::Int:
    case TKind::IntAsReal: return (*m_source.Ints)[r];
    case TKind::Real: return (*m_source.Reals)[r];
    case TKind::Coordinate: return (*m_source.Positions)[r].*m_source.Axis;
    case TKind::FirstWindow: return m_source.Windows->Window(row, m_window);
    case TKind::Empty:
    case TKind::Text: break;
    }
    return kNaN;
}

char* TTableColumnCells::Render(char* out, int row, double& key) const
{
    key = kNaN;
    switch (m_rule) {
    case TRule::Empty:
    case TRule::Text: return out;
    case TRule::Int: {
        const int value = m_source.Ints->operator[](size_t(row));
        key = value;
        return Copy(out, FormatInt(value));
    }
    case TRule::Plain: return RenderRounded(out, Value(row), 15, key);
    case TRule::Round9: return RenderRounded(out, Value(row), 9, key);
    case TRule::Rho: {
        const double value = Value(row);
        if (value == std::numeric_limits<double>::infinity()) {
            key = kInfiniteRho;
            return Copy(out, "-99999");
        }
        return RenderRounded(out, value, 9, key);
    }
    case TRule::Round5: return RenderRounded(out, Value(row), 5, key);
    case TRule::IPWindow: return RenderIPWindow(out, Value(row), key);
    }
    return out;
}

std::string TTableColumnCells::Text(int row) const
{
    if (m_rule == TRule::Text)
        return std::string(TextKey(row));
    char buffer[MaxTextChars];
    double key = 0;
    const char* end = Render(buffer, row, key);
    return std::string(static_cast<const char*>(buffer), end);
}

double TTableColumnCells::Key(int row) const
{
    if (m_rule == TRule::Int)
        return (*m_source.Ints)[size_t(row)];
    char buffer[MaxTextChars];
    double key = kNaN;
    Render(buffer, row, key);
    return key;
}

void SortTableRows(const TTableColumnCells& cells, std::vector<int>& rows, bool descending)
{
    if (cells.IsText()) {
        // Views into the dataset's own texts: nothing is copied.
        std::vector<std::string_view> keys;
        int maxRow = -1;
        for (int r : rows)
            maxRow = std::max(maxRow, r);
        keys.resize(size_t(maxRow + 1));
        for (int r : rows)
            keys[size_t(r)] = cells.TextKey(r);
        if (descending)
            std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return keys[size_t(b)] < keys[size_t(a)]; });
        else
            std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
        return;
    }
    // Sorting (key, row) pairs keeps the keys next to each other in memory;
    // NaN cells are moved behind the numbers first, in their order.
    struct TEntry {
        double Key;
        int Row;
    };
    std::vector<TEntry> entries;
    entries.reserve(rows.size());
    std::vector<int> notNumbers;
    for (int r : rows) {
        const double key = cells.Key(r);
        if (std::isnan(key))
            notNumbers.push_back(r);
        else
            entries.push_back({key, r});
    }
    if (descending)
        std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return b.Key < a.Key; });
    else
        std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.Key < b.Key; });
    size_t i = 0;
    for (const TEntry& e : entries)
        rows[i++] = e.Row;
    for (int r : notNumbers)
        rows[i++] = r;
}

}  // namespace qv
