#include "support/bridge_window.h"
#include "support/temp_log.h"

#include <QTcpServer>
#include <QtTest>

#include <chrono>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using loopback::HostPeer;
using loopback::PluginPeer;

namespace {

QByteArray sample(const QByteArray& value) {
    return "#0" + value + "\xFF^^3001\xFF";
}

// The window's lines, those it holds back until its end included.
QStringList eventsAtTheEnd(const TempLog& log, BridgeWindow& bridge) {
    bridge.form.reset();
    return log.events();
}

bool waitLogged(const TempLog& log, const QString& event) {
    return loopback::waitFor([&] { return log.events().contains(event); });
}

// A Test click links the window to `plugin`, and the status line says so.
bool linkedByTest(const BridgeWindow& bridge, PluginPeer& plugin) {
    bridge.click("cmdTest");
    return plugin.waitConnected() && bridge.waitStatus(QStringLiteral("SDRuno Connected."));
}

}  // namespace

class EventLogLinesTest : public QObject {
    Q_OBJECT

private slots:
    // Each host's line in and out, with how it went; a second host within the second
    // is told with the count of lines left out.
    void hostLinesTellHowEachHostEnded_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("events");
        const QString connected = QStringLiteral("host 127.0.0.1 connected");
        QTest::newRow("closed by the host")
            << "close" << QStringList{connected, "host 127.0.0.1 gone: closed by the host"};
        QTest::newRow("Disconnect")
            << "cmdDisconnect" << QStringList{connected, "host 127.0.0.1 gone: Disconnect"};
        QTest::newRow("Apply") << "cmdApply"
                               << QStringList{connected, "host 127.0.0.1 gone: Apply or Save Defaults"};
        QTest::newRow("Save Defaults")
            << "cmdSave" << QStringList{connected, "host 127.0.0.1 gone: Apply or Save Defaults"};
        QTest::newRow("another host")
            << "another host"
            << QStringList{connected, "host 127.0.0.1 gone: another host took over",
                           "host 127.0.0.1 connected (1 more like it left out)"};
    }

    void hostLinesTellHowEachHostEnded() {
        QFETCH(QString, end);
        QFETCH(QStringList, events);
        const TempLog log;
        BridgeWindow bridge;
        auto host = bridge.connectHost(bridge.hostPort());
        QVERIFY(host);
        std::unique_ptr<HostPeer> next;
        if (end == QLatin1String("close")) {
            host->socket().disconnectFromHost();
            QVERIFY(bridge.waitStatus(QStringLiteral("Disconnected")));
        } else if (end == QLatin1String("another host")) {
            next = bridge.connectHost(bridge.hostPort());
            QVERIFY(next);
        } else {
            bridge.click(end.toLatin1().constData());
        }
        QVERIFY(end == QLatin1String("close") || host->waitClosed());
        QCOMPARE(eventsAtTheEnd(log, bridge), events);
    }

    void receiverLinesTellHowTheLinkEnded_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("events");  // %1: the plug-in's address and port
        const QString up = QStringLiteral("plug-in link up: %1");
        QTest::newRow("closed by the plug-in")
            << "close" << QStringList{up, "plug-in link down: closed by the plug-in"};
        QTest::newRow("Disconnect")
            << "cmdDisconnect" << QStringList{up, "plug-in link down: Disconnect"};
        QTest::newRow("Test") << "cmdTest"
                              << QStringList{up, "plug-in link down: opened anew (INIT or Test)",
                                             "plug-in link up: %1 (1 more like it left out)"};
    }

    void receiverLinesTellHowTheLinkEnded() {
        QFETCH(QString, end);
        QFETCH(QStringList, events);
        const TempLog log;
        BridgeWindow bridge(ownPluginPort());
        PluginPeer plugin(bridge.unoPort());
        QVERIFY(linkedByTest(bridge, plugin));
        if (end == QLatin1String("close")) {
            plugin.close();
            QVERIFY(bridge.waitStatus(QStringLiteral("SDRuno disconnected.")));
        } else {
            bridge.click(end.toLatin1().constData());
            QVERIFY(plugin.waitClosed());
            if (end == QLatin1String("cmdTest")) {
                QVERIFY(plugin.waitConnected());
                QVERIFY(bridge.waitStatus(QStringLiteral("SDRuno Connected.")));
            }
        }
        const QString plugInPlace = QStringLiteral("127.0.0.1:%1").arg(bridge.unoPort());
        for (QString& event : events) {
            event = event.arg(plugInPlace);
        }
        QCOMPARE(eventsAtTheEnd(log, bridge), events);
    }

    // Attempts that fail alike, one after another, are one line, until the link has been
    // up (the line after it came within the second, so it comes at the end, counted).
    void failedAttemptsAreOneLineUntilTheLinkIsUp() {
        const TempLog log;
        BridgeWindow bridge(ownPluginPort());
        for (int attempt = 0; attempt < 3; ++attempt) {
            bridge.click("cmdTest");
            QVERIFY(bridge.waitStatus(QStringLiteral("SDRuno disconnected.")));
        }
        PluginPeer plugin(bridge.unoPort());
        QVERIFY(linkedByTest(bridge, plugin));
        plugin.server().close();
        plugin.close();
        QVERIFY(bridge.waitStatus(QStringLiteral("SDRuno disconnected.")));
        bridge.click("cmdTest");
        QVERIFY(bridge.waitStatus(QStringLiteral("SDRuno disconnected.")));
        const QString place = QStringLiteral("127.0.0.1:%1").arg(bridge.unoPort());
        QCOMPARE(eventsAtTheEnd(log, bridge),
                 (QStringList{QStringLiteral("plug-in link to %1 could not be made").arg(place),
                              QStringLiteral("plug-in link up: %1").arg(place),
                              "plug-in link down: closed by the plug-in",
                              QStringLiteral("plug-in link to %1 could not be made "
                                             "(1 more like it left out)")
                                  .arg(place)}));
    }

    // The failure line that a reading replaced at once is kept, with the reason that
    // went to standard error.
    void failureLineThatAReadingReplacedIsKept() {
        const TempLog log;
        BridgeWindow bridge(ownPluginPort());
        PluginPeer plugin(bridge.unoPort());
        QVERIFY(linkedByTest(bridge, plugin));
        QTcpServer holder;
        QVERIFY(bridge.listenWhereHeld(holder, "cmdApply"));
        const quint16 held = holder.serverPort();
        QCOMPARE(bridge.status(), QStringLiteral("Cannot listen on 127.0.0.1:%1").arg(held));
        plugin.send("-95.5");
        QVERIFY(bridge.waitStatus(QStringLiteral("-95.5")));
        const quint16 plugInPort = bridge.unoPort();
        const QStringList events = eventsAtTheEnd(log, bridge);
        QCOMPARE(events.size(), 3);
        QCOMPARE(events[0], QStringLiteral("plug-in link up: 127.0.0.1:%1").arg(plugInPort));
        QCOMPARE(events[1], QStringLiteral("status line: Cannot listen on 127.0.0.1:%1").arg(held));
        QVERIFY2(events[2].startsWith(
                     QStringLiteral("tolvane: Apply click failed: cannot bind 127.0.0.1:%1: ").arg(held)),
                 qPrintable(events[2]));
    }

    // Every hour, the samples sent and the readings taken since the last such line.
    void countsLineEveryHour() {
        const TempLog log;
        BridgeWindow bridge(ownPluginPort());
        PluginPeer plugin(bridge.unoPort());
        auto host = bridge.pushingHost(plugin);
        for (int reading = 0; reading < 3; ++reading) {
            plugin.send("-130");
            COMPARE_RECEIVED(*host, sample(" 2.41545893719807"));
        }
        bridge.form->advanceCountsLine(std::chrono::hours(1));
        QVERIFY(waitLogged(log, "in the last hour: 3 samples sent, 3 readings received"));
        bridge.form->advanceCountsLine(std::chrono::hours(1));
        QVERIFY(waitLogged(log, "in the last hour: 0 samples sent, 0 readings received"));
    }

    // A log that cannot be written holds nothing up: the host is served as ever, and
    // what stands there stays.
    void unwritableLogNeverHoldsTheBridge_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder at the file") << "folder";
