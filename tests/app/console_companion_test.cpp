#include "support/bridge_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

namespace {

enum class BridgeEnd { None, Closed, Ended };
constexpr int kEndedStatus = 3;

QString companion() {
    return QStringLiteral(TOLVANE_CLI);
}

QString printedBy(const QString& program, const QString& argument) {
    ToolProcess run(program, {argument});
    return run.waitForExit() ? run.lines().join(QLatin1Char('\n')) : QStringLiteral("(no end)");
}

// Takes Ctrl+C for this program, which sends it, and goes on.
BOOL WINAPI goOn(DWORD) {
    return TRUE;
}

/// A console of the test's own for its life, which the programs it starts share: a
/// Ctrl+C sent there reaches them as one typed at a Command Prompt.
class SharedConsole {
public:
    SharedConsole() {
        FreeConsole();
        m_made = AllocConsole() && SetConsoleCtrlHandler(goOn, TRUE);
    }
    ~SharedConsole() {
        SetConsoleCtrlHandler(goOn, FALSE);
        FreeConsole();
    }
    SharedConsole(const SharedConsole&) = delete;
    SharedConsole& operator=(const SharedConsole&) = delete;

    bool made() const { return m_made; }
    bool sendCtrlC() const { return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0; }

private:
    bool m_made = false;
};

}  // namespace

Q_DECLARE_METATYPE(BridgeEnd)

// tolvane-cli.exe, the bridge for a Command Prompt: what it and the bridge print comes
// before the next command runs, and ERRORLEVEL is then its exit status, the bridge's own.
class ConsoleCompanionTest : public QObject {
    Q_OBJECT

private slots:
    void printsAndEndsBeforeTheNextCommand_data() {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<bool>("alone");  // copied to a folder without tolvane.exe
        QTest::addColumn<BridgeEnd>("end");
        // A pattern for the lines of the companion, the bridge and echo; Qt's own
        // warnings (under Wine, about DPI awareness) are left out.
        QTest::addColumn<QString>("output");
        QTest::newRow("version") << "--version" << false << BridgeEnd::None
                                 << R"(\Atolvane \d+\.\d+\.\d+\nstatus 0\n\z)";
        QTest::newRow("help") << "--help" << false << BridgeEnd::None
                              << R"(\Atolvane\.exe is a windowed program: .*\nstatus 0\n\z)";
        QTest::newRow("a console's /?")
            << "/?" << false << BridgeEnd::None
            << R"(\Atolvane\.exe is a windowed program: .*\nstatus 0\n\z)";
        QTest::newRow("bridge closed")
            << R"("run 1.csv" -platform windows)" << false << BridgeEnd::Closed
            << R"(\Atolvane: ignored argument: run 1\.csv\nstatus 0\n\z)";
        QTest::newRow("bridge ended with a status of its own")
            << "-platform windows" << false << BridgeEnd::Ended << R"(\Astatus 3\n\z)";
        QTest::newRow("no bridge beside it")
            << "-platform windows" << true << BridgeEnd::None
            << R"(\Atolvane: cannot start .*\\tolvane\.exe \(Windows error 2\)\nstatus 1\n\z)";
    }

    void printsAndEndsBeforeTheNextCommand() {
        QFETCH(QString, arguments);
        QFETCH(bool, alone);
        QFETCH(BridgeEnd, end);
        QFETCH(QString, output);
        const QTemporaryDir elsewhere;
        QString program = companion();
        if (alone) {
            program = elsewhere.filePath(QStringLiteral("tolvane-cli.exe"));
            QVERIFY(QFile::copy(companion(), program));
        }
        // Two commands as at the prompt, each read as it runs: ERRORLEVEL is what the
        // companion left.
        QFile commands(elsewhere.filePath(QStringLiteral("commands.cmd")));
        QVERIFY(commands.open(QIODevice::WriteOnly | QIODevice::Text));
        commands.write(
            QStringLiteral("@echo off\n\"%1\" %2 2>&1\necho status %ERRORLEVEL%\n")
                .arg(QDir::toNativeSeparators(QFileInfo(program).absoluteFilePath()), arguments)
                .toLocal8Bit());
        commands.close();
        BridgeProcess cmd(false, {"/c", QDir::toNativeSeparators(commands.fileName())}, {},
                          QStringLiteral("cmd.exe"));
        if (end == BridgeEnd::Closed) {
            QVERIFY(cmd.waitListening());
            QVERIFY(cmd.process().requestStartedProgramClose());
        } else if (end == BridgeEnd::Ended) {
            QVERIFY(cmd.waitListening());
            QVERIFY(cmd.process().endStartedProgram(kEndedStatus));
        }
        QVERIFY(cmd.process().waitForExit());
        const QStringList lines = cmd.process().lines().filter(
            QRegularExpression(QStringLiteral(R"(^(tolvane|status)\b)")));
        const QString printed = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
        QVERIFY2(QRegularExpression(output).match(printed).hasMatch(), qPrintable(printed));
    }

    // Ctrl+C on the console ends the bridge as closing its window does, whether it was
    // started there by itself or through the companion, which waits for the bridge and
    // ends with its status. (Wine sends no Ctrl+Break to a console: stop_signals_test
    // calls the handler with it as Windows does.)
    void ctrlCEndsTheBridgeInOrder_data() {
        QTest::addColumn<bool>("throughCompanion");
        QTest::newRow("the bridge alone") << false;
        QTest::newRow("through the companion") << true;
    }

    void ctrlCEndsTheBridgeInOrder() {
        QFETCH(bool, throughCompanion);
        const SharedConsole console;
        QVERIFY(console.made());
        BridgeProcess bridge(false, {}, {},
                             throughCompanion ? companion() : QStringLiteral(TOLVANE_BRIDGE));
        QVERIFY(bridge.waitListening());
        QVERIFY(console.sendCtrlC());
        QVERIFY(bridge.process().waitForExit());
        QCOMPARE(bridge.process().exitCode(), 0);
        // Already there when the companion ends: it waited for the bridge.
        const QStringList events = bridge.logEvents();
        QVERIFY2(!events.isEmpty() && events.last() == QStringLiteral("stopped: exit status 0"),
                 qPrintable(events.join(QLatin1Char('\n'))));
    }

    void helpAndVersionAreTheBridges() {
        for (const QString& argument : {QStringLiteral("--help"), QStringLiteral("--version")}) {
            QCOMPARE(printedBy(companion(), argument),
                     printedBy(QStringLiteral(TOLVANE_BRIDGE), argument));
        }
    }

    // The bridge gets the command line as given, blanks, quotes and backslashes
    // included, and its lines and exit status come through the companion.
    void bridgeGetsTheArgumentsWhole() {
        BridgeProcess bridge(false,
                             {"C:/Recordings/run 1.csv", R"(say "hi")", R"(C:\My Recordings\)",
                              "-platform", "windows"},
                             {}, companion());
        QVERIFY(bridge.waitListening());
        QVERIFY(bridge.process().requestStartedProgramClose());
        QVERIFY(bridge.process().waitForExit());
        QCOMPARE(bridge.process().exitCode(), 0);
        const QStringList lines = bridge.process().errors().split(QLatin1Char('\n'));
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^tolvane: "))),
                 (QStringList{"tolvane: ignored argument: C:/Recordings/run 1.csv",
                              R"(tolvane: ignored argument: say "hi")",
                              R"(tolvane: ignored argument: C:\My Recordings\)"}));
    }
};

QTEST_MAIN(ConsoleCompanionTest)
#include "console_companion_test.moc"
