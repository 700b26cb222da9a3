#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <vector>

/// Peers and ports on 127.0.0.1 for tests. Ports stay at or below 32767: the
/// bridge's ports are 16-bit signed, and Linux hands out ephemeral ports above that.
namespace loopback {

inline const QHostAddress kAddress = QHostAddress(QHostAddress::LocalHost);
// What a busy machine, or Wine, may need for one step: long, and never waited out
// when things go right.
constexpr int kWaitMs = 30000;

inline bool portIsFree(quint16 port) {
    QTcpServer probe;
    return probe.listen(kAddress, port);
}

/// A port that is free, and whose successor is free too.
inline quint16 freePort() {
    static quint32 next = 20000 + (QCoreApplication::applicationPid() * 7919u) % 10000u;
    for (int attempt = 0; attempt < 5000; ++attempt) {
        const auto port = static_cast<quint16>(next);
        next = next >= 32000 ? 20000 : next + 3;
        if (portIsFree(port) && portIsFree(port + 1)) {
            return port;
        }
    }
    qFatal("no free loopback port below 32767");
}

/// Runs the event loop until `done` holds or the wait ends; tells which. Each turn
/// starts, as the program's event loop does, by deleting what was let go with
/// deleteLater() before it: also what a click or call of the test let go, which
/// processEvents() alone would keep.
template <typename Condition>
[[nodiscard]] bool waitFor(Condition done, int ms = kWaitMs) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

/// Runs the event loop until a zero timer started now has fired: timers and posted
/// events of this thread that were due at the next turn before it have run, in order.
[[nodiscard]] inline bool waitNextTurn() {
    QTimer turn;
    turn.setSingleShot(true);
    bool fired = false;
    QObject::connect(&turn, &QTimer::timeout, [&] { fired = true; });
    turn.start(0);
    return waitFor([&] { return fired; });
}

/// The host program's side: connects, sends frames, collects what comes back.
class HostPeer {
public:
    explicit HostPeer(quint16 port) { m_socket.connectToHost(kAddress, port); }

    [[nodiscard]] bool waitConnected() {
        return waitFor([&] { return m_socket.state() == QAbstractSocket::ConnectedState; });
    }
    void send(const QByteArray& bytes) {
        m_socket.write(bytes);
        m_socket.flush();
    }
    void command(const char* code) { send(QByteArray(code) + '\xFF'); }
    /// Waits until `count` bytes have come in, then takes them; when the wait ends
    /// first, takes what came.
    [[nodiscard]] QByteArray take(int count) {
        const bool allCame = waitFor([&] {
            m_received += m_socket.readAll();
            return m_received.size() >= count;
        });
        if (!allCame) {
            return std::exchange(m_received, QByteArray());
        }
        QByteArray taken = m_received.left(count);
        m_received.remove(0, taken.size());
        return taken;
    }
    /// Everything received and not yet taken, at once; once the connection has closed,
    /// everything that the other side sent.
    QByteArray rest() {
        m_received += m_socket.readAll();
        return std::exchange(m_received, QByteArray());
    }
    /// Looks at the socket itself as it waits: Wine may not tell Qt of a close that
    /// came while Qt had its notifications of that socket off.
    [[nodiscard]] bool waitClosed() {
        return waitFor([&] {
            if (m_socket.state() == QAbstractSocket::ConnectedState) {
                m_socket.waitForReadyRead(0);
            }
            return m_socket.state() == QAbstractSocket::UnconnectedState;
        });
    }
    QTcpSocket& socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

/// The receiver plug-in's side: listens, takes the bridge's connection, sends readings.
class PluginPeer {
public:
    explicit PluginPeer(quint16 port) { m_server.listen(kAddress, port); }

    [[nodiscard]] bool waitConnected() {
        return waitFor([&] {
            // The newest one: an attempt the bridge abandoned may wait before it.
            while (m_server.hasPendingConnections()) {
                m_connection.reset(m_server.nextPendingConnection());
            }
            return m_connection && m_connection->state() == QAbstractSocket::ConnectedState;
        });
    }
    /// How many connections the bridge had started to the plug-in before now: one of
    /// the test's own, started now, queues behind them. The newest of them becomes
    /// the connection, as with waitConnected. -1 when the probe never came.
    [[nodiscard]] int attemptsBeforeNow() {
        QTcpSocket probe;
        probe.connectToHost(kAddress, m_server.serverPort());
        std::vector<std::unique_ptr<QTcpSocket>> taken;
        const auto probeAt = [&]() -> std::ptrdiff_t {
            for (std::size_t i = 0; i < taken.size(); ++i) {
                if (probe.localPort() != 0 && taken[i]->peerPort() == probe.localPort()) {
                    return static_cast<std::ptrdiff_t>(i);
                }
            }
            return -1;
        };
        const bool probeCame = waitFor([&] {
            while (m_server.hasPendingConnections()) {
                taken.emplace_back(m_server.nextPendingConnection());
            }
            return probeAt() >= 0;
        });
        if (!probeCame) {
            return -1;
        }
        const std::ptrdiff_t before = probeAt();
        if (before > 0) {
            m_connection = std::move(taken[static_cast<std::size_t>(before - 1)]);
        }
        return static_cast<int>(before);
    }
    void send(const QByteArray& reading) {
        m_connection->write(reading);
        m_connection->flush();
    }
    QTcpSocket& connection() { return *m_connection; }
    void close() { m_connection->close(); }
    [[nodiscard]] bool waitClosed() {
        return waitFor([&] { return m_connection->state() == QAbstractSocket::UnconnectedState; });
    }
    QTcpServer& server() { return m_server; }

private:
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_connection;
};

}  // namespace loopback

/// Compares exactly the next bytes that a peer receives, waiting for as many as expected.
#define COMPARE_RECEIVED(peer, expected)                            \
    do {                                                            \
        const QByteArray expectedBytes = (expected);                \
        QCOMPARE((peer).take(expectedBytes.size()), expectedBytes); \
    } while (false)
