#include "app/desktop_identity.h"
#include "support/bridge_process.h"
#include "support/store_text.h"
#include "support/temp_log.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMap>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Ways to end the bridge besides the stop signals, which keep their own numbers.
constexpr int kCloseRequest = -1;
constexpr int kLogOff = -2;

/// No display of any kind: a bridge that made its window here would abort.
QProcessEnvironment withoutDisplay(
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment()) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    return environment;
}

}  // namespace

class BridgeProgramTest : public QObject {
    Q_OBJECT

private slots:
    // --help and --version need no display; without one, that comes before anything else.
    void commandLineIsAnswered_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");  // a pattern for the whole of standard output
        QTest::addColumn<QString>("errors");  // a pattern for the whole of standard error
        const QString help =
            QStringLiteral(R"(^Usage: tolvane \[Qt options\]\n(.|\n)*--version.*)");
        const QString version = QStringLiteral(R"(^tolvane \d+\.\d+\.\d+\n$)");
        const QString none = QStringLiteral(R"(\A\z)");
        const QString noDisplay =
            QStringLiteral(R"(\Atolvane: no display to open the window on; to run without one: )"
                           R"(tolvane -platform offscreen\n\z)");
        QTest::newRow("help") << QStringList{"--help"} << 0 << help << none;
        QTest::newRow("version") << QStringList{"--version"} << 0 << version << none;
        QTest::newRow("Qt options before")
            << QStringList{"-platform", "offscreen", "--style=Fusion", "-reverse", "--version"} << 0
            << version << none;
        QTest::newRow("help wins over version")
            << QStringList{"--version", "--help"} << 0 << help << none;
        QTest::newRow("help among others") << QStringList{"--port", "--help"} << 0 << help << none;
        QTest::newRow("help before others") << QStringList{"--help", "x"} << 0 << help << none;
        QTest::newRow("version before others")
            << QStringList{"--version", "settings.conf"} << 0 << version << none;
#ifdef Q_OS_WIN
        QTest::newRow("a console's /?") << QStringList{"/?"} << 0 << help << none;
        QTest::newRow("-?") << QStringList{"-?"} << 0 << help << none;
#endif
        QTest::newRow("no display") << QStringList{} << 1 << none << noDisplay;
        QTest::newRow("no display comes first")
            << QStringList{"--port", "1377"} << 1 << none << noDisplay;
    }

    void commandLineIsAnswered() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(QString, errors);
#ifdef Q_OS_WIN
        if (status == 1) {
            QSKIP("Windows always has its desktop to open the window on");
        }
