// Text decoding, numbers and dates: everything the program reads from files
// and instruments as text. Decoded text is valid UTF-8 and decodes to itself;
// a number or date read is written in a form that reads back the same.

#include <cmath>

#include "fuzz/FuzzSupport.h"
#include "model/DateTime.h"
#include "model/NumberFormat.h"
#include "model/TextFile.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = fuzz::Bytes(data, size);
    const std::string decoded = DecodeText(bytes);
    QV_FUZZ_CHECK(IsValidUtf8(decoded));
    // A second reading changes nothing (but a second byte-order mark, which
    // the first reading kept as text).
    if (decoded.rfind("\xEF\xBB\xBF", 0) != 0) QV_FUZZ_CHECK(DecodeText(decoded) == decoded);
    const std::vector<std::string> lines = SplitLines(decoded);
    for (const std::string& line : lines) QV_FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);

    bool complete = false;
    QV_FUZZ_CHECK(ScanDecimal(bytes, complete) <= bytes.size());

    if (const auto value = ParseDouble(bytes)) {
        QV_FUZZ_CHECK(std::isfinite(*value));
        // Seventeen significant digits name every double exactly.
        const auto back = ParseDouble(FormatGeneral(*value, 17));
        QV_FUZZ_CHECK(back && *back == *value);
        (void)FormatFixed(*value, 3);
        (void)FormatPrintfG(*value);
    }
    if (const auto value = ParseInt(bytes)) {
        const auto back = ParseInt(FormatInt(*value));
        QV_FUZZ_CHECK(back && *back == *value);
    }
    if (const auto time = DateTime::Parse(bytes)) {
        const std::string text = time->Format("yyyy-mm-dd hh:nn:ss.zzz");
        const auto back = DateTime::Parse(text);
        QV_FUZZ_CHECK(back && back->Format("yyyy-mm-dd hh:nn:ss.zzz") == text);
    }
    return 0;
}
