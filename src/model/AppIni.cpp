/*
 * Keeps the program's settings file. Construction loads it into members, and each setter writes
 * its own key straight to the file; Save rewrites every key and section it owns in one update.
 * Before reading, construction creates a default file when none exists and imports the
 * predecessor's settings once. It then upgrades an older version step by step and refuses a newer
 * one, and every failure there ends as EInifileError. Two recently used folder lists, project
 * trees and start destinations, are kept with the newest last and are capped. The program reaches
 * one instance through AppIni(), which is set by SetAppIni or ScopedAppIni.
 */
#include "model/AppIni.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "model/ApplicationSettings.h"
#include "model/Errors.h"
#include "model/Helpers.h"
#include "model/MMCommon.h"
#include "model/NumberFormat.h"
#include "model/TextFile.h"
#include "model/UserNotifier.h"

namespace fs = std::filesystem;

namespace qv {

namespace {

// The unit name under which every entry of this file goes to the error list.
constexpr std::string_view kUnit = "AppInifile";
constexpr std::string_view kHeader = "Header";
constexpr std::string_view kApplication = "Application";
constexpr std::string_view kTreeSection = "RecUsedProjTrees";
constexpr std::string_view kProfileSection = "StaticTableProfiles";
constexpr std::string_view kStartSection = "RecUsedStartDests";
// Set once the predecessor's settings have been taken over, so that a legacy
// file that could not be renamed is never imported again over newer settings.
constexpr std::string_view kLegacyImportedKey = "LegacyImported";

// These are written into a new file and added by the version 3 step where missing. DefaultIniLines
// takes them by index 0 to 2, so their order matters.
const TIniPairs kDefaultProfiles = {
    {"RES", "1,1,1,1,1,1,0,0,1,1,0,1,0,1,1,1,0,1,1,1,1,0,0,0,1,1,1,0,1"},
    {"IP", "1,1,1,1,1,1,0,0,1,1,0,1,0,1,1,1,0,1,1,1,1,1,1,1,1,1,1,0,1"},
    {"SP", "1,1,1,1,1,1,0,0,1,1,0,1,0,0,0,1,1,0,1,0,1,0,0,0,1,1,1,0,1"},
};

// The instance behind AppIni(). It is not owned here: whoever calls SetAppIni or makes a
// ScopedAppIni keeps the object alive.
TAppIni* g_appIni = nullptr;

void Log(TErrorTypes type, TErrorSeverity severity, const std::string& text, std::string_view proc)
{
    AppErrors().Add(type, severity, text, kUnit, proc);
}

void LogException(TErrorTypes type, TErrorSeverity severity, const std::string& text, std::string_view proc,
                  const std::exception& e)
{
    AppErrors().Add(type, severity, text, kUnit, proc, e);
}

// A failed check, such as a lack of access, reads as missing instead of throwing.
bool FileExists(const fs::path& file)
{
    std::error_code ec;
    return fs::exists(file, ec);
}

// An empty name is never a folder, so an unset setting counts as missing.
bool FolderExists(const std::string& folder)
{
    std::error_code ec;
    return !folder.empty() && fs::is_directory(fs::path(folder), ec);
}

// Keys count from 0, so {"a","b"} gives 0=a and 1=b. Empty entries are kept here, unlike in
// WriteRecent.
TIniPairs Numbered(const std::vector<std::string>& entries)
{
    TIniPairs pairs;
    for (std::size_t i = 0; i < entries.size(); ++i)
        pairs.emplace_back(FormatInt(static_cast<long long>(i)), entries[i]);
    return pairs;
}

// Keys are dropped and the order of the section is kept.
std::vector<std::string> Values(const TIniPairs& pairs)
{
    std::vector<std::string> values;
    for (const auto& pair : pairs)
        values.push_back(pair.second);
    return values;
}

// Settings files of versions 2 and 3 stored 28 items per profile; the current
// layout has a new visible column at the eighth column position.
std::string WidenProfile(std::string_view, std::string_view value)
{
    // Only a value with exactly ColumnCount items is changed; any other count goes back as stored.
    // A matching value gets "1," placed in front of its item at index 8, so a0,…,a7,a8,… becomes
    // a0,…,a7,1,a8,….
    const auto items = TTableProfile::SplitItems(value);
    if (items.size() != TTableProfile::ColumnCount)
        return std::string(value);
    std::string widened;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i == 8)
            widened += "1,";
        widened += items[i];
        if (i + 1 < items.size())
            widened += ',';
    }
    return widened;
}

}  // namespace