#endif
        ToolProcess bridge(QStringLiteral(TOLVANE_BRIDGE), arguments, withoutDisplay());
        QVERIFY(bridge.waitForExit());
        QVERIFY(bridge.exitedNormally());
        QCOMPARE(bridge.exitCode(), status);
        const QString printed = bridge.lines().join(QLatin1Char('\n')) +
                                (bridge.lines().isEmpty() ? QString() : QStringLiteral("\n"));
        QVERIFY2(QRegularExpression(output).match(printed).hasMatch(), qPrintable(printed));
        QVERIFY2(QRegularExpression(errors).match(bridge.errors()).hasMatch(),
                 qPrintable(bridge.errors()));
    }

    // The help names this platform's store, log and ways to end the bridge, and no other's.
    void helpNamesThisPlatformsStoreAndStops() {
#ifdef Q_OS_WIN
        const QStringList named{R"(HKEY_CURRENT_USER\Software\Tolvane\Tolvane, group Settings)",
                                "taskkill /IM tolvane.exe (without /F)", "tolvane-cli.exe",
                                R"(%LOCALAPPDATA%\Tolvane\tolvane.log)"};
        const QStringList unnamed{"XDG_CONFIG_HOME", "SIGTERM", "~/.config"};
#else
        const QStringList named{"$XDG_CONFIG_HOME/Tolvane/Tolvane.conf",
                                "~/.config/Tolvane/Tolvane.conf", "SIGTERM or Ctrl+C",
                                "$XDG_STATE_HOME/tolvane/tolvane.log"};
        const QStringList unnamed{"registry", "HKEY_CURRENT_USER", "taskkill", "tolvane-cli"};
#endif
        ToolProcess bridge(QStringLiteral(TOLVANE_BRIDGE), {"--help"}, withoutDisplay());
        QVERIFY(bridge.waitForExit());
        QCOMPARE(bridge.exitCode(), 0);
        const QString help = bridge.lines().join(QLatin1Char(' '));
        for (const QString& text : named) {
            QVERIFY2(help.contains(text), qPrintable(text + QStringLiteral(" is not in: ") + help));
        }
        for (const QString& text : unnamed) {
            QVERIFY2(!help.contains(text), qPrintable(text + QStringLiteral(" is in: ") + help));
        }
    }

    // Whatever Qt leaves is named on standard error, one line each, and the bridge
    // starts all the same: a launcher that passes a file name still opens the window.
    void unknownArgumentsAreNamedAndIgnored_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("an option of its own")
            << QStringList{"--port", "1377"}
            << QStringList{"tolvane: ignored argument: --port", "tolvane: ignored argument: 1377"};
        QTest::newRow("short help")
            << QStringList{"-h"} << QStringList{"tolvane: ignored argument: -h"};
        QTest::newRow("a file before Qt's own")
            << QStringList{"settings.conf", "-style", "Fusion"}
            << QStringList{"tolvane: ignored argument: settings.conf"};
        QTest::newRow("after Qt's own") << QStringList{"-style", "Fusion", "--x=1"}
                                        << QStringList{"tolvane: ignored argument: --x=1"};
        QTest::newRow("a path with blanks, whole")
            << QStringList{"C:/Recordings/run 1.csv"}
            << QStringList{"tolvane: ignored argument: C:/Recordings/run 1.csv"};
    }

    void unknownArgumentsAreNamedAndIgnored() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, told);
#ifdef Q_OS_WIN
        // A close request goes to a real window.
        arguments += QStringList{"-platform", "windows"};
