#pragma once
// What the ADR and ORG fuzz targets check of a conversion: a file is written
// exactly when the result says so, a refusal says why, and what is written is
// well-formed XML that the program's own reader takes as a spread or protocol.

#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "model/TextFile.h"
#include "model/XmlDom.h"
#include "protocols/ADRConverter.h"
#include "protocols/KQXML.h"
#include "support/isolated_environment.h"

namespace qv::fuzz {

// The folder for the input and output files, in an environment of its own.
inline const std::filesystem::path& WorkFolder()
{
    static const std::filesystem::path folder = [] {
        test::enterIsolatedEnvironment();
        return test::makeTempFolder("conv");
    }();
    return folder;
}

// Writes an input file plainly: atomic replacement would only slow the fuzzer.
inline void WriteInputFile(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

inline void CheckConversion(const TConversionResult& result, const std::filesystem::path& output, bool spread)
{
    QV_FUZZ_CHECK(result.Written == std::filesystem::exists(output));
    if (!result.Written) {
        QV_FUZZ_CHECK(!result.Messages.empty());
        return;
    }
    const std::string xml = ReadFileBytes(output);
    std::string error;
    if (!XmlDocument::Parse(xml, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        QV_FUZZ_CHECK(!"the written file is well-formed XML");
    }
    KQXMLClass reader;
    reader.SetFullSpread(true);
    reader.SetFullProtocol(true);
    reader.SetXmlString(xml);
    QV_FUZZ_CHECK(reader.parse());
    QV_FUZZ_CHECK(reader.isValidKQData());
    QV_FUZZ_CHECK(reader.parsed().isSpread == spread && reader.parsed().isProtocol == !spread);
}

}  // namespace qv::fuzz
