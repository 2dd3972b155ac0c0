// The program's settings file and the predecessor's files it takes over: any
// content either opens or is refused with the settings error, and what opens
// can be saved and opens again with the same settings.

#include <filesystem>
#include <fstream>

#include "fuzz/FuzzSupport.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/Folders.h"
#include "support/RecordingNotifier.h"
#include "support/isolated_environment.h"

using namespace qv;
namespace fs = std::filesystem;

namespace {

void Write(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::enterIsolatedEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::uint8_t which = input.Byte();
    const std::string main = input.Text();
    const std::string userSettings = input.Text();
    const std::string appSettings = input.Text();

    const fs::path root = test::makeTempFolder("settings");
    AppFolders folders;
    folders.CommonAppData = root / "data";
    folders.CommonDocuments = root / "docs";
    folders.MyDocuments = root / "docs";
    folders.ProgramFolder = root / "program";
    folders.TempFolder = root / "tmp";
    folders.BackupFolder = root / "backup";
    ScopedFolders scopedFolders(folders);
    TErrors errors;
    ScopedAppErrors scopedErrors(errors);
    test::RecordingNotifier notifier;
    ScopedNotifier scopedNotifier(notifier, notifier);

    const fs::path file = folders.CommonAppData / std::string(kAppIniFileName);
    Write(file, main);
    if (which & 1) Write(folders.ProgramFolder / "usersettings.ini", userSettings);
    if (which & 2) Write(folders.MyDocuments / "Quendaline" / "appsettings.ini", appSettings);

    try {
        TAppIni ini(file);
        try {
            ini.Save();
        } catch (const EInifileError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            QV_FUZZ_CHECK(!"settings that were read could not be saved");
        }
        TAppIni again(file);
        QV_FUZZ_CHECK(again.TreeDirs() == ini.TreeDirs());
        QV_FUZZ_CHECK(again.StartDests() == ini.StartDests());
        QV_FUZZ_CHECK(again.LastUsedDir() == ini.LastUsedDir());
        QV_FUZZ_CHECK(again.TableProfiles().Count() == ini.TableProfiles().Count());
    } catch (const EInifileError&) {
        // Refused with the settings error: what the program shows and stops on.
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
