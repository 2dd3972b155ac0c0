// The instrument's raw full-waveform sample files: any bytes, in one file or
// carried over into a second one, give rows of the documented shape or the
// reader's own error, and the rows never take more memory than allowed. The
// first text also goes through the description file's field splitting.

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fuzz/FuzzSupport.h"
#include "support/isolated_environment.h"
#include "views/logic/FullWaveformFiles.h"
#include "views/logic/FullWaveformReader.h"

using namespace qv;
namespace fs = std::filesystem;

namespace {

fs::path g_folder;

void Write(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::enterIsolatedEnvironment();
    g_folder = test::makeTempFolder("waveform");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::uint8_t flags = input.Byte();
    const std::string first = input.Text();
    const std::string second = input.Rest();
    Write(g_folder / "1.bin", first);
    Write(g_folder / "2.bin", second);

    // Fields are the text between tabs, up to ten; from the tenth tab on the
    // line is dropped.
    std::vector<std::string> fields;
    bool calibration = false;
    const int count = SplitTabFields(first, fields, calibration);
    QV_FUZZ_CHECK(count >= 1 && count <= 10 && fields.size() == static_cast<std::size_t>(count));
    if (!calibration) {
        std::string joined = fields[0];
        for (std::size_t i = 1; i < fields.size(); ++i) joined += '\t' + fields[i];
        QV_FUZZ_CHECK(first.compare(0, joined.size(), joined) == 0);
        QV_FUZZ_CHECK(joined.size() == first.size() || (count == 10 && first[joined.size()] == '\t'));
    }

    KQBin reader;
    reader.SetMaxWords(1 << 16);
    const std::uint64_t small = 64 * KQBin::kRowBytes;
    reader.SetMaxBytes(flags & 2 ? small : 1 << 20);
    auto taken = [&] { return reader.Rows().capacity() * sizeof(std::int32_t) + reader.Marks().capacity(); };
    // With flag 4 the limit is lowered before the second file: the rows read
    // stay, and no more memory is taken for it.
    std::uint64_t held = 0;
    bool read = true;
    try {
        reader.SetFileName(g_folder / "1.bin");
        if (flags & 1) {
            if (flags & 4) {
                held = taken();
                reader.SetMaxBytes(small);
            }
            reader.SetAddData(true);
            reader.SetFileName(g_folder / "2.bin");
        }
    } catch (const EWaveformError&) {
        read = false;
    }
    QV_FUZZ_CHECK(taken() <= std::max(held, reader.MaxBytes()));
    if (!read)
        return 0;
    const int rows = reader.nbrValues();
    QV_FUZZ_CHECK(rows >= 0);
    QV_FUZZ_CHECK(reader.Rows().size() == static_cast<std::size_t>(rows) * KQBin::kRowStride);
    QV_FUZZ_CHECK(reader.Marks().size() == static_cast<std::size_t>(rows));
    QV_FUZZ_CHECK(reader.nbrRXChannels() >= 0 && reader.nbrRXChannels() <= kWaveformColumns);
    QV_FUZZ_CHECK(reader.nbrTXChannels() >= 0 && reader.nbrTXChannels() <= kWaveformColumns);
    for (int r : {-1, 0, rows - 1, rows})
        for (int c : {-1, 0, 13, 14}) {
            (void)reader.getRXData(r, c);
            (void)reader.getTXData(r, c);
            (void)reader.getmarkID(r);
        }
    QV_FUZZ_CHECK(reader.getRXData(rows, 0) == 0 && reader.getRXData(0, 14) == 0);
    return 0;
}
