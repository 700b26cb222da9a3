// The real bridge while its plug-in floods the receiver link: a new host is answered
// and a close request ends the bridge. A stress check with wide margins, not a speed
// target. On Windows a turn of the event loop goes on while messages keep coming:
// where a flood kept a turn so, a new host waited for the flood's end and a close
// request was not acted on at all.
#include "tools/bridge_process.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

using loopback::HostPeer;

namespace {

// The flood goes on this long before a new host comes.
constexpr int kFloodMs = 3000;
constexpr int kAnswerLimitMs = 5000;
// On top of what an idle bridge's close takes (under Wine about 2 s of Wine's own).
constexpr int kCloseMarginMs = 3000;
constexpr int kWaitLimitMs = 30000;

/// The plug-in's side of the receiver link on a thread of its own: takes the bridge's
/// connection and writes whole readings as fast as the bridge takes them, until
/// stopped or the bridge goes.
class FloodingPlugin {
public:
    explicit FloodingPlugin(quint16 port) {
        std::future<bool> listens = m_listens.get_future();
        m_thread = std::thread([this, port] { run(port); });
        m_listening = listens.get();
    }
    ~FloodingPlugin() {
        m_stop = true;
        m_thread.join();
    }
    FloodingPlugin(const FloodingPlugin&) = delete;
    FloodingPlugin& operator=(const FloodingPlugin&) = delete;

    bool listening() const { return m_listening; }
    /// Whether it writes to the bridge's link now.
    bool flooding() const { return m_flooding; }

private:
    void run(quint16 port) {
        QTcpServer server;
        const bool listens = server.listen(loopback::kAddress, port);
        m_listens.set_value(listens);
        if (!listens) {
            return;
        }
        while (!m_stop && !server.waitForNewConnection(100)) {
        }
        const std::unique_ptr<QTcpSocket> bridge(server.nextPendingConnection());
        if (!bridge) {
            return;
        }
        const QByteArray readings = QByteArray("-95.5\n").repeated(10000);
        m_flooding = true;
        while (!m_stop && bridge->state() == QAbstractSocket::ConnectedState) {
            if (bridge->bytesToWrite() < readings.size()) {
                bridge->write(readings);
            }
            bridge->waitForBytesWritten(100);
        }
        m_flooding = false;
    }

    std::promise<bool> m_listens;
    std::thread m_thread;
    bool m_listening = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_flooding{false};
};

// Close requests go to the bridge's window: a real one.
QStringList withWindow() {
    return {"-style", "Fusion", "-platform", "windows"};
}

/// A host that has sent "STAT"; none when it could not connect.
[[nodiscard]] std::unique_ptr<HostPeer> statHost(quint16 port) {
    auto host = std::make_unique<HostPeer>(port);
    if (!host->waitConnected()) {
        return nullptr;
    }
    host->command("STAT");
    return host;
}

/// Milliseconds from a close request to the bridge's end; -1 when it has not ended
/// within the limit.
[[nodiscard]] qint64 closeMs(BridgeProcess& bridge) {
    QElapsedTimer clock;
    clock.start();
    if (!bridge.process().requestClose() || !bridge.process().waitForExit(kWaitLimitMs)) {
        return -1;
    }
    return clock.elapsed();
}

/// How long an idle bridge with a ready host takes to end on a close request.
void measureIdleClose(qint64& ms) {
    BridgeProcess bridge(true, withWindow());
    QVERIFY(bridge.waitListening());
    const std::unique_ptr<HostPeer> host = statHost(bridge.hostPort);
    QVERIFY(host);
    QCOMPARE(host->take(7), QByteArray("^^1001\xFF"));
    ms = closeMs(bridge);
    QVERIFY2(ms >= 0, "an idle bridge did not end on a close request");
    QCOMPARE(bridge.process().exitCode(), 0);
}

/// Keeps reading the host and sending it "GETD" until `done` holds or the limit passes.
template <typename Condition>
[[nodiscard]] bool getdUntil(HostPeer& host, QByteArray& received, Condition done, int limitMs) {
    return loopback::waitFor(
        [&] {
            if (host.socket().state() == QAbstractSocket::ConnectedState &&
                host.socket().bytesToWrite() < 4096) {
                host.send(QByteArray("GETD\xFF").repeated(100));
            }
            received += host.socket().readAll();
            return done();
        },
        limitMs);
}

/// Whether the bytes are the replies to STAT and GETC, then whole samples of the
/// plug-in's reading, each with its end marker.
bool onlyWholeSamplesAfterReplies(const QByteArray& received) {
    const QByteArray replies("^^1001\xFF^^20131\xFF");
    const QByteArray pair("#0-95.5\xFF^^3001\xFF");
    if (!received.startsWith(replies) || (received.size() - replies.size()) % pair.size() != 0) {
        return false;
    }
    for (qsizetype at = replies.size(); at < received.size(); at += pair.size()) {
        if (received.mid(at, pair.size()) != pair) {
            return false;
        }
    }
    return true;
}

}  // namespace