#endif
        BridgeProcess bridge(false, arguments);
        QVERIFY(bridge.waitListening());
        QVERIFY(bridge.process().requestClose());
        QVERIFY(bridge.process().waitForExit());
        QVERIFY(bridge.process().exitedNormally());
        QCOMPARE(bridge.process().exitCode(), 0);
        const QStringList lines = bridge.process().errors().split(QLatin1Char('\n'));
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^tolvane: "))), told);
        // The log has them too, right after the start.
        QCOMPARE(bridge.logEvents().mid(1, told.size()), told);
    }

    // Two bridges that share a log: each line names the process that wrote it, so that
    // each bridge's lines, from its start to its stop, can be told apart.
    void linesOfTwoBridgesInOneLogAreToldApart() {
        const QTemporaryDir logHome;
        const auto sharedLog = [&](const QString&, QProcessEnvironment& environment) {
            environment.insert(QString::fromLatin1(log_file::kHome), logHome.path());
        };
#ifdef Q_OS_WIN
        // A close request goes to a real window.
        const QStringList arguments{"-platform", "windows"};
#else
        const QStringList arguments;
#endif
        // One after the other: on Windows the store is one for all, and each writes it.
        BridgeProcess first(false, arguments, sharedLog);
        QVERIFY(first.waitListening());
        BridgeProcess second(false, arguments, sharedLog);
        QVERIFY(second.waitListening());
        for (BridgeProcess* bridge : {&first, &second}) {
            QVERIFY(bridge->process().requestClose());
            QVERIFY(bridge->process().waitForExit());
        }
        static const QRegularExpression line(QStringLiteral(R"(^\S+ \[(\d+)\] (.*)$)"));
        QMap<QString, QStringList> byProcess;
        for (const QString& each : log_file::lines(log_file::path(logHome.path()))) {
            const QRegularExpressionMatch match = line.match(each);
            QVERIFY2(match.hasMatch(), qPrintable(each));
            byProcess[match.captured(1)] << match.captured(2);
        }
        QCOMPARE(byProcess.size(), 2);
        for (auto each = byProcess.cbegin(); each != byProcess.cend(); ++each) {
            const QRegularExpression started(
                QStringLiteral(R"(^started: tolvane \d+\.\d+\.\d+, process %1$)").arg(each.key()));
            QVERIFY2(started.match(each->first()).hasMatch(), qPrintable(each->first()));
            QCOMPARE(each->last(), QStringLiteral("stopped: exit status 0"));
        }
    }

    // What Qt itself says while the program starts is not held back.
    void qtsOwnStartUpWarningsReachStandardError() {
        BridgeProcess bridge(false, {"-style", "nosuchstyle"});
        const QString warning = QStringLiteral(
            "QApplication: invalid style override 'nosuchstyle' passed, ignoring it.");
        QVERIFY2(loopback::waitFor([&] { return bridge.process().errors().contains(warning); }),
                 qPrintable(bridge.process().errors()));
    }

    // A FIFO in place of the store or of its folder would hold a reader for ever:
    // start-up names what is in the way and goes on, and a stop signal is acted on.
    void storeInTheWayIsNamedAndNeverOpened_data() {
        QTest::addColumn<QString>("fifo");   // under the configuration folder
        QTest::addColumn<QString>("named");  // under the configuration folder, with its reason
        QTest::newRow("FIFO at the file") << "Tolvane/Tolvane.conf"
                                          << "Tolvane/Tolvane.conf is not a regular file";
        QTest::newRow("FIFO at the folder") << "Tolvane"
                                            << "Tolvane is not a folder";
    }

    void storeInTheWayIsNamedAndNeverOpened() {
        QFETCH(QString, fifo);
        QFETCH(QString, named);
#ifndef Q_OS_UNIX
        QSKIP("FIFOs are Unix's");
#else
        const QTemporaryDir config;
        QDir(config.path()).mkpath(QFileInfo(fifo).path());
        const QString path = config.filePath(fifo);
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QProcessEnvironment environment = withoutDisplay();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        ToolProcess bridge(QStringLiteral(TOLVANE_BRIDGE), {"-platform", "offscreen"}, environment);
        const QString line =
            QStringLiteral("tolvane: settings not read: %1/%2; going on as with an empty store")
                .arg(config.path(), named);
        QVERIFY2(loopback::waitFor([&] { return bridge.errors().contains(line); }),
                 qPrintable(bridge.errors()));
        QVERIFY(bridge.sendSignal(SIGTERM));
        QVERIFY(bridge.waitForExit());
        QCOMPARE(bridge.exitCode(), 0);
        QVERIFY(!QFileInfo(path).isFile());
#endif
    }

    // Only the user's own store is read: a FIFO where QSettings would look for the
    // organisation's or the system's settings never holds start-up.
    void fifoBesideTheStoreIsNeverRead_data() {
        QTest::addColumn<QString>("folder");  // XDG_CONFIG_HOME or XDG_CONFIG_DIRS
        QTest::addColumn<QString>("fifo");
        QTest::newRow("organisation's file") << "XDG_CONFIG_HOME"
                                             << "Tolvane.conf";
        QTest::newRow("system's file") << "XDG_CONFIG_DIRS"
                                       << "Tolvane/Tolvane.conf";
        QTest::newRow("system's organisation file") << "XDG_CONFIG_DIRS"
                                                    << "Tolvane.conf";
    }

    void fifoBesideTheStoreIsNeverRead() {
        QFETCH(QString, folder);
        QFETCH(QString, fifo);
#ifndef Q_OS_UNIX
        QSKIP("FIFOs are Unix's");
#else
        const QTemporaryDir system;
        bool placed = false;
        BridgeProcess bridge(
            false, {"-platform", "offscreen"},
            [&](const QString& configHome, QProcessEnvironment& environment) {
                environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), system.path());
                const QDir home(folder == QLatin1String("XDG_CONFIG_HOME") ? configHome
                                                                           : system.path());
                home.mkpath(QFileInfo(fifo).path());
                placed = ::mkfifo(QFile::encodeName(home.filePath(fifo)).constData(), 0600) == 0;
            });
        QVERIFY(placed);
        QVERIFY2(bridge.waitListening(), qPrintable(bridge.process().errors()));
        QVERIFY(bridge.process().sendSignal(SIGTERM));
        QVERIFY(bridge.process().waitForExit());
        QCOMPARE(bridge.process().exitCode(), 0);
