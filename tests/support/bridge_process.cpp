/*
 * Launches a bridge over a temporary settings folder and lets a test wait until it can be reached.
 * The constructor writes the store and completes the environment before it starts the process,
 * which takes its ports and its log's place from them. The later calls read the same folders.
 */
#include "support/bridge_process.h"

#include "support/store_text.h"
#include "support/temp_log.h"

#include <QTcpSocket>

BridgeProcess::BridgeProcess(bool useDbm, const QStringList& arguments, const Preparation& prepare,
                             const QString& program) {
    store_text::write(m_config.path(),
                      QStringLiteral("[Settings]\nPort=%1\nunoPort=%2\nuseDBm=%3\n")
                          .arg(hostPort)
                          .arg(unoPort)
                          .arg(useDbm ? QStringLiteral("True") : QStringLiteral("False"))
                          .toLatin1());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    environment.insert(QString::fromLatin1(log_file::kHome), m_config.path());
    // Runs after both variables are set, so it can override them; the log's place is therefore
    // read back from the environment below.
    if (prepare) {
        prepare(m_config.path(), environment);
    }
    m_logHome = environment.value(QString::fromLatin1(log_file::kHome));
    m_process = std::make_unique<ToolProcess>(program, arguments, environment);
}

bool BridgeProcess::waitListening() const {
    // Each try opens a fresh socket that closes on return, which the log then reports. The wait
    // for that line begins only once a probe got through.
    const auto probed = [&] {
        QTcpSocket probe;
        probe.connectToHost(loopback::kAddress, hostPort);
        return probe.waitForConnected(loopback::kWaitMs);
    };
    const auto probeGone = [&] {
        return logEvents().contains(QStringLiteral("host 127.0.0.1 gone: closed by the host"));
    };
    // A log shared with other bridges tells no probe's end of this one's.
    const bool ownLog = m_logHome == m_config.path();
    return loopback::waitFor(probed, kProcessWaitMs) &&
           (!ownLog || loopback::waitFor(probeGone, kProcessWaitMs));
}

QByteArray BridgeProcess::storeText() const {
    return store_text::read(m_config.path());
}

QStringList BridgeProcess::logEvents() const {
    return log_file::events(log_file::path(m_logHome));
}
