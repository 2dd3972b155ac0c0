#pragma once
// The program's settings file "VantrelApp.ini": folders last worked in, the
// download options, the last instrument address, the error-log settings, the
// data-storage choice, two recently-used lists and the table column profiles.
// Every setter writes its key at once, so nothing is lost when the program
// ends abnormally. The constructor recreates a missing file, upgrades an old
// one to the current layout and takes over the predecessor's settings once.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/IniFile.h"
#include "model/TableProfiles.h"

namespace qv {

// Any failure to read, write or upgrade the settings file.
class EInifileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// Kept for callers that name them; nothing raises them.
class EInifileMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EUserSettingsMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EApplIniMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The settings file in the program's data folder.
inline constexpr std::string_view kAppIniFileName = "VantrelApp.ini";
// The file the hidden "write default settings" command creates beside the settings file.
inline constexpr std::string_view kDefaultIniFileName = "DefaultApp.ini";

class TAppIni {
public:
    static constexpr int CurrentVersion = 4;
    static constexpr std::size_t MaxRecentlyUsed = 10;

    // Opens the file (creating its folder and a default file when missing),
    // upgrades it and reads every setting. Throws EInifileError. The legacy
    // files are looked for in the program folder and the documents folder of
    // `Folders()`. On a `firstStart` (the program never ran for this account)
    // a missing file is recorded but not shown: there were no settings to lose.
    explicit TAppIni(std::filesystem::path filename, bool firstStart = false);
    TAppIni(const TAppIni&) = delete;
    TAppIni& operator=(const TAppIni&) = delete;

    int Version() const { return m_version; }
    const std::filesystem::path& Filename() const { return m_filename; }

    const std::string& LastUsedDir() const { return m_lastUsedDir; }
    void SetLastUsedDir(const std::string& value);
    const std::string& LastExportDir() const { return m_lastExportDir; }
    void SetLastExportDir(const std::string& value);
    const std::string& SpreadAndProtocolsDir() const { return m_spreadAndProtocolsDir; }
    // An empty value stores the default Protocols folder.
    void SetSpreadAndProtocolsDir(const std::string& value);
    const std::string& UpdateDir() const { return m_updateDir; }
    void SetUpdateDir(const std::string& value);
    const std::string& ImportDir() const { return m_importDir; }
    // Also adds the folder to `StartDests`.
    void SetImportDir(const std::string& value);
    bool UseStartForAll() const { return m_useStartForAll; }
    void SetUseStartForAll(bool value);
    bool ImportFullWaveform() const { return m_importFullWaveform; }
    void SetImportFullWaveform(bool value);
    bool AddToProjGrp() const { return m_addToProjGrp; }
    void SetAddToProjGrp(bool value);
    const std::string& RecUsedProjGrp() const { return m_recUsedProjGrp; }
    void SetRecUsedProjGrp(const std::string& value);
    const std::string& RecUsedIPNo() const { return m_recUsedIPNo; }
    void SetRecUsedIPNo(const std::string& value);
    const std::string& KQWiFiIPNo() const { return m_kqWiFiIPNo; }
    void SetKQWiFiIPNo(const std::string& value);
    // The instrument's factory address.
    const std::string& KQStaticIpNo() const { return m_kqStaticIpNo; }
    // "Default" means the standard error log. Assigning it writes nothing.
    const std::string& ErrorLog() const { return m_errorLog; }
    void SetErrorLog(const std::string& value) { m_errorLog = value; }
    bool DebugLog() const { return m_debugLog; }
    // 1: the shared documents folder, 2: a folder the user chose.
    int ProjTreeBaseLocation() const { return m_projTreeBaseLocation; }
    void SetProjTreeBaseLocation(int value);
    const std::string& ProjTreeDir() const { return m_projTreeDir; }
    // Also adds the folder to `TreeDirs`.
    void SetProjTreeDir(const std::string& value);
    bool PathExists() const { return !m_projTreeDir.empty(); }
    // The storage is the shared-documents folder the program itself chose,
    // not a folder the user picked: the program may create it.
    bool StorageChosenByProgram() const;

