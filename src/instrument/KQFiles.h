#pragma once
// The raw-data files of one project on an instrument, as the link lists them.

#include <cstdint>
#include <memory>
#include <string>

#include "model/OwnedList.h"

namespace qv {

// One raw-data file on the instrument.
struct TKQFile {
    std::string PathInKQ;  // remote path of the file
    std::string Filename;
    std::int64_t Size = 0;  // bytes; raw-data files pass 2 GiB
};

// A size from a remote listing as a file size: beyond the 64-bit range it is
// held at the largest one.
std::int64_t ListedFileSize(std::uint64_t size);

// Adds a file size to a sum, holding the sum at the largest 64-bit size
// instead of overflowing. False when it had to be held (or the size is
// negative): sizes like that cannot be right.
bool AddFileSize(std::int64_t& sum, std::int64_t size);

// The list owns its files.
class TKQFiles : public TOwnedList<TKQFile> {
public:
    const TEntries& KQFileList() const { return m_list; }

    // The index of the first file with the same `Filename`; -1 when none.
    int IndexOf(const TKQFile& pcKQFile) const
    {
        return FindFirst([&](const TKQFile& file) { return file.Filename == pcKQFile.Filename; });
    }

    using TOwnedList::Add;
    // Appends a new file of that name, makes it current and returns it.
    TKQFile& Add(std::string psFilename);

    // Frees every file after the first `count`.
    void KeepFirst(int count);

    // Sum of the files' sizes, as of the last `ReCalcSizes` (held at the
    // largest 64-bit size).
    std::int64_t Sizes() const { return m_sizes; }
    void ReCalcSizes();

private:
    std::int64_t m_sizes = 0;
};

}  // namespace qv
