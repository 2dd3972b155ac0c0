/*
 * Implements column profiles and their list. A profile turns its frozen flag and 28 column flags
 * into a comma text and back. The list keeps shared profiles with a current index that adding
 * moves and deleting clamps.
 */
#include "model/TableProfiles.h"

#include "model/IniFile.h"

namespace qv {

bool TTableProfile::GetColumn(int index) const
{
    // The short-circuit keeps the array index within 0..27, so index 0 or 29 reads false without
    // touching the array.
    return index >= 1 && index <= ColumnCount && m_columns[std::size_t(index - 1)];
}

void TTableProfile::SetColumn(int index, bool visible)
{
    if (index >= 1 && index <= ColumnCount)
        m_columns[std::size_t(index - 1)] = visible;
}

std::string TTableProfile::ToString() const
{
    std::string text = m_frozen ? "1" : "0";
    // The result always has 29 items, the frozen flag then 28 column flags, e.g. "0,1,0,...".
    for (bool visible : m_columns) {
        text += ',';
        text += visible ? '1' : '0';
    }
    return text;
}

std::vector<std::string_view> TTableProfile::SplitItems(std::string_view text)
{
    std::vector<std::string_view> items;
    std::size_t start = 0;
    // The `<=` lets a text ending in a comma run once more for the empty tail, which is then
    // dropped; " 1, ,0," gives "1" and "0".
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos)
            comma = text.size();
        std::string_view item = text.substr(start, comma - start);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        if (!item.empty())
            items.push_back(item);
        start = comma + 1;
    }
    return items;
}

bool TTableProfile::FromString(std::string_view columns)
{
    const std::vector<std::string_view> items = SplitItems(columns);
    // Checked before anything is assigned, so a text with the wrong count leaves every flag
    // unchanged.
    if (items.size() != ColumnCount + 1)
        return false;
    m_frozen = items[0] == "1";
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        m_columns[i] = items[i + 1] == "1";
    return true;
}

std::string TTableProfile::NameProblem(std::string_view name) { return TIniText::KeyProblem(name); }

TTableProfilePtr TTableProfiles::Item(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_list[std::size_t(index)];
}

int TTableProfiles::IndexOf(std::string_view name) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_list[std::size_t(i)]->Name() == name)
            return i;
    return -1;
}

void TTableProfiles::Add()
{
    m_list.push_back(std::make_shared<TTableProfile>());
    m_index = Count() - 1;
}

void TTableProfiles::Delete(std::string_view name)
{
    const int index = IndexOf(name);
    if (index >= 0)
        Delete(index);
}

void TTableProfiles::Delete(int index)
{
    if (index >= 0 && index < Count())
        m_list.erase(m_list.begin() + index);
    // Runs even for an invalid index; the current index is only clamped, so with three profiles
    // and current 2, deleting index 2 leaves current 1.
    if (m_index >= Count())
        m_index = Count() - 1;
}

}  // namespace qv
