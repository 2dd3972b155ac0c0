// The ORG converter: any protocol file, with any address file beside it,
// gives a protocol file that the program reads back, or no file and a
// message.

#include "fuzz/ConverterChecks.h"
#include "protocols/ORGConverter.h"

using namespace qv;

// The input: the address file "addr.adr", a byte 0xFF, the ORG file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    fuzz::WriteInputFile(fuzz::WorkFolder() / "addr.adr", input.Text());
    TORGConversion options;
    options.OrgFile = fuzz::WorkFolder() / "p.org";
    options.ProtocolFile = fuzz::WorkFolder() / "p.xml";
    fuzz::WriteInputFile(options.OrgFile, input.Rest());
    std::filesystem::remove(options.ProtocolFile);
    fuzz::CheckConversion(ConvertORGtoXML(options), options.ProtocolFile, false);
    return 0;
}
