// The instrument's raw full-waveform sample files: any bytes, in one file or
// carried over into a second one, give rows of the documented shape or the
// reader's own error.

#include <filesystem>
#include <fstream>

#include "fuzz/FuzzSupport.h"
#include "support/isolated_environment.h"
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

    KQBin reader;
    reader.SetMaxWords(1 << 16);
    try {
        reader.SetFileName(g_folder / "1.bin");
        if (flags & 1) {
            reader.SetAddData(true);
            reader.SetFileName(g_folder / "2.bin");
        }
    } catch (const EWaveformError&) {
        return 0;
    }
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
