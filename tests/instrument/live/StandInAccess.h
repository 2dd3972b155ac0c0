#pragma once
// Access values that point the program at a stand-in instrument.

#include <string>

#include "instrument/InternalInstrument.h"
#include "instrument/SshClient.h"
#include "support/fixtures/StandInInstrument.h"
#include "support/isolated_environment.h"

namespace qv::test {

inline TInstrumentAccess AccessTo(const StandInInstrument& standIn, int timeoutMs = 5000)
{
    TInstrumentAccess access;
    access.Port = standIn.Port();
    access.User = StandInInstrument::User();
    access.LinkPassword = StandInInstrument::Password();
    access.ShellPassword = StandInInstrument::Password();
    access.KnownHostsFile = isolatedRoot() / "known_hosts";
    access.SftpConnectTimeoutMs = timeoutMs;
    access.SftpIdleTimeoutMs = timeoutMs;
    access.CommandConnectTimeoutMs = timeoutMs;
    access.CommandTimeoutMs = timeoutMs;
    return access;
}

// The address the program's link uses for the stand-in: host and port.
inline std::string AddressOf(const StandInInstrument& standIn)
{
    return standIn.Host() + ":" + std::to_string(standIn.Port());
}

inline TSshEndpoint EndpointOf(const StandInInstrument& standIn, int timeoutMs = 5000)
{
    TSshEndpoint endpoint;
    endpoint.Host = standIn.Host();
    endpoint.Port = standIn.Port();
    endpoint.User = StandInInstrument::User();
    endpoint.Password = StandInInstrument::Password();
    endpoint.KnownHostsFile = isolatedRoot() / "known_hosts";
    endpoint.ConnectTimeoutMs = timeoutMs;
    endpoint.IdleTimeoutMs = timeoutMs;
    return endpoint;
}

// A stand-in whose data-upload file is there but unreadable to the link,
// pointed at by the program, and an instrument to connect to it.
struct UnreadableUploadFile {
    static StandInOptions Options()
    {
        StandInOptions options;
        options.WithUploadFile = true;
        return options;
    }
    UnreadableUploadFile() { StandIn.SetMode(KQDataUploadFile, 0); }
    bool Connect() { return Instrument.Connect(AddressOf(StandIn)); }

    StandInInstrument StandIn{Options()};
    ScopedInstrumentAccess Access{AccessTo(StandIn)};
    TInternalInstrument Instrument;
};

}  // namespace qv::test
