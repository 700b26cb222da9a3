#include "core/errors.h"
#include "support/bridge_window.h"
#include "support/own_entry.h"

#include <QRandomGenerator>
#include <QtTest>

using loopback::HostPeer;
using loopback::PluginPeer;

namespace {

const QByteArray kStatusReply("^^1001\xFF");
const QByteArray kChannelReply("^^20131\xFF");

}  // namespace

// Nothing more came: whatever the host had been sent would reach it before the reply
// to a GETC sent now.
#define VERIFY_NOTHING_MORE(host)                \
    do {                                         \
        (host).command("GETC");                  \
        COMPARE_RECEIVED((host), kChannelReply); \
    } while (false)

class HostLinkTest : public QObject {
    Q_OBJECT

private slots:
    void hostIsAcceptedAndAnswered() {
        BridgeWindow bridge{ownPluginPort()};
        HostPeer host(bridge.hostPort());
        QVERIFY(host.waitConnected());
        QVERIFY(bridge.waitStatus("Connected"));
        host.command("STAT");
        COMPARE_RECEIVED(host, kStatusReply);
        QCOMPARE(bridge.status(), QStringLiteral("Status Request Received"));
        QVERIFY(loopback::waitFor([&] { return bridge.state().HostReady == kTrue; }));
    }

    void commandsSplitOverSeveralWritesRunOnce() {
        BridgeWindow bridge{ownPluginPort()};
        HostPeer host(bridge.hostPort());
        QVERIFY(host.waitConnected());
        const QByteArray stream("STAT\xFFGETC\xFFPOLL\xFF");
        for (const char byte : stream) {
            QVERIFY(bridge.sendAlone(host.socket(), QByteArray(1, byte)));
        }
        COMPARE_RECEIVED(host, kStatusReply + kChannelReply);
        QVERIFY(bridge.waitStatus("Polling Request Received"));
        VERIFY_NOTHING_MORE(host);
    }

    void secondHostReplacesTheFirstAndInheritsReadiness() {
        BridgeWindow bridge{ownPluginPort()};
        auto first = bridge.readyHost();
        HostPeer second(bridge.hostPort());
        QVERIFY(second.waitConnected());
        QVERIFY(first->waitClosed());
        QVERIFY(bridge.waitStatus("Connected"));
        QCOMPARE(bridge.state().HostReady, kTrue);
        second.command("GETC");
        COMPARE_RECEIVED(second, kChannelReply);
    }

    // Each connection starts with no bytes held: the old host's "ST" and the new
    // host's "AT" never make one frame.
    void newHostInheritsNoUnfinishedFrame() {
        BridgeWindow bridge{ownPluginPort()};
        HostPeer first(bridge.hostPort());
        QVERIFY(first.waitConnected());
        first.send(QByteArray("GETC\xFFST"));
        // The reply shows that the delivery holding "ST" has been read.
        COMPARE_RECEIVED(first, kChannelReply);
        HostPeer second(bridge.hostPort());
        QVERIFY(second.waitConnected());
        QVERIFY(first.waitClosed());
        QVERIFY(bridge.waitStatus("Connected"));
        second.send(QByteArray("AT\xFF"));
        second.command("GETC");
        COMPARE_RECEIVED(second, kChannelReply);
        QCOMPARE(bridge.state().HostReady, kFalse);
        VERIFY_NOTHING_MORE(second);
    }

    void hostClosingEndsTheConnectionAndANewHostIsAcceptedAtOnce() {
        BridgeWindow bridge{ownPluginPort()};
        auto host = bridge.readyHost();
        QVERIFY(host);
        host->socket().disconnectFromHost();
        QVERIFY(bridge.waitStatus("Disconnected"));
        QCOMPARE(bridge.state().HostReady, kFalse);
        HostPeer next(bridge.hostPort());
        QVERIFY(next.waitConnected());
        QVERIFY(bridge.waitStatus("Connected"));
        next.command("STAT");
        COMPARE_RECEIVED(next, kStatusReply);
    }