// The predecessor's two settings files and the names they are renamed to once imported. An
// existing renamed user settings file stops a new import.
struct TAppIni::LegacyPaths {
    fs::path UserSettings;
    fs::path AppSettings;
    fs::path OldUserSettings;
    fs::path OldAppSettings;
};

// ---------------------------------------------------------------- construction

TAppIni::TAppIni(fs::path filename, bool firstStart) : m_filename(std::move(filename)), m_ini(m_filename)
{
    const std::string path = m_filename.string();
    try {
        // This is a fixed value: neither ReadSettings nor Save reads or writes it.
        m_kqStaticIpNo = "192.168.23.1";
        // After this point it is only ever set to true, when ReadSettings finds an empty tree
        // entry.
        m_emptyTreeEntry = false;
        // On a first run the settings folder does not exist yet.
        if (m_filename.has_parent_path()) {
            std::error_code ec;
            // Errors are ignored here and left to the file steps below.
            fs::create_directories(m_filename.parent_path(), ec);
        }

        if (!FileExists(m_filename)) {
            Log(eErrorInternal, eErrSevWarning, "The application ini-file: " + path + " is missing", "Create");
            Log(eErrorInternal, eErrSevWarning, "A default file will be created, used settings will be lost",
                "Create");
            // On a new account there were no settings to lose: the entries say enough.
            if (!firstStart)
                Notifier().Warning("The application ini-file: " + path +
                                   " is missing.\r\n\r\nA new, default file will be created.\r\n"
                                   "Note! Previously used settings will be lost.");
            // A default file carries CurrentVersion, so no upgrade runs on it unless the legacy
            // import below lowers the version to 2.
            CreateDefaultIni(m_filename);
        }

        const fs::path programFolder = SpecialFolderPath(sfProgram);
        const fs::path oldAppFolder = fs::path(MyDocumentsFolder()) / "Quendaline";
        const LegacyPaths legacy{programFolder / "usersettings.ini", oldAppFolder / "appsettings.ini",
                                 programFolder / "Old_usersettings.ini", oldAppFolder / "Old_appsettings.ini"};
        Log(eErrorLog, eErrSevDebug, "OldUserSettingsiniPath= " + legacy.UserSettings.string(), "Create");
        Log(eErrorLog, eErrSevDebug, "OldApplicationiniPath= " + legacy.AppSettings.string(), "Create");
        Log(eErrorLog, eErrSevDebug, "msFixedOldUserSettingsiniPath= " + legacy.OldUserSettings.string(), "Create");
        Log(eErrorLog, eErrSevDebug, "msFixedOldApplicationiniPath= " + legacy.OldAppSettings.string(), "Create");

        // This runs before the version is read because a successful import writes Version=2. The
        // upgrade steps below then carry that forward from step 3.
        RunLegacyImportIfDue(legacy);

        // A missing Version key reads as current, so such a file is taken as it is.
        const int version = m_ini.ReadInteger(kHeader, "Version", CurrentVersion);
        const std::string n = FormatInt(version);
        if (version > CurrentVersion) {
            Notifier().Information("Program Ini version " + n +
                                   " cannot be handled. KQ Vantrel software should be upgraded. This program will exit");
            throw EInifileError("Program Ini version " + n +
                                " cannot be handled. KQ Vantrel software should be upgraded");
        }
        // For example, a file at version 2 runs steps 3 up to CurrentVersion. Version 0 or below
        // reaches the default case at step 1, and that ends start-up.
        if (version < CurrentVersion && !UpgradeAppIni(version, legacy)) {
            Notifier().Error("Upgrade failed. Problem needs to be handled manually. This program will exit");
            throw EInifileError("Program ini version " + n + " could not be upgraded to " +
                                FormatInt(CurrentVersion));
        }
        // Read again because each upgrade step writes its own number.
        m_version = m_ini.ReadInteger(kHeader, "Version", CurrentVersion);

        ReadSettings();
    } catch (const EFileError&) {
        // File read errors name the file, an EInifileError passes on with its own text, and
        // anything else becomes an EInifileError.
        throw EInifileError("Unable to read application inifile: " + path);
    } catch (const EInifileError&) {
        throw;
    } catch (const std::exception& e) {
        throw EInifileError(e.what());
    } catch (...) {
        throw EInifileError("Unable to handle application inifile: " + path);
    }
}

