#include "platform/socket_control.h"
#include "core/errors.h"
#include "support/loopback.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

using loopback::HostPeer;
using loopback::waitFor;

namespace {

// A data-arrival event reports at most 4096 bytes.
constexpr int kArrivalBound = 4096;
// A connection holds at most 256 KiB that it has read and not yet handed on.
constexpr qint64 kReadBufferBound = qint64{256} * 1024;

// A listener and the connection it accepts, with the handle adopted by a second control.
struct AcceptedPair {
    SocketControl listener{SocketControl::Kind::Listener};
    SocketControl connection{SocketControl::Kind::Connection};
    quint16 port = loopback::freePort();
    std::unique_ptr<HostPeer> peer;

    AcceptedPair() {
        QObject::connect(&listener, &SocketControl::connectionRequest, &connection,
                         [this](qintptr handle) { connection.acceptByHandle(handle); });
        listener.bind(QStringLiteral("127.0.0.1"), port);
        listener.listen();
        peer = std::make_unique<HostPeer>(port);
    }

    [[nodiscard]] bool waitAccepted() {
        return waitFor([&] { return connection.isConnected(); });
    }
};

}  // namespace

class SocketControlTest : public QObject {
    Q_OBJECT

private slots:
    void bindRaisesOnAPortInUseOrOutOfRange() {
        const quint16 port = loopback::freePort();
        SocketControl first(SocketControl::Kind::Listener);
        first.bind(QStringLiteral("127.0.0.1"), port);
        SocketControl second(SocketControl::Kind::Listener);
        QVERIFY_THROWS_EXCEPTION(SocketError, second.bind(QStringLiteral("127.0.0.1"), port));
        QVERIFY_THROWS_EXCEPTION(SocketError, second.bind(QStringLiteral("127.0.0.1"), -1));
        QVERIFY_THROWS_EXCEPTION(SocketError, second.bind(QStringLiteral("127.0.0.1"), 32768));
        // Port 0 would listen on a port of the system's choosing that no host knows.
        QVERIFY_THROWS_EXCEPTION(SocketError, second.bind(QStringLiteral("127.0.0.1"), 0));
        QVERIFY_THROWS_EXCEPTION(SocketError, second.bind(QStringLiteral("no address"), port + 1));
        QVERIFY_THROWS_EXCEPTION(SocketError, second.listen());
        // A connection's bind only records, whatever the port and its state.
        SocketControl connection(SocketControl::Kind::Connection);
        for (const int any : {int{port}, -2, -1, 32768}) {
            connection.bind(QStringLiteral("127.0.0.1"), any);
        }
    }

    void closedListenerCanBeBoundAgain() {
        const quint16 port = loopback::freePort();
        SocketControl listener(SocketControl::Kind::Listener);
        listener.bind(QStringLiteral("127.0.0.1"), port);
        listener.listen();
        listener.close();
        QVERIFY(loopback::portIsFree(port));
        listener.bind(QStringLiteral("localhost"), port);
        listener.listen();
    }

    void writeAndReadNeedAConnection() {
        SocketControl idle(SocketControl::Kind::Connection);
        QVERIFY(!idle.isConnected());
        QVERIFY_THROWS_EXCEPTION(SocketError, idle.write("abc", 3));
        QVERIFY_THROWS_EXCEPTION(SocketError, idle.read(10));
        QVERIFY_THROWS_EXCEPTION(SocketError, idle.disconnectFromRemote());
        QVERIFY_THROWS_EXCEPTION(SocketError, idle.connectToRemote());
        QVERIFY_THROWS_EXCEPTION(SocketError, idle.acceptByHandle(12345));
        idle.close();
    }

    void writeSendsEveryByteInOrder() {
        AcceptedPair pair;
        QVERIFY(pair.waitAccepted());
        const std::string bytes("\x00\x01\x7F\x80\xFE\xFF#0 5\xFF", 11);
        QVERIFY_THROWS_EXCEPTION(SocketError, pair.connection.write(bytes, 3));
        pair.connection.write(bytes, static_cast<std::int16_t>(bytes.size()));
        QCOMPARE(pair.peer->take(11), QByteArray(bytes.data(), 11));
    }

    void peerThatStopsReadingCannotGrowTheQueue() {
        AcceptedPair pair;
        QVERIFY(pair.waitAccepted());
        pair.peer->socket().setReadBufferSize(1);
        const std::string chunk(32767, 'x');
        bool refused = false;
        for (int i = 0; i < 4000 && !refused; ++i) {
            try {
                pair.connection.write(chunk, static_cast<std::int16_t>(chunk.size()));
            } catch (const SocketError&) {
                refused = true;
            }
        }
        QVERIFY(refused);
    }

