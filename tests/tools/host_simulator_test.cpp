#include "fake_bridge.h"
#include "host/messages.h"
#include "tool_process.h"

#include <QTest>

#include <csignal>
#include <memory>

namespace {

QStringList hostArguments(quint16 port, const QStringList& more) {
    return QStringList{QStringLiteral("--port"), QString::number(port)} + more;
}

QStringList sampleValues(const ToolProcess& host, const QString& unit) {
    QStringList values;
    const QRegularExpression sample(QStringLiteral("^(.+) %1$").arg(unit));
    for (const QRegularExpressionMatch& line : host.matchingLines(stampedLine())) {
        const QRegularExpressionMatch match = sample.match(line.captured(1));
        values.append(match.hasMatch() ? match.captured(1)
                                       : QStringLiteral("bad line: ") + line.captured(0));
    }
    return values;
}

std::string samplePair(const std::string& value) {
    return sampleMessage(value) + endMarker();
}

}  // namespace

class HostSimulatorTest : public QObject {
    Q_OBJECT

private slots:
    void pushModeSendsTheCommandsAndPrintsSamples() {
        FakeBridge bridge;
        bridge.onCommand = [&](const QString& command) {
            if (command == QLatin1String("PUSH")) {
                bridge.send(samplePair("-87.25"));
                // One sample split inside its value, the next one glued to its end marker.
                const std::string split = samplePair(" 12.5") + sampleMessage(" .5");
                bridge.send(split.substr(0, 4));
                bridge.send(split.substr(4));
                bridge.send(endMarker());
            }
        };
        ToolProcess host(hostTool(),
                         hostArguments(bridge.port(), {"--count", "3", "--unit", "dBm"}));
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(bridge.commands(), QStringList({"STAT", "GETC", "INIT", "PUSH"}));
        QCOMPARE(sampleValues(host, "dBm"), QStringList({"-87.25", " 12.5", " .5"}));
        QCOMPARE(host.lines().last(), QStringLiteral("samples received: 3"));
        QCOMPARE(host.errors(), QString());
    }

    void pollModeAsksForEachSample() {
        FakeBridge bridge;
        bridge.onCommand = [&](const QString& command) {
            if (command == QLatin1String("GETD")) {
                bridge.send(samplePair(" 2.41545893719807"));
            }
        };
        ToolProcess host(hostTool(),
                         hostArguments(bridge.port(), {"--poll", "0.02", "--count", "2"}));
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(bridge.commands().mid(0, 6),
                 QStringList({"STAT", "GETC", "INIT", "POLL", "GETD", "GETD"}));
        QCOMPARE(sampleValues(host, "kK"), QStringList({" 2.41545893719807", " 2.41545893719807"}));
    }

    void malformedFramesAreReportedInHexAndTheRunGoesOn() {
        FakeBridge bridge;
        bridge.onCommand = [&](const QString& command) {
            if (command == QLatin1String("PUSH")) {
                bridge.send(std::string("^^9999") + kTerminator);
                bridge.send(samplePair("-95.50"));
                bridge.send(samplePair("-95.5"));
            }
        };
        ToolProcess host(hostTool(),
                         hostArguments(bridge.port(), {"--count", "1", "--unit", "dBm"}));
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(sampleValues(host, "dBm"), QStringList({"-95.5"}));
        QVERIFY2(host.errors().contains("unknown message: 5E 5E 39 39 39 39 FF"),
                 qPrintable(host.errors()));
        QVERIFY2(host.errors().contains("not a sign-column number: 23 30 2D 39 35 2E 35 30 FF"),
                 qPrintable(host.errors()));
    }

    void bridgeFailuresEndTheRunWithAReason_data() {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<QString>("reason");
        QTest::newRow("nothing listens") << "absent"
                                         << "cannot connect to the bridge at 127.0.0.1:";
        QTest::newRow("no status reply") << "silent"
                                         << "waiting for the status reply to STAT";
        QTest::newRow("closed after PUSH") << "closes"
                                           << "the bridge closed the connection";
    }

    void bridgeFailuresEndTheRunWithAReason() {
        QFETCH(QString, behaviour);
        QFETCH(QString, reason);
        std::unique_ptr<FakeBridge> bridge;
        quint16 port = loopback::freePort();
        if (behaviour != QLatin1String("absent")) {
            bridge = std::make_unique<FakeBridge>(behaviour != QLatin1String("silent"));
            port = bridge->port();
            bridge->onCommand = [&](const QString& command) {
                if (command == QLatin1String("PUSH")) {
                    bridge->closeHost();
                }
            };
        }
        ToolProcess host(hostTool(), hostArguments(port, {"--timeout", "0.5"}));
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), 1);
        QVERIFY2(host.errors().contains(reason), qPrintable(host.errors()));
    }

    void stopSignalEndsTheRunWithTheCount_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
    }

    void stopSignalEndsTheRunWithTheCount() {
        QFETCH(int, signal);
        FakeBridge bridge;
        bridge.onCommand = [&](const QString& command) {
            if (command == QLatin1String("PUSH")) {
                bridge.send(samplePair(" 1"));
            }
        };
        ToolProcess host(hostTool(), hostArguments(bridge.port(), {}));
        QVERIFY(host.waitForLine(stampedLine()).hasMatch());
        host.sendSignal(signal);
        QVERIFY(host.waitForExit());
        QVERIFY(host.exitedNormally());
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(host.lines().last(), QStringLiteral("samples received: 1"));
    }
};

QTEST_GUILESS_MAIN(HostSimulatorTest)
#include "host_simulator_test.moc"