void TAppIni::ReadSettings()
{
    // Every value comes from this one snapshot. Repairs below go to the file through m_ini and
    // leave the snapshot unchanged.
    const TIniText ini = m_ini.Load();
    if (ini.DroppedZeroBytes() > 0)
        Log(eErrorInternal, eErrSevWarning,
            "The application ini-file: " + m_ini.FileName().string() + " held " + FormatInt(ini.DroppedZeroBytes()) +
                " zero bytes; they were left out and go with the next save",
            "ReadSettings");
    const auto A = kApplication;
    m_lastUsedDir = ini.ReadString(A, "LastUsedDir", "");
    m_lastExportDir = ini.ReadString(A, "LastExportDir", "");
    m_spreadAndProtocolsDir = ini.ReadString(A, "SpreadAndProtocolsDir", "");
    // An empty or vanished folder falls back to the default protocols folder, and the file is
    // corrected at once.
    if (!FolderExists(m_spreadAndProtocolsDir)) {
        m_spreadAndProtocolsDir = DefaultProtocolsFolder();
        m_ini.WriteString(A, "SpreadAndProtocolsDir", m_spreadAndProtocolsDir);
    }
    m_updateDir = ini.ReadString(A, "UpdateDir", "");
    m_importDir = ini.ReadString(A, "ImportDir", "");
    m_useStartForAll = ini.ReadBool(A, "UseStartForAll", false);
    m_importFullWaveform = ini.ReadBool(A, "ImportFullWaveform", true);
    m_addToProjGrp = ini.ReadBool(A, "AddToProjGrp", false);
    m_recUsedProjGrp = ini.ReadString(A, "RecUsedProjGrp", "");
    m_recUsedIPNo = ini.ReadString(A, "RecUsedIPNo", "");
    m_kqWiFiIPNo = ini.ReadString(A, "KQWiFiIPNo", "");
    m_errorLog = ini.ReadString(A, "ErrorLog", "Default");
    m_debugLog = ini.ReadBool(A, "DebugLog", false);
    // A missing key reads as 3, taken as 2; so does any value that names no location.
    m_projTreeBaseLocation = ini.ReadInteger(A, "ProjTreeBaseLocation", 3);
    if (m_projTreeBaseLocation != 1 && m_projTreeBaseLocation != 2) {
        m_projTreeBaseLocation = 2;
        m_ini.WriteInteger(A, "ProjTreeBaseLocation", m_projTreeBaseLocation);
    }
    m_projTreeDir = ini.ReadString(A, "ProjTreeDir", "");
    // Only location 1 needs a folder of its own. A fresh default file, which has location 1 and an
    // empty folder, gets DefaultDataFolder here.
    if (m_projTreeDir.empty() && m_projTreeBaseLocation == 1) {
        m_projTreeDir = DefaultDataFolder();
        m_ini.WriteString(A, "ProjTreeDir", m_projTreeDir);
    }

    // Sections are read line by line, so that keys differing only in letter
    // case keep their own values. A legacy import has already written its
    // lists to the file, so the lists start afresh; its profiles exist only
    // in memory until `Save` and stay.
    m_treeDirs.clear();
    m_startDests.clear();
    // Keys are ignored, so the order in the file becomes the order of the list. A single empty
    // entry makes WriteRecent skip the empty entries of this list from then on.
    for (const auto& [key, value] : ini.ReadSectionPairs(kTreeSection)) {
        m_treeDirs.push_back(value);
        m_emptyTreeEntry = m_emptyTreeEntry || value.empty();
    }
    for (const auto& [key, value] : ini.ReadSectionPairs(kProfileSection)) {
        // Each pair becomes the item just added; it is named after the key and filled from the
        // value.
        m_tableProfiles.Add();
        m_tableProfiles.CurrItem()->SetName(key);
        m_tableProfiles.CurrItem()->FromString(value);
    }
    for (const auto& [key, value] : ini.ReadSectionPairs(kStartSection)) {
        m_startDests.push_back(value);
        m_emptyStartEntry = m_emptyStartEntry || value.empty();
    }
}

