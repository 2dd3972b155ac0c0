// Label formats come from settings users edit: any text gives a usable format
// or none, and applying one to any number gives text of bounded length.

#include "fuzz/FuzzSupport.h"
#include "plotting/LabelFormat.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const double value = input.Double();
    const std::string format = input.Rest();
    const auto parsed = TLabelFormat::Parse(format);
    const TLabelFormat used = TLabelFormat::ParseOrGeneral(format);
    const std::string text = used.Apply(value);
    // Literal text, plus a number no wider than a double can need with the
    // largest width and precision a format may ask for.
    QV_FUZZ_CHECK(text.size() <= format.size() + 2048);
    if (!parsed) QV_FUZZ_CHECK(text == TLabelFormat().Apply(value));
    return 0;
}
