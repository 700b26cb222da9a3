#pragma once

#include "tools/common/frame_checker.h"
#include "tools/common/tool_session.h"
#include "tools/host_simulator/host_settings.h"
#include "tools/host_simulator/sample_watch.h"

#include <QElapsedTimer>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <optional>
#include <string_view>

/// The host's side of the bridge's host protocol: STAT, GETC, INIT, then PUSH or
/// POLL with GETD, printing every sample and reporting every frame out of protocol.
/// As a check, it waits for a few samples and prints only its verdict.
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
    void onCheckDeadline();
    void take(const BridgeFrame& frame);
    void await(Awaiting next);
    void send(std::string_view code);
    void beginSamples();
    /// A line of the running output, which a check keeps to itself.
    void report(const QString& line) const;
    void failRun(const QString& reason);
    static QString awaitedText(Awaiting awaiting);
    QString bridgeText() const;

    HostSettings m_settings;
    /// The samples that end the run, if any.
    std::optional<qint64> m_target;
    QTcpSocket m_socket;
    FrameChecker m_frames;
    SampleWatch m_watch;
    QTimer m_answerTimer;
    QTimer m_pollTimer;
    QTimer m_checkDeadline;
    QElapsedTimer m_sinceStart;
    Awaiting m_awaiting = Awaiting::Connection;
};