// ---------------------------------------------------------------- legacy import and upgrades

void TAppIni::RunLegacyImportIfDue(const LegacyPaths& legacy)
{
    // Imports only when the predecessor's user settings exist, their renamed copy does not, and
    // the flag is unset; any one of these stops it.
    if (!FileExists(legacy.UserSettings) || FileExists(legacy.OldUserSettings) ||
        m_ini.ReadBool(kHeader, kLegacyImportedKey, false))
        return;
    // Here a failed import ends start-up, whereas the version 2 upgrade step ignores the same
    // failure.
    if (!UpgradeFromVersion1(legacy)) {
        Notifier().Error("Upgrade failed. Problem needs to be handled manually. This program will exit");
        throw EInifileError("Program ini version 1 could not be upgraded to 2");
    }
}

bool TAppIni::UpgradeFromVersion1(const LegacyPaths& legacy)
{
    try {
        if (FileExists(legacy.UserSettings)) {
            // Either old file may be missing. That is only warned about, and the other file is
            // still imported.
            ReadOldSettings(legacy.UserSettings);
        } else {
            const std::string p = legacy.UserSettings.string();
            Log(eErrorInternal, eErrSevWarning, "The old usersettings file: " + p + " is missing.", "UpgradeAppIni");
            Notifier().Warning("The old usersettings ini-file: " + p +
                               " is missing.\r\n\r\nPreviously used settings might be lost.");
        }
        if (FileExists(legacy.AppSettings)) {
            ImportOldStorage(legacy.AppSettings);
        } else {
            const std::string p = legacy.AppSettings.string();
            Log(eErrorInternal, eErrSevWarning, "The old appini file: " + p + " is missing.", "UpgradeAppIni");
            Notifier().Warning("The old appini file: " + p + " is missing.\r\n\r\nPreviously used settings might be lost.");
        }
        // The old storage may have chosen location 1 without naming a folder.
        if (m_projTreeDir.empty() && m_projTreeBaseLocation == 1)
            SetProjTreeDir(DefaultDataFolder());

        // Renaming marks the files as imported. A failed rename is only logged; the flag written
        // below still guards against a second import.
        for (const auto& [from, to] : {std::pair{legacy.UserSettings, legacy.OldUserSettings},
                                       std::pair{legacy.AppSettings, legacy.OldAppSettings}}) {
            if (!FileExists(from))
                continue;
            std::error_code ec;
            fs::rename(from, to, ec);
            if (ec)
                Log(eErrorInternal, eErrSevWarning,
                    "The old settings file: " + from.string() + " could not be renamed to " + to.string() + ": " +
                        ec.message(),
                    "UpgradeAppIni");
        }
        // Version 2 is written even over a newer file, so the constructor then runs the steps from
        // 3 on again.
        m_ini.Update([](TIniText& ini) {
            ini.WriteInteger(kHeader, "Version", 2);
            ini.WriteBool(kHeader, kLegacyImportedKey, true);
        });
        return true;
    } catch (const std::exception& e) {
        // Any failure returns false. RunLegacyImportIfDue then ends start-up, while
        // UpgradeAppIni's step 2 carries on.
        LogException(eErrorUnknown, eErrSevWarning,
                     "Unable to handle application settingsfile: " + legacy.AppSettings.string() + e.what(),
                     "UpgradeAppIni", e);
        return false;
    }
}

