#include "app/desktop_identity.h"
#include "tools/bridge_process.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QTcpSocket>
#include <QTest>

#include <csignal>

namespace {

// Ways to end the bridge besides the stop signals, which keep their own numbers.
constexpr int kCloseRequest = -1;
constexpr int kLogOff = -2;

/// No display of any kind: a bridge that made its window here would abort.
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    return environment;
}

}  // namespace

class BridgeProgramTest : public QObject {
    Q_OBJECT

private slots:
    void commandLineIsAnsweredWithoutADisplay_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");  // a pattern for the whole of standard output
        QTest::addColumn<QString>("errors");  // a pattern for the first line of standard error
        const QString help =
            QStringLiteral(R"(^Usage: tolvane \[Qt options\]\n(.|\n)*--version.*)");
        const QString version = QStringLiteral(R"(^tolvane \d+\.\d+\.\d+\n$)");
        QTest::newRow("help") << QStringList{"--help"} << 0 << help << "^$";
        QTest::newRow("version") << QStringList{"--version"} << 0 << version << "^$";
        QTest::newRow("Qt options before")
            << QStringList{"-platform", "offscreen", "--style=Fusion", "-reverse", "--version"} << 0
            << version << "^$";
        QTest::newRow("help wins over version")
            << QStringList{"--version", "--help"} << 0 << help << "^$";
        QTest::newRow("an option of its own") << QStringList{"--port", "1377"} << 2 << "^$"
                                              << "^tolvane: unknown option: --port$";
        QTest::newRow("short help") << QStringList{"-h"} << 2 << "^$"
                                    << "^tolvane: unknown option: -h$";
        QTest::newRow("a file") << QStringList{"settings.conf"} << 2 << "^$"
                                << "^tolvane: unexpected argument: settings.conf$";
        QTest::newRow("a value for a switch") << QStringList{"-reverse=yes"} << 2 << "^$"
                                              << "^tolvane: unknown option: -reverse=yes$";
        QTest::newRow("a Qt option without its value")
            << QStringList{"--help", "-style"} << 2 << "^$"
            << "^tolvane: missing value after: -style$";
    }

    void commandLineIsAnsweredWithoutADisplay() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(QString, errors);
        ToolProcess bridge(QStringLiteral(TOLVANE_BRIDGE), arguments, withoutDisplay());
        QVERIFY(bridge.waitForExit());
        QVERIFY(bridge.exitedNormally());
        QCOMPARE(bridge.exitCode(), status);
        const QString printed = bridge.lines().join(QLatin1Char('\n')) +
                                (bridge.lines().isEmpty() ? QString() : QStringLiteral("\n"));
        QVERIFY2(QRegularExpression(output).match(printed).hasMatch(), qPrintable(printed));
        const QString firstError = bridge.errors().section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(QRegularExpression(errors).match(firstError).hasMatch(),
                 qPrintable(bridge.errors()));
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
