#pragma once
// The projects listed on one instrument, with the name of its active project.

#include <memory>
#include <string>

#include "instrument/KQProject.h"
#include "model/OwnedList.h"

namespace qv {

// The list owns its descriptors; deleting one, clearing the list or freeing
// it frees the descriptors with their files.
class TKQProjects : public TOwnedList<TKQProject> {
public:
    const TEntries& List() const { return m_list; }

    std::string ActiveName;  // the instrument's active project

    // The index of the first descriptor for which `SameId` holds; -1 when none.
    int IndexOf(const TKQProject& pcKQProject) const
    {
        return FindFirst([&](const TKQProject& project) { return project.SameId(pcKQProject); });
    }

    using TOwnedList::Add;
    // Appends a new descriptor of that name, makes it current and returns it.
    TKQProject& Add(std::string psProjectName);

    // Removes and frees the descriptor; an index out of range does nothing.
    void Delete(int piIndex);
    // Deletes the descriptor found by `IndexOf`.
    void Delete(const TKQProject& pcKQProject) { Delete(IndexOf(pcKQProject)); }
    // Frees every descriptor; no descriptor is current afterwards.
    void Clear();

    // Sum of NoOfDataFiles over all descriptors.
    int TotalNoOfFiles() const;
};

}  // namespace qv
