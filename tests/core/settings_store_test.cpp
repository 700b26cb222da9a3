#include "core/settings_store.h"
#include "core/errors.h"
#include "support/temp_settings.h"

#include <QProcess>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#ifdef Q_OS_UNIX
#include <sys/resource.h>

#include <csignal>

namespace {

const QFileDevice::Permissions kOwnerAll =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
const QFileDevice::Permissions kOwnerReadOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;

// One way to make the store refuse writes, undone by mend() or at the end.
class StoreRefusal {
public:
    StoreRefusal(const TempSettings& settings, const QString& way)
        : m_settings(settings), m_way(way) {
        if (way == QLatin1String("folder at the file")) {
            m_made = settings.blockFile();
        } else if (way == QLatin1String("file at the folder")) {
            m_made = settings.blockFolder();
        } else if (way == QLatin1String("read-only file")) {
            settings.writeFile("[Settings]\n");
            m_made = settings.makeReadOnly();
        } else if (way == QLatin1String("read-only folder")) {
            settings.writeFile("[Settings]\n");
            m_made = QFile::setPermissions(settings.folderPath(), kOwnerReadOnly);
        } else if (way == QLatin1String("read-only configuration folder")) {
            m_made = QFile::setPermissions(settings.configHome(), kOwnerReadOnly);
        } else if (way == QLatin1String("size limit")) {
            // Past the limit a write fails with EFBIG, once the signal is ignored.
            m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &m_limit);
            const rlimit none{0, m_limit.rlim_max};
            m_made = ::setrlimit(RLIMIT_FSIZE, &none) == 0;
        }
    }
    ~StoreRefusal() { mend(); }
    StoreRefusal(const StoreRefusal&) = delete;
    StoreRefusal& operator=(const StoreRefusal&) = delete;

    bool made() const { return m_made; }

    void mend() {
        if (!m_made) {
            return;
        }
        m_made = false;
        if (m_way == QLatin1String("size limit")) {
            ::setrlimit(RLIMIT_FSIZE, &m_limit);
            std::signal(SIGXFSZ, m_previousHandler);
        } else if (m_way == QLatin1String("read-only folder")) {
            QFile::setPermissions(m_settings.folderPath(), kOwnerAll);
        } else if (m_way == QLatin1String("read-only configuration folder")) {
            QFile::setPermissions(m_settings.configHome(), kOwnerAll);
        } else {
            m_settings.removeFile();
        }
    }

private:
    const TempSettings& m_settings;
    const QString m_way;
    bool m_made = false;
    rlimit m_limit{};
    void (*m_previousHandler)(int) = SIG_DFL;
};

}  // namespace
#endif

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

    // Qt serves an INI file it has read until its size or time of change differs: every
    // text written by hand reads back, however soon after the last and of the same size.
    void handWrittenTextsReadBackAtOnce() {
        TempSettings settings;
        UserSettingsStore store;
        for (int port = 10000; port < 10050; ++port) {
            settings.writeFile("[Settings]\nPort=" + QByteArray::number(port) + '\n');
            QCOMPARE(store.read(QStringLiteral("Port"), QString()), QString::number(port));
        }
    }

    // Reading an empty store, or asking whether it can be read, makes nothing.
    void readingMakesNothing() {
        TempSettings settings;
        UserSettingsStore store;
        QVERIFY(!store.readProblem());
        QCOMPARE(store.read(QStringLiteral("Port"), QStringLiteral("1377")),
                 QStringLiteral("1377"));
        QVERIFY(!settings.madeAnything());
    }

    // Each way the store refuses a write is named in one line, with the path of what is in
    // the way; once it is mended the store takes writes again.
    void refusedWriteNamesItsCause_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("error");  // %1 the configuration folder
        QTest::newRow("folder at the file")
            << "folder at the file"
            << "the settings store %1/Tolvane/Tolvane.conf is a folder: Loss not written";
        QTest::newRow("file at the folder")
            << "file at the folder"
            << "the settings store %1/Tolvane is not a folder: Loss not written";
        QTest::newRow("read-only file")
            << "read-only file"
            << "the settings store %1/Tolvane/Tolvane.conf is not writable: Loss not written";
        QTest::newRow("read-only folder")
            << "read-only folder"
            << "the settings store %1/Tolvane is not writable: Loss not written";
        QTest::newRow("read-only configuration folder, no store folder")
            << "read-only configuration folder"
            << "the settings store %1 is not writable: Loss not written";
        QTest::newRow("files above the process's size limit")
            << "size limit"
            << "the settings store %1/Tolvane/Tolvane.conf could not be written (File too large): "
               "Loss not written";
    }

    void refusedWriteNamesItsCause() {
        QFETCH(QString, way);
        QFETCH(QString, error);
#ifdef Q_OS_WIN
        QSKIP("the store is the registry: the tests cannot make it refuse a write");
#else
        if (way.startsWith(QLatin1String("read-only"))) {
            REQUIRE_FILE_PERMISSIONS();
        }
        TempSettings settings;
        StoreRefusal refusal(settings, way);
        QVERIFY(refusal.made());
        UserSettingsStore store;
        QString raised;
        try {
            store.write(QStringLiteral("Loss"), QStringLiteral("1"));
        } catch (const StoreError& failure) {
            raised = QString::fromStdString(failure.what());
        }
        QCOMPARE(raised, error.arg(settings.configHome()));
        refusal.mend();
        store.write(QStringLiteral("IP"), QStringLiteral("127.0.0.9"));
        QVERIFY(settings.fileText().contains("IP=127.0.0.9"));
#endif
    }

    // The registry's refusal is named with its own reason: here the store's key is
    // volatile, so no lasting key for the settings can be made under it. Once it is gone
    // the store takes writes again.
    void refusedRegistryWriteNamesItsCause() {
#ifndef Q_OS_WIN
        QSKIP("the registry is the store on Windows only");
#else
        TempSettings settings;
        HKEY key = nullptr;
        QCOMPARE(RegCreateKeyExW(HKEY_CURRENT_USER, LR"(Software\Tolvane\Tolvane)", 0, nullptr,
                                 REG_OPTION_VOLATILE, KEY_WRITE, nullptr, &key, nullptr),
                 LONG{ERROR_SUCCESS});
        RegCloseKey(key);
        QString raised;
        {
            UserSettingsStore store;
            try {
                store.write(QStringLiteral("Loss"), QStringLiteral("1"));
            } catch (const StoreError& failure) {
                raised = QString::fromStdString(failure.what());
            }
        }
        // The reason in the system's words: Wine's differ from Windows' own.
        wchar_t reason[256] = {};
        QVERIFY(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               ERROR_CHILD_MUST_BE_VOLATILE, 0, reason, 256, nullptr) > 0);
        QCOMPARE(raised,
                 QStringLiteral(R"(the settings store HKEY_CURRENT_USER\Software\Tolvane\Tolvane )"
                                R"(could not be written (%1): Loss not written)")
                     .arg(QString::fromWCharArray(reason).trimmed()));
        store_text::clear();
        UserSettingsStore store;
        store.write(QStringLiteral("IP"), QStringLiteral("127.0.0.9"));
        QVERIFY(settings.fileText().contains("IP=127.0.0.9"));
#endif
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
