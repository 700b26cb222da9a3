#include "bridge_process.h"
#include "core/number_rules.h"
#include "receiver/sample_computation.h"

#include <QTest>

#include <csignal>

namespace {

/// What the host should print for a reading: the bridge's sample text and the unit.
QString expectedSample(const QString& reading, bool useDbm) {
    const double dBm = ReadingNumber(reading.toStdString());
    const double value = useDbm ? dBm : AntennaTemperatureKiloKelvin(dBm, 3000);
    return QString::fromStdString(SignColumnText(value)) +
           (useDbm ? QStringLiteral(" dBm") : QStringLiteral(" kK"));
}

}  // namespace

class BridgeEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void pushModeGivesOneSamplePerReading_data() {
        QTest::addColumn<bool>("useDbm");
        QTest::newRow("antenna temperature") << false;
        QTest::newRow("dBm") << true;
    }

    void pushModeGivesOneSamplePerReading() {
        QFETCH(bool, useDbm);
        BridgeProcess bridge(useDbm);
        QVERIFY(bridge.waitListening());
        ToolProcess plugin(pluginTool(),
                           portArguments(bridge.unoPort, {"--seed", "11", "--count", "15"}));
        QVERIFY(plugin.waitForLine(QRegularExpression("^listening on ")).hasMatch());
        // No --count: a sample too many must show in the host's own count.
        ToolProcess host(hostTool(),
                         portArguments(bridge.hostPort, {"--unit", useDbm ? "dBm" : "kK"}));
        QVERIFY(plugin.waitForExit());
        QCOMPARE(plugin.exitCode(), 0);
        QVERIFY(loopback::waitFor([&] { return host.stampedTexts().size() >= 15; }));
        SEND_SIGNAL_OR_SKIP(host, SIGINT);
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(host.lines().last(), QStringLiteral("samples received: 15"));

        QStringList expected;
        for (const QString& reading : plugin.stampedTexts()) {
            expected.append(expectedSample(reading, useDbm));
        }
        QCOMPARE(expected.size(), 15);
        QCOMPARE(host.stampedTexts(), expected);
        QCOMPARE(host.errors(), QString());
    }

    void pollModeSendsTheLatestReadingOnEveryRequest() {
        BridgeProcess bridge;
        QVERIFY(bridge.waitListening());
        ToolProcess plugin(pluginTool(), portArguments(bridge.unoPort, {"--fixed", "-161.4"}));
        QVERIFY(plugin.waitForLine(QRegularExpression("^listening on ")).hasMatch());
        ToolProcess host(hostTool(),
                         portArguments(bridge.hostPort, {"--poll", "0.05", "--count", "4"}));
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), 0);
        // Worked out apart from the code under test.
        const QString sample = QStringLiteral(" .0017498453141908 kK");
        QCOMPARE(host.stampedTexts(), QStringList({sample, sample, sample, sample}));
        QCOMPARE(host.errors(), QString());
        SEND_SIGNAL_OR_SKIP(plugin, SIGTERM);
        QVERIFY(plugin.waitForExit());
        QCOMPARE(plugin.exitCode(), 0);
    }

    void checkPassesOnlyWithThePlugIn_data() {
        QTest::addColumn<bool>("withPlugin");
        QTest::addColumn<QString>("timeout");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("plug-in listening")
            << true << "10"
            << R"(^check passed: 3 samples in \d+\.\d s, last -95.5 dBm$)";
        QTest::newRow("no plug-in") << false << "1"
                                    << "^tolvane-host: check failed: 0 of 3 samples within 1 s: is "
                                       "the plug-in listening where the bridge's receiver link "
                                       "points\\?$";
    }

    void checkPassesOnlyWithThePlugIn() {
        QFETCH(bool, withPlugin);
        QFETCH(QString, timeout);
        QFETCH(QString, verdict);
        BridgeProcess bridge(true);
        QVERIFY(bridge.waitListening());
        std::unique_ptr<ToolProcess> plugin;
        if (withPlugin) {
            plugin = std::make_unique<ToolProcess>(
                pluginTool(), portArguments(bridge.unoPort, {"--fixed", "-95.5", "--rate", "50"}));
            QVERIFY(plugin->waitForLine(QRegularExpression("^listening on ")).hasMatch());
        }
        ToolProcess host(hostTool(), portArguments(bridge.hostPort, {"--check", "--unit", "dBm",
                                                                     "--timeout", timeout}));
        QVERIFY(host.waitForExit(20000));
        QCOMPARE(host.exitCode(), withPlugin ? 0 : 1);
        const QString output = withPlugin ? host.lines().join('\n') : host.errors().trimmed();
        QVERIFY2(QRegularExpression(verdict).match(output).hasMatch(), qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(BridgeEndToEndTest)
#include "bridge_end_to_end_test.moc"