void TAppIni::ReadOldSettings(const fs::path& file)
{
    // Each setter writes its key to the file at once, and SetImportDir and SetTreeDirs also
    // rewrite their recent lists. A failure skips the remaining reads and is logged, not passed
    // on; what was written before it stays.
    try {
        const TIniText old = TIniFile(file).Load();
        SetLastUsedDir(old.ReadString("UserSettings", "Last used directory", ""));
        SetSpreadAndProtocolsDir(old.ReadString("Directory", "Spreads and Protocols", ""));
        SetUpdateDir(old.ReadString("Directory", "Update", ""));
        SetImportDir(old.ReadString("ImportFromKQSettings", "Path", ""));
        SetImportFullWaveform(old.ReadBool("ImportFromKQSettings", "IncludeFullWaveForm", true));
        SetRecUsedIPNo(old.ReadString("RecentlyConnectedKQIP", "0", ""));
        // The keys of the old section are dropped, and its values replace the tree list in their
        // order.
        SetTreeDirs(Values(old.ReadSectionPairs("RecentlyOpenedProjects")));
        Log(eErrorLog, eErrSevDebug, "pre statictableprofiles", "ReadOldSettings");
        // These reach the file with the next `Save`.
        for (const auto& [key, value] : old.ReadSectionPairs(kProfileSection)) {
            m_tableProfiles.Add();
            m_tableProfiles.CurrItem()->SetName(key);
            m_tableProfiles.CurrItem()->FromString(value);
        }
    } catch (const std::exception& e) {
        LogException(eErrorUnknown, eErrSevWarning,
                     "Unable to handle old application inifile: " + file.string() + e.what(), "ReadOldSettings", e);
    }
}

void TAppIni::ImportOldStorage(const fs::path& file)
{
    TApplicationSettings settings;
    std::string problem;
    // A file that cannot be read, or whose document element is wrong, is handled like a missing
    // one.
    try {
        if (!settings.ReadSettingsFile(file))
            problem = file.string() + ": the document element is not \"ApplicationSettings\"";
    } catch (const EApplicationSettingsError& e) {
        problem = e.what();
    }
    if (!problem.empty()) {
        // Read as if it were missing: start-up goes on, and the file is still
        // renamed so that it is not read again.
        Log(eErrorInternal, eErrSevWarning, "The old appini file could not be read: " + problem, "UpgradeAppIni");
        Notifier().Warning("The old appini file: " + file.string() +
                           " could not be read.\r\n\r\nPreviously used settings might be lost.");
        return;
    }
    // Storage values 0 to 3 choose a base location, and storage 0 also adds the predecessor's
    // documents folder to the tree list. Any other value keeps the location as it was.
    switch (settings.Storage()) {
    case 0:
        SetProjTreeBaseLocation(2);
        AddRecent(RecentList::TreeDirs, AddTrailingDelimiter(MyDocumentsFolder()) + "Quendaline");
        break;
    case 1:
        SetProjTreeBaseLocation(1);
        break;
    case 2:
    case 3:
        SetProjTreeBaseLocation(2);
        break;
    default:
        break;
    }
    // Runs for every readable file, whatever the storage value, and through SetProjTreeDir also
    // adds the folder to the tree list.
    SetProjTreeDir(settings.StorageOtherPath());
}

bool TAppIni::UpgradeAppIni(int fromVersion, const LegacyPaths& legacy)
{
    bool result = true;
    // Steps below 1 have no rule either; starting at 1 keeps a hostile version
    // number from running billions of empty steps.
    for (int step = std::max(fromVersion, 0) + 1; step <= CurrentVersion; ++step) {
        switch (step) {
        case 2:
            UpgradeFromVersion1(legacy);  // its result does not count
            break;
        case 3:
            UpgradeToVersion3();
            break;
        case 4:
            UpgradeToVersion4();
            break;
        // A step with no rule makes the whole upgrade fail, but the loop still runs the remaining
        // steps.
        default: {
            result = false;
            const std::string text = "UpgradeAppIni: Else clause liLoop: " + FormatInt(step);
            Trace().Trace(text);
            Log(eErrorInternal, eErrSevNotice, text, "UpgradeAppIni");
            break;
        }
        }
        Log(eErrorLog, eErrSevInfo,
            "Application ini-file: " + m_filename.filename().string() + " has been upgraded to version " +
                FormatInt(step),
            "UpgradeAppIni");
    }
    return result;
}

void TAppIni::UpgradeToVersion3()
{
    // For example, a section holding only res=… gains RES, IP and SP in front of it. One that
    // already holds IP gains only RES and SP.
    m_ini.Update([](TIniText& ini) {
        // The default profiles go first in the section; a profile the user
        // already has under one of their names is kept as it is. Profile names
        // differ by letter case ("res" is not "RES"), so keys are compared exactly.
        const TIniPairs present = ini.ReadSectionPairs(kProfileSection);
        TIniPairs missing;
        for (const auto& profile : kDefaultProfiles) {
            const bool has = std::any_of(present.begin(), present.end(),
                                         [&](const auto& pair) { return pair.first == profile.first; });
            if (!has)
                missing.push_back(profile);
        }
        ini.InsertAtSectionStart(kProfileSection, missing);
        ini.WriteInteger(kHeader, "Version", 3);
    });
}

