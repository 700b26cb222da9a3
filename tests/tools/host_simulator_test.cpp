#include "fake_bridge.h"
#include "host/messages.h"
#include "tool_process.h"

#include <QTest>

#include <csignal>
#include <memory>

namespace {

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
                         portArguments(bridge.port(), {"--count", "3", "--unit", "dBm"}));
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(bridge.commands(), QStringList({"STAT", "GETC", "INIT", "PUSH"}));
        QCOMPARE(host.stampedTexts(), QStringList({"-87.25 dBm", " 12.5 dBm", " .5 dBm"}));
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
                         portArguments(bridge.port(), {"--poll", "0.02", "--count", "2"}));
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(bridge.commands().mid(0, 6),
                 QStringList({"STAT", "GETC", "INIT", "POLL", "GETD", "GETD"}));
        QCOMPARE(host.stampedTexts(),
                 QStringList({" 2.41545893719807 kK", " 2.41545893719807 kK"}));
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
                         portArguments(bridge.port(), {"--count", "1", "--unit", "dBm"}));
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(host.stampedTexts(), QStringList({"-95.5 dBm"}));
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
        ToolProcess host(hostTool(), portArguments(port, {"--timeout", "0.5"}));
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
        ToolProcess host(hostTool(), portArguments(bridge.port(), {}));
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