#endif
    }

    // A stored value made for a reader that decodes it is the text it is, and the bridge
    // starts and listens. On Windows a value that is not a text (REG_SZ) is a stored
    // setting that cannot be used: the bridge says so and listens where the window's own
    // texts say, on port 1337 (the other tests that take it use the registry too, and
    // so never run beside this one there).
    void craftedStoredValueNeverKeepsTheBridgeFromListening_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("type");  // of the registry value; on Linux a line of the file
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("status");  // a pattern for the failure line, if one
        QTest::addColumn<QString>("error");   // on standard error, if anything
#ifdef Q_OS_WIN
        QTest::newRow("REG_BINARY Loss of 80,036 bytes holding lists 5,000 deep")
            << "Loss" << 3 << store_text::utf16Bytes(store_text::crafted::nestedLists(5000))
            << "^Stored Loss REG_BINARY not usable; later keys not read$"
            << R"(tolvane: start-up failed: stored Loss "REG_BINARY": not a text: only REG_SZ values are read)";
        QTest::newRow("REG_DWORD Port")
            << "Port" << 4 << QByteArray("\x05\0\0\0", 4)
            << "^Stored Port REG_DWORD not usable; later keys not read$"
            << R"(tolvane: start-up failed: stored Port "REG_DWORD": not a text: only REG_SZ values are read)";
        // The line shortens what stands in place of the text, to fit.
        QTest::newRow("REG_QWORD unoRetry, read after the seven settings")
            << "unoRetry" << 11 << QByteArray("\x05\0\0\0\0\0\0\0", 8)
            << "^Stored unoRetry .*not usable; later keys not read$"
            << R"(tolvane: start-up failed: stored unoRetry "REG_QWORD": not a text: only REG_SZ values are read)";
#else
        QTest::newRow("Loss: maps 40,000 deep")
            << "Loss" << 0 << store_text::crafted::nestedMaps(40000).line << QString() << QString();
        QTest::newRow("Loss: a string list of 2^31-1 items")
            << "Loss" << 0 << store_text::crafted::hugeStringList().line << QString() << QString();