class BridgeFloodTest : public QObject {
    Q_OBJECT

private slots:
    // The new host either stays, taking the samples, or leaves again, so that the
    // readings go to the status line alone.
    void aNewHostIsAnsweredAndACloseEndsTheBridgeDuringAFlood_data() {
        QTest::addColumn<bool>("newHostStays");
        QTest::newRow("the new host stays") << true;
        QTest::newRow("the new host leaves") << false;
    }

    void aNewHostIsAnsweredAndACloseEndsTheBridgeDuringAFlood() {
        QFETCH(bool, newHostStays);
        qint64 idleMs = 0;
        measureIdleClose(idleMs);
        if (QTest::currentTestFailed()) {
            return;
        }
        BridgeProcess bridge(true, withWindow());
        QVERIFY(bridge.waitListening());
        const FloodingPlugin plugin(bridge.unoPort);
        QVERIFY(plugin.listening());
        const std::unique_ptr<HostPeer> host = statHost(bridge.hostPort);
        QVERIFY(host);
        host->send("INIT\xFFPUSH\xFFGETC\xFF");
        QVERIFY(loopback::waitFor([&] { return plugin.flooding(); }, kWaitLimitMs));

        QByteArray received;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(getdUntil(
            *host, received, [&] { return clock.elapsed() >= kFloodMs; }, kWaitLimitMs));

        clock.restart();
        std::unique_ptr<HostPeer> newHost = statHost(bridge.hostPort);
        QVERIFY2(newHost, "a new host could not connect during the flood");
        QByteArray answer;
        const bool answered = loopback::waitFor(
            [&] {
                answer += newHost->socket().readAll();
                // Samples may come first: the host it replaces was ready, and so is it.
                return answer.contains("^^1001\xFF");
            },
            kWaitLimitMs);
        const qint64 answerMs = clock.elapsed();
        QVERIFY2(answered, "no answer to a new host during the flood");
        qInfo("a new host was answered %lld ms into its wait", answerMs);
        QVERIFY2(answerMs <= kAnswerLimitMs, qPrintable(QString::number(answerMs)));

        // The host it replaced is ended in order, after what was queued for it.
        QVERIFY(getdUntil(
            *host, received,
            [&] { return host->socket().state() == QAbstractSocket::UnconnectedState; },
            kWaitLimitMs));
        received += host->socket().readAll();
        QVERIFY2(onlyWholeSamplesAfterReplies(received), received.right(64).toHex(' ').constData());
        if (!newHostStays) {
            newHost.reset();
        }

        QVERIFY(plugin.flooding());
        const qint64 floodCloseMs = closeMs(bridge);
        QVERIFY2(floodCloseMs >= 0, "the bridge did not end on a close request during the flood");
        QCOMPARE(bridge.process().exitCode(), 0);
        qInfo("during the flood the bridge ended %lld ms after the close request (idle: %lld ms)",
              floodCloseMs, idleMs);
        QVERIFY2(floodCloseMs <= idleMs + kCloseMarginMs,
                 qPrintable(QString::number(floodCloseMs)));
    }
};

QTEST_MAIN(BridgeFloodTest)
#include "bridge_flood_test.moc"
