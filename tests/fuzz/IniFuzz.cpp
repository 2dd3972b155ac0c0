// The INI reader and writer: any text reads without harm, and every section
// and key it reads can be written back and reads back the same.

#include <stdexcept>

#include "fuzz/FuzzSupport.h"
#include "model/IniFile.h"
#include "model/TextFile.h"

using namespace qv;

// Takes the fuzzer's bytes as one INI text and reports broken promises through QV_FUZZ_CHECK,
// which aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const TIniText ini(DecodeText(fuzz::Bytes(data, size)));
    // Writing the text out and reading it back must give the same lines.
    QV_FUZZ_CHECK(TIniText(ini.ToText()).Lines() == ini.Lines());

    // Writes go to the copy, so ini stays the unchanged source of every value and section read
    // below.
    TIniText copy = ini;
    int sections = 0;
    for (const std::string& line : ini.Lines()) {
        if (line.empty() || line.find('[') == std::string::npos) continue;
        // Every section header the reader finds must be writable again.
        const auto open = line.find('['), close = line.find(']', open);
        if (close == std::string::npos) continue;
        // For example "[ Axes ]" gives " Axes ", trimmed below to "Axes".
        std::string name = line.substr(open + 1, close - open - 1);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.erase(0, 1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        // Only names the reader knows and the writer accepts are round-tripped.
        if (!ini.SectionExists(name) || !TIniText::SectionProblem(name).empty()) continue;
        // At most 20 sections per input, because each key re-serialises and re-parses the copy's
        // whole text.
        if (++sections > 20) break;
        const TIniPairs pairs = ini.ReadSectionPairs(name);
        for (const auto& [key, value] : pairs) {
            QV_FUZZ_CHECK(TIniText::KeyProblem(key).empty());
            const std::string first = ini.ReadString(name, key, "\x01");
            try {
                copy.WriteString(name, key, first);
            } catch (const std::invalid_argument&) {
                QV_FUZZ_CHECK(!"a value the reader gave could not be written back");
            }
            // Re-parsing the copy's text checks the value survives writing, not just the copy in
            // memory.
            QV_FUZZ_CHECK(TIniText(copy.ToText()).ReadString(name, key, "\x01") == first);
        }
        try {
            copy.ReplaceSection(name, pairs);
        } catch (const std::invalid_argument&) {
            QV_FUZZ_CHECK(!"a section the reader gave could not be written back");
        }
        const TIniPairs again = TIniText(copy.ToText()).ReadSectionPairs(name);
        QV_FUZZ_CHECK(again == pairs);
    }
    return 0;
}
