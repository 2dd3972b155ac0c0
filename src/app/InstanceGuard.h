#pragma once
// One running instance per program location. The first start takes an
// exclusive lock named after the program's real path and listens on a local
// socket of the same name; a later start finds the lock taken, asks the
// running instance through the socket to bring its window forward, and ends.

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <string>

#include "app/logic/InstanceLock.h"

class QLocalServer;

namespace qv {

class TInstanceGuard : public QObject {
    Q_OBJECT
public:
    enum class TStart {
        Run,        // this process holds the lock
        Refused,    // another instance runs: ask it to come forward, then end
        Failed,     // the lock file cannot be made: `Error()` says why
        Unguarded,  // no private folder for the lock: run without a guard
    };

    explicit TInstanceGuard(std::filesystem::path programPath = RunningProgramPath(),
                            std::filesystem::path runtimeFolder = InstanceRuntimeFolder());
    ~TInstanceGuard() override;

    // "quendaline-vantrel-" and the first 16 hex digits of the SHA-256 of the path.
    static QString InstanceName(const std::filesystem::path& programPath);

    // Tries to take the lock; works before any application object exists.
    TStart CheckInstance();
    // Starts answering later starts (needs the application object).
    // `onActivate` runs for every well-formed request. False when the socket
    // cannot be opened (the guard still holds; later starts end quietly).
    bool Listen(std::function<void()> onActivate);
    // Sends the activation line to the running instance, trying for up to
    // `timeoutMs` while it may still be opening its socket.
    bool AskRunningInstance(int timeoutMs = 1500) const;
    void ReleaseInstance();

    const std::string& Error() const { return m_error; }
    QString LockFile() const;
    QString SocketPath() const;

private:
    std::filesystem::path m_runtime;
    QString m_name;
    TInstanceLock m_lock;
    QLocalServer* m_server = nullptr;
    std::function<void()> m_onActivate;
    std::string m_error;
};

}  // namespace qv
