#pragma once
// Named sets of visible columns of the data table. A profile is stored as one
// key of the settings file: the name as key, and as value 29 items "1"/"0",
// first the frozen (read-only) flag, then columns 1 to 28.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class TTableProfile {
public:
    static constexpr int ColumnCount = 28;
    using TProfileColumns = std::array<bool, ColumnCount>;

    // Empty name, not frozen, no column visible.
    TTableProfile() = default;

    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    bool IsFrozen() const { return m_frozen; }
    const TProfileColumns& Columns() const { return m_columns; }

    // Columns count from 1; an index outside 1..28 reads as hidden and is not stored.
    bool GetColumn(int index) const;
    void SetColumn(int index, bool visible);

    // "1"/"0" for the frozen flag, then each column, joined by commas.
    std::string ToString() const;
    // Reads the text of `ToString`: items are split at commas, empty items are
    // dropped and blanks around items ignored. With exactly 29 items the flags
    // are taken ("1" means set, anything else not) and the result is true;
    // otherwise the profile stays as it was and the result is false.
    bool FromString(std::string_view columns);

    // The items of a profile text: split at commas, blanks around items
    // removed, empty items dropped.
    static std::vector<std::string_view> SplitItems(std::string_view text);

    // Why a name cannot be stored as a key of the settings file, empty when it
    // can ("=" in it, a leading ";" or "[", a line break, blanks around it).
    static std::string NameProblem(std::string_view name);

private:
    std::string m_name;
    bool m_frozen = false;
    TProfileColumns m_columns{};
};

using TTableProfilePtr = std::shared_ptr<TTableProfile>;

// The profiles in the order they were added, with a current one. A deleted
// profile stays valid for whoever still holds it.
class TTableProfiles {
public:
    // nullptr when `index` is out of range; never changes `CurrIndex`.
    TTableProfilePtr Item(int index) const;
    TTableProfilePtr CurrItem() const { return Item(m_index); }
    int Count() const { return int(m_list.size()); }
    int CurrIndex() const { return m_index; }
    void SetCurrIndex(int index) { m_index = index; }

    // The first profile whose name is exactly `name` (letter case counts), or -1.
    int IndexOf(std::string_view name) const;
    // Appends a new empty profile and makes it current.
    void Add();
    // Deletes the current profile.
    void Delete() { Delete(m_index); }
    // Deletes the profile of that name; nothing when there is none.
    void Delete(std::string_view name);
    // Deletes the profile at `index` when it is valid; a current index that is
    // then past the end moves to the last profile (-1 when none is left).
    void Delete(int index);

private:
    std::vector<TTableProfilePtr> m_list;
    int m_index = -1;
};

}  // namespace qv