void TAppIni::UpgradeToVersion4()
{
    // Every value in the profile section goes through WidenProfile, including the default profiles
    // added by step 3.
    m_ini.Update([](TIniText& ini) {
        ini.TransformSectionValues(kProfileSection, WidenProfile);
        ini.WriteInteger(kHeader, "Version", 4);
    });
}

// ---------------------------------------------------------------- setters

void TAppIni::WriteKey(std::string_view key, const std::string& value, const std::string& failureText)
{
    // Any failure of the write becomes an EInifileError carrying the caller's text.
    try {
        m_ini.WriteString(kApplication, key, value);
    } catch (const std::exception&) {
        throw EInifileError(failureText);
    }
}

void TAppIni::WriteKey(std::string_view key, int value, const std::string& failureText)
{
    // Numbers are stored as decimal text, and the bool setters pass 1 or 0.
    WriteKey(key, FormatInt(value), failureText);
}

void TAppIni::SetLastUsedDir(const std::string& value)
{
    // Each setter updates its member first and writes the key at once, so a failed write leaves
    // the new value in memory only.
    m_lastUsedDir = value;
    WriteKey("LastUsedDir", value, "Failed to write LastUsedDir");
}

void TAppIni::SetLastExportDir(const std::string& value)
{
    m_lastExportDir = value;
    WriteKey("LastExportDir", value, "Failed to write LastExportDir");
}

void TAppIni::SetSpreadAndProtocolsDir(const std::string& value)
{
    m_spreadAndProtocolsDir = value;
    // An empty folder is replaced by the default protocols folder before writing.
    if (value.empty()) {
        m_spreadAndProtocolsDir = DefaultProtocolsFolder();
        Log(eErrorLog, eErrSevDebug, "Tried to set SpreadAndProtocolsDir to blank", "SetSpreadAndProtocolsDir");
    }
    WriteKey("SpreadAndProtocolsDir", m_spreadAndProtocolsDir, "Failed to write SpreadAndProtocolsDir");
}

void TAppIni::SetUpdateDir(const std::string& value)
{
    m_updateDir = value;
    WriteKey("UpdateDir", value, "Failed to write UpdateDir");
}

void TAppIni::SetImportDir(const std::string& value)
{
    m_importDir = value;
    WriteKey("ImportDir", value, "Failed to write ImportDir");
    // Every import folder also becomes the newest start destination.
    AddRecent(RecentList::StartDests, value);
}

void TAppIni::SetUseStartForAll(bool value)
{
    m_useStartForAll = value;
    WriteKey("UseStartForAll", value ? 1 : 0, "Failed to write UseStartForAll");
}

void TAppIni::SetImportFullWaveform(bool value)
{
    m_importFullWaveform = value;
    WriteKey("ImportFullWaveform", value ? 1 : 0, "Failed to write ImportFullWaveform");
}

void TAppIni::SetAddToProjGrp(bool value)
{
    m_addToProjGrp = value;
    WriteKey("AddToProjGrp", value ? 1 : 0, "Failed to write AddToProjGrp");
}

void TAppIni::SetRecUsedProjGrp(const std::string& value)
{
    m_recUsedProjGrp = value;
    WriteKey("RecUsedProjGrp", value, "Failed to write RecUsedProjGrp");
}

void TAppIni::SetRecUsedIPNo(const std::string& value)
{
    m_recUsedIPNo = value;
    WriteKey("RecUsedIPNo", value, "Failed to write RecUsedIPNo");
}

void TAppIni::SetKQWiFiIPNo(const std::string& value)
{
    m_kqWiFiIPNo = value;
    WriteKey("KQWiFiIPNo", value, "Failed to write KQWiFiIPNo");
}

void TAppIni::SetProjTreeBaseLocation(int value)
{
    m_projTreeBaseLocation = value;
    WriteKey("ProjTreeBaseLocation", value, "Failed to write ProjTreeBaseLocation");
}

