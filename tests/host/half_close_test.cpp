#include "support/bridge_window.h"

#include <QtTest>

#include <memory>
#include <utility>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace {

void shutWritingSide(QTcpSocket& socket) {
#ifdef _WIN32
    ::shutdown(static_cast<SOCKET>(socket.socketDescriptor()), SD_SEND);
#else
    ::shutdown(static_cast<int>(socket.socketDescriptor()), SHUT_WR);
#endif
}

}  // namespace

class HalfCloseTest : public QObject {
    Q_OBJECT

private slots:
    // A host that shuts only its writing side while samples flow reads every sample
    // it was sent whole, with its end marker, up to the bridge's close.
    void aHalfClosedHostGetsEveryEndMarker() {
        BridgeWindow bridge{ownPluginPort()};
        bridge.useDbm(true);
        for (int round = 0; round < 20; ++round) {
            // A plug-in of its own each round: sends never go to the last round's link.
            auto ownPlugin = std::make_unique<loopback::PluginPeer>(bridge.unoPort());
            loopback::PluginPeer& plugin = *ownPlugin;
            auto host = bridge.pushingHost(plugin);
            QVERIFY(host != nullptr);
            QByteArray received;
            for (int reading = 0; reading < 20; ++reading) {
                plugin.send("-95.5\n");
                QCoreApplication::processEvents();
            }
            // The shut comes while a sample is under way, and is seen during its yield.
            bool shut = false;
            bridge.form->setYieldHook([&](YieldPoint where, int /*depth*/) {
                if (where == YieldPoint::SampleSend && !std::exchange(shut, true)) {
                    shutWritingSide(host->socket());
                }
            });
            plugin.send("-95.5\n");
            QVERIFY(loopback::waitFor([&] {
                plugin.send("-95.5\n");
                received += host->socket().readAll();
                return host->socket().state() == QAbstractSocket::UnconnectedState;
            }));
            received += host->socket().readAll();
            bridge.form->setYieldHook(nullptr);
            QVERIFY(received.endsWith("\xFF^^3001\xFF") || received.isEmpty());
            const QList<QByteArray> frames = received.split('\xFF');
            for (qsizetype i = 0; i + 1 < frames.size(); ++i) {
                const bool sample = frames[i].startsWith("#0");
                QCOMPARE(sample, frames[i + 1] == "^^3001");
                if (sample) {
                    QCOMPARE(frames[i], QByteArray("#0-95.5"));
                }
            }
            // Its readings all taken before the next host looks for its status lines.
            ownPlugin.reset();
            QVERIFY(bridge.waitStatus(QStringLiteral("SDRuno disconnected.")));
        }
    }
};

QTEST_MAIN(HalfCloseTest)
#include "half_close_test.moc"
