#include "instrument/KQFiles.h"

namespace qv {

TKQFile& TKQFiles::Add(std::string psFilename)
{
    TKQFile& file = Add();
    file.Filename = std::move(psFilename);
    return file;
}

void TKQFiles::ReCalcSizes()
{
    m_sizes = 0;
    for (const auto& file : m_list)
        m_sizes += file->Size;
}

}  // namespace qv
