#pragma once
// The two runs of the update dialog: an update package uploaded to the
// instrument, unpacked and its script run; and the data-upload connection
// string stored on the instrument. Each step is logged to the dialog's list
// and to a log file; each remote step is judged by how it ended, so a refused
// login, a failed unpack or a failing script never ends as "completed".

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/SshClient.h"

namespace qv {

class TInternalInstrument;

namespace UpdateLines {
inline constexpr std::string_view Test = "//-- Testing communication with instrument.";
inline constexpr std::string_view UpdateFolder = "//-- Create updates directory in instrument if it does not exist.";
inline constexpr std::string_view ConnectionFolder =
    "//-- Create directory for connection String file in instrument if it does not exist.";
inline constexpr std::string_view PackageUpload = "//-- Uploading package file to Quendaline KQ.";
inline constexpr std::string_view StringUpload = "//-- Uploading connection String file to Quendaline KQ.";
inline constexpr std::string_view Failure = "//-- Uploading failed";
inline constexpr std::string_view Retry = "//-- Trying to upload again";
inline constexpr std::string_view Success = "//-- Uploading succeeded";
inline constexpr std::string_view Unpack = "//-- Unpacking package file in Quendaline KQ.";
inline constexpr std::string_view Script = "//-- Running script file in Quendaline KQ. Please wait ...";
inline constexpr std::string_view FileRule = "//-- ------------------------------------------------------";
inline constexpr std::string_view ListRule = "//---------------------------------------------------------";
inline constexpr std::string_view Aborted = "//-- Process aborted.";
inline constexpr std::string_view Completed = "//-- Process completed.";
inline constexpr std::string_view LogNote = "//-- A detailed log has been saved as ";
inline constexpr std::string_view RemarkFrame = "//--****************************************************--";
}  // namespace UpdateLines

inline constexpr std::string_view UpdateModule = "KQ_UpdateQuendaline";
inline constexpr int UploadAttempts = 10;

// What the runs need of the instrument; the dialog gives the real one, tests a fake.
class TUpdateTarget {
public:
    virtual ~TUpdateTarget() = default;
    virtual bool FixAlive() = 0;
    // Why the last `FixAlive` could not connect; empty after a stop.
    virtual std::string ConnectFailedText() const { return {}; }
    // Disconnects and connects again at the instrument's address.
    virtual void Reconnect() = 0;
    // Uploads into "/updates"; `lines` receives the link's lines about it.
    virtual bool UploadPackage(const std::filesystem::path& package, std::vector<std::string>& lines) = 0;
    virtual bool UploadDataUploadFile(const std::filesystem::path& local, const std::string& remote,
                                      std::string& result) = 0;
    // One command in the update shell (root with the shell's own password).
    // `longStep`: unpacking the package or running its script, which may take
    // minutes on the instrument; any other step is bounded like the link's
    // own commands.
    virtual TExecResult Shell(std::string_view command, bool longStep) = 0;
    virtual void SetUploadFile(bool has, const std::string& text) = 0;
};

// The real target: the instrument's link and a remote shell at its address.
class TInstrumentUpdateTarget : public TUpdateTarget {
public:
    // `pump` keeps the window painted while the instrument is waited on.
    explicit TInstrumentUpdateTarget(TInternalInstrument& instrument, std::function<void()> pump = {});
    ~TInstrumentUpdateTarget() override;
    TInstrumentUpdateTarget(const TInstrumentUpdateTarget&) = delete;
    TInstrumentUpdateTarget& operator=(const TInstrumentUpdateTarget&) = delete;
    bool FixAlive() override;
    std::string ConnectFailedText() const override;
    void Reconnect() override;
    bool UploadPackage(const std::filesystem::path& package, std::vector<std::string>& lines) override;
    bool UploadDataUploadFile(const std::filesystem::path& local, const std::string& remote,
                              std::string& result) override;
    TExecResult Shell(std::string_view command, bool longStep) override;
    void SetUploadFile(bool has, const std::string& text) override;

private:
    TInternalInstrument& m_instrument;
    std::function<void()> m_pump;
};

// Where the run's lines go: the dialog's list (`List`) and the log file.
class TUpdateLogSink {
public:
    virtual ~TUpdateLogSink() = default;
    virtual void List(std::string_view line) = 0;
};

// The update script's argument: the package's file name without its last extension, trimmed.
std::string PackageBaseName(std::string_view fileName);
// Empty when the package's file name may be used on the instrument; else why not.
std::string PackageNameProblem(std::string_view fileName);
// "/bin/tar -xv -C /updates -f /updates/<name>"; the name is quoted when it is
// not plain letters, digits, ".", "_", "+" and "-".
std::string UnpackCommand(std::string_view fileName);
// "/bin/sh /updates/kqupdate.sh <base name>", quoted likewise.
std::string ScriptCommand(std::string_view fileName);

class TUpdateRun {
public:
    // `pump` keeps the window painted between steps.
    TUpdateRun(TUpdateTarget& target, TUpdateLogSink& sink, std::function<void()> pump = {});

    // Opens the run's log file anew; throws EFileError when it cannot be created.
    void OpenLog(const std::filesystem::path& logFile);
    const std::filesystem::path& LogFile() const { return m_logPath; }

    // The package run; true when it completed.
    bool RunPackage(const std::filesystem::path& package, const std::string& endText);
    // Stores `connectionString` on the instrument from a private copy; the
    // record file `recordFile` ("DataUpload.txt") receives `maskedString`.
    // True when it was stored.
    bool SendDataUpload(const std::string& connectionString, const std::string& maskedString,
                        const std::filesystem::path& recordFile, const std::string& endText);

private:
    void Both(std::string_view line);
    void FileOnly(std::string_view line);
    void Output(const std::string& output);
    // Runs one shell step; false (logged) when it did not run or exited non-zero.
    bool Step(std::string_view command, bool logCommand, bool longStep = false);
    bool UploadWithRetries(const std::function<bool(std::vector<std::string>&)>& attempt);
    void Completed(const std::string& endText);
    void Aborted(std::string_view why);
    void Pump();

    TUpdateTarget& m_target;
    TUpdateLogSink& m_sink;
    std::function<void()> m_pump;
    std::filesystem::path m_logPath;
    std::ofstream m_log;
};

}  // namespace qv
