#include "core/settings_store.h"
#include "core/errors.h"
#include "support/temp_settings.h"

#include <QProcess>
#include <QtTest>

class SettingsStoreTest : public QObject {
    Q_OBJECT

private slots:
    void readGivesTheTextAsWritten_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("read");

        QTest::newRow("absent key") << QByteArray("[Settings]\nIP=1.2.3.4\n") << "default";
        QTest::newRow("other section") << QByteArray("[Other]\nPort=5\n") << "default";
        QTest::newRow("empty value") << QByteArray("[Settings]\nPort=\n") << "";
        QTest::newRow("quoted blank") << QByteArray("[Settings]\nPort=\" 1377\"\n") << " 1377";
        QTest::newRow("unquoted comma") << QByteArray("[Settings]\nPort=3,000\n") << "3,000";
        QTest::newRow("word") << QByteArray("[Settings]\nPort=True\n") << "True";
    }

    void readGivesTheTextAsWritten() {
        QFETCH(QByteArray, file);
        QFETCH(QString, read);
        TempSettings settings;
        settings.writeFile(file);
        QCOMPARE(UserSettingsStore().read(QStringLiteral("Port"), QStringLiteral("default")), read);
    }

    void writtenTextsComeBackExactly() {
        TempSettings settings;
        UserSettingsStore store;
        store.write(QStringLiteral("Port"), QStringLiteral(" 1377"));
        store.write(QStringLiteral("BW"), QStringLiteral("3,000"));
        QCOMPARE(store.read(QStringLiteral("Port"), QString()), QStringLiteral(" 1377"));
        QCOMPARE(store.read(QStringLiteral("BW"), QString()), QStringLiteral("3,000"));
        QCOMPARE(settings.fileText(), QByteArray("[Settings]\nBW=\"3,000\"\nPort=\" 1377\"\n"));
    }

    void refusedWriteRaisesUntilTheStoreTakesWritesAgain() {
        TempSettings settings;
        UserSettingsStore store;
        BLOCK_STORE_OR_SKIP(settings);
        QVERIFY_THROWS_EXCEPTION(StoreError,
                                 store.write(QStringLiteral("Loss"), QStringLiteral("1")));
        settings.unblockFile();
        store.write(QStringLiteral("IP"), QStringLiteral("127.0.0.9"));
        QVERIFY(settings.fileText().contains("IP=127.0.0.9"));
    }

    // On Windows the store is the user's registry key: REG_SZ values holding the texts
    // exactly, as `reg query` lists them to an operator.
    void windowsKeepsTheTextsInTheUsersRegistryKey() {
#ifndef Q_OS_WIN
        QSKIP("the registry is the store on Windows only");
#else
        TempSettings settings;
        UserSettingsStore store;
        store.write(QStringLiteral("Port"), QStringLiteral(" 1377"));
        store.write(QStringLiteral("useDBm"), QStringLiteral("True"));
        QProcess reg;
        reg.start(
            QStringLiteral("reg"),
            {QStringLiteral("query"), QStringLiteral(R"(HKCU\Software\Tolvane\Tolvane\Settings)")});
        QVERIFY(reg.waitForFinished());
        QCOMPARE(reg.exitCode(), 0);
        const QString listed = QString::fromLocal8Bit(reg.readAllStandardOutput());
        for (const char* line :
             {"    Port    REG_SZ     1377\r\n", "    useDBm    REG_SZ    True\r\n"}) {
            QVERIFY2(listed.contains(QLatin1String(line)), qPrintable(listed));
        }
#endif
    }
};

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "settings_store_test.moc"
