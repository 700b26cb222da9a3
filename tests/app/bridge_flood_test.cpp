// The real bridge while its plug-in floods the receiver link: a new host is answered
// and a close request ends the bridge, while the flood goes on. A stress check, not a
// speed target: the times are compared only with an idle bridge's beside them. On
// Windows a turn of the event loop goes on while messages keep coming: where a flood
// kept a turn so, a new host waited for the flood's end and a close request was not
// acted on at all.
#include "support/bridge_process.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

using loopback::HostPeer;

namespace {

// Samples the first host takes from the flood before a new host comes.
constexpr int kFloodSamples = 200;
// Times what an idle bridge's close takes (under Wine about 2 s of Wine's own), and a
// turn of the event loop more.
constexpr int kCloseFactor = 5;
constexpr int kCloseTurnMs = 1000;
const QByteArray kReplies("^^1001\xFF^^20131\xFF");
const QByteArray kSamplePair("#0-95.5\xFF^^3001\xFF");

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
    if (!bridge.process().requestClose() || !bridge.process().waitForExit()) {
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

/// Keeps reading the host and sending it "GETD" until `done` holds or the wait ends.
template <typename Condition>
[[nodiscard]] bool getdUntil(HostPeer& host, QByteArray& received, Condition done) {
    return loopback::waitFor([&] {
        if (host.socket().state() == QAbstractSocket::ConnectedState &&
            host.socket().bytesToWrite() < 4096) {
            host.send(QByteArray("GETD\xFF").repeated(100));
        }
        received += host.socket().readAll();
        return done();
    });
}

/// Whether the bytes are the replies to STAT and GETC, then whole samples of the
/// plug-in's reading, each with its end marker.
bool onlyWholeSamplesAfterReplies(const QByteArray& received) {
    if (!received.startsWith(kReplies) ||
        (received.size() - kReplies.size()) % kSamplePair.size() != 0) {
        return false;
    }
    for (qsizetype at = kReplies.size(); at < received.size(); at += kSamplePair.size()) {
        if (received.mid(at, kSamplePair.size()) != kSamplePair) {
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
        QVERIFY(loopback::waitFor([&] { return plugin.flooding(); }));

        QByteArray received;
        QVERIFY(getdUntil(*host, received, [&] {
            return received.size() >= kReplies.size() + kFloodSamples * kSamplePair.size();
        }));

        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<HostPeer> newHost = statHost(bridge.hostPort);
        QVERIFY2(newHost, "a new host could not connect during the flood");
        QByteArray answer;
        const bool answered = loopback::waitFor([&] {
            answer += newHost->socket().readAll();
            // Samples may come first: the host it replaces was ready, and so is it.
            return answer.contains("^^1001\xFF");
        });
        QVERIFY2(answered, "no answer to a new host during the flood");
        qInfo("a new host was answered %lld ms into its wait", clock.elapsed());
        QVERIFY2(plugin.flooding(), "the flood ended before the new host was answered");

        // The host it replaced is ended in order, after what was queued for it.
        QVERIFY(getdUntil(*host, received, [&] {
            return host->socket().state() == QAbstractSocket::UnconnectedState;
        }));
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
        QVERIFY2(floodCloseMs <= kCloseFactor * idleMs + kCloseTurnMs,
                 qPrintable(QString::number(floodCloseMs)));
    }
};

QTEST_MAIN(BridgeFloodTest)
#include "bridge_flood_test.moc"
