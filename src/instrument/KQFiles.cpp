/*
 * Turns listed sizes into signed 64-bit file sizes and sums them without overflow; the file list
 * totals its files through AddFileSize and keeps its current index in range when trimmed.
 */
#include "instrument/KQFiles.h"

#include <algorithm>
#include <climits>

namespace qv {

std::int64_t ListedFileSize(std::uint64_t size)
{
    return std::int64_t(std::min<std::uint64_t>(size, std::uint64_t(INT64_MAX)));
}

bool AddFileSize(std::int64_t& sum, std::int64_t size)
{
    if (size < 0)
        return false;
    // Checked before adding, since sum + size could itself overflow; e.g. a sum of INT64_MAX - 1
    // plus 5 leaves INT64_MAX.
    if (sum > INT64_MAX - size) {
        sum = INT64_MAX;
        return false;
    }
    sum += size;
    return true;
}

TKQFile& TKQFiles::Add(std::string psFilename)
{
    TKQFile& file = Add();
    file.Filename = std::move(psFilename);
    return file;
}

void TKQFiles::KeepFirst(int count)
{
    if (count < 0)
        count = 0;
    if (count < Count())
        m_list.resize(std::size_t(count));
    // On an emptied list the index becomes -1.
    if (m_index >= Count())
        m_index = Count() - 1;
}

void TKQFiles::ReCalcSizes()
{
    m_sizes = 0;
    for (const auto& file : m_list)
        AddFileSize(m_sizes, file->Size);
}

}  // namespace qv
