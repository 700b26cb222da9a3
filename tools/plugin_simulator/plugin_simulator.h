#pragma once

#include "tools/common/tool_session.h"
#include "tools/plugin_simulator/reading_sources.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>

class QTcpSocket;

struct PluginSettings {
    QHostAddress address;
    quint16 port = 0;
    int intervalMs = 0;
    /// The run ends after this many readings.
    std::optional<qint64> count;
    /// Written after each reading, in the same write.
    std::string lineEnd;
};

/// The receiver plug-in's side of the receiver link: listens, takes the bridge's
/// connection, and writes one reading per interval while the bridge is connected.
class PluginSimulator : public ToolSession {
    Q_OBJECT

public:
    PluginSimulator(PluginSettings settings, std::unique_ptr<ReadingSource> source,
                    QObject* parent = nullptr);
    ~PluginSimulator() override;

    void start() override;

protected:
    QString summary() const override;

private:
    void onNewConnection();
    void onBridgeGone(QTcpSocket* bridge);
    void sendReading();
    void finishSending();

    PluginSettings m_settings;
    std::unique_ptr<ReadingSource> m_source;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_bridge;
    QTimer m_timer;
    qint64 m_sent = 0;
};
