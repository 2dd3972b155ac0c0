/*
 * Builds the shell commands the program sends to an instrument and judges the results that come
 * back. The commands cover reading a project's start time from its database, deleting one project
 * folder, setting the time zone and clock, and installing a time-zone package. Each builder first
 * checks its variable input against a fixed shape and returns no command when the input does not
 * fit. Only then is that input passed through `ShellQuote`. `ReadProjectTime`,
 * `DeleteProjectFolder` and `InstallIpkPackage` chain build, run and judge steps through the
 * caller's `TRemoteRunner`, so they can be exercised with a fake runner.
 */
#include "instrument/RemoteCommands.h"

#include <algorithm>

namespace qv {

namespace {

// Compares character ranges directly, so the answer depends neither on the locale nor on whether
// `char` is signed.
bool IsAsciiAlnum(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The cast keeps bytes of 0x80 and above (such as UTF-8 letters) from counting as control
// characters; only 0x00–0x1F and DEL do.
bool HasControlCharacter(std::string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Appended to a clock-setting command. Because of `&&`, the hardware clock is written only when
// the command before it succeeded.
constexpr std::string_view SyncHardwareClock = " && hwclock -u --systohc";

// The zero point of the time scale; a time not after it is no time.
DateTime ZeroDate() { return DateTime::FromCivil(1899, 12, 30); }

}  // namespace

// Returns a view into `text`, not a copy. Example: "  ab\n" gives first = 2 and last = 3, so the
// length is 2 and the result is "ab". A text of nothing but blanks gives an empty view.
std::string_view TrimBlanks(std::string_view text)
{
    constexpr std::string_view Blanks = " \t\r\n";
    const auto first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

// Example: it's becomes 'it'\''s'. The quote is closed, an escaped quote is written, and the quote
// is reopened, so no character inside is special to the shell.
std::string ShellQuote(std::string_view text)
{
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

// A lone LF gets a CR before it, while an existing CR LF is left alone. So "a\nb\r\n" becomes
// "a\r\nb\r\n", and converting twice adds nothing. The reserve allows for one added CR per 16
// characters.
std::string OutputWithCrLf(std::string_view output)
{
    std::string text;
    text.reserve(output.size() + output.size() / 16);
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (output[i] == '\n' && (i == 0 || output[i - 1] != '\r'))
            text += '\r';
        text += output[i];
    }
    return text;
}

std::string SucceededOutput(const TExecResult& result)
{
    return result.Succeeded() ? OutputWithCrLf(result.Output) : std::string();
}

std::optional<std::string> SucceededOutput(const TExecResult& result, std::string& error)
{
    if (result.Succeeded())
        return OutputWithCrLf(result.Output);
    // A command that never produced an exit status is explained by the first reason that applies:
    // the link's own error text, then a time-out, then whether it started at all.
    if (!result.Ran()) {
        if (!result.ErrorText.empty())
            error = result.ErrorText;
        else if (result.TimedOut)
            error = "the instrument did not answer in time";
        else
            error = result.Started ? "the command did not finish" : "the command did not run";
        return std::nullopt;
    }
    error = "the command ended with exit status " + std::to_string(*result.ExitStatus);
    // The first line the command printed is mostly its own complaint.
    const std::string_view said = TrimBlanks(result.Output);
    if (!said.empty())
        error += ": " + std::string(said.substr(0, said.find_first_of("\r\n")));
    return std::nullopt;
}

// ---- Project time --------------------------------------------------------

std::optional<std::string> ProjectTimeCommand(std::string_view dbFile, bool fromTasks)
{
    // An absolute path cannot be mistaken for an option of sqlite3.
    if (!dbFile.starts_with("/") || dbFile.find('\0') != std::string_view::npos)
        return std::nullopt;
    // sqlite3 would leave an empty database behind in a project that has none.
    const std::string db = ShellQuote(dbFile);
    // Only the table name varies inside the double-quoted SQL, and it is one of two fixed words.
    // The user-supplied path appears only in its single-quoted form.
    return "test -f " + db + " && sqlite3 " + db + " \"Select Time from " + (fromTasks ? "Tasks" : "Sessions") +
           " Order By ROWID Limit 1\"";
}

TProjectTimeAnswer JudgeProjectTime(const TExecResult& result, DateTime& time)
{
    // A failed run is judged before its text, so the empty output of a failed command is not
    // mistaken for an empty table.
    if (!result.Succeeded())
        return TProjectTimeAnswer::ptFailed;
    return JudgeProjectTimeText(result.Output, time);
}

TProjectTimeAnswer JudgeProjectTimeText(std::string_view output, DateTime& time)
{
    const std::string_view text = TrimBlanks(output);
    if (text.empty())
        return TProjectTimeAnswer::ptNoTime;  // the table has no row
    const auto parsed = DateTime::Parse(text);
    if (!parsed)
        return TProjectTimeAnswer::ptFailed;
    // A parsed time equal to or before the zero date is treated like an empty table.
    if (!(ZeroDate() < *parsed))
        return TProjectTimeAnswer::ptNoTime;
    time = *parsed;
    return TProjectTimeAnswer::ptTime;
}

bool ReadProjectTime(const TRemoteRunner& run, std::string_view dbFile, DateTime& time)
{
    // Sessions are asked first, Tasks second. A failure stops at once without trying Tasks, and
    // "no time" from both tables returns false.
    for (const bool fromTasks : {false, true}) {
        const auto command = ProjectTimeCommand(dbFile, fromTasks);
        // The path is checked the same way for both tables, so a rejected path fails on the first
        // pass.
        if (!command)
            return false;
        DateTime found;
        switch (JudgeProjectTime(run(*command), found)) {
        case TProjectTimeAnswer::ptTime:
            time = found;
            return true;
        case TProjectTimeAnswer::ptFailed:
            return false;
        case TProjectTimeAnswer::ptNoTime:
            break;
        }
    }
    return false;
}

// ---- Project deletion ----------------------------------------------------

std::optional<std::string> DeleteProjectFolderCommand(std::string_view path, std::string_view projectsPath,
                                                      std::string* refusal)
{
    // Writes the reason only when the caller asked for one. Every reason begins with "The path
    // <path>".
    const auto refuse = [&](std::string_view why) -> std::optional<std::string> {
        if (refusal)
            *refusal = "The path " + std::string(path) + std::string(why);
        return std::nullopt;
    };
    constexpr std::string_view notInside = " is not inside/under the projects path";
    constexpr std::string_view equal = " is either not inside/under, or, equal to the projects path";

    if (!projectsPath.starts_with("/"))
        return refuse(notInside);
    // `projectsPath` starts with "/", so `back()` has a character to read. The added "/" makes
    // "/data/projects" and "/data/projects/" give the same base, and it keeps "/data/projectsX/p"
    // from passing the prefix test.
    std::string base(projectsPath);
    if (base.back() != '/')
        base += '/';
    // This catches the projects path without a final "/"; with one, the folder comes out empty
    // below.
    if (path == projectsPath)
        return refuse(equal);
    if (!path.starts_with(base))
        return refuse(notInside);
    // Example: base "/data/projects/" and path "/data/projects/p1/" give folder "p1", which builds
    // rm -r -- '/data/projects/p1'.
    std::string_view folder = path.substr(base.size());
    if (!folder.empty() && folder.back() == '/')
        folder.remove_suffix(1);
    if (folder.empty())
        return refuse(equal);
    // Exactly one folder of the projects path: nothing above it, nothing below.
    if (folder == "." || folder == ".." || folder.find('/') != std::string_view::npos ||
        folder.find('\0') != std::string_view::npos)
        return refuse(" is not a project folder in the projects path");
    // Without a final "/", a link named like a project is removed itself,
    // never the folder it points to.
    return "rm -r -- " + ShellQuote(base + std::string(folder));
}

// rm prints nothing when it succeeds, so any output counts as a failure even with exit status 0.
bool DeleteSucceeded(const TExecResult& result) { return result.Succeeded() && result.Output.empty(); }

std::string DeleteFailedText(std::string_view path)
{
    return "Failed to run delete (rm) command for the path " + std::string(path);
}

bool DeleteProjectFolder(const TRemoteRunner& run, std::string_view path, std::string_view projectsPath,
                         std::string& errorText)
{
    // Cleared first, so it is empty after a success and holds no text left over from an earlier
    // call.
    errorText.clear();
    const auto command = DeleteProjectFolderCommand(path, projectsPath, &errorText);
    if (!command)
        return false;
    if (DeleteSucceeded(run(*command)))
        return true;
    errorText = DeleteFailedText(path);
    return false;
}

// ---- Clock and time zone -------------------------------------------------

bool IsValidTimeZoneName(std::string_view timeZone)
{
    if (timeZone.empty() || timeZone.size() > 255)
        return false;
    int components = 0;
    std::size_t start = 0;
    // The loop runs while `start <= size`, so a leading or trailing "/" yields an empty component
    // and is rejected. Example: "Europe/Berlin" gives 2 components and passes; "UTC" gives 1 and
    // fails.
    while (start <= timeZone.size()) {
        const auto end = std::min(timeZone.find('/', start), timeZone.size());
        const std::string_view component = timeZone.substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        for (const char c : component) {
            if (!IsAsciiAlnum(c) && c != '.' && c != '_' && c != '+' && c != '-')
                return false;
        }
        ++components;
        // After the last component `end` equals the size, so `start` moves past it and the loop
        // ends.
        start = end + 1;
    }
    return components >= 2;
}

std::optional<std::string> SetTimeZoneCommand(std::string_view timeZone)
{
    if (!IsValidTimeZoneName(timeZone))
        return std::nullopt;
    const std::string zone(timeZone);
    // `rm -f` also succeeds when no link exists, so the chain goes on to `ln`. The zone was
    // checked, so it cannot climb out of /usr/share/zoneinfo with "..".
    return "rm -f /etc/localtime && ln -s " + ShellQuote("/usr/share/zoneinfo/" + zone) +
           " /etc/localtime &&echo " + ShellQuote(zone) + " > /etc/timezone";
}

bool IsValidNtpServer(std::string_view server)
{
    server = TrimBlanks(server);
    // A leading "-" could be read as an option of ntpdate. The same trimmed text is what goes into
    // the command.
    if (server.empty() || server.size() > 253 || server.front() == '-' || server.front() == '.')
        return false;
    return std::all_of(server.begin(), server.end(),
                       [](char c) { return IsAsciiAlnum(c) || c == '.' || c == '-' || c == ':'; });
}

std::optional<std::string> UpdateTimeNTPCommand(std::string_view server)
{
    if (!IsValidNtpServer(server))
        return std::nullopt;
    return "ntpdate " + ShellQuote(TrimBlanks(server)) + std::string(SyncHardwareClock);
}

bool UpdateTimeNTPSucceeded(const TExecResult& result)
{
    return result.Succeeded() && !result.Output.starts_with("Error");
}

std::optional<std::string> UpdateTimeDateTimeCommand(const DateTime& utcTime)
{
    if (utcTime.IsMissing() || utcTime.Year() < 1000)
        return std::nullopt;
    return "date -u " + utcTime.Format("mmddhhnnyyyy.ss") + std::string(SyncHardwareClock);
}

bool UpdateTimeDateTimeSucceeded(const TExecResult& result)
{
    // A successful `date` prints the new date, so empty output counts as a failure.
    return result.Succeeded() && !result.Output.empty() && !result.Output.starts_with("date:");
}

// ---- Time-zone packages --------------------------------------------------

std::optional<TIpkPackage> IpkPackageOf(std::string_view fileName)
{
    constexpr std::string_view extension = ".ipk";
    // A name no longer than ".ipk" has no room for a package name.
    if (fileName.size() <= extension.size() || fileName.find('/') != std::string_view::npos ||
        fileName.find('\\') != std::string_view::npos || HasControlCharacter(fileName))
        return std::nullopt;
    const std::string_view ending = fileName.substr(fileName.size() - extension.size());
    // Only the file name is lowercased for the comparison, so "X.IPK" is accepted.
    if (!std::equal(ending.begin(), ending.end(), extension.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b; }))
        return std::nullopt;
    const auto underscore = fileName.find('_');
    // Without a name before "_" the file names no package to look for.
    if (underscore == std::string_view::npos || underscore == 0)
        return std::nullopt;
    TIpkPackage package;
    package.FileName = std::string(fileName);
    package.Package = std::string(fileName.substr(0, underscore));
    package.Version = std::string(fileName.substr(underscore + 1, 5));
    return package;
}

std::string IpkListedCommand(const TIpkPackage& package)
{
    // `-F` matches the text literally, and `--` keeps a pattern that starts with "-" from being
    // read as an option.
    return "opkg list | grep -F -- " + ShellQuote(package.Package + " - " + package.Version);
}

std::string IpkInstallCommand(const TIpkPackage& package)
{
    // The absolute path does not depend on the folder the shell starts in.
    return "opkg install " + ShellQuote(std::string(IpkUploadFolder) + package.FileName);
}

TIpkListed JudgeIpkListed(const TExecResult& result)
{
    // grep's status decides: 0 found a line, 1 found none.
    if (!result.Ran())
        return TIpkListed::ilFailed;
    // Exit status 0 with empty output fits neither grep rule and counts as failed.
    if (*result.ExitStatus == 0 && !result.Output.empty())
        return TIpkListed::ilListed;
    if (*result.ExitStatus == 1)
        return TIpkListed::ilNotListed;
    return TIpkListed::ilFailed;
}

TIpkInstallResult InstallIpkPackage(const TRemoteRunner& run, const TIpkPackage& package,
                                    const std::function<bool()>& upload, const std::function<void()>& remove)
{
    // A failed listing ends the install before any upload, so there is nothing to remove.
    switch (JudgeIpkListed(run(IpkListedCommand(package)))) {
    case TIpkListed::ilListed:
        return TIpkInstallResult::irAlreadyPresent;
    case TIpkListed::ilFailed:
        return TIpkInstallResult::irFailed;
    case TIpkListed::ilNotListed:
        break;
    }
    const bool uploaded = upload();
    const bool installed = uploaded && IpkInstallSucceeded(run(IpkInstallCommand(package)));
    // `remove` is called after every upload attempt, whether the upload or the install succeeded
    // or not.
    remove();
    return installed ? TIpkInstallResult::irInstalled : TIpkInstallResult::irFailed;
}

}  // namespace qv