    // A close that a write meets is raised from the event loop, never inside the
    // write, whose caller may still be using the connection; a close of the link
    // before then leaves nothing to raise.
    void closeMetInsideAWriteIsRaisedAfterIt_data() {
        QTest::addColumn<bool>("closedFirst");
        QTest::addColumn<int>("raised");
        QTest::newRow("link kept") << false << 1;
        QTest::newRow("link closed before the event loop's turn") << true << 0;
    }

    void closeMetInsideAWriteIsRaisedAfterIt() {
        QFETCH(bool, closedFirst);
        QFETCH(int, raised);
        AcceptedPair pair;
        QVERIFY(pair.waitAccepted());
        bool writing = false;
        bool raisedInside = false;
        int closedCount = 0;
        QObject::connect(&pair.connection, &SocketControl::closed, [&] {
            ++closedCount;
            raisedInside = raisedInside || writing;
        });
        pair.peer->socket().abort();
        writing = true;
        bool refused = false;
        for (int i = 0; i < 100 && !refused; ++i) {
            try {
                pair.connection.write("#0-90\xFF", 6);
            } catch (const SocketError&) {
                refused = true;
            }
        }
        writing = false;
        QVERIFY(refused);
        if (closedFirst) {
            pair.connection.close();
        }
        QVERIFY(loopback::waitNextTurn());
        QVERIFY(waitFor([&] { return closedCount == raised; }));
        QVERIFY(!raisedInside);
    }

    void onlyThePeersCloseRaisesClosed() {
        AcceptedPair local;
        QVERIFY(local.waitAccepted());
        QSignalSpy localClosed(&local.connection, &SocketControl::closed);
        local.connection.disconnectFromRemote();
        QVERIFY(local.peer->waitClosed());
        QVERIFY(!local.connection.isConnected());
        // Raised at once or from the next turn, were it raised.
        QVERIFY(loopback::waitNextTurn());
        QCOMPARE(localClosed.count(), 0);

        AcceptedPair byPeer;
        QVERIFY(byPeer.waitAccepted());
        QSignalSpy peerClosed(&byPeer.connection, &SocketControl::closed);
        byPeer.peer->socket().disconnectFromHost();
        QVERIFY(peerClosed.wait(loopback::kWaitMs));
        QCOMPARE(peerClosed.count(), 1);
    }

    void failedAttemptRaisesClosedAndCloseRaisesNothing() {
        SocketControl client(SocketControl::Kind::Connection);
        QSignalSpy closed(&client, &SocketControl::closed);
        client.setRemoteAddress(QStringLiteral("127.0.0.1"));
        client.setRemotePort(loopback::freePort());
        // Never from inside the call, though Windows learns of the refusal there.
        client.connectToRemote();
        QCOMPARE(closed.count(), 0);
        QVERIFY(closed.wait(loopback::kWaitMs));
        QVERIFY_THROWS_EXCEPTION(SocketError, client.setRemotePort(-5));

        // A close before the refusal is handled leaves nothing to raise.
        client.connectToRemote();
        client.close();
        QVERIFY(loopback::waitNextTurn());
        QCOMPARE(closed.count(), 1);

        loopback::PluginPeer plugin(loopback::freePort());
        QSignalSpy connected(&client, &SocketControl::connected);
        client.setRemotePort(plugin.server().serverPort());
        client.connectToRemote();
        QVERIFY(connected.wait(loopback::kWaitMs));
        QVERIFY(plugin.waitConnected());
        client.close();
        client.connectToRemote();
        QVERIFY(connected.wait(loopback::kWaitMs));
        QCOMPARE(closed.count(), 1);
    }

    // The handler may yield and pull more bytes in; none of them may wait unread. Under
    // a backlog an arrival reports as much as its control's bound, and never more.
    void arrivalsAreBoundedAndLoseNothing_data() {
        QTest::addColumn<int>("bound");  // 0: the control's own
        QTest::addColumn<int>("largest");
        QTest::newRow("the default") << 0 << 4096;
        QTest::newRow("all that one read can take") << 32767 << 32767;
    }