    void disconnectEndsBothLinksAndChangesNothingElse() {
        BridgeWindow bridge{ownPluginPort()};
        PluginPeer plugin(bridge.unoPort());
        auto host = bridge.linkedHost(plugin);
        QVERIFY(host);
        QVERIFY(plugin.waitConnected());
        QVERIFY(bridge.waitStatus("SDRuno Connected."));
        bridge.click("cmdDisconnect");
        QVERIFY(host->waitClosed());
        QVERIFY(plugin.waitClosed());
        QCOMPARE(host->rest(), QByteArray());
        QCOMPARE(bridge.status(), QStringLiteral("SDRuno Connected."));
        QCOMPARE(bridge.state().HostReady, kTrue);
        // The listener still listens.
        HostPeer again(bridge.hostPort());
        QVERIFY(again.waitConnected());
        QVERIFY(bridge.waitStatus("Connected"));
    }

    // The operator clicks Disconnect while the bridge answers STAT: the INIT the host
    // sent behind it belongs to the ended connection and never reopens the receiver link.
    void initBehindADisconnectClickNeverRuns() {
        bool clicked = false;
        BridgeWindow bridge{ownPluginPort()};
        PluginPeer plugin(bridge.unoPort());
        auto host = bridge.linkedHost(plugin);
        QVERIFY(host);
        QVERIFY(plugin.waitConnected());
        bridge.form->setYieldHook([&](YieldPoint where, int /*depth*/) {
            if (where == YieldPoint::StatusReply && !clicked) {
                clicked = true;
                bridge.click("cmdDisconnect");
            }
        });
        host->send(QByteArray("STAT\xFFINIT\xFF"));
        COMPARE_RECEIVED(*host, kStatusReply);
        QVERIFY(clicked);
        QVERIFY(host->waitClosed());
        QVERIFY(plugin.waitClosed());
        QCOMPARE(bridge.status(), QStringLiteral("Status Request Received"));
        // A later host is answered, so the bridge has long handled all it was sent.
        HostPeer next(bridge.hostPort());
        QVERIFY(next.waitConnected());
        next.command("STAT");
        COMPARE_RECEIVED(next, kStatusReply);
        QVERIFY(!plugin.server().hasPendingConnections());
        bridge.form->setYieldHook(nullptr);
    }

    void applyWhileConnectedDropsTheHostAndListensAfresh() {
        BridgeWindow bridge{ownPluginPort()};
        auto host = bridge.readyHost();
        QVERIFY(host);
        bridge.apply();
        QVERIFY(host->waitClosed());
        bridge.apply();
        HostPeer next(bridge.hostPort());
        QVERIFY(next.waitConnected());
        next.command("STAT");
        COMPARE_RECEIVED(next, kStatusReply);
    }

    // The loopback's name is taken in any letter case, blanks around it allowed.
    void listenerAddressMayBeTheLoopbacksName_data() {
        QTest::addColumn<QString>("address");
        for (const char* address : {"localhost", "LOCALHOST", "Localhost", " localhost "}) {
            QTest::newRow(address) << QString::fromLatin1(address);
        }
    }

    void listenerAddressMayBeTheLoopbacksName() {
        QFETCH(QString, address);
        BridgeWindow bridge{ownPluginPort()};
        bridge.field("txtIP")->setText(address);
        bridge.click("cmdApply");
        QCOMPARE(bridge.state().HostIP, address);
        const auto host = bridge.connectHost(bridge.hostPort());
        QVERIFY(host != nullptr);
        host->command("STAT");
        COMPARE_RECEIVED(*host, kStatusReply);
    }

    void hostPortJustBelowTheLimitIsAccepted() {
        REQUIRE_FIXED_PORTS(32766, 32767);
        BridgeWindow bridge("Port=32766\n" + ownPluginPort());
        HostPeer host(32766);
        QVERIFY(host.waitConnected());
        QVERIFY(bridge.waitStatus("Connected"));
        host.command("STAT");
        COMPARE_RECEIVED(host, kStatusReply);
    }

