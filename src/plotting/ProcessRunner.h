#pragma once
// Runs an outside program and waits for it, with a time-limit. The program is
// started directly from an argument vector, never through a shell, so blanks,
// quotes or other characters in file names need no quoting and cannot inject
// anything. Its standard output and error are captured together.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {

struct TProcessRequest {
    std::filesystem::path Executable;
    std::vector<std::string> Arguments;   // after the program name
    std::filesystem::path WorkingFolder;  // empty: the current folder
    std::chrono::milliseconds Timeout{120000};
};

struct TProcessResult {
    bool Started = false;
    bool TimedOut = false;   // stopped (with its process group) at the time-limit
    int ExitStatus = -1;     // the exit code, when it ended normally
    int Signal = 0;          // the signal that ended it, if any
    std::string Output;      // standard output and error: the last 4 KiB
    std::string StartError;  // why it could not be started

    bool Succeeded() const { return Started && !TimedOut && Signal == 0 && ExitStatus == 0; }
};

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    virtual TProcessResult Run(const TProcessRequest& request) = 0;
};

// Starts processes with posix_spawn in a process group of their own.
ProcessRunner& DefaultProcessRunner();

}  // namespace qv