    void arrivalsAreBoundedAndLoseNothing() {
        QFETCH(int, bound);
        QFETCH(int, largest);
        AcceptedPair pair;
        QVERIFY(pair.waitAccepted());
        if (bound != 0) {
            pair.connection.setMaxArrival(bound);
        }
        QByteArray received;
        QList<int> counts;
        bool backlogCame = false;
        QObject::connect(&pair.connection, &SocketControl::dataArrival, [&](int count) {
            counts.append(count);
            // The first arrival waits for a backlog larger than any bound behind it.
            if (counts.size() == 1) {
                backlogCame = waitFor([&] { return pair.connection.bytesWaiting() > 40000; });
            }
            const std::string bytes = pair.connection.read(static_cast<std::int16_t>(count));
            received.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
            QCoreApplication::processEvents();
        });
        QByteArray sent;
        for (int i = 0; i < 300 * 1024; ++i) {
            sent.append(static_cast<char>(i * 31 % 251));
        }
        pair.peer->send(sent);
        QVERIFY(waitFor([&] { return received.size() >= sent.size(); }));
        QVERIFY(backlogCame);
        QCOMPARE(received, sent);
        QVERIFY(counts.size() >= 2);
        QCOMPARE(counts[1], largest);
        QCOMPARE(*std::max_element(counts.begin(), counts.end()), largest);
    }

    void anArrivalBoundMustFitARead() {
        SocketControl control(SocketControl::Kind::Connection);
        for (const int outside : {0, -1, 32768}) {
            QVERIFY_THROWS_EXCEPTION(SocketError, control.setMaxArrival(outside));
        }
        control.setMaxArrival(1);
        control.setMaxArrival(32767);
    }

    // A peer that sends faster than the bridge reads is held back by TCP, not buffered.
    void aFloodingPeerFillsNoMoreThanTheReadBuffer() {
        AcceptedPair pair;
        QVERIFY(pair.waitAccepted());
        const QByteArray chunk(qsizetype{64} * 1024, 'x');
        qint64 sent = 0;
        for (int round = 0; round < 400; ++round) {
            sent += pair.peer->socket().write(chunk);
            QCoreApplication::processEvents();
        }
        QVERIFY(sent > 4 * kReadBufferBound);
        QVERIFY(pair.peer->socket().bytesToWrite() > 0);
        const std::string taken = pair.connection.read(kArrivalBound);
        QCOMPARE(taken.size(), std::size_t{kArrivalBound});
        const auto* socket = pair.connection.findChild<QTcpSocket*>();
        QVERIFY2(socket != nullptr, "the connection's QTcpSocket");
        const auto held = socket->bytesAvailable();
        QVERIFY2(held <= kReadBufferBound, QByteArray::number(held));
    }

    // What the system has received and the connection not yet read waits as much as
    // what the connection holds: a reader that has taken all it holds is told more comes.
    void bytesTheSystemHoldsCountAsWaiting() {
        AcceptedPair pair;
        QVERIFY(pair.waitAccepted());
        const QByteArray sent(kReadBufferBound + qsizetype{64} * 1024, 'x');
        pair.peer->send(sent);
        // The connection reads no further than its buffer's bound; the rest stays behind.
        QVERIFY(waitFor([&] {
            return pair.connection.bytesWaiting() == kReadBufferBound &&
                   pair.peer->socket().bytesToWrite() == 0;
        }));
        qint64 taken = 0;
        const auto takeHeld = [&] {
            while (pair.connection.bytesWaiting() > 0) {
                taken += static_cast<qint64>(pair.connection.read(32767).size());
            }
        };
        takeHeld();
        QCOMPARE(taken, kReadBufferBound);
        QVERIFY(pair.connection.moreWaiting());
        QVERIFY(waitFor([&] {
            takeHeld();
            return taken == sent.size();
        }));
        QVERIFY(!pair.connection.moreWaiting());
    }

    void refusedConnectionIsClosedAtOnceAndATakenOneIsLeftAlone() {
        const quint16 port = loopback::freePort();
        SocketControl listener(SocketControl::Kind::Listener);
        QObject::connect(&listener, &SocketControl::connectionRequest, &listener,
                         [](qintptr handle) { SocketControl::refuseConnection(handle); });
        listener.bind(QStringLiteral("127.0.0.1"), port);
        listener.listen();
        HostPeer refused(port);
        QVERIFY(refused.waitClosed());

        SocketControl keeper(SocketControl::Kind::Listener);
        qintptr taken = -1;
        QObject::connect(&keeper, &SocketControl::connectionRequest, &keeper,
                         [&](qintptr handle) { taken = handle; });
        const quint16 keeperPort = loopback::freePort();
        keeper.bind(QStringLiteral("127.0.0.1"), keeperPort);
        keeper.listen();
        HostPeer second(keeperPort);
        QVERIFY(waitFor([&] { return taken != -1; }));
        SocketControl adopter(SocketControl::Kind::Connection);
        adopter.acceptByHandle(taken);
        SocketControl::refuseConnection(taken);
        QVERIFY(adopter.isConnected());
        QVERIFY(second.waitConnected());
    }
};

QTEST_MAIN(SocketControlTest)
#include "socket_control_test.moc"
