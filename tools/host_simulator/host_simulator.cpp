#include "tools/host_simulator/host_simulator.h"

#include "host/messages.h"
#include "tools/common/console.h"

#include <utility>

HostSimulator::HostSimulator(HostSettings settings, QObject* parent)
    : ToolSession(parent), m_settings(std::move(settings)) {
    m_answerTimer.setSingleShot(true);
    m_answerTimer.setInterval(m_settings.timeoutMs);
    m_quietTimer.setSingleShot(true);
    m_quietTimer.setInterval(m_settings.timeoutMs);
    m_pollTimer.setInterval(m_settings.pollIntervalMs.value_or(0));
    connect(&m_socket, &QTcpSocket::connected, this,
            [this] { guarded([this] { onConnected(); }); });
    connect(&m_socket, &QTcpSocket::readyRead, this,
            [this] { guarded([this] { onReadyRead(); }); });
    connect(&m_socket, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { guarded([&] { onSocketError(error); }); });
    connect(&m_answerTimer, &QTimer::timeout, this,
            [this] { guarded([this] { onAnswerTimeout(); }); });
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { guarded([this] { send("GETD"); }); });
    connect(&m_quietTimer, &QTimer::timeout, this, [this] {
        printError(QStringLiteral("no sample within %1 s: is the plug-in listening where the "
                                  "bridge's receiver link points?")
                       .arg(m_settings.timeoutMs / 1000.0));
    });
}

// The socket signals as it closes in its destructor, after the timers are gone.
HostSimulator::~HostSimulator() {
    m_socket.disconnect(this);
}

void HostSimulator::start() {
    printOut(QStringLiteral("connecting to the bridge at %1").arg(bridgeText()));
    await(Awaiting::Connection);
    m_socket.connectToHost(m_settings.address, m_settings.port);
}

QString HostSimulator::summary() const {
    return QStringLiteral("samples received: %1").arg(m_samples);
}

void HostSimulator::onConnected() {
    printOut(QStringLiteral("connected"));
    send("STAT");
    await(Awaiting::StatusReply);
}

void HostSimulator::onReadyRead() {
    const QByteArray bytes = m_socket.readAll();
    for (const BridgeFrame& frame : m_frames.read(std::string_view(bytes.data(), bytes.size()))) {
        take(frame);
    }
}

void HostSimulator::onSocketError(QAbstractSocket::SocketError error) {
    if (m_awaiting == Awaiting::Connection) {
        fail(QStringLiteral("cannot connect to the bridge at %1: %2")
                 .arg(bridgeText(), m_socket.errorString()));
    } else if (error == QAbstractSocket::RemoteHostClosedError) {
        fail(QStringLiteral("the bridge closed the connection after %1 samples").arg(m_samples));
    } else {
        fail(QStringLiteral("connection to the bridge failed: %1").arg(m_socket.errorString()));
    }
}

void HostSimulator::onAnswerTimeout() {
    fail(QStringLiteral("no answer from the bridge at %1 within %2 s: waiting for %3")
             .arg(bridgeText())
             .arg(m_settings.timeoutMs / 1000.0)
             .arg(awaitedText(m_awaiting)));
}

void HostSimulator::take(const BridgeFrame& frame) {
    if (frame.broken()) {
        printError(QStringLiteral("protocol break, %1: %2")
                       .arg(QString::fromStdString(frame.problem),
                            QString::fromStdString(hexBytes(frame.bytes))));
        return;
    }
    switch (frame.kind) {
        case BridgeFrame::Kind::StatusReply:
            printOut(QStringLiteral("status reply: the bridge is ready for samples"));
            if (m_awaiting == Awaiting::StatusReply) {
                send("GETC");
                await(Awaiting::ChannelReply);
            }
            break;
        case BridgeFrame::Kind::ChannelReply:
            printOut(QStringLiteral("channel count: %1").arg(QString::fromStdString(frame.body)));
            if (m_awaiting == Awaiting::ChannelReply) {
                beginSamples();
            }
            break;
        case BridgeFrame::Kind::Sample:
            ++m_samples;
            m_quietTimer.stop();
            printOut(QStringLiteral("%1 %2 %3")
                         .arg(timestampNow(), QString::fromStdString(frame.body), m_settings.unit));
            break;
        case BridgeFrame::Kind::EndMarker:
            if (m_settings.count && m_samples >= *m_settings.count) {
                m_socket.disconnectFromHost();
                finishWithSummary();
            }
            break;
        case BridgeFrame::Kind::TextMessage:
            printOut(QStringLiteral("text message: %1")
                         .arg(QString::fromLatin1(frame.body.data(),
                                                  static_cast<qsizetype>(frame.body.size()))));
            break;
        case BridgeFrame::Kind::Unknown:
            break;
    }
}

void HostSimulator::await(Awaiting next) {
    m_awaiting = next;
    if (next == Awaiting::Nothing) {
        m_answerTimer.stop();
    } else {
        m_answerTimer.start();
    }
}

void HostSimulator::send(std::string_view code) {
    std::string command(code);
    command.push_back(kTerminator);
    m_socket.write(command.data(), static_cast<qint64>(command.size()));
}

void HostSimulator::beginSamples() {
    await(Awaiting::Nothing);
    send("INIT");
    if (m_settings.pollIntervalMs) {
        send("POLL");
        m_pollTimer.start();
        printOut(QStringLiteral("sent INIT and POLL: poll mode, GETD every %1 s")
                     .arg(*m_settings.pollIntervalMs / 1000.0));
    } else {
        send("PUSH");
        printOut(QStringLiteral("sent INIT and PUSH: push mode"));
    }
    m_quietTimer.start();
}

QString HostSimulator::awaitedText(Awaiting awaiting) {
    switch (awaiting) {
        case Awaiting::Connection:
            return QStringLiteral("the connection");
        case Awaiting::StatusReply:
            return QStringLiteral("the status reply to STAT");
        case Awaiting::ChannelReply:
            return QStringLiteral("the channel reply to GETC");
        case Awaiting::Nothing:
            break;
    }
    return QStringLiteral("nothing");
}

QString HostSimulator::bridgeText() const {
    return endpointText(m_settings.address, m_settings.port);
}
