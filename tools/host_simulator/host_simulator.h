#pragma once

#include "tools/common/tool_session.h"
#include "tools/host_simulator/frame_checker.h"

#include <QHostAddress>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <optional>
#include <string_view>

struct HostSettings {
    QHostAddress address;
    quint16 port = 0;
    /// Poll mode with a "GETD" at this interval; push mode when empty.
    std::optional<int> pollIntervalMs;
    /// The run ends after the end marker of this many samples.
    std::optional<qint64> count;
    int timeoutMs = 0;
    /// "dBm" or "kK", printed after each value; the wire does not say which.
    QString unit;
};

/// The host's side of the bridge's host protocol: STAT, GETC, INIT, then PUSH or
/// POLL with GETD, printing every sample and reporting every frame out of protocol.
class HostSimulator : public ToolSession {
    Q_OBJECT

public:
    explicit HostSimulator(HostSettings settings, QObject* parent = nullptr);
    ~HostSimulator() override;

    void start() override;

protected:
    QString summary() const override;

private:
    // What the bridge owes us next; the answer timer runs until it comes.
    enum class Awaiting { Connection, StatusReply, ChannelReply, Nothing };

    void onConnected();
    void onReadyRead();
    void onSocketError(QAbstractSocket::SocketError error);
    void onAnswerTimeout();
    void take(const BridgeFrame& frame);
    void await(Awaiting next);
    void send(std::string_view code);
    void beginSamples();
    static QString awaitedText(Awaiting awaiting);
    QString bridgeText() const;

    HostSettings m_settings;
    QTcpSocket m_socket;
    FrameChecker m_frames;
    QTimer m_answerTimer;
    QTimer m_pollTimer;
    QTimer m_quietTimer;
    Awaiting m_awaiting = Awaiting::Connection;
    qint64 m_samples = 0;
};