    // Element 1's port would overflow 16 bits: the request is refused and closed at
    // once, and the operator is told why.
    void hostPortAtTheLimitRefusesHostsWithoutHanging() {
        REQUIRE_FIXED_PORTS(32767);
        BridgeWindow bridge("Port=32767\n" + ownPluginPort());
        for (int attempt = 0; attempt < 3; ++attempt) {
            HostPeer host(32767);
            QVERIFY(host.waitClosed());
            QCOMPARE(bridge.status(), QStringLiteral("Host refused: Port must be below 32767"));
        }
        const quint16 usable = loopback::freePort();
        bridge.field("txtPort")->setText(QString::number(usable));
        bridge.apply();
        HostPeer accepted(usable);
        QVERIFY(accepted.waitConnected());
        QVERIFY(bridge.waitStatus("Connected"));
    }

    // Get Defaults takes a stored negative port while the listener keeps its own: a
    // host is still accepted, whatever port + 1 comes to.
    void negativeHostPortStillAcceptsHosts() {
        BridgeWindow bridge{ownPluginPort()};
        const quint16 listening = bridge.hostPort();
        for (const QByteArray& port : {QByteArray("-2"), QByteArray("-32768")}) {
            bridge.settings.writeFile("[Settings]\nPort=" + port + "\n");
            bridge.click("cmdGetDefaults");
            QCOMPARE(bridge.state().HostPort, port.toInt());
            const auto host = bridge.connectHost(listening);
            QVERIFY2(host != nullptr, port.constData());
            host->command("STAT");
            COMPARE_RECEIVED(*host, kStatusReply);
        }
    }

    // The host closes while its reply is being written and the bridge yields.
    void hostClosingDuringAYieldLeavesTheBridgeWorking() {
        BridgeWindow bridge{ownPluginPort()};
        for (int round = 0; round < 20; ++round) {
            HostPeer host(bridge.hostPort());
            QVERIFY(host.waitConnected());
            host.send(QByteArray("STAT\xFFGETC\xFFSTAT\xFF"));
            host.socket().abort();
        }
        HostPeer next(bridge.hostPort());
        QVERIFY(next.waitConnected());
        next.command("GETC");
        COMPARE_RECEIVED(next, kChannelReply);
    }

    void floodOfRandomBytesLeavesTheBridgeAnswering() {
        BridgeWindow bridge{ownPluginPort()};
        HostPeer flood(bridge.hostPort());
        QVERIFY(flood.waitConnected());
        QRandomGenerator random(17);
        QByteArray chunk(qsizetype{1024} * 1024, '\0');
        for (int mebibyte = 0; mebibyte < 10; ++mebibyte) {
            for (char& byte : chunk) {
                byte = static_cast<char>(random.bounded(256));
            }
            flood.send(chunk);
            QVERIFY(loopback::waitFor([&] { return flood.socket().bytesToWrite() == 0; }));
        }
        // A terminator ends whatever frame the flood left open: the reply to the GETC
        // after it comes once the bridge has worked through the flood.
        flood.send("\xFFGETC\xFF");
        QByteArray replies;
        QVERIFY(loopback::waitFor([&] {
            replies += flood.rest();
            return replies.endsWith(kChannelReply);
        }));
        HostPeer next(bridge.hostPort());
        QVERIFY(next.waitConnected());
        QVERIFY(flood.waitClosed());
        next.command("STAT");
        COMPARE_RECEIVED(next, kStatusReply);
    }

    void thousandConnectionsInARowLeaveTheBridgeAnswering() {
        BridgeWindow bridge{ownPluginPort()};
        for (int round = 0; round < 1000; ++round) {
            HostPeer host(bridge.hostPort());
            QVERIFY(host.waitConnected());
            host.socket().abort();
        }
        HostPeer next(bridge.hostPort());
        QVERIFY(next.waitConnected());
        next.command("STAT");
        COMPARE_RECEIVED(next, kStatusReply);
    }

