// The element file the outside mesh generator writes: any text gives
// triangles on existing points or a reason, never both.

#include "fuzz/FuzzSupport.h"
#include "plotting/Triangle.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const int pointCount = data[0];
    const TElementFile read = ParseElementFile(fuzz::Bytes(data + 1, size - 1), pointCount);
    if (!read.Problem.empty()) {
        QV_FUZZ_CHECK(read.Elements.empty());
        return 0;
    }
    for (const auto& triangle : read.Elements)
        for (int corner : triangle) QV_FUZZ_CHECK(corner >= 0 && corner < pointCount);
    return 0;
}
