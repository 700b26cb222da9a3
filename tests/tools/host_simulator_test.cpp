/*
 * Runs the real host program as a child process against a FakeBridge inside the test, and compares
 * its printed lines, errors and exit code. A test first makes the fake, whose port goes on the
 * host's command line, and sets onCommand to script the samples; only then does it start the host.
 * The fake lives in the test's own thread, so it answers only while one of the waits lets Qt's
 * events through. A run ends by --count, by --check, by a failure or by a stop request.
 */
#include "fake_bridge.h"
#include "tool_process.h"

#include <QTest>

#include <memory>

namespace {

// The value brings its own sign column: a minus or a blank, as in "-95.5" or " 12.5". Without it
// the host treats the sample as malformed.
std::string sampleMessage(const std::string& value) {
    return "#0" + value + "\xFF";
}

const std::string kEndMarker = "^^3001\xFF";

// A complete sample as the bridge sends it: the host expects the end marker before the next
// sample.
std::string samplePair(const std::string& value) {
    return sampleMessage(value) + kEndMarker;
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
                // These four bytes are "#0 1", so the rest of 12.5 comes with the next write. TCP
                // may still join the writes; the result must be the same either way.
                bridge.send(split.substr(0, 4));
                bridge.send(split.substr(4));
                bridge.send(kEndMarker);
            }
        };
        ToolProcess host(hostTool(),
                         portArguments(bridge.port(), {"--count", "3", "--unit", "dBm"}));
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), 0);
        // The whole list is compared, so an extra command, or one out of order, fails the test
        // too.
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
        // Only the first six commands are compared: the host polls by its own clock and may have
        // sent another GETD before the second sample ended the run.
        QCOMPARE(bridge.commands().mid(0, 6),
                 QStringList({"STAT", "GETC", "INIT", "POLL", "GETD", "GETD"}));
        QCOMPARE(host.stampedTexts(),
                 QStringList({" 2.41545893719807 kK", " 2.41545893719807 kK"}));
    }

    // All the samples come in one write, so the host may well hold the third and fourth when it
    // reaches its count. It has to stop at the second end marker and neither print nor count what
    // follows.
    void countStopsAtItsOwnEndMarkerWithinOneRead() {
        FakeBridge bridge;
        bridge.onCommand = [&](const QString& command) {
            if (command == QLatin1String("PUSH")) {
                bridge.send(samplePair(" 1") + samplePair(" 2") + samplePair(" 3") +
                            sampleMessage(" 4"));
            }
        };
        ToolProcess host(hostTool(), portArguments(bridge.port(), {"--count", "2"}));
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(host.stampedTexts(), QStringList({" 1 kK", " 2 kK"}));
        QCOMPARE(host.lines().last(), QStringLiteral("samples received: 2"));
    }

    void silenceIsWarnedOfWhileItLasts_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("samples");
        QTest::addColumn<QStringList>("warnings");
        const QString plugin =
            QStringLiteral(": is the plug-in listening where the bridge's receiver link points?");
        // The warning repeats after each further timeout and names the whole wait, hence 0.2 s and
        // then 0.4 s.
        QTest::newRow("before the first sample")
            << QStringList{"--timeout", "0.2"} << 0
            << QStringList{"no sample within 0.2 s" + plugin, "no sample within 0.4 s" + plugin};
        const QString poll =
            QStringLiteral(" s since the last one: the bridge has stopped answering GETD");
        // Five periods of 0.05 s make the 0.25 s of the first warning; the second comes at twice
        // that.
        QTest::newRow("poll mode, five periods after a sample")
            << QStringList{"--poll", "0.05"} << 1
            << QStringList{"no sample for 0.25" + poll, "no sample for 0.5" + poll};
        // No option shortens this limit, so the row really takes five seconds.
        QTest::newRow("push mode, five seconds after a sample")
            << QStringList() << 1
            << QStringList{
                   "no sample for 5 s since the last one: has the plug-in stopped, or "
                   "was Test clicked in the window (it puts the bridge in poll mode)?"};
    }

    void silenceIsWarnedOfWhileItLasts() {
        QFETCH(QStringList, arguments);
        QFETCH(int, samples);
        QFETCH(QStringList, warnings);
        FakeBridge bridge;
        int sent = 0;
        bridge.onCommand = [&](const QString& command) {
            // Requests beyond the wanted number get no answer, and that is the silence under test.
            // With one sample in poll mode, the first GETD is answered and all later ones are
            // ignored.
            if ((command == QLatin1String("PUSH") || command == QLatin1String("GETD")) &&
                sent < samples) {
                ++sent;
                bridge.send(samplePair("-95.5"));
            }
        };
        ToolProcess host(hostTool(),
                         portArguments(bridge.port(), arguments + QStringList{"--unit", "dBm"}));
        QVERIFY(loopback::waitFor([&] { return host.errors().contains(warnings.last()); }));
        QVERIFY(host.requestStop());
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(host.stampedTexts().size(), samples);
        QStringList expected = warnings;
        // The pattern matches the empty place at the start of each text, so this puts the
        // program's name in front of every warning.
        expected.replaceInStrings(QRegularExpression("^"), QStringLiteral("tolvane-host: "));
        // Another warning may be printed before the stop request takes effect, so only the
        // expected number of lines is compared.
        QCOMPARE(host.errors().split('\n').mid(0, warnings.size()), expected);
    }

    void everyGivesTheCountTheRateAndTheLastValue() {
        FakeBridge bridge;
        bridge.onCommand = [&](const QString& command) {
            if (command == QLatin1String("PUSH")) {
                bridge.send(samplePair("-95.5") + samplePair("-96.25"));
            }
        };
        ToolProcess host(hostTool(),
                         portArguments(bridge.port(), {"--every", "0.1", "--unit", "dBm"}));
        // Nothing more comes: the rate of the second line is zero, the last value stays.
        const QString still = QStringLiteral("samples received: 2, 0.0 a second, last -96.25 dBm");
        // Waiting for this line first makes sure that two reports are out. Its text is escaped
        // because the dots in the numbers would otherwise match any character.
        QVERIFY(host.waitForLine(QRegularExpression(QRegularExpression::escape(still))).hasMatch());
        // Looks back for the earlier report. The line with the rate 0.0 fits this pattern as well,
        // so the test depends on getting the first match, the one whose rate covers the two
        // samples.
        const QRegularExpressionMatch first = host.waitForLine(
            QRegularExpression(R"(^samples received: 2, (\d+\.\d) a second, last -96.25 dBm$)"));
        QVERIFY(first.hasMatch());
        QVERIFY2(first.captured(1).toDouble() > 0, qPrintable(first.captured(0)));
        QVERIFY(host.requestStop());
        QVERIFY(host.waitForExit());
        QCOMPARE(host.lines().last(), QStringLiteral("samples received: 2"));
    }

    void aNegativeValueInKelvinGetsAHintOnce() {
        FakeBridge bridge;
        bridge.onCommand = [&](const QString& command) {
            if (command == QLatin1String("PUSH")) {
                bridge.send(samplePair("-95.5") + samplePair("-95.5"));
            }
        };
        ToolProcess host(hostTool(), portArguments(bridge.port(), {"--count", "2"}));
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(host.stampedTexts(), QStringList({"-95.5 kK", "-95.5 kK"}));
        // Comparing the whole error text proves that the second negative value brought no second
        // hint. The hint changes nothing else: both samples are printed and the exit code is 0.
        QCOMPARE(host.errors(),
                 QStringLiteral("tolvane-host: a negative value labelled kK (-95.5): the Use dBm "
                                "box may be checked in the bridge's window; then run with --unit "
                                "dBm\n"));
    }

    void checkGivesOneVerdictLine_data() {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("verdict");
        // Keeps the rows that must fail short; the rows that pass leave the timeout at its
        // default, so a slow machine does not fail them.
        const QStringList quick = {"--timeout", "0.5", "--unit", "dBm"};
        QTest::newRow("push") << "answers" << QStringList{"--unit", "dBm"} << 0
                              << R"(^check passed: 3 samples in \d+\.\d s, last -95.5 dBm$)";
        // The sample is sent as " 2.5" with its blank sign column, yet the verdict has just one
        // blank before the number.
        QTest::newRow("poll") << "answers" << QStringList{"--poll", "0.02"} << 0
                              << R"(^check passed: 3 samples in \d+\.\d s, last 2.5 kK$)";
        // Polled: the silence after two samples lasts many poll periods, and a check still
        // says nothing before its verdict.
        QTest::newRow("too few samples")
            << "two samples" << quick + QStringList{"--poll", "0.02"} << 1
            << "^tolvane-host: check failed: 2 of 3 samples within 0.5 s$";
        QTest::newRow("no sample") << "no samples" << quick << 1
                                   << "^tolvane-host: check failed: 0 of 3 samples within 0.5 s: "
                                      "is the plug-in listening where the "
                                      "bridge's receiver link points\\?$";
        // The pattern stops after the first two bytes, 23 30 for "#0", and leaves the rest of the
        // hex text open.
        QTest::newRow("protocol break") << "breaks" << quick << 1
                                        << "^tolvane-host: check failed: protocol break, sample "
                                           "value is not a sign-column number: 23 30";
        QTest::newRow("no status reply") << "silent" << quick << 1
                                         << "^tolvane-host: check failed: no answer from the "
                                            "bridge at 127.0.0.1:\\d+ within 0.5 s: "
                                            "waiting for the status reply to STAT$";
        // The pattern has no end, because the reason after the colon is not fixed here.
        QTest::newRow("nothing listens")
            << "absent" << quick << 1
            << "^tolvane-host: check failed: cannot connect to the bridge at 127.0.0.1:\\d+: ";
    }

    void checkGivesOneVerdictLine() {
        QFETCH(QString, behaviour);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, verdict);
        std::unique_ptr<FakeBridge> bridge;
        // For "absent" this port stays without a listener, so the connection fails; in the other
        // rows the fake's own port replaces it.
        quint16 port = loopback::freePort();
        int answered = 0;
        if (behaviour != QLatin1String("absent")) {
            bridge = std::make_unique<FakeBridge>(behaviour != QLatin1String("silent"));
            port = bridge->port();
            bridge->onCommand = [&](const QString& command) {
                // STAT and GETC already have the fake's own answers. The behaviours differ only in
                // what follows a request for samples, and "no samples" matches no branch below, so
                // it sends nothing.
                if (command != QLatin1String("PUSH") && command != QLatin1String("GETD")) {
                    return;
                }
                if (behaviour == QLatin1String("answers")) {
                    const std::string pair =
                        samplePair(arguments.contains("dBm") ? "-95.5" : " 2.5");
                    // PUSH comes once and has to bring all three samples that a check needs, while
                    // each GETD brings one.
                    bridge->send(command == QLatin1String("PUSH") ? pair + pair + pair : pair);
                } else if (behaviour == QLatin1String("breaks")) {
                    bridge->send(samplePair("-95.50"));
                } else if (behaviour == QLatin1String("two samples") && answered++ < 2) {
                    bridge->send(samplePair("-95.5"));
                }
            };
        }
        ToolProcess host(hostTool(), portArguments(port, arguments + QStringList{"--check"}));
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), status);
        // A pass is told on standard output and a failure on standard error. The checks below want
        // one line there and nothing at all on the other stream, so a script can rely on either.
        const QString output = status == 0 ? host.lines().join('\n') : host.errors().trimmed();
        QVERIFY2(QRegularExpression(verdict).match(output).hasMatch(), qPrintable(output));
        QVERIFY2(!output.contains('\n'), qPrintable(output));
        QCOMPARE(status == 0 ? host.errors() : host.lines().join('\n'), QString());
    }

    // Neither the unknown message nor the malformed sample counts towards --count 1: the run ends
    // only with the good sample. The hex text shows the whole frame with its terminator, so
    // "#0-95.50" reads 23 30 2D 39 35 2E 35 30 FF.
    void malformedFramesAreReportedInHexAndTheRunGoesOn() {
        FakeBridge bridge;
        bridge.onCommand = [&](const QString& command) {
            if (command == QLatin1String("PUSH")) {
                bridge.send("^^9999\xFF");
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
        QTest::addColumn<QString>("closedAt");
        QTest::newRow("nothing listens") << "absent"
                                         << "cannot connect to the bridge at 127.0.0.1:"
                                         << "";
        QTest::newRow("no status reply") << "silent"
                                         << "waiting for the status reply to STAT"
                                         << "";
        // "closes" is not compared anywhere: a name other than "absent" and "silent" gives a fake
        // that answers, so the host gets as far as PUSH before the connection ends.
        QTest::newRow("closed after PUSH")
            << "closes"
            << "the bridge closed the connection after 0 samples: Apply, Save Defaults or "
               "Disconnect in its window, or another host took over"
            << "PUSH";
        // The fake has to be silent here: it sends its own answer before it calls onCommand, so
        // otherwise the status reply would go out ahead of the close.
        QTest::newRow("closed before any reply")
            << "silent"
            << "the bridge closed the connection before any reply: a bridge listening on port "
               "32767 takes no host"
            << "STAT";
    }

    void bridgeFailuresEndTheRunWithAReason() {
        QFETCH(QString, behaviour);
        QFETCH(QString, reason);
        QFETCH(QString, closedAt);
        std::unique_ptr<FakeBridge> bridge;
        quint16 port = loopback::freePort();
        if (behaviour != QLatin1String("absent")) {
            bridge = std::make_unique<FakeBridge>(behaviour != QLatin1String("silent"));
            port = bridge->port();
            bridge->onCommand = [&](const QString& command) {
                // An empty closedAt equals none of the host's commands, so in those rows the
                // connection stays open.
                if (command == closedAt) {
                    bridge->closeHost();
                }
            };
        }
        ToolProcess host(hostTool(), portArguments(port, {"--timeout", "0.5"}));
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), 1);
        QVERIFY2(host.errors().contains(reason), qPrintable(host.errors()));
    }

    void stopRequestEndsTheRunWithTheCount_data() {
        QTest::addColumn<StopWay>("way");
        // One row for each way of stopping, so that a failure names the way that did not work.
        for (const StopWay& way : stopWays()) {
            QTest::newRow(way.name) << way;
        }
    }

    void stopRequestEndsTheRunWithTheCount() {
        QFETCH(StopWay, way);
        FakeBridge bridge;
        bridge.onCommand = [&](const QString& command) {
            if (command == QLatin1String("PUSH")) {
                bridge.send(samplePair(" 1"));
            }
        };
        ToolProcess host(hostTool(), portArguments(bridge.port(), {}));
        // Stopping only after a sample has been printed makes the final count of 1 certain.
        QVERIFY(host.waitForLine(stampedLine()).hasMatch());
        QVERIFY(host.requestStop(way));
        QVERIFY(host.waitForExit());
        // Checked before the exit code, which says nothing about a process that was killed.
        QVERIFY(host.exitedNormally());
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(host.lines().last(), QStringLiteral("samples received: 1"));
    }
};

// Sets up a QCoreApplication, which the fake's sockets need for their events, and needs no
// display.
QTEST_GUILESS_MAIN(HostSimulatorTest)
#include "host_simulator_test.moc"