    void hostClosingInTheMiddleOfASampleLeavesTheBridgeWorking() {
        BridgeWindow bridge{ownPluginPort()};
        bridge.useDbm(true);
        PluginPeer plugin(bridge.unoPort());
        auto host = bridge.pushingHost(plugin);
        QVERIFY(host);
        QTcpSocket& pluginSide = plugin.connection();
        for (int i = 0; i < 50; ++i) {
            QVERIFY(bridge.sendAlone(pluginSide, "-50"));
        }
        host->socket().abort();
        QVERIFY(bridge.waitStatus("Disconnected"));
        auto next = bridge.readyHost();
        QVERIFY(next);
        next->command("PUSH");
        QVERIFY(bridge.waitStatus("Push Request Received"));
        plugin.send("-51");
        COMPARE_RECEIVED(*next, QByteArray("#0-51\xFF^^3001\xFF"));
    }

    // A host that reads slowly is let go in order: what still waits in the bridge for
    // it reaches it before the end of the connection.
    void lettingTheHostGoSendsWhatWaitsForItFirst_data() {
        QTest::addColumn<QByteArray>("button");
        QTest::newRow("Apply") << QByteArray("cmdApply");
        QTest::newRow("Save Defaults") << QByteArray("cmdSave");
        QTest::newRow("Disconnect") << QByteArray("cmdDisconnect");
    }

    void lettingTheHostGoSendsWhatWaitsForItFirst() {
        QFETCH(QByteArray, button);
        BridgeWindow bridge{ownPluginPort()};
        // Nothing read until the end: the messages pile up in the bridge.
        QTcpSocket slow;
        slow.setReadBufferSize(1);
        slow.connectToHost(loopback::kAddress, bridge.hostPort());
        QVERIFY(slow.waitForConnected(loopback::kWaitMs));
        QVERIFY(bridge.waitStatus("Connected"));
        QTcpSocket* own = bridge.socketFacing(slow);
        QVERIFY(own != nullptr);
        // Past what the system buffers, with a few more behind that.
        QByteArray sent;
        int behind = 0;
        for (int i = 0; i < 1000 && behind < 4; ++i) {
            const std::string text(32760, static_cast<char>('a' + i % 26));
            bridge.form->SendMsgToPlotwell(text);
            sent += "^^1002" + QByteArray::fromStdString(text) + '\xFF';
            behind += own->bytesToWrite() > 0 ? 1 : 0;
        }
        QVERIFY2(behind == 4, "nothing waits in the bridge");
        bridge.click(button.constData());
        slow.setReadBufferSize(0);
        QByteArray received;
        QVERIFY(loopback::waitFor([&] {
            received += slow.readAll();
            return slow.state() == QAbstractSocket::UnconnectedState;
        }));
        received += slow.readAll();
        QCOMPARE(received.size(), sent.size());
        QVERIFY(received == sent);
        QCOMPARE(slow.error(), QAbstractSocket::RemoteHostClosedError);
    }

    // A text message is one frame: a text that holds the terminator or does not fit one
    // write is refused, and nothing goes out without a connected host.
    void textMessagesGoOutWholeOrNotAtAll() {
        BridgeWindow bridge{ownPluginPort()};
        bridge.form->SendMsgToPlotwell("abc");
        auto host = bridge.readyHost();
        QVERIFY(host);
        bridge.form->SendMsgToPlotwell("abc");
        COMPARE_RECEIVED(*host, QByteArray("\x5E\x5E\x31\x30\x30\x32\x61\x62\x63\xFF"));
        QVERIFY_THROWS_EXCEPTION(ProtocolError, bridge.form->SendMsgToPlotwell("ab\xFFSTAT"));
        QVERIFY_THROWS_EXCEPTION(ProtocolError,
                                 bridge.form->SendMsgToPlotwell(std::string(32767, 'x')));
        bridge.form->SendMsgToPlotwell(std::string(32767 - 7, 'x'));
        COMPARE_RECEIVED(*host, "^^1002" + QByteArray(32767 - 7, 'x') + '\xFF');
        VERIFY_NOTHING_MORE(*host);
    }
};

OWN_ENTRY_QTEST_MAIN(HostLinkTest)
#include "host_link_test.moc"