#endif
    }

    void craftedStoredValueNeverKeepsTheBridgeFromListening() {
        QFETCH(QString, key);
        QFETCH(int, type);
        QFETCH(QByteArray, value);
        QFETCH(QString, status);
        QFETCH(QString, error);
        const quint16 designTimePort = 1337;
        if (!status.isEmpty() && !loopback::portIsFree(designTimePort)) {
            QSKIP("another program holds port 1337");
        }
        bool placed = false;
        BridgeProcess bridge(false, {}, [&](const QString& configHome, QProcessEnvironment&) {
#ifdef Q_OS_WIN
            Q_UNUSED(configHome);
            placed = store_text::writeRegistryValue(key, static_cast<DWORD>(type), value);
#else
            Q_UNUSED(type);
            QFile file(store_text::filePath(configHome));
            placed = file.open(QIODevice::Append) &&
                     file.write(key.toLatin1() + '=' + value + '\n') > value.size();
#endif
        });
        QVERIFY(placed);
        if (status.isEmpty()) {
            QVERIFY2(bridge.waitListening(), qPrintable(bridge.process().errors()));
            return;
        }
        QVERIFY2(loopback::waitFor(
                     [&] { return bridge.process().errors().contains(error + QLatin1Char('\n')); }),
                 qPrintable(bridge.process().errors()));
        const QRegularExpression logged(QStringLiteral("^status line: ") + status.mid(1));
        QVERIFY(loopback::waitFor([&] { return !bridge.logEvents().filter(logged).isEmpty(); }));
        // The bridge's own listener, which tells of the host it takes.
        QTcpSocket host;
        QVERIFY(loopback::waitFor([&] {
            host.abort();
            host.connectToHost(loopback::kAddress, designTimePort);
            return host.waitForConnected(loopback::kWaitMs);
        }));
        QVERIFY(loopback::waitFor([&] {
            return bridge.logEvents().contains(QStringLiteral("host 127.0.0.1 connected"));
        }));
    }

    // A stop signal, a close request from outside or the end of the session ends the
    // bridge as closing its window does: status 0, nothing saved.
    void stopRequestsEndTheBridgeAsClosingItsWindow_data() {
        QTest::addColumn<int>("way");
#ifdef Q_OS_WIN
        QTest::newRow("close request (WM_CLOSE)") << int{kCloseRequest};
        QTest::newRow("log-off (WM_QUERYENDSESSION, WM_ENDSESSION)") << int{kLogOff};
#else
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
#endif
    }

    void stopRequestsEndTheBridgeAsClosingItsWindow() {
        QFETCH(int, way);
#ifdef Q_OS_WIN
        // Close requests and the end of the session go to the bridge's window: a real one.
        BridgeProcess bridge(false, {"-style", "Fusion", "-platform", "windows"});
#else
        BridgeProcess bridge(false, {"-style", "Fusion"});
#endif
        QVERIFY(bridge.waitListening());
        const QByteArray stored = bridge.storeText();
        QTcpSocket host;
        host.connectToHost(loopback::kAddress, bridge.hostPort);
        QVERIFY(host.waitForConnected(loopback::kWaitMs));
        QVERIFY(loopback::waitFor([&] {
            return bridge.logEvents().contains(QStringLiteral("host 127.0.0.1 connected"));
        }));
        if (way == kCloseRequest) {
            QVERIFY(bridge.process().requestClose());
        } else if (way == kLogOff) {
            QVERIFY(bridge.process().endSession());
        } else {
            QVERIFY(bridge.process().sendSignal(way));
        }
        QVERIFY(bridge.process().waitForExit());
        QVERIFY(bridge.process().exitedNormally());
        QCOMPARE(bridge.process().exitCode(), 0);
        QCOMPARE(bridge.storeText(), stored);
        // The log tells that it ran, and that it ended as asked (the probe of waitListening
        // was a host too).
        const QStringList events = bridge.logEvents();
        QVERIFY2(events.size() >= 3, qPrintable(events.join(QLatin1Char('\n'))));
        QVERIFY2(
            QRegularExpression(QStringLiteral(R"(^started: tolvane \d+\.\d+\.\d+, process \d+$)"))
                .match(events.first())
                .hasMatch(),
            qPrintable(events.first()));
        QCOMPARE(events.last(), QStringLiteral("stopped: exit status 0"));
    }

    // What the bridge says on standard error before it starts goes into its log too.
    // The line for a missing display is logged, though no window ever opened.
    void linesBeforeTheStartAreLogged() {
#ifdef Q_OS_WIN
        QSKIP("Windows always has its desktop");
#else
        BridgeProcess bridge(false, {}, [](const QString&, QProcessEnvironment& environment) {
            environment = withoutDisplay(environment);
        });
        QVERIFY(bridge.process().waitForExit());
        QCOMPARE(bridge.logEvents(),
                 QStringList{"tolvane: no display to open the window on; to run without one: "
                             "tolvane -platform offscreen"});
#endif
    }

    void windowsCarryTheDesktopEntrysIcon() {
        applyDesktopIdentity();
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("tolvane"));
        for (const int side : {16, 32, 48, 256}) {
            const QImage drawn = QGuiApplication::windowIcon().pixmap(side).toImage();
            QCOMPARE(drawn.size(), QSize(side, side));
            // Transparent corners round a filled middle: the picture, not an empty square.
            QCOMPARE(qAlpha(drawn.pixel(0, 0)), 0);
            QCOMPARE(qAlpha(drawn.pixel(side / 2, side / 2)), 255);
        }
    }
};

QTEST_MAIN(BridgeProgramTest)
#include "bridge_program_test.moc"
