#pragma once
// Whether a running instance of the program answers on its socket in a
// runtime folder, for the tests and benchmarks that start the real program.

#include <QLocalSocket>
#include <QString>
#include <filesystem>

namespace qv::test {

inline QString InstanceSocket(const std::filesystem::path& runtime)
{
    for (const auto& entry : std::filesystem::directory_iterator(runtime))
        if (entry.path().extension() == ".sock")
            return QString::fromStdString(entry.path().string());
    return {};
}

inline bool InstanceListening(const std::filesystem::path& runtime)
{
    const QString socketPath = InstanceSocket(runtime);
    if (socketPath.isEmpty())
        return false;
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    if (!probe.waitForConnected(100))
        return false;
    probe.abort();
    return true;
}

}  // namespace qv::test
