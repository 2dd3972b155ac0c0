// Summary of a large protocol file: 50,000 measures of seven receiver pairs,
// each with its plotting point, about 25 MB of XML as the converter writes it.

#include <benchmark/benchmark.h>

#include "protocols/KQXML.h"
#include "protocols/ReadWriteXML.h"

namespace {

// Builds the protocol in memory: a header, then a Sequence of 50,000 Measure elements, each with
// one Tx pair and seven Rx pairs that each carry a Focus point.
std::string LargeProtocol()
{
    qv::XmlLineFile file;
    file.WriteLine(qv::XmlDeclaration);
    qv::WriteOpenTag(file, "Protocol");
    qv::WriteStrElement(file, "Name", "large");
    qv::WriteStrElement(file, "Description", "50000 measures");
    qv::WriteIntElement(file, "Arraycode", 11);
    qv::WriteStrElement(file, "SpreadFile", "spread.xml");
    qv::WriteOpenTag(file, "Sequence");
    for (int m = 0; m < 50000; ++m) {
        file.WriteEmptyLine();
        qv::WriteOpenTag(file, "Measure");
        // Tx cycles over electrodes 1 to 60, each paired with the one three further on; for
        // example, m = 61 gives "2 5".
        qv::WriteStrElement(file, "Tx", std::to_string(m % 60 + 1) + " " + std::to_string(m % 60 + 4));
        for (int r = 0; r < 7; ++r) {
            qv::WriteOpenTag(file, "Rx");
            file.WriteLine(std::to_string(r + 2) + " " + std::to_string(r + 3));
            qv::WriteOpenTag(file, "Focus");
            qv::WriteFloatElement(file, "X", m * 0.5 + r);
            qv::WriteFloatElement(file, "Z", 0.518555142245749 * (r + 1));
            qv::WriteCloseTag(file, "Focus");
            qv::WriteCloseTag(file, "Rx");
        }
        qv::WriteCloseTag(file, "Measure");
    }
    qv::WriteCloseTag(file, "Sequence");
    qv::WriteCloseTag(file, "Protocol");
    return file.Text();
}

void BM_ProtocolSummary(benchmark::State& state)
{
    // The text is built once, outside the timed loop, and each iteration parses it with a fresh
    // parser.
    const std::string xml = LargeProtocol();
    for (auto _ : state) {
        qv::KQXMLClass parser;
        parser.SetFullProtocol(true);
        parser.SetXmlString(xml);
        // 50,000 measures of seven Rx each give the expected 350,000; a failed parse or any other
        // count marks the run as an error.
        if (!parser.parse() || parser.parsed().numberOfRX != 350000)
            state.SkipWithError("wrong summary");
    }
    // Each iteration counts the whole XML once, so the reported rate is parse throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
    state.counters["MB"] = static_cast<double>(xml.size()) / 1e6;
}
BENCHMARK(BM_ProtocolSummary)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
