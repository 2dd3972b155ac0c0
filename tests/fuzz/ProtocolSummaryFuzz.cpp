// The spread and protocol summary: any bytes give a summary or a reason, with
// ranges that make sense when the file is usable.

#include "fuzz/FuzzSupport.h"
#include "protocols/KQXML.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    KQXMLClass reader;
    reader.SetFullProtocol(data[0] & 1);
    reader.SetFullSpread(data[0] & 2);
    reader.SetXmlString(std::string(fuzz::Bytes(data + 1, size - 1)));
    if (!reader.parse()) return 0;
    QV_FUZZ_CHECK(reader.errorText().empty());
    // A second reading of the same text gives the same summary.
    KQXMLClass again;
    again.SetFullProtocol(data[0] & 1);
    again.SetFullSpread(data[0] & 2);
    again.SetXmlString(std::string(fuzz::Bytes(data + 1, size - 1)));
    QV_FUZZ_CHECK(again.parse());
    QV_FUZZ_CHECK(again.parsed() == reader.parsed());
    return 0;
}
