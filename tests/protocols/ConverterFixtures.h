#pragma once
// The hand-written ADR and ORG files of tests/protocols/fixtures, the golden
// outputs beside them, and the checks every converted file must pass.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "instrument/live/LocalFiles.h"
#include "model/XmlDom.h"
#include "support/isolated_environment.h"

namespace qv::test {

inline std::filesystem::path ProtocolFixture(const std::string& name)
{
    return sourceDir() / "tests/protocols/fixtures" / name;
}


// Compares with the golden file; with QV_UPDATE_GOLDEN=1 in the environment
// the golden file is written instead (look at it before committing).
inline void ExpectGolden(const std::string& text, const std::string& goldenName)
{
    const auto golden = sourceDir() / "tests/protocols/golden" / goldenName;
    if (const char* update = std::getenv("QV_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        WriteLocal(golden, text);
        return;
    }
    EXPECT_EQ(text, LocalFile(golden)) << goldenName;
}

// A copy of fixtures in a fresh folder, so a test may add, rename and write.
inline std::filesystem::path FixtureFolder(const std::vector<std::string>& names)
{
    const auto folder = makeTempFolder("conv");
    for (const auto& name : names)
        std::filesystem::copy_file(ProtocolFixture(name), folder / name);
    return folder;
}

inline bool WellFormed(const std::string& xml)
{
    std::string error;
    const bool ok = XmlDocument::Parse(xml, &error) != nullptr;
    EXPECT_TRUE(ok) << error;
    return ok;
}

}  // namespace qv::test
