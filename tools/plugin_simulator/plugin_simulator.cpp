#include "tools/plugin_simulator/plugin_simulator.h"

#include "tools/common/console.h"
#include "tools/common/tool_errors.h"

#include <QTcpSocket>

#include <utility>

PluginSimulator::PluginSimulator(PluginSettings settings, std::unique_ptr<ReadingSource> source,
                                 QObject* parent)
    : ToolSession(parent), m_settings(std::move(settings)), m_source(std::move(source)) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(m_settings.intervalMs);
    connect(&m_server, &QTcpServer::newConnection, this,
            [this] { guarded([this] { onNewConnection(); }); });
    connect(&m_timer, &QTimer::timeout, this, [this] { guarded([this] { sendReading(); }); });
}

PluginSimulator::~PluginSimulator() {
    // The server's sockets close as they die, and their signals must not reach a run
    // whose members are already gone.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>()) {
        socket->disconnect(this);
    }
}

void PluginSimulator::start() {
    const QString endpoint = endpointText(m_settings.address, m_settings.port);
    if (!m_server.listen(m_settings.address, m_settings.port)) {
        throw ToolFailure(QStringLiteral("cannot listen on %1: %2")
                              .arg(endpoint, m_server.errorString())
                              .toStdString());
    }
    printOut(QStringLiteral("listening on %1; waiting for the bridge").arg(endpoint));
}

QString PluginSimulator::summary() const {
    return QStringLiteral("readings sent: %1").arg(m_sent);
}

void PluginSimulator::onNewConnection() {
    while (QTcpSocket* bridge = m_server.nextPendingConnection()) {
        if (m_bridge) {
            // The bridge reopens its link on every INIT; the newest connection counts.
            m_bridge->disconnect(this);
            m_bridge->abort();
            m_bridge->deleteLater();
        }
        m_bridge = bridge;
        connect(bridge, &QTcpSocket::disconnected, this,
                [this, bridge] { guarded([&] { onBridgeGone(bridge); }); });
        printOut(QStringLiteral("the bridge connected from %1")
                     .arg(endpointText(bridge->peerAddress(), bridge->peerPort())));
        // The first reading waits one interval: sent at once, it could beat the host's
        // PUSH that follows INIT and find the bridge in poll mode.
        m_timer.start();
    }
}

void PluginSimulator::onBridgeGone(QTcpSocket* bridge) {
    bridge->deleteLater();
    if (bridge != m_bridge) {
        return;
    }
    m_bridge = nullptr;
    m_timer.stop();
    printOut(QStringLiteral("the bridge disconnected; waiting for it to connect again"));
}

void PluginSimulator::sendReading() {
    if (!m_bridge) {
        return;
    }
    const std::optional<std::string> reading = m_source->next();
    if (!reading) {
        finishSending();
        return;
    }
    // One write per reading, pushed out at once: without a line end the bridge takes each
    // arrival as one reading.
    const std::string bytes = *reading + m_settings.lineEnd;
    m_bridge->write(bytes.data(), static_cast<qint64>(bytes.size()));
    m_bridge->flush();
    ++m_sent;
    printOut(QStringLiteral("%1 %2").arg(timestampNow(), QString::fromStdString(*reading)));
    if (m_settings.count && m_sent >= *m_settings.count) {
        finishSending();
    }
}

void PluginSimulator::finishSending() {
    m_timer.stop();
    m_server.close();
    if (!m_bridge || m_bridge->state() == QAbstractSocket::UnconnectedState) {
        finishWithSummary();
        return;
    }
    // Whatever is still buffered goes out before the connection closes.
    m_bridge->disconnect(this);
    connect(m_bridge, &QTcpSocket::disconnected, this,
            [this] { guarded([this] { finishWithSummary(); }); });
    m_bridge->disconnectFromHost();
}
