// The ADR converter: any address file gives a spread file that the program
// reads back, or no file and a message.

#include "fuzz/ConverterChecks.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    TADRConversion options;
    options.Borehole = input.Byte() & 1;
    options.X0 = static_cast<std::int8_t>(input.Byte());
    options.Y0 = static_cast<std::int8_t>(input.Byte());
    options.Z0 = static_cast<std::int8_t>(input.Byte());
    options.AdrFile = fuzz::WorkFolder() / "a.adr";
    options.SpreadFile = fuzz::WorkFolder() / "a.xml";
    fuzz::WriteInputFile(options.AdrFile, input.Rest());
    std::filesystem::remove(options.SpreadFile);
    fuzz::CheckConversion(ConvertADRtoXML(options), options.SpreadFile, true);
    return 0;
}
