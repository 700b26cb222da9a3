/*
 * Plays the host's side of the bridge protocol over TCP. Once connected it sends STAT, after the
 * status reply GETC, and after the channel reply INIT with POLL or PUSH; m_awaiting holds the step
 * and m_answerTimer limits the wait for it. Received bytes go through m_frames to take(), which
 * reports the messages and passes sample values to m_watch. The run ends at the target count, on a
 * socket error or timeout, or through stop(); check mode mutes the running lines, ends at the
 * first broken frame and puts a deadline on the whole run.
 */
#include "tools/host_simulator/host_simulator.h"

#include "tools/common/console.h"
#include "tools/host_simulator/sign_column_samples.h"

#include <utility>

namespace {

// Enough to show that readings flow through the bridge, not only that one got through.
constexpr qint64 kCheckSamples = 3;

}  // namespace

// A check overrides the count option with its own target; without either, m_target is empty and
// the run has no end of its own. The later members read m_settings, as the parameter has been
// moved from, so m_settings has to be initialised before them.
HostSimulator::HostSimulator(HostSettings settings, QObject* parent)
    : ToolSession(parent),
      m_settings(std::move(settings)),
      m_target(m_settings.check ? kCheckSamples : m_settings.count),
      m_frames(signColumnSamples()),
      m_watch(m_settings) {
    m_answerTimer.setSingleShot(true);
    m_answerTimer.setInterval(m_settings.timeoutMs);
    m_checkDeadline.setSingleShot(true);
    m_checkDeadline.setInterval(m_settings.timeoutMs);
    // The 0 for push mode is not used: beginSamples() starts this timer only when an interval is
    // set.
    m_pollTimer.setInterval(m_settings.pollIntervalMs.value_or(0));
    connect(&m_socket, &QTcpSocket::connected, this,
            [this] { guarded([this] { onConnected(); }); });
    connect(&m_socket, &QTcpSocket::readyRead, this,
            [this] { guarded([this] { onReadyRead(); }); });
    connect(&m_socket, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { guarded([&] { onSocketError(error); }); });
    connect(&m_answerTimer, &QTimer::timeout, this,
            [this] { guarded([this] { onAnswerTimeout(); }); });
    connect(&m_checkDeadline, &QTimer::timeout, this,
            [this] { guarded([this] { onCheckDeadline(); }); });
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { guarded([this] { send("GETD"); }); });
    connect(&m_watch, &SampleWatch::warning, this,
            [this](const QString& text) { guarded([&] { printError(text); }); });
    connect(&m_watch, &SampleWatch::progress, this,
            [this](const QString& text) { guarded([&] { printOut(text); }); });
}

// The socket signals as it closes in its destructor, after the timers are gone.
HostSimulator::~HostSimulator() {
    m_socket.disconnect(this);
}

void HostSimulator::start() {
    report(QStringLiteral("connecting to the bridge at %1").arg(bridgeText()));
    // Set before connectToHost(), because onSocketError() tells a failed connection from a lost
    // one by this step.
    await(Awaiting::Connection);
    m_sinceStart.start();
    if (m_settings.check) {
        m_checkDeadline.start();
    }
    m_socket.connectToHost(m_settings.address, m_settings.port);
}

QString HostSimulator::summary() const {
    const qint64 samples = m_watch.samples();
    if (!m_settings.check) {
        return QStringLiteral("samples received: %1").arg(samples);
    }
    // Reached when stop() ends a check early; the line says that it is incomplete, though the
    // status is still 0.
    if (samples < kCheckSamples) {
        return QStringLiteral("check stopped after %1 of %2 samples")
            .arg(samples)
            .arg(kCheckSamples);
    }
    return QStringLiteral("check passed: %1 samples in %2 s, last %3 %4")
        .arg(samples)
        .arg(static_cast<double>(m_sinceStart.elapsed()) / 1000, 0, 'f', 1)
        .arg(m_watch.lastValue(), m_settings.unit);
}

void HostSimulator::onConnected() {
    report(QStringLiteral("connected"));
    send("STAT");
    await(Awaiting::StatusReply);
}

void HostSimulator::onReadyRead() {
    const QByteArray bytes = m_socket.readAll();
    for (const BridgeFrame& frame : m_frames.read(std::string_view(bytes.data(), bytes.size()))) {
        // The run may end at a frame in the middle of a read; what follows is not counted.
        if (hasFinished()) {
            return;
        }
        take(frame);
    }
}

// The step reached chooses the message. A close while STAT is unanswered means that no reply came
// at all; a later one, even before the channel reply, gives the sample count, which may then be 0.
void HostSimulator::onSocketError(QAbstractSocket::SocketError error) {
    if (m_awaiting == Awaiting::Connection) {
        failRun(QStringLiteral("cannot connect to the bridge at %1: %2")
                    .arg(bridgeText(), m_socket.errorString()));
    } else if (error == QAbstractSocket::RemoteHostClosedError &&
               m_awaiting == Awaiting::StatusReply) {
        failRun(
            QStringLiteral("the bridge closed the connection before any reply: a bridge "
                           "listening on port 32767 takes no host"));
    } else if (error == QAbstractSocket::RemoteHostClosedError) {
        failRun(QStringLiteral("the bridge closed the connection after %1 samples: Apply, Save "
                               "Defaults or Disconnect in its window, or another host took over")
                    .arg(m_watch.samples()));
    } else {
        failRun(QStringLiteral("connection to the bridge failed: %1").arg(m_socket.errorString()));
    }
}