    // Recently used data-storage and download start folders, most recent last.
    const std::vector<std::string>& TreeDirs() const { return m_treeDirs; }
    void SetTreeDirs(const std::vector<std::string>& dirs);
    const std::vector<std::string>& StartDests() const { return m_startDests; }
    void SetStartDests(const std::vector<std::string>& dirs);

    // The table view's column profiles; `Save` stores them.
    TTableProfiles& TableProfiles() { return m_tableProfiles; }
    const TTableProfiles& TableProfiles() const { return m_tableProfiles; }

    // The program's version and name for export headers; not stored.
    const std::string& AppSWVersion() const { return m_appSWVersion; }
    void SetAppSWVersion(const std::string& value) { m_appSWVersion = value; }
    const std::string& AppName() const { return m_appName; }
    void SetAppName(const std::string& value) { m_appName = value; }

    // Writes every stored setting and the three list sections in one step.
    // A profile name that cannot be stored as a key is refused with a message
    // that names it, and nothing is written.
    void Save();
    // Writes the default settings text to `filename`, replacing that file.
    // Failures are only recorded in the error list.
    void CreateDefaultIni(const std::filesystem::path& filename);

    // The folder preset for spread and protocol files.
    static std::string DefaultProtocolsFolder();
    // The default settings text, line by line.
    static std::vector<std::string> DefaultIniLines();

private:
    struct LegacyPaths;
    enum class RecentList { TreeDirs, StartDests };

    void ReadSettings();
    void RunLegacyImportIfDue(const LegacyPaths& legacy);
    bool UpgradeFromVersion1(const LegacyPaths& legacy);
    void ReadOldSettings(const std::filesystem::path& file);
    void ImportOldStorage(const std::filesystem::path& file);
    bool UpgradeAppIni(int fromVersion, const LegacyPaths& legacy);
    void UpgradeToVersion3();
    void UpgradeToVersion4();

    void WriteKey(std::string_view key, const std::string& value, const std::string& failureText);
    void WriteKey(std::string_view key, int value, const std::string& failureText);
    void AddRecent(RecentList which, const std::string& folder);
    void WriteRecent(RecentList which);

    std::filesystem::path m_filename;
    TIniFile m_ini;
    int m_version = CurrentVersion;
    std::string m_lastUsedDir;
    std::string m_lastExportDir;
    std::string m_spreadAndProtocolsDir;
    std::string m_updateDir;
    std::string m_importDir;
    bool m_useStartForAll = false;
    bool m_importFullWaveform = true;
    bool m_addToProjGrp = false;
    std::string m_recUsedProjGrp;
    std::string m_recUsedIPNo;
    std::string m_kqWiFiIPNo;
    std::string m_kqStaticIpNo;
    std::string m_errorLog = "Default";
    bool m_debugLog = false;
    int m_projTreeBaseLocation = 2;
    std::string m_projTreeDir;
    std::vector<std::string> m_treeDirs;
    TTableProfiles m_tableProfiles;
    std::vector<std::string> m_startDests;
    std::string m_appSWVersion;
    std::string m_appName;
    // Set when an empty entry was read from the list's section; later
    // rewrites then skip empty entries.
    bool m_emptyTreeEntry = false;
    bool m_emptyStartEntry = false;
};

// The program's settings object. The main window installs it at start and
// keeps it for the whole run; tests install their own with `ScopedAppIni`.
// Throws std::logic_error when none is installed.
TAppIni& AppIni();
bool HasAppIni();
void SetAppIni(TAppIni* ini);

class ScopedAppIni {
public:
    explicit ScopedAppIni(TAppIni& ini);
    ~ScopedAppIni();
    ScopedAppIni(const ScopedAppIni&) = delete;
    ScopedAppIni& operator=(const ScopedAppIni&) = delete;

private:
    TAppIni* m_previous;
};

}  // namespace qv
