#include "support/bridge_process.h"
#include "support/store_text.h"

#include <QTemporaryFile>
#include <QTest>

namespace {

// Readings and the samples that the host must print for them, worked out apart
// from the code under test (bandwidth 3000 Hz, no loss).
const QStringList kReadings{"-100", "-95.5", "-130", "-161.4", "-80.25", "-120.125"};
const QStringList kKiloKelvin{" 2415.45893719807 kK", " 6807.6882397692 kK",
                              " 2.41545893719807 kK", " .0017498453141908 kK",
                              " 228034.028088387 kK", " 23.4692741926838 kK"};
const QStringList kDbm{"-100 dBm",   "-95.5 dBm",  "-130 dBm",
                       "-161.4 dBm", "-80.25 dBm", "-120.125 dBm"};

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
        QTemporaryFile replay;
        QVERIFY(replay.open());
        replay.write(kReadings.join('\n').toLatin1() + '\n');
        replay.close();
        // The host comes first and puts the bridge in push mode; the link to the plug-in,
        // which its INIT found closed, reopens by itself a second later: no reading comes
        // while the bridge still polls, however slow the machine.
        BridgeProcess bridge(useDbm, {}, [](const QString& configHome, QProcessEnvironment&) {
            store_text::write(configHome, store_text::read(configHome) + "unoRetry=1\n");
        });
        QVERIFY(bridge.waitListening());
        // No --count: a sample too many must show in the host's own count.
        ToolProcess host(hostTool(),
                         portArguments(bridge.hostPort, {"--unit", useDbm ? "dBm" : "kK"}));
        QVERIFY2(host.waitForLine(QRegularExpression("^sent INIT and PUSH")).hasMatch(),
                 qPrintable(host.lines().join(QLatin1Char('\n')) + host.errors()));
        const QString notMade =
            QStringLiteral("plug-in link to 127.0.0.1:%1 could not be made").arg(bridge.unoPort);
        QVERIFY2(loopback::waitFor([&] { return bridge.logEvents().contains(notMade); }),
                 qPrintable(bridge.logEvents().join(QLatin1Char('\n'))));
        // Each reading goes in a write of its own, without a line end, and each arrival is
        // one reading: spaced widely, so that a busy bridge does not take two at once.
        ToolProcess plugin(
            pluginTool(),
            portArguments(bridge.unoPort, {"--replay", replay.fileName(), "--rate", "4"}));
        QVERIFY(plugin.waitForExit());
        QCOMPARE(plugin.exitCode(), 0);
        QCOMPARE(plugin.stampedTexts(), kReadings);
        QVERIFY2(loopback::waitFor([&] { return host.stampedTexts().size() >= kReadings.size(); }),
                 qPrintable(host.lines().join(QLatin1Char('\n'))));
        QVERIFY(host.requestStop());
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(host.lines().last(), QStringLiteral("samples received: 6"));
        QCOMPARE(host.stampedTexts(), useDbm ? kDbm : kKiloKelvin);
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
        QVERIFY(plugin.requestStop());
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
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), withPlugin ? 0 : 1);
        const QString output = withPlugin ? host.lines().join('\n') : host.errors().trimmed();
        QVERIFY2(QRegularExpression(verdict).match(output).hasMatch(), qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(BridgeEndToEndTest)
#include "bridge_end_to_end_test.moc"
