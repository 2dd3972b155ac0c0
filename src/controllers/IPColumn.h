#pragma once
// The IP windows of every row of a dataset. A `TIPdata` reserves 100 windows;
// a task has far fewer (typically 10 to 20), and a large task holds two such
// columns, so the windows are stored row after row with only as many slots per
// row as the task has windows. Rows read and write like a `TIPdata`:
//
//     ds.IP[r].nIP = n;  ds.IP[r].IP(k) = v;  double v = ds.IP[r].IP(k);
//
// A window above the current width reads as 0; writing one widens the column
// (up to `TIPdata::MaxIP`). Window numbers outside 1..MaxIP throw
// std::out_of_range, as they do for a `TIPdata`.

#include <vector>

#include "model/Records.h"

namespace qv {

class TIPColumn {
public:
    // A row, shaped like a const `TIPdata`.
    class ConstRow {
    public:
        ConstRow(const TIPColumn& column, int row) : nIP(column.m_nIP[size_t(row)]), m_column(&column), m_row(row) {}
        double IP(int k) const { return m_column->Window(m_row, k); }
        operator TIPdata() const { return m_column->Get(m_row); }

        const int nIP;

    private:
        const TIPColumn* m_column;
        int m_row;
    };

    // A row, shaped like a `TIPdata` that is written in place.
    class Row {
    public:
        Row(TIPColumn& column, int row) : nIP(column.m_nIP[size_t(row)]), m_column(&column), m_row(row) {}
        double& IP(int k) { return m_column->WindowRef(m_row, k); }
        double IP(int k) const { return m_column->Window(m_row, k); }
        operator TIPdata() const { return m_column->Get(m_row); }
        Row& operator=(const TIPdata& value)
        {
            m_column->Set(m_row, value);
            return *this;
        }

        int& nIP;

    private:
        TIPColumn* m_column;
        int m_row;
    };

    int size() const { return static_cast<int>(m_nIP.size()); }
    // Windows held per row.
    int Width() const { return m_width; }

    // `rows` rows with nIP 0 and every window 0; the width is kept.
    void Resize(int rows);
    // Changes the windows held per row (clamped to 0..MaxIP); windows that
    // still fit keep their values.
    void SetWidth(int windows);

    ConstRow operator[](int row) const { return ConstRow(*this, row); }
    Row operator[](int row) { return Row(*this, row); }

    // Window k of a row; 0 above the width.
    double Window(int row, int k) const
    {
        CheckWindow(k);
        return k <= m_width ? m_values[Offset(row) + size_t(k - 1)] : 0.0;
    }
    // The `Width()` windows of a row, window 1 first, for loops over many
    // cells that check the window numbers once.
    const double* RowWindows(int row) const { return m_values.data() + Offset(row); }
    // Window k of a row, widening the column when k lies above its width.
    double& WindowRef(int row, int k);

    // The whole row as a record, and back; setting widens the column when the
    // record has values in windows above its width.
    TIPdata Get(int row) const;
    void Set(int row, const TIPdata& value);

    // Copies row `source` of this column over row `dest` of `target`, which
    // is widened when it holds fewer windows than this column.
    void CopyRow(int source, TIPColumn& target, int dest) const;

    // Bytes held by the column's arrays.
    size_t MemoryBytes() const
    {
        return m_values.capacity() * sizeof(double) + m_nIP.capacity() * sizeof(int);
    }

private:
    static void CheckWindow(int k);
    size_t Offset(int row) const { return size_t(row) * size_t(m_width); }

    std::vector<int> m_nIP;
    std::vector<double> m_values;  // size() * m_width, row after row
    int m_width = 0;
};

}  // namespace qv
