/*
 * Gives the test process a fresh folder tree of its own and points HOME, the XDG folders and
 * TMPDIR into it, then removes that tree at normal exit. enterIsolatedEnvironment must run first:
 * isolatedRoot and makeTempFolder only read the root it stores.
 */
#include "support/isolated_environment.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qv::test {
namespace {

std::filesystem::path g_root;

void removeRoot()
{
    // Nothing is removed when no root was made, or when VANTREL_KEEP_TEST_FILES is set, so the
    // files can be looked at after a run.
    if (g_root.empty() || std::getenv("VANTREL_KEEP_TEST_FILES"))
        return;
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing while the process exits.
    std::filesystem::remove_all(g_root, ec);
}

void setVar(const char* name, const std::filesystem::path& value)
{
    // The folder is created before the variable names it, so code that reads the variable finds
    // the folder there.
    std::filesystem::create_directories(value);
    ::setenv(name, value.c_str(), 1);
}

}  // namespace

void enterIsolatedEnvironment()
{
    // A second call keeps the first root, so every test in the process shares one tree.
    if (!g_root.empty())
        return;
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/vantrel-test-XXXXXX";
    // mkdtemp replaces the six X's in place, so templ then holds the name of the folder it made.
    if (!::mkdtemp(templ.data()))
        throw std::runtime_error("cannot create the test folder " + templ);
    g_root = templ;
    setVar("HOME", g_root / "home");
    setVar("XDG_DATA_HOME", g_root / "home/.local/share");
    setVar("XDG_CONFIG_HOME", g_root / "home/.config");
    setVar("XDG_CACHE_HOME", g_root / "home/.cache");
    setVar("XDG_DOCUMENTS_DIR", g_root / "home/Documents");
    setVar("XDG_RUNTIME_DIR", g_root / "runtime");
    // XDG runtime folders must be accessible to their owner only.
    std::filesystem::permissions(g_root / "runtime", std::filesystem::perms::owner_all);
    // TMPDIR is changed last because the root itself was placed under the old TMPDIR.
    setVar("TMPDIR", g_root / "tmp");
    std::atexit(removeRoot);
}

const std::filesystem::path& isolatedRoot()
{
    return g_root;
}

std::filesystem::path makeTempFolder(const char* prefix)
{
    std::string templ = (g_root / "tmp" / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(templ.data()))
        throw std::runtime_error("cannot create a test folder in " + g_root.string());
    return templ;
}

std::filesystem::path sourceDir()
{
    const char* dir = std::getenv("VANTREL_SOURCE_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::current_path();
}

}  // namespace qv::test
