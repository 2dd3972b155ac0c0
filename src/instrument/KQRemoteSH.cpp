/*
 * Runs one shell command over SSH with the stored user and password: each Cmd builds an endpoint
 * from the host and timeouts, adds any deadline and abort check set before, and keeps the outcome.
 */
#include "instrument/KQRemoteSH.h"

#include "instrument/KQComm.h"
#include "instrument/RemoteCommands.h"

namespace qv {

KQRemoteSHClass::KQRemoteSHClass(std::string psHostname, std::string psUID, std::string psPW)
    : m_hostname(std::move(psHostname)), m_uid(std::move(psUID)), m_pw(std::move(psPW))
{
}

int KQRemoteSHClass::SetTimeout(int piTimeout)
{
    const int previous = m_timeout;
    m_timeout = piTimeout;
    return previous;
}

std::string KQRemoteSHClass::Cmd(std::string_view psCmd, std::string& psResult)
{
    // Cleared first, so LastResult never shows an earlier command.
    m_last = {};
    // An empty command gets the same text as a missing host, and nothing is connected.
    if (m_hostname.empty() || psCmd.empty()) {
        psResult = "No hostname supplied";
        m_last.ErrorText = psResult;
        return {};
    }
    TSshEndpoint endpoint =
        InstrumentEndpoint(m_hostname, m_uid, m_pw, InstrumentAccess().CommandConnectTimeoutMs, m_timeout);
    if (m_deadline)
        endpoint.DeadlineMs = *m_deadline;
    endpoint.AbortCheck = m_abortCheck;
    m_last = RunSshCommand(endpoint, psCmd);
    if (!m_last.Ran()) {
        psResult = m_last.ErrorText.empty() ? "The command did not finish" : m_last.ErrorText;
        return {};
    }
    return OutputWithCrLf(m_last.Output);
}

}  // namespace qv
