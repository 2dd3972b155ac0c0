#pragma once
// One shell command on an instrument as a given user, for callers that log in
// with credentials of their own (the update dialog's shell). The link's own
// commands go through `TKQComm::RunRemoteCommand`.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "instrument/SshClient.h"

namespace qv {

class KQRemoteSHClass {
public:
    // `psHostname` is an instrument address ("host" or "host:port").
    KQRemoteSHClass(std::string psHostname, std::string psUID, std::string psPW);

    // The longest wait for the command's output, in ms (5000 at first);
    // returns the previous value.
    int SetTimeout(int piTimeout);
    // The longest the whole command may run, in ms (the access values'
    // `CommandDeadlineMs` at first).
    void SetDeadline(int deadlineMs) { m_deadline = deadlineMs; }
    // Asked while the command waits on the instrument (see `TSshEndpoint::AbortCheck`).
    void SetAbortCheck(std::function<bool()> check) { m_abortCheck = std::move(check); }

    // Runs the command and returns its output (standard output and error
    // merged, every line ended by CR LF). When the command cannot be run or
    // does not finish, `psResult` receives why and the output is empty.
    std::string Cmd(std::string_view psCmd, std::string& psResult);
    // How the last command ended.
    const TExecResult& LastResult() const { return m_last; }

private:
    std::string m_hostname;
    std::string m_uid;
    std::string m_pw;
    int m_timeout = 5000;
    std::optional<int> m_deadline;
    std::function<bool()> m_abortCheck;
    TExecResult m_last;
};

}  // namespace qv
