#pragma once
// The common shape of the program's owning lists: entries held by
// std::unique_ptr (their addresses stay valid while they are in the list), a
// current index that `Add` moves to the new entry, and `Item` giving no entry
// for an index out of range instead of failing.

#include <memory>
#include <vector>

namespace qv {

template <class T>
class TOwnedList {
public:
    using TEntries = std::vector<std::unique_ptr<T>>;

    int Count() const { return static_cast<int>(m_list.size()); }

    // The entry at `pIndex`; nullptr out of range.
    T* Item(int pIndex) const
    {
        if (pIndex < 0 || pIndex >= Count())
            return nullptr;
        return m_list[static_cast<std::size_t>(pIndex)].get();
    }
    // `Item(CurrIndex())`.
    T* CurrItem() const { return Item(m_index); }
    // -1 when there is no current entry.
    int CurrIndex() const { return m_index; }
    void SetCurrIndex(int value) { m_index = value; }

    // Appends a new empty entry, makes it current and returns it.
    T& Add() { return *Add(std::make_unique<T>()); }
    // Takes over `entry`, appends it, makes it current and returns it. A null
    // pointer adds nothing and returns nullptr.
    T* Add(std::unique_ptr<T> entry)
    {
        if (!entry)
            return nullptr;
        m_list.push_back(std::move(entry));
        m_index = Count() - 1;
        return m_list.back().get();
    }

protected:
    // The index of the first entry for which `matches` holds; -1 when none.
    template <class Match>
    int FindFirst(Match&& matches) const
    {
        for (int i = 0; i < Count(); ++i) {
            if (matches(*m_list[static_cast<std::size_t>(i)]))
                return i;
        }
        return -1;
    }

    TEntries m_list;
    int m_index = -1;
};

}  // namespace qv
