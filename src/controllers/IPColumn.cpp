/*
 * Holds the IP windows of every row in one flat vector, `m_width` values per row in window order,
 * plus each row's count `nIP`. The width grows only on demand, when `Set`, `WindowRef` or
 * `CopyRow` needs more windows, and `SetWidth` repacks every row to the new width. `Get`, `Set`
 * and `CopyRow` convert between rows and `TIPdata` records.
 */
#include "controllers/IPColumn.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace qv {

void TIPColumn::CheckWindow(int k)
{
    if (k < 1 || k > TIPdata::MaxIP)
        throw std::out_of_range("IP window " + std::to_string(k) + " outside 1.." +
                                std::to_string(TIPdata::MaxIP));
}

void TIPColumn::Resize(int rows)
{
    // Drops every value; a negative row count leaves the column empty.
    const size_t n = size_t(std::max(rows, 0));
    m_nIP.assign(n, 0);
    m_values.assign(n * size_t(m_width), 0.0);
}

void TIPColumn::SetWidth(int windows)
{
    windows = std::clamp(windows, 0, TIPdata::MaxIP);
    if (windows == m_width)
        return;
    // Repacks each row; e.g. two rows widened from 3 to 5 move row 1 from offset 3 to offset 5,
    // and windows 4 and 5 read 0.
    std::vector<double> values(m_nIP.size() * size_t(windows), 0.0);
    const size_t keep = size_t(std::min(windows, m_width));
    for (size_t r = 0; r < m_nIP.size(); ++r)
        std::copy_n(m_values.begin() + ptrdiff_t(r * size_t(m_width)), keep,
                    values.begin() + ptrdiff_t(r * size_t(windows)));
    m_values.swap(values);
    m_width = windows;
}

double& TIPColumn::WindowRef(int row, int k)
{
    CheckWindow(k);
    // Writing a window beyond the current width widens every row.
    if (k > m_width)
        SetWidth(k);
    return m_values[Offset(row) + size_t(k - 1)];
}

TIPdata TIPColumn::Get(int row) const
{
    TIPdata out;
    out.nIP = m_nIP[size_t(row)];
    const double* values = m_values.data() + Offset(row);
    for (int k = 1; k <= m_width; ++k)
        out.IP(k) = values[k - 1];
    return out;
}

void TIPColumn::Set(int row, const TIPdata& value)
{
    // A record may carry windows above its nIP (the IP voltages of a row are
    // filled without a count), so every window with a value is kept.
    int needed = std::clamp(value.nIP, 0, TIPdata::MaxIP);
    // e.g. nIP 2 with a nonzero window 5 makes the width at least 5.
    for (int k = TIPdata::MaxIP; k > needed; --k) {
        if (value.IP(k) != 0.0) {
            needed = k;
            break;
        }
    }
    if (needed > m_width)
        SetWidth(needed);
    m_nIP[size_t(row)] = value.nIP;
    double* values = m_values.data() + Offset(row);
    for (int k = 1; k <= m_width; ++k)
        values[k - 1] = value.IP(k);
}

void TIPColumn::CopyRow(int source, TIPColumn& target, int dest) const
{
    if (target.m_width < m_width)
        target.SetWidth(m_width);
    target.m_nIP[size_t(dest)] = m_nIP[size_t(source)];
    const double* from = m_values.data() + Offset(source);
    double* to = target.m_values.data() + target.Offset(dest);
    std::copy_n(from, m_width, to);
    // Target windows beyond the source's width are cleared.
    std::fill(to + m_width, to + target.m_width, 0.0);
}

}  // namespace qv
