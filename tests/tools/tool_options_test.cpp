/*
 * Starts the host and plug-in simulators with command lines they must refuse and checks the exit
 * status and the error text. Each data row names a program, its arguments, the status and a
 * fragment of the message; one test function runs them all. A last test reads the host tool's
 * help. No row needs a peer, since the program has to end by itself.
 */
#include "tool_process.h"

#include <QTemporaryFile>
#include <QTest>

class ToolOptionsTest : public QObject {
    Q_OBJECT

private slots:
    void badOptionsEndWithAClearError_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const QString host = hostTool();
        const QString plugin = pluginTool();
        const QString port = QStringLiteral(
            "a port number from 1 to 32767 (the bridge's ports are 16-bit signed: it cannot reach "
            "a port above 32767)");
        // Only the start of the message: the upper limit follows it. The `--rate` row alone adds
        // its limit, 1000, and so checks that too.
        const QString positive = QStringLiteral("a number above 0 and at most");
        // Status 2 marks a command line that is wrong in itself; the two file rows at the end
        // expect 1, as their options are well formed and only the file fails.
        QTest::newRow("port zero")
            << host << QStringList{"--port", "0"} << 2 << "bad value \"0\" for --port: " + port;
        // One more than a quint16 can hold: cut to 16 bits it would become 0, so the check has to
        // come before any narrowing.
        QTest::newRow("port past 16 bits") << plugin << QStringList{"--port", "65536"} << 2
                                           << "bad value \"65536\" for --port: " + port;
        // The first value past the limit of 32767, although it is a valid TCP port.
        QTest::newRow("plug-in port the bridge cannot reach")
            << plugin << QStringList{"--port", "32768"} << 2
            << "bad value \"32768\" for --port: " + port;
        QTest::newRow("host port the bridge cannot listen on")
            << host << QStringList{"--port", "40000"} << 2
            << "bad value \"40000\" for --port: " + port;
        QTest::newRow("address") << host << QStringList{"--address", "bridge"} << 2
                                 << "bad value \"bridge\" for --address: an IPv4 or IPv6 address";
        QTest::newRow("poll zero")
            << host << QStringList{"--poll", "0"} << 2 << "bad value \"0\" for --poll: " + positive;
        QTest::newRow("timeout text") << host << QStringList{"--timeout", "soon"} << 2
                                      << "bad value \"soon\" for --timeout: " + positive;
        QTest::newRow("count zero") << host << QStringList{"--count", "0"} << 2
                                    << "bad value \"0\" for --count: a whole number from 1";
        QTest::newRow("every zero") << host << QStringList{"--every", "0"} << 2
                                    << "bad value \"0\" for --every: " + positive;
        // Each option is valid alone; the combination is what must be refused. The next row does
        // the same with `--every`.
        QTest::newRow("check with count")
            << host << QStringList{"--check", "--count", "5"} << 2
            << "--check ends after its own samples and prints one line: give it without --count "
               "and --every";
        QTest::newRow("check with every") << host << QStringList{"--check", "--every", "1"} << 2
                                          << "give it without --count and --every";
        QTest::newRow("unit") << host << QStringList{"--unit", "K"} << 2
                              << "bad value \"K\" for --unit: kK or dBm";
        QTest::newRow("unknown option")
            << host << QStringList{"--push"} << 2 << "Unknown option 'push'";
        QTest::newRow("argument") << host << QStringList{"127.0.0.1"} << 2
                                  << "unexpected argument: 127.0.0.1";
        QTest::newRow("rate too high") << plugin << QStringList{"--rate", "5000"} << 2
                                       << "bad value \"5000\" for --rate: " + positive + " 1000";
        QTest::newRow("fixed text") << plugin << QStringList{"--fixed", "loud"} << 2
                                    << "bad value \"loud\" for --fixed: a number";
        // The value starts with a dash and must still be read as the value of `--seed`, not as
        // another option.
        QTest::newRow("seed") << plugin << QStringList{"--seed", "-1"} << 2
                              << "bad value \"-1\" for --seed: a whole number from 0";
        QTest::newRow("line end") << plugin << QStringList{"--line-end", "tab"} << 2
                                  << "bad value \"tab\" for --line-end: none or lf or crlf or cr";
        // Both values are good, so the error can only come from giving two sources at once.
        QTest::newRow("two sources") << plugin << QStringList{"--fixed", "-95", "--seed", "2"} << 2
                                     << "choose a source each; give one";
        QTest::newRow("missing file") << plugin << QStringList{"--replay", "/nonexistent/readings"}
                                      << 1 << "cannot read the readings file /nonexistent/readings";
        // EMPTY is replaced by the path of a temporary file to which nothing is written. The file
        // can be read, so this is another error than the missing file above.
        QTest::newRow("empty file")
            << plugin << QStringList{"--replay", "EMPTY"} << 1 << "holds no reading";
    }

    void badOptionsEndWithAClearError() {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, error);
        QTemporaryFile empty;
        QVERIFY(empty.open());
        // The replacement works on any part of an argument, so other rows must not contain EMPTY
        // in capitals.
        arguments.replaceInStrings(QStringLiteral("EMPTY"), empty.fileName());
        ToolProcess tool(program, arguments);
        QVERIFY(tool.waitForExit());
        QCOMPARE(tool.exitCode(), status);
        // A fragment is enough, so a row need not repeat the whole message; on failure the full
        // error output is shown.
        QVERIFY2(tool.errors().contains(error), qPrintable(tool.errors()));
    }

    void hostHelpWarnsThatItTakesOverTheBridge() {
        ToolProcess tool(hostTool(), {QStringLiteral("--help")});
        QVERIFY(tool.waitForExit());
        QCOMPARE(tool.exitCode(), 0);
        // The list is searched for an equal entry, so the warning must stand on one unbroken line
        // of standard output. Wrapping it in the help text would fail here.
        QVERIFY(tool.lines().contains(QStringLiteral(
            "Warning: the bridge holds one host connection, and a new one replaces the old: "
            "started while the host program is connected, this takes the bridge over from it, "
            "and the host program receives nothing until it connects again.")));
    }
};

// Makes a QCoreApplication without a GUI, whose event loop the process waits run on.
QTEST_GUILESS_MAIN(ToolOptionsTest)
#include "tool_options_test.moc"