void HostSimulator::onAnswerTimeout() {
    failRun(QStringLiteral("no answer from the bridge at %1 within %2 s: waiting for %3")
                .arg(bridgeText(), secondsText(m_settings.timeoutMs), awaitedText(m_awaiting)));
}

void HostSimulator::onCheckDeadline() {
    // A handshake step still open means a missing answer rather than too few samples, so the
    // message names that step. The deadline counts from start(): with 5000 ms, a channel reply
    // after 4 s leaves 1 s for the three samples.
    if (m_awaiting != Awaiting::Nothing) {
        onAnswerTimeout();
        return;
    }
    const qint64 samples = m_watch.samples();
    QString reason = QStringLiteral("%1 of %2 samples within %3 s")
                         .arg(samples)
                         .arg(kCheckSamples)
                         .arg(secondsText(m_settings.timeoutMs));
    if (samples == 0) {
        reason += QStringLiteral(
            ": is the plug-in listening where the bridge's receiver link "
            "points?");
    }
    failRun(reason);
}

void HostSimulator::take(const BridgeFrame& frame) {
    // A broken frame is reported but not acted on: a refused sample value does not reach m_watch,
    // and a broken reply leaves the handshake waiting until the answer timer ends the run.
    if (frame.broken()) {
        const QString problem = QStringLiteral("protocol break, %1: %2")
                                    .arg(QString::fromStdString(frame.problem),
                                         QString::fromStdString(hexBytes(frame.bytes)));
        // A check stands for a set-up that works; a running host notes the break and goes on.
        if (m_settings.check) {
            failRun(problem);
        } else {
            printError(problem);
        }
        return;
    }
    switch (frame.kind) {
        case BridgeFrame::Kind::StatusReply:
            report(QStringLiteral("status reply: the bridge is ready for samples"));
            // Only the awaited reply moves the handshake on; a repeated status reply is reported
            // but sends no second GETC.
            if (m_awaiting == Awaiting::StatusReply) {
                send("GETC");
                await(Awaiting::ChannelReply);
            }
            break;
        case BridgeFrame::Kind::ChannelReply:
            report(QStringLiteral("channel count: %1").arg(QString::fromStdString(frame.body)));
            if (m_awaiting == Awaiting::ChannelReply) {
                beginSamples();
            }
            break;
        case BridgeFrame::Kind::Sample: {
            const QString value = QString::fromStdString(frame.body);
            report(QStringLiteral("%1 %2 %3").arg(timestampNow(), value, m_settings.unit));
            m_watch.take(value);
            break;
        }
        case BridgeFrame::Kind::EndMarker:
            // Tested at the end marker and not at the sample, so the run stops after a complete
            // pair: with a target of 3, the marker behind the third sample ends it.
            if (m_target && m_watch.samples() >= *m_target) {
                m_socket.disconnectFromHost();
                finishWithSummary();
            }
            break;
        case BridgeFrame::Kind::TextMessage:
            // Latin-1 gives every byte a character, so no byte of the message is lost to a failed
            // decoding.
            report(QStringLiteral("text message: %1")
                       .arg(QString::fromLatin1(frame.body.data(),
                                                static_cast<qsizetype>(frame.body.size()))));
            break;
        // Not reached by a frame from m_frames: shapeProblem() calls unknown messages broken, and
        // those have returned above.
        case BridgeFrame::Kind::Unknown:
            break;
    }
}

// Starting a running timer restarts it, so each step gets the full timeout: with 5000 ms, a status
// reply after 4 s still leaves 5 s for the channel reply.
void HostSimulator::await(Awaiting next) {
    m_awaiting = next;
    if (next == Awaiting::Nothing) {
        m_answerTimer.stop();
    } else {
        m_answerTimer.start();
    }
}

// Callers pass the bare code, as the terminator is added here. The socket buffers what is written,
// so INIT and PUSH sent in a row go out in that order.
void HostSimulator::send(std::string_view code) {
    std::string command(code);
    command.push_back(kFrameEnd);
    m_socket.write(command.data(), static_cast<qint64>(command.size()));
}

// With the answer timer stopped, a bridge that falls silent no longer ends an ordinary run; a
// check still has its deadline. In poll mode the first GETD follows one interval after POLL, when
// the timer first fires.
void HostSimulator::beginSamples() {
    await(Awaiting::Nothing);
    send("INIT");
    if (m_settings.pollIntervalMs) {
        send("POLL");
        m_pollTimer.start();
        report(QStringLiteral("sent INIT and POLL: poll mode, GETD every %1 s")
                   .arg(secondsText(*m_settings.pollIntervalMs)));
    } else {
        send("PUSH");
        report(QStringLiteral("sent INIT and PUSH: push mode"));
    }
    m_watch.begin();
}

// Errors and the summary do not pass through here, so a check still prints them.
void HostSimulator::report(const QString& line) const {
    if (!m_settings.check) {
        printOut(line);
    }
}

void HostSimulator::failRun(const QString& reason) {
    fail(m_settings.check ? QStringLiteral("check failed: ") + reason : reason);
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
