#pragma once
// The shell commands the program runs on an instrument, and how their answers
// are judged. Everything here is plain text work: the link runs the commands
// (`RunSshCommand`) and hands the results back, so the rules can be checked
// without an instrument.
//
// The instrument runs every command as root, and the variable parts come from
// remote folder names, file names and what the user typed. So each variable
// part is first checked against the shape it must have and then passed as one
// single-quoted shell word; a command whose input does not fit is not built.
// A command that could not be run (no connection, refused login, time-out)
// never counts as a success.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "instrument/SshClient.h"
#include "model/DateTime.h"

namespace qv {

// Runs one command on the instrument; the link supplies it.
using TRemoteRunner = std::function<TExecResult(std::string_view command)>;

// The text without surrounding blanks, tabs and line ends.
std::string_view TrimBlanks(std::string_view text);

// `text` as one POSIX shell word: in single quotes, each "'" written as '\''.
std::string ShellQuote(std::string_view text);

// The output with every line ended by CR LF, as the program shows and keeps
// instrument texts.
std::string OutputWithCrLf(std::string_view output);

// ---- Project time --------------------------------------------------------

// test -f '<database>' && sqlite3 '<database>' "Select Time from <Sessions|Tasks> Order By ROWID Limit 1".
// The database must be an absolute remote path; a missing one is not created.
std::optional<std::string> ProjectTimeCommand(std::string_view dbFile, bool fromTasks);

enum class TProjectTimeAnswer {
    ptTime,    // a time after the zero date
    ptNoTime,  // the table gave no row, or a time not after the zero date
    ptFailed,  // the command did not run, failed, or printed something else
};
TProjectTimeAnswer JudgeProjectTime(const TExecResult& result, DateTime& time);
// The same judgement of the text the query gave (empty: no row, or no value).
TProjectTimeAnswer JudgeProjectTimeText(std::string_view text, DateTime& time);

// The time of the project's first session, or of its first task when the
// sessions give none. False when neither gives a time or the instrument
// cannot answer.
bool ReadProjectTime(const TRemoteRunner& run, std::string_view dbFile, DateTime& time);

// ---- Project deletion ----------------------------------------------------

// rm -r -- '<projects path><folder>' for a path that is exactly the projects
// path plus one folder name (with or without a final "/"); otherwise no
// command, and `refusal` receives the reason.
std::optional<std::string> DeleteProjectFolderCommand(std::string_view path, std::string_view projectsPath,
                                                      std::string* refusal = nullptr);
// Deleted: the command ran, exited 0 and printed nothing.
bool DeleteSucceeded(const TExecResult& result);
std::string DeleteFailedText(std::string_view path);

// Deletes the project folder; on failure `errorText` receives the text to report.
bool DeleteProjectFolder(const TRemoteRunner& run, std::string_view path, std::string_view projectsPath,
                         std::string& errorText);

// ---- Clock and time zone -------------------------------------------------

inline constexpr std::string_view CurrentTimeCommand = "date";
// One zone per line, each "/" region "/" zone ("/usr/share/zoneinfo" is 19
// characters).
inline constexpr std::string_view TimezoneDataCommand = "ls /usr/share/zoneinfo/*/*  | xargs -n 1 | cut -c 20-";

// The output of `date` or of the zone listing with CR LF line ends; empty
// when the command did not succeed.
std::string SucceededOutput(const TExecResult& result);
// The same, or nothing when the command did not succeed, with `error` saying
// why in words for the user.
std::optional<std::string> SucceededOutput(const TExecResult& result, std::string& error);

// A region/zone name as the instrument lists them: two or more components of
// letters, digits, ".", "_", "+" and "-", none of them "." or "..".
bool IsValidTimeZoneName(std::string_view timeZone);
// Replaces /etc/localtime (also when there is none) and writes /etc/timezone.
std::optional<std::string> SetTimeZoneCommand(std::string_view timeZone);
inline bool SetTimeZoneSucceeded(const TExecResult& result) { return result.Succeeded(); }

// A host name or an IPv4 or IPv6 address; surrounding blanks are ignored.
bool IsValidNtpServer(std::string_view server);
// ntpdate '<server>' && hwclock -u --systohc
std::optional<std::string> UpdateTimeNTPCommand(std::string_view server);
// Ran, exited 0, and the output does not begin with "Error".
bool UpdateTimeNTPSucceeded(const TExecResult& result);

// date -u MMDDhhmmYYYY.ss && hwclock -u --systohc, for a UTC time.
std::optional<std::string> UpdateTimeDateTimeCommand(const DateTime& utcTime);
// Ran, exited 0, printed the new date, and not a "date:" complaint.
bool UpdateTimeDateTimeSucceeded(const TExecResult& result);

// ---- Time-zone packages --------------------------------------------------

struct TIpkPackage {
    std::string FileName;  // such as "tzdata-europe_2014a-r0_all.ipk"
    std::string Package;   // the name up to its first "_": "tzdata-europe"
    std::string Version;   // the first five characters after that "_": "2014a"
};
// The package a local file name stands for: a plain name (no folder) ending
// in ".ipk", with a package name before its first "_"; otherwise none.
std::optional<TIpkPackage> IpkPackageOf(std::string_view fileName);

// The folder on the instrument that a package is uploaded into.
inline constexpr std::string_view IpkUploadFolder = "/home/root/";

// opkg list | grep -F -- '<package> - <version>'
std::string IpkListedCommand(const TIpkPackage& package);
// opkg install '/home/root/<file name>'
std::string IpkInstallCommand(const TIpkPackage& package);

enum class TIpkListed { ilListed, ilNotListed, ilFailed };
TIpkListed JudgeIpkListed(const TExecResult& result);
inline bool IpkInstallSucceeded(const TExecResult& result) { return result.Succeeded(); }

enum class TIpkInstallResult { irInstalled, irAlreadyPresent, irFailed };
// Installs the package unless the instrument lists it already: `upload` puts
// the local file into IpkUploadFolder, then it is installed, and `remove`
// deletes the uploaded file again (also after a failed install). Failed when
// the listing could not be read, the upload failed or the install failed.
TIpkInstallResult InstallIpkPackage(const TRemoteRunner& run, const TIpkPackage& package,
                                    const std::function<bool()>& upload, const std::function<void()>& remove);

}  // namespace qv
