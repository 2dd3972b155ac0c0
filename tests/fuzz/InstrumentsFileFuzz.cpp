// The instruments file: any bytes read or are refused with a reason, and what
// reads can be written and reads back the same.

#include "fuzz/FuzzSupport.h"
#include "instrument/InstrumentHandler.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const TInstrumentsFileContent read = ParseInstrumentsFile(fuzz::Bytes(data, size));
    if (read.Status != TInstrumentsFileStatus::Complete) {
        QV_FUZZ_CHECK(!read.Problem.empty());
        return 0;
    }
    const TInstrumentsFileContent again = ParseInstrumentsFile(FormatInstrumentsFile(read.Instruments));
    QV_FUZZ_CHECK(again.Status == TInstrumentsFileStatus::Complete);
    QV_FUZZ_CHECK(again.Instruments.size() == read.Instruments.size());
    for (std::size_t i = 0; i < read.Instruments.size(); ++i) {
        QV_FUZZ_CHECK(again.Instruments[i].serialnumber == read.Instruments[i].serialnumber);
        QV_FUZZ_CHECK(again.Instruments[i].lastUsedIP == read.Instruments[i].lastUsedIP);
    }
    return 0;
}
