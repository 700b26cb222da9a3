/*
 * Runs the plug-in simulator as a real process and checks that the readings it prints are the
 * bytes a loopback socket gets from it. Where a test connects, it first waits for the "listening
 * on" line, then opens a ReceiverLink, lets the program end and compares its printed lines, exit
 * code and received bytes. Process and socket are both served by the test's event loop, so the
 * waits are what make output and data arrive.
 */
#include "tool_process.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>

#include <cstddef>
#include <memory>

namespace {

/// Connects to the plug-in as the bridge's receiver link does and keeps what arrives.
class ReceiverLink {
public:
    explicit ReceiverLink(quint16 port) {
        // Connected before connectToHost(), so the first bytes cannot arrive unheard. The handler
        // holds `this`, so the link has to stay where it was built.
        QObject::connect(&m_socket, &QTcpSocket::readyRead,
                         [this] { m_received += m_socket.readAll(); });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }

    const QByteArray& received() const { return m_received; }
    [[nodiscard]] bool waitForReading() {
        return loopback::waitFor([&] { return !m_received.isEmpty(); });
    }
    // A refused connection ends in the unconnected state as well, so true says that the link is
    // down, not that it was ever up.
    [[nodiscard]] bool waitForClose() {
        return loopback::waitFor(
            [&] { return m_socket.state() == QAbstractSocket::UnconnectedState; });
    }
    void close() { m_socket.disconnectFromHost(); }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

const QRegularExpression kListening(QStringLiteral("^listening on "));

// At 50 readings a second they are 20 ms apart, so a run of two or five is short and one of 200
// lasts four seconds. A test that needs another rate calls portArguments() itself.
QStringList pluginArguments(quint16 port, const QStringList& more) {
    return portArguments(port, QStringList{QStringLiteral("--rate"), QStringLiteral("50")} + more);
}

/// Runs the plug-in with a link connected until it ends by itself.
QStringList readingsOfRun(const QStringList& arguments, QByteArray* received = nullptr) {
    const quint16 port = loopback::freePort();
    ToolProcess plugin(pluginTool(), pluginArguments(port, arguments));
    if (!plugin.waitForLine(kListening).hasMatch()) {
        return {QStringLiteral("not listening: ") + plugin.errors()};
    }
    ReceiverLink link(port);
    // The link is waited for after the process: the program may have ended while its last bytes
    // are still to be read from the socket.
    if (!plugin.waitForExit() || !link.waitForClose() || plugin.exitCode() != 0) {
        return {QStringLiteral("did not end well: ") + plugin.errors()};
    }
    if (received != nullptr) {
        *received = link.received();
    }
    // The summary carries no time stamp, so stampedTexts() leaves it out and it is added from the
    // plain lines.
    return plugin.stampedTexts() << plugin.lines().last();
}

}  // namespace

class PluginSimulatorTest : public QObject {
    Q_OBJECT

private slots:
    void sourcesSendWhatTheyPrint_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("readings");
        QTest::addColumn<QByteArray>("lineEnd");
        // FILE stands for the temporary file's path, which is known only when the test function
        // runs.
        const QStringList replay = {"--replay", "FILE"};
        // Covers both line ends, an empty line that must not become a reading, a unit after the
        // number and a text that is no number; the last two must pass through unchanged.
        const QByteArray lines = "-95.5\r\n\n-96.25 dBm\nAborted\n";
        // The value is expected as a number written anew, "-95.5", not as the text "-095.50" that
        // was given.
        QTest::newRow("fixed") << QStringList{"--fixed", "-095.50", "--count", "2"} << QByteArray()
                               << QStringList{"-95.5", "-95.5"} << QByteArray();
        QTest::newRow("replay to the end")
            << replay << lines << QStringList{"-95.5", "-96.25 dBm", "Aborted"} << QByteArray();
        QTest::newRow("replay cut short") << replay + QStringList{"--count", "2"} << lines
                                          << QStringList{"-95.5", "-96.25 dBm"} << QByteArray();
        const QStringList two = {"--fixed", "-95.5", "--count", "2"};
        QTest::newRow("line end none") << two + QStringList{"--line-end", "none"} << QByteArray()
                                       << QStringList{"-95.5", "-95.5"} << QByteArray();
        QTest::newRow("line end lf") << two + QStringList{"--line-end", "lf"} << QByteArray()
                                     << QStringList{"-95.5", "-95.5"} << QByteArray("\n");
        // Given in capitals, while the other rows use small letters: the name must be accepted in
        // either case.
        QTest::newRow("line end crlf") << two + QStringList{"--line-end", "CRLF"} << QByteArray()
                                       << QStringList{"-95.5", "-95.5"} << QByteArray("\r\n");
        QTest::newRow("line end cr") << two + QStringList{"--line-end", "cr"} << QByteArray()
                                     << QStringList{"-95.5", "-95.5"} << QByteArray("\r");
    }