void TAppIni::SetProjTreeDir(const std::string& value)
{
    m_projTreeDir = value;
    WriteKey("ProjTreeDir", value, "Failed to write ProjTreeDir: " + value);
    // Every tree folder set here also becomes the newest recently used tree folder, an empty one
    // included.
    AddRecent(RecentList::TreeDirs, value);
}

void TAppIni::SetTreeDirs(const std::vector<std::string>& dirs)
{
    m_treeDirs = dirs;
    // The whole list replaces the section, which may skip empty entries (see WriteRecent).
    WriteRecent(RecentList::TreeDirs);
}

void TAppIni::SetStartDests(const std::vector<std::string>& dirs)
{
    m_startDests = dirs;
    WriteRecent(RecentList::StartDests);
}

// ---------------------------------------------------------------- recently used lists

void TAppIni::AddRecent(RecentList which, const std::string& folder)
{
    // The newest entry goes last. With MaxRecentlyUsed entries already present, a new folder drops
    // the first one. A folder already listed, ignoring letter case, is only moved to the end.
    const bool trees = which == RecentList::TreeDirs;
    std::vector<std::string>& list = trees ? m_treeDirs : m_startDests;
    // Only the first match is removed.
    const auto same = std::find_if(list.begin(), list.end(), [&](const std::string& s) { return SameTextIgnoringCase(s, folder); });
    if (same != list.end())
        list.erase(same);
    list.push_back(folder);
    if (list.size() > MaxRecentlyUsed)
        list.erase(list.begin());
    // The list in memory stays changed even when the write fails.
    try {
        WriteRecent(which);
    } catch (const std::exception&) {
        Log(eErrorLog, eErrSevDebug, (trees ? "Failed to add to TreeDirs: " : "Failed to add to StartDest: ") + folder,
            trees ? "AddTreeDir" : "AddStartDest");
        throw EInifileError((trees ? "Failed to add to TreeDirs: " : "Failed to add to StartDests: ") + folder);
    }
}

void TAppIni::WriteRecent(RecentList which)
{
    const bool trees = which == RecentList::TreeDirs;
    const std::vector<std::string>& list = trees ? m_treeDirs : m_startDests;
    const std::string prefix = trees ? "TreeDir" : "StartDest";
    // Once any empty entry has been read for this list, empty entries are left out from then on.
    const bool skipEmpty = trees ? m_emptyTreeEntry : m_emptyStartEntry;
    TIniPairs pairs;
    for (const std::string& entry : list) {
        // Keys count the pairs kept rather than the position, so they have no gaps: {"", "A"} with
        // skipping gives TreeDir1=A.
        const std::string key = prefix + FormatInt(static_cast<long long>(pairs.size() + 1));
        if (entry.empty() && skipEmpty) {
            Log(eErrorNormal, eErrSevInfo, "An empty " + key + " is being skipped",
                trees ? "WriteTreeDirs" : "WriteStartDests");
            continue;
        }
        pairs.emplace_back(key, entry);
    }
    try {
        // The section is replaced as a whole, so entries dropped from the list also disappear from
        // the file.
        m_ini.ReplaceSection(trees ? kTreeSection : kStartSection, pairs);
    } catch (const std::exception&) {
        throw EInifileError(trees ? "Failed to write RecUsedProjTrees" : "Failed to write RecUsedStartDests");
    }
}

// ---------------------------------------------------------------- whole file

