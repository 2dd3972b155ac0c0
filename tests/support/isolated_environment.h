#pragma once

#include <filesystem>

namespace qv::test {

// Points HOME, the XDG folders and TMPDIR of this test process at a fresh
// folder of its own, so no test ever touches the user's real files.
// The folder is removed when the process ends normally.
void enterIsolatedEnvironment();

// The root of the isolated folder tree of this process.
const std::filesystem::path& isolatedRoot();

// A new empty folder below the isolated root.
std::filesystem::path makeTempFolder(const char* prefix = "t");

// The source tree, for reading checked-in fixture files.
std::filesystem::path sourceDir();

}  // namespace qv::test
