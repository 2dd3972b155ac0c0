// Electrode-coordinate files (".xyz" layouts and ".txt" point lists): any text
// gives layouts of finite points as the file announces them, or the file's
// own error.

#include <cmath>

#include "fuzz/FuzzSupport.h"
#include "model/ElectrodeCoordinateFile.h"

using namespace qv;

namespace {

void CheckPoints(const TPositionArray& points)
{
    for (const auto& p : points) QV_FUZZ_CHECK(std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const bool tomography = data[0] & 1;
    const std::string_view text = fuzz::Bytes(data + 1, size - 1);
    try {
        const auto layouts = ParseXYZCoordinates(text, tomography);
        QV_FUZZ_CHECK(tomography ? layouts.size() >= 2 : layouts.size() == 1);
        for (const auto& layout : layouts) CheckPoints(layout.points);
    } catch (const ECoordinateFileError&) {
    }
    try {
        const TTXTCoordinates read = ParseTXTCoordinates(text);
        CheckPoints(read.alongCable);
        CheckPoints(read.horizontal);
        if (!read.isHorizontal) QV_FUZZ_CHECK(read.horizontal.empty());
    } catch (const ECoordinateFileError&) {
    }
    return 0;
}
