/*
 * Adds, removes and counts project descriptors in the owned list; Clear also sets the current
 * index to -1, while Delete leaves it as it was.
 */
#include "instrument/KQProjects.h"

namespace qv {

TKQProject& TKQProjects::Add(std::string psProjectName)
{
    TKQProject& project = Add();
    project.Name = std::move(psProjectName);
    return project;
}

void TKQProjects::Delete(int piIndex)
{
    if (piIndex < 0 || piIndex >= Count())
        return;
    m_list.erase(m_list.begin() + piIndex);
}

void TKQProjects::Clear()
{
    m_list.clear();
    m_index = -1;
}

int TKQProjects::TotalNoOfFiles() const
{
    int total = 0;
    for (const auto& project : m_list)
        total += project->NoOfDataFiles();
    return total;
}

}  // namespace qv
