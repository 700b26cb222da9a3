#include "platform/socket_control.h"
#include "support/bridge_window.h"
#include "support/temp_log.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <chrono>
#include <memory>
#include <vector>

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

// Those about the links and failures: where the listener listens, the settings and
// the host's mode left out.
QStringList linkEventsAtTheEnd(const TempLog& log, BridgeWindow& bridge) {
    static const QRegularExpression story(
        QStringLiteral("^(listening on |not listening: |settings after |poll mode |push mode )"));
    QStringList events = eventsAtTheEnd(log, bridge);
    events.removeIf([](const QString& event) { return story.match(event).hasMatch(); });
    return events;
}

QString listening(quint16 port) {
    return QStringLiteral("listening on 127.0.0.1:%1").arg(port);
}

QString settingsLine(const QString& after, quint16 port, quint16 unoPort) {
    return QStringLiteral(
               "settings after %1: Loss 0, useDBm False, IP 127.0.0.1, Port %2, "
               "unoIP 127.0.0.1, unoPort %3, BW 3000, unoRetry 0")
        .arg(after)
        .arg(port)
        .arg(unoPort);
}

[[nodiscard]] bool waitLogged(const TempLog& log, const QString& event) {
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
                               << QStringList{connected,
                                              "host 127.0.0.1 gone: Apply or Save Defaults"};
        QTest::newRow("Save Defaults")
            << "cmdSave" << QStringList{connected, "host 127.0.0.1 gone: Apply or Save Defaults"};
        QTest::newRow("another host")
            << "another host"
            << QStringList{connected, "host 127.0.0.1 gone: another host took over", connected};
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
        QCOMPARE(linkEventsAtTheEnd(log, bridge), events);
    }

    // What happens while a host handler yields: a host whose request a newer one
    // replaced before it was taken was never connected; a host that closed is gone
    // for that, whatever the operator does meanwhile.
    void hostLinesTellOnlyWhatHappenedDuringAYield_data() {
        QTest::addColumn<int>("where");
        QTest::addColumn<QStringList>("events");
        const QString connected = QStringLiteral("host 127.0.0.1 connected");
        QTest::newRow("a newer host asks while one is taken")
            << static_cast<int>(YieldPoint::AcceptHost)
            << QStringList{connected, "host 127.0.0.1 gone: another host took over", connected};
        QTest::newRow("Apply while a host that closed is let go")
            << static_cast<int>(YieldPoint::EndHostConnection)
            << QStringList{connected, "host 127.0.0.1 gone: closed by the host"};
    }

    void hostLinesTellOnlyWhatHappenedDuringAYield() {
        QFETCH(int, where);
        QFETCH(QStringList, events);
        const TempLog log;
        BridgeWindow bridge;
        auto host = bridge.connectHost(bridge.hostPort());
        QVERIFY(host);
        std::vector<std::unique_ptr<HostPeer>> later;
        bool made = false;
        bridge.form->setYieldHook([&](YieldPoint at, int /*depth*/) {
            if (at != static_cast<YieldPoint>(where) || made) {
                return;
            }
            made = true;
            if (at == YieldPoint::EndHostConnection) {
                bridge.click("cmdApply");
                return;
            }
            std::vector<std::unique_ptr<QSignalSpy>> requests;
            for (SocketControl* control : bridge.form->findChildren<SocketControl*>()) {
                requests.push_back(
                    std::make_unique<QSignalSpy>(control, &SocketControl::connectionRequest));
            }
            later.push_back(std::make_unique<HostPeer>(bridge.hostPort()));
            QVERIFY(loopback::waitFor([&] {
                return std::any_of(requests.begin(), requests.end(),
                                   [](const auto& spy) { return !spy->isEmpty(); });
            }));
        });
        if (static_cast<YieldPoint>(where) == YieldPoint::AcceptHost) {
            later.push_back(std::make_unique<HostPeer>(bridge.hostPort()));
            QVERIFY(host->waitClosed());
            QVERIFY(later.front()->waitClosed());
            QVERIFY(loopback::waitFor(
                [&] { return bridge.socketFacing(later.back()->socket()) != nullptr; }));
        } else {
            host->socket().disconnectFromHost();
            QVERIFY(bridge.waitStatus(QStringLiteral("Disconnected")));
        }
        QVERIFY(made);
        bridge.form->setYieldHook(nullptr);
        QCOMPARE(linkEventsAtTheEnd(log, bridge), events);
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
                                             up};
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
        events.replaceInStrings(QStringLiteral("%1"), plugInPlace);
        QCOMPARE(linkEventsAtTheEnd(log, bridge), events);
    }

    // Attempts that fail alike, one after another, are one line, until the link has been
    // up (the line after it came within the second, so it comes at the end).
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
        const QString notMade = QStringLiteral("plug-in link to %1 could not be made").arg(place);
        QCOMPARE(linkEventsAtTheEnd(log, bridge),
                 (QStringList{notMade, QStringLiteral("plug-in link up: %1").arg(place),
                              "plug-in link down: closed by the plug-in", notMade}));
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
        const QStringList events = linkEventsAtTheEnd(log, bridge);
        QCOMPARE(events.size(), 3);
        QCOMPARE(events[0], QStringLiteral("plug-in link up: 127.0.0.1:%1").arg(plugInPort));
        QCOMPARE(events[1], QStringLiteral("status line: Cannot listen on 127.0.0.1:%1").arg(held));
        QVERIFY2(events[2].startsWith(
                     QStringLiteral("tolvane: Apply click failed: cannot bind 127.0.0.1:%1: ")
                         .arg(held)),
                 qPrintable(events[2]));
    }

    // Where the listener listens at the start and after each move; the settings in
    // force after the start and after each settings click, got through or not, in order.
    void listenerAndSettingsAreToldInOrder() {
        const TempLog log;
        const quint16 unoPort = loopback::freePort();
        BridgeWindow bridge("unoPort=" + QByteArray::number(unoPort) + '\n');
        const quint16 first = bridge.hostPort();
        const quint16 moved = loopback::freePort();
        bridge.click("cmdApply");
        bridge.type("txtPort", QString::number(moved));
        bridge.click("cmdApply");
        bridge.type("txtPort", QStringLiteral("14x0"));
        bridge.click("cmdApply");
        QCOMPARE(bridge.status(), QStringLiteral("Plotwell Port takes a port from 1 to 32766"));
        // The stored port, which the listener takes at the next Apply or Save Defaults.
        bridge.click("cmdGetDefaults");
        bridge.click("cmdSave");
        QCOMPARE(eventsAtTheEnd(log, bridge),
                 (QStringList{listening(first), settingsLine("start-up", first, unoPort),
                              settingsLine("Apply click", first, unoPort), listening(moved),
                              settingsLine("Apply click", moved, unoPort),
                              "status line: Plotwell Port takes a port from 1 to 32766",
                              settingsLine("Apply click", moved, unoPort),
                              settingsLine("Get Defaults click", first, unoPort), listening(first),
                              settingsLine("Save Defaults click", first, unoPort)}));
    }

    // A listener that cannot be opened leaves the bridge listening nowhere: told each
    // time, and where it listens again after.
    void listenerThatCannotBeOpenedIsTold() {
        const TempLog log;
        BridgeWindow bridge;
        const quint16 first = bridge.hostPort();
        const quint16 held = loopback::freePort();
        QTcpServer holder;
        QVERIFY(holder.listen(loopback::kAddress, held));
        bridge.type("txtPort", QString::number(held));
        bridge.click("cmdApply");
        bridge.click("cmdApply");
        bridge.type("txtPort", QString::number(first));
        bridge.click("cmdApply");
        const QString notListening =
            QStringLiteral("not listening: cannot listen on 127.0.0.1:%1").arg(held);
        QCOMPARE(eventsAtTheEnd(log, bridge)
                     .filter(QRegularExpression(QStringLiteral("^(not )?listening"))),
                 (QStringList{listening(first), notListening, notListening, listening(first)}));
    }

    // Each change of the host's mode and what made it; a Test click during a push
    // recording says that the host gets nothing now. A host that switches fast gets
    // a line a second at most, the last one the mode in force.
    void hostModeChangesAreTold() {
        const TempLog log;
        BridgeWindow bridge(ownPluginPort());
        PluginPeer plugin(bridge.unoPort());
        auto host = bridge.pushingHost(plugin);
        QVERIFY(host);
        const QString afterInit =
            QStringLiteral("poll mode after INIT: a push host gets nothing until it sends PUSH");
        QVERIFY(waitLogged(log, QStringLiteral("push mode after PUSH")));
        bridge.click("cmdTest");
        const QString afterTest =
            QStringLiteral("poll mode after Test: a push host gets nothing until it sends PUSH");
        QVERIFY(waitLogged(log, afterTest));
        host->command("POLL");
        QVERIFY(bridge.waitStatus(QStringLiteral("Polling Request Received")));
        QByteArray switches;
        for (int pair = 0; pair < 500; ++pair) {
            switches += "PUSH\xFFPOLL\xFF";
        }
        host->send(switches + "PUSH\xFFSTAT\xFF");
        QVERIFY(bridge.waitStatus(QStringLiteral("Status Request Received")));
        const auto modeLines = [&] { return log.events().filter(QStringLiteral(" mode after ")); };
        QVERIFY(loopback::waitFor([&] {
            const QStringList lines = modeLines();
            return lines.size() >= 4 && lines.last() == QLatin1String("push mode after PUSH");
        }));
        // Within the quiet second after that line, and told all the same as the bridge ends.
        host->command("POLL");
        QVERIFY(bridge.waitStatus(QStringLiteral("Polling Request Received")));
        const QStringList lines =
            eventsAtTheEnd(log, bridge).filter(QStringLiteral(" mode after "));
        QCOMPARE(lines.mid(0, 3), (QStringList{afterInit, "push mode after PUSH", afterTest}));
        QCOMPARE(
            lines.mid(lines.size() - 2),
            (QStringList{"push mode after PUSH",
                         "poll mode after POLL: a push host gets nothing until it sends PUSH"}));
        // One a second while the 1,001 switches come: on a quiet machine the last only.
        QVERIFY2(lines.size() <= 11, qPrintable(lines.join(QLatin1Char('\n'))));
    }

    // Every hour, the samples sent and the readings taken since the last such line.
    void countsLineEveryHour() {
        const TempLog log;
        BridgeWindow bridge(ownPluginPort());
        PluginPeer plugin(bridge.unoPort());
        auto host = bridge.pushingHost(plugin);
        QVERIFY(host);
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
