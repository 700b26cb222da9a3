/*
 * Starts the bridge program on a settings file written into a folder of its own, with
 * XDG_CONFIG_HOME pointing there. The file has to be complete before the process starts, because
 * it carries the two ports and the unit that the tests rely on.
 */
#include "bridge_process.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>

BridgeProcess::BridgeProcess(bool useDbm, const QStringList& arguments) {
    QDir(m_config.path()).mkpath(QStringLiteral("Tolvane"));
    QFile store(storePath());
    if (store.open(QIODevice::WriteOnly)) {
        store.write(QStringLiteral("[Settings]\nPort=%1\nunoPort=%2\nuseDBm=%3\n")
                        .arg(hostPort)
                        .arg(unoPort)
                        .arg(useDbm ? QStringLiteral("True") : QStringLiteral("False"))
                        .toLatin1());
    }
    store.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    m_process =
        std::make_unique<ToolProcess>(QStringLiteral(TOLVANE_BRIDGE), arguments, environment);
}

bool BridgeProcess::waitListening() const {
    // Each try opens a real connection and drops it with the socket, so the bridge may see a host
    // come and go before the test's own.
    return loopback::waitFor([&] {
        QTcpSocket probe;
        probe.connectToHost(loopback::kAddress, hostPort);
        return probe.waitForConnected(100);
    });
}

QByteArray BridgeProcess::storeText() const {
    QFile store(storePath());
    return store.open(QIODevice::ReadOnly) ? store.readAll() : QByteArray();
}

QString BridgeProcess::storePath() const {
    return m_config.filePath(QStringLiteral("Tolvane/Tolvane.conf"));
}
