/*
 * Keeps one instance running per program path. The constructor derives a name from the path, and
 * LockFile and SocketPath place that name in the runtime folder. CheckInstance takes the lock, and
 * Listen then opens the local server that answers later starts. A later start calls
 * AskRunningInstance to send the activation line to the running instance. Listen needs the lock to
 * be held, so CheckInstance must run first. ReleaseInstance closes the server before releasing the
 * lock and also runs from the destructor.
 */
#include "app/InstanceGuard.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QVariant>

namespace qv {

TInstanceGuard::TInstanceGuard(std::filesystem::path programPath, std::filesystem::path runtimeFolder)
    : m_runtime(std::move(runtimeFolder)), m_name(InstanceName(programPath))
{
}

TInstanceGuard::~TInstanceGuard()
{
    ReleaseInstance();
}

QString TInstanceGuard::InstanceName(const std::filesystem::path& programPath)
{
    const QByteArray path = QByteArray::fromStdString(programPath.string());
    // Socket paths are short, so the hash stands for the path.
    const QByteArray hash = QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("quendaline-vantrel-") + QString::fromLatin1(hash);
}

QString TInstanceGuard::LockFile() const
{
    return QString::fromStdString((m_runtime / (m_name.toStdString() + ".lock")).string());
}

QString TInstanceGuard::SocketPath() const
{
    return QString::fromStdString((m_runtime / (m_name.toStdString() + ".sock")).string());
}

TInstanceGuard::TStart TInstanceGuard::CheckInstance()
{
    // With no runtime folder the lock is never tried, and the program runs without a guard.
    if (m_runtime.empty()) {
        m_error = "no private runtime folder for the single-instance lock";
        return TStart::Unguarded;
    }
    switch (m_lock.Acquire(LockFile().toStdString())) {
    case TInstanceLock::Result::Acquired: return TStart::Run;
    case TInstanceLock::Result::HeldElsewhere: return TStart::Refused;
    // Failed leaves the switch and records the lock's own error text.
    case TInstanceLock::Result::Failed: break;
    }
    m_error = m_lock.Error();
    return TStart::Failed;
}

bool TInstanceGuard::Listen(std::function<void()> onActivate)
{
    // Only the holder of the lock may remove a stale socket file and listen.
    if (!m_lock.Held())
        return false;
    m_onActivate = std::move(onActivate);
    // Deleting an earlier server lets a second Listen call replace it.
    delete m_server;
    m_server = new QLocalServer(this);
    // UserAccessOption restricts the socket to the same user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left here is from a crashed instance.
    QLocalServer::removeServer(SocketPath());
    if (!m_server->listen(SocketPath())) {
        m_error = m_server->errorString().toStdString();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // Drains every pending connection, not just one, per newConnection signal.
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            // The socket is freed when the peer disconnects, or earlier through the abort timer.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // A peer that says nothing useful is not waited for.
            QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // At most one byte more than a request may hold is read.
                QByteArray received = socket->property("received").toByteArray();
                // With a limit of N and k bytes held, at most N + 1 - k more bytes are read, so an
                // input that is too long becomes visible at N + 1 bytes.
                received.append(socket->read(qint64(kActivationMaxBytes) + 1 - received.size()));
                socket->setProperty("received", received);
                switch (ClassifyActivationInput(std::string_view(received.constData(), size_t(received.size())))) {
                case TActivationInput::Incomplete: return;
                case TActivationInput::Activate:
                    // The peer is let go before the callback runs, so a slow callback does not
                    // hold the connection.
                    socket->disconnectFromServer();
                    if (m_onActivate)
                        m_onActivate();
                    return;
                case TActivationInput::Refuse: socket->abort(); return;
                }
            });
        }
    });
    return true;
}

// Each try waits 200 ms for a connection and sleeps 30 ms before the next. The do-while makes at
// least one try even with a timeout of 0. The result is true only if the line was written within
// 500 ms.
bool TInstanceGuard::AskRunningInstance(int timeoutMs) const
{
    QElapsedTimer clock;
    clock.start();
    do {
        QLocalSocket socket;
        socket.connectToServer(SocketPath());
        if (socket.waitForConnected(200)) {
            socket.write(kActivationLine.data(), qint64(kActivationLine.size()));
            const bool sent = socket.waitForBytesWritten(500);
            socket.disconnectFromServer();
            return sent;
        }
        QThread::msleep(30);
    } while (clock.elapsed() < timeoutMs);
    return false;
}

void TInstanceGuard::ReleaseInstance()
{
    // The server is closed and set to null, so calling this again, as the destructor does, is
    // harmless.
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    m_lock.Release();
}

}  // namespace qv