    void sourcesSendWhatTheyPrint() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, file);
        QFETCH(QStringList, readings);
        QFETCH(QByteArray, lineEnd);
        QTemporaryFile readingsFile;
        QVERIFY(readingsFile.open());
        readingsFile.write(file);
        // The plug-in opens the file by its name from another process, so the bytes must have left
        // this process's buffer before it starts.
        readingsFile.flush();
        arguments.replaceInStrings(QStringLiteral("FILE"), readingsFile.fileName());

        QByteArray received;
        QCOMPARE(readingsOfRun(arguments, &received),
                 readings + QStringList{QStringLiteral("readings sent: %1").arg(readings.size())});
        // The line end follows each reading, the last one too: two readings with "lf" make
        // "-95.5\n-95.5\n", and with none they run together as "-95.5-95.5".
        QByteArray sent;
        for (const QString& reading : readings) {
            sent += reading.toLatin1() + lineEnd;
        }
        QCOMPARE(received, sent);
    }

    void syntheticSignalRepeatsForItsSeed() {
        const QStringList first = readingsOfRun({"--seed", "7", "--count", "5"});
        // Five readings and the summary; the loop below takes only the first five, as the summary
        // is no number.
        QCOMPARE(first.size(), 6);
        for (const QString& reading : first.mid(0, 5)) {
            bool number = false;
            const double dBm = reading.toDouble(&number);
            QVERIFY2(number && dBm > -110 && dBm < -90, qPrintable(reading));
        }
        QCOMPARE(readingsOfRun({"--seed", "7", "--count", "5"}), first);
        QVERIFY(readingsOfRun({"--seed", "8", "--count", "5"}) != first);
    }

    void aNewConnectionOfTheBridgeTakesOverTheReadings_data() {
        QTest::addColumn<bool>("closeFirst");
        QTest::newRow("old link closed first") << true;
        QTest::newRow("new link while the old is open") << false;
    }

    void aNewConnectionOfTheBridgeTakesOverTheReadings() {
        QFETCH(bool, closeFirst);
        const quint16 port = loopback::freePort();
        // Readings for four seconds: the second link is open long before the last.
        ToolProcess plugin(pluginTool(),
                           pluginArguments(port, {"--fixed", "-95.5", "--count", "200"}));
        QVERIFY(plugin.waitForLine(kListening).hasMatch());
        ReceiverLink first(port);
        QVERIFY(first.waitForReading());
        // Waiting for the printed message makes sure that the plug-in has noticed the loss before
        // the second link comes. Without it this row could turn into the other one, where both
        // links are open.
        if (closeFirst) {
            first.close();
            QVERIFY(plugin.waitForLine(QRegularExpression("^the bridge disconnected")).hasMatch());
        }
        ReceiverLink second(port);
        // With `closeFirst` false nothing on this side closes the first link, so the plug-in has
        // to do it when the second one connects.
        QVERIFY(first.waitForClose());
        QVERIFY(plugin.waitForExit());
        QCOMPARE(plugin.exitCode(), 0);
        QVERIFY(second.received().startsWith("-95.5"));
        // The count runs on across the change of links: 200 is the total of the run, not the share
        // of the second link.
        QCOMPARE(plugin.lines().last(), QStringLiteral("readings sent: 200"));
    }

    void aPortInUseIsRefused() {
        QTcpServer holder;
        // The holder keeps the port bound for the whole test, so the plug-in's own attempt to
        // listen must fail.
        QVERIFY(holder.listen(QHostAddress::LocalHost, loopback::freePort()));
        ToolProcess plugin(pluginTool(), pluginArguments(holder.serverPort(), {}));
        QVERIFY(plugin.waitForExit());
        QCOMPARE(plugin.exitCode(), 1);
        QVERIFY2(plugin.errors().contains(
                     QStringLiteral("cannot listen on 127.0.0.1:%1: ").arg(holder.serverPort())),
                 qPrintable(plugin.errors()));
    }

    void stopRequestEndsTheRunWithTheCount() {
        // At the highest rate a reading is nearly always due as the stop comes: none may
        // be sent or printed after the summary. A few runs, as the timing varies.
        for (int run = 0; run < 30; ++run) {
            const quint16 port = loopback::freePort();
            ToolProcess plugin(pluginTool(),
                               portArguments(port, {"--fixed", "-95.5", "--rate", "1000"}));
            QVERIFY(plugin.waitForLine(kListening).hasMatch());
            ReceiverLink link(port);
            // Run 0 waits for at least one reading and run 29 for at least thirty, so the stop
            // meets the program at different points.
            QVERIFY(loopback::waitFor([&] { return plugin.stampedTexts().size() > run; }));
            // Takes the ways in turn: with two of them even runs send SIGINT and odd runs SIGTERM;
            // with one, each run uses it.
            const StopWay& way = stopWays()[static_cast<std::size_t>(run) % stopWays().size()];
            QVERIFY(plugin.requestStop(way));
            QVERIFY(plugin.waitForExit());
            QVERIFY(plugin.exitedNormally());
            QCOMPARE(plugin.exitCode(), 0);
            // A reading printed after the summary would make the last line differ, and one printed
            // but not counted would make the numbers differ.
            QCOMPARE(plugin.lines().last(),
                     QStringLiteral("readings sent: %1").arg(plugin.stampedTexts().size()));
        }
    }
};

QTEST_GUILESS_MAIN(PluginSimulatorTest)
#include "plugin_simulator_test.moc"
