#include "instrument/KQFiles.h"

namespace qv {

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
    if (m_index >= Count())
        m_index = Count() - 1;
}

void TKQFiles::ReCalcSizes()
{
    m_sizes = 0;
    for (const auto& file : m_list)
        m_sizes += file->Size;
}

}  // namespace qv