#ifdef Q_OS_UNIX
        QTest::newRow("FIFO at the file") << "FIFO";
#endif
    }

    void unwritableLogNeverHoldsTheBridge() {
        QFETCH(QString, kind);
        const TempLog log;
        QVERIFY(QDir().mkpath(kind == QLatin1String("folder") ? log.path() : log.folderPath()));
#ifdef Q_OS_UNIX
        if (kind == QLatin1String("FIFO")) {
            QCOMPARE(::mkfifo(QFile::encodeName(log.path()).constData(), 0600), 0);
        }
#endif
        BridgeWindow bridge;
        bridge.type("txtPort", QStringLiteral("14x0"));
        bridge.click("cmdApply");
        QCOMPARE(bridge.status(), QStringLiteral("Plotwell Port takes a port from 1 to 32766"));
        auto host = bridge.connectHost(bridge.hostPort());
        QVERIFY(host);
        host->command("STAT");
        COMPARE_RECEIVED(*host, QByteArray("^^1001\xFF"));
        bridge.form.reset();
        const QFileInfo standing(log.path());
        QVERIFY(standing.exists());
        QVERIFY(!standing.isFile());
        QCOMPARE(standing.isDir(), kind == QLatin1String("folder"));
    }
};

QTEST_MAIN(EventLogLinesTest)
#include "event_log_lines_test.moc"