void TAppIni::Save()
{
    TIniPairs profiles;
    // All profile names are checked before anything is written, so one bad name leaves the file
    // untouched.
    for (int i = 0; i < m_tableProfiles.Count(); ++i) {
        const auto profile = m_tableProfiles.Item(i);
        const std::string problem = TTableProfile::NameProblem(profile->Name());
        if (!problem.empty())
            throw EInifileError("The table profile name \"" + profile->Name() + "\" cannot be saved: " + problem);
        profiles.emplace_back(profile->Name(), profile->ToString());
    }
    try {
        // The keys and the three sections are written in one Update. Unlike WriteRecent, the lists
        // here keep their empty entries and their keys count from 0.
        m_ini.Update([&](TIniText& ini) {
            const auto A = kApplication;
            ini.WriteString(A, "LastUsedDir", m_lastUsedDir);
            ini.WriteString(A, "LastExportDir", m_lastExportDir);
            ini.WriteString(A, "SpreadAndProtocolsDir", m_spreadAndProtocolsDir);
            ini.WriteString(A, "UpdateDir", m_updateDir);
            ini.WriteString(A, "ImportDir", m_importDir);
            ini.WriteBool(A, "UseStartForAll", m_useStartForAll);
            ini.WriteBool(A, "ImportFullWaveform", m_importFullWaveform);
            ini.WriteBool(A, "AddToProjGrp", m_addToProjGrp);
            ini.WriteString(A, "RecUsedProjGrp", m_recUsedProjGrp);
            ini.WriteString(A, "RecUsedIPNo", m_recUsedIPNo);
            ini.WriteInteger(A, "ProjTreeBaseLocation", m_projTreeBaseLocation);
            ini.WriteString(A, "ProjTreeDir", m_projTreeDir);
            ini.ReplaceSection(kTreeSection, Numbered(m_treeDirs));
            ini.ReplaceSection(kProfileSection, profiles);
            ini.ReplaceSection(kStartSection, Numbered(m_startDests));
        });
    } catch (const std::exception&) {
        throw EInifileError("Failed to write Application");
    }
}

bool TAppIni::StorageChosenByProgram() const
{
    // True only for location 1 with a folder equal to DefaultDataFolder once a trailing delimiter
    // is added and the path is normalized, so "data" and "data/" match.
    if (m_projTreeBaseLocation != 1 || m_projTreeDir.empty())
        return false;
    const auto normal = [](const std::string& folder) {
        return fs::path(AddTrailingDelimiter(folder)).lexically_normal();
    };
    return normal(m_projTreeDir) == normal(DefaultDataFolder());
}

std::string TAppIni::DefaultProtocolsFolder()
{
    return AddTrailingDelimiter(CommonDocumentsFolder()) + "QuendalineKQ/Protocols";
}

std::vector<std::string> TAppIni::DefaultIniLines()
{
    // Base location 1 with an empty ProjTreeDir makes ReadSettings fill in DefaultDataFolder. The
    // empty TreeDir1 and StartDest1 make both lists skip empty entries from then on.
    return {
        "[Header]",
        "Version=" + FormatInt(CurrentVersion),
        "",
        "[Application]",
        "LastUsedDir=",
        "SpreadAndProtocolsDir=" + DefaultProtocolsFolder(),
        "UpdateDir=",
        "LastExportDir=",
        "",
        "ImportDir=",
        "UseStartForAll=1",
        "ImportFullWaveform=1",
        "AddToProjGrp=0",
        "RecUsedProjGrp=",
        "",
        "RecUsedIPNo=",
        "KQWiFiIPNo=",
        "",
        "ProjTreeBaseLocation=" + FormatInt(1),
        "ProjTreeDir=",
        "",
        "ErrorLog=Default",
        "DebugLog=1",
        "",
        "[RecUsedProjTrees]",
        "TreeDir1=",
        "",
        "[StaticTableProfiles]",
        "RES=" + kDefaultProfiles[0].second,
        "IP=" + kDefaultProfiles[1].second,
        "SP=" + kDefaultProfiles[2].second,
        "",
        "[RecUsedStartDests]",
        "StartDest1=",
    };
}

void TAppIni::CreateDefaultIni(const fs::path& filename)
{
    try {
        // A failure is logged, not thrown, and construction goes on with whatever file is there.
        WriteTextLinesAtomic(filename, DefaultIniLines());
    } catch (const std::exception& e) {
        LogException(eErrorUnknown, eErrSevWarning,
                     "Unable to create default application inifile: " + filename.string() + e.what(),
                     "CreateDefaultIni", e);
    }
}

// ---------------------------------------------------------------- the program's instance

TAppIni& AppIni()
{
    // Throws rather than handing out a null reference; HasAppIni lets callers test first.
    if (!g_appIni)
        throw std::logic_error("The settings object has not been created");
    return *g_appIni;
}

bool HasAppIni() { return g_appIni != nullptr; }

void SetAppIni(TAppIni* ini) { g_appIni = ini; }

// The destructor restores the previous instance, so scopes can nest.
ScopedAppIni::ScopedAppIni(TAppIni& ini) : m_previous(g_appIni) { g_appIni = &ini; }

ScopedAppIni::~ScopedAppIni() { g_appIni = m_previous; }

}  // namespace qv
