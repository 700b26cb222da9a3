#include "core/settings_store.h"
#include "core/errors.h"
#include "support/temp_settings.h"

#include <QProcess>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// The message of what the call raises; empty when it raises nothing.
template <typename Error, typename Call>
QString raisedBy(Call call) {
    try {
        call();
    } catch (const Error& failure) {
        return QString::fromStdString(failure.what());
    }
    return {};
}

}  // namespace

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
    // Nothing in a value is decoded as anything else: the forms QSettings gives other
    // values read as texts, a crafted one included; only the INI file's own quotes and
    // escapes are undone, and the doubled '@' that keeps a text from reading as such a form.
    void readGivesTheTextAsWritten_data() {
        QTest::addColumn<QByteArray>("value");  // of the key Port, or no line for it
        QTest::addColumn<QString>("read");

        QTest::newRow("absent key") << QByteArray() << "default";
        QTest::newRow("empty value") << QByteArray("") << "";
        QTest::newRow("quoted blank") << QByteArray(R"(" 1377")") << " 1377";
        QTest::newRow("blanks round an unquoted text") << QByteArray("  1377 \t") << "1377";
        QTest::newRow("unquoted comma") << QByteArray("3,000") << "3,000";
        QTest::newRow("unquoted comma and blank") << QByteArray("3, 000") << "3, 000";
        QTest::newRow("quoted comma") << QByteArray(R"("3,000")") << "3,000";
        QTest::newRow("word") << QByteArray("True") << "True";
        QTest::newRow("escapes") << QByteArray(R"("a\"b\\c\td\x41\101")") << "a\"b\\c\tdAA";
        QTest::newRow("UTF-8") << QByteArray("h\xc3\xa9") << "h\u00e9";
        QTest::newRow("doubled @") << QByteArray("@@x") << "@x";
        QTest::newRow("one @") << QByteArray("@x") << "@x";
        QTest::newRow("byte array form") << QByteArray("@ByteArray(abc)") << "@ByteArray(abc)";
        QTest::newRow("invalid form") << QByteArray("@Invalid()") << "@Invalid()";
        QTest::newRow("rectangle form") << QByteArray("@Rect(1 2 3 4)") << "@Rect(1 2 3 4)";
        QTest::newRow("string form")
            << QByteArray(R"(@String(a\0b))") << QString::fromLatin1("@String(a\0b)", 12);
        const store_text::crafted::Value deep = store_text::crafted::nestedMaps(40000);
        QTest::newRow("maps 40,000 deep") << deep.line << deep.text;
        const store_text::crafted::Value list = store_text::crafted::hugeStringList();
        QTest::newRow("string list of 2^31-1 items") << list.line << list.text;
        QTest::newRow("1 MiB") << QByteArray(1 << 20, '7') << QString(1 << 20, u'7');
    }

    void readGivesTheTextAsWritten() {
        QFETCH(QByteArray, value);
        QFETCH(QString, read);
#ifdef Q_OS_WIN
        if (read.contains(QChar::Null)) {
            QSKIP("a text of the registry (REG_SZ) ends at its first NUL");
        }
#endif
        TempSettings settings;
        settings.writeFile("[Other]\nPort=5\n[Settings]\nIP=1.2.3.4\n" +
                           (value.isNull() ? QByteArray() : "Port=" + value + '\n') + "BW=9\n");
        UserSettingsStore store;
        QCOMPARE(store.read(QStringLiteral("Port"), QStringLiteral("default")), read);
        // The keys around it read as ever.
        QCOMPARE(store.read(QStringLiteral("BW"), QString()), QStringLiteral("9"));
    }

    // The file holds what QSettings' own INI format writes for each text, and each
    // reads back as it was.
    void writtenTextsComeBackExactly_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("leading blank") << " 1377" << QByteArray(R"(Port=" 1377")");
        QTest::newRow("trailing blank") << "1377 " << QByteArray(R"(Port="1377 ")");
        QTest::newRow("comma") << "3,000" << QByteArray(R"(Port="3,000")");
        QTest::newRow("semicolon, equals") << "a;b=c" << QByteArray(R"(Port="a;b=c")");
        QTest::newRow("empty") << "" << QByteArray("Port=");
        QTest::newRow("quote, backslash, tab") << "a\"b\\c\td" << QByteArray(R"(Port=a\"b\\c\td)");
        QTest::newRow("control byte, then a digit") << QString::fromLatin1(
                                                           "\x01"
                                                           "2")
                                                    << QByteArray(R"(Port=\x1\x32)");
        QTest::newRow("UTF-8") << "h\u00e9\u20ac" << QByteArray("Port=h\xc3\xa9\xe2\x82\xac");
        QTest::newRow("@") << "@x" << QByteArray("Port=@@x");
        QTest::newRow("@@") << "@@x" << QByteArray("Port=@@@x");
        QTest::newRow("a form's text") << "@Variant(x)" << QByteArray("Port=@@Variant(x)");
    }

    void writtenTextsComeBackExactly() {
        QFETCH(QString, text);
        QFETCH(QByteArray, line);
        TempSettings settings;
        UserSettingsStore store;
        store.write(QStringLiteral("Port"), text);
        store.write(QStringLiteral("BW"), QStringLiteral(" 3000"));
        QCOMPARE(store.read(QStringLiteral("Port"), QString()), text);
        QCOMPARE(settings.fileText(), "[Settings]\nBW=\" 3000\"\n" + line + '\n');
    }

    // A write lays the whole file out anew, as QSettings' own INI format does: groups
    // and keys in the order of their names, comments and blank lines dropped.
    void writeLaysOutAHandWrittenFileAsQSettingsDoes() {
        TempSettings settings;
        settings.writeFile("; by hand\n[Zeta]\nb=1\n\n[Settings]\nunoIP=x\nPort=1\n[Alpha]\nq=2\n");
        UserSettingsStore().write(QStringLiteral("Loss"), QStringLiteral("2"));
        QCOMPARE(
            settings.fileText(),
            QByteArray("[Alpha]\nq=2\n\n[Settings]\nLoss=2\nPort=1\nunoIP=x\n\n[Zeta]\nb=1\n"));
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
        QCOMPARE(
            raisedBy<StoreError>([&] { store.write(QStringLiteral("Loss"), QStringLiteral("1")); }),
            error.arg(settings.configHome()));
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
        const QString raised = raisedBy<StoreError>([] {
            UserSettingsStore store;
            store.write(QStringLiteral("Loss"), QStringLiteral("1"));
        });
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

    // A registry value that is not a text is a stored setting that cannot be used,
    // named by its type; the texts beside it read as ever.
    void valueThatIsNotATextCannotBeUsed_data() {
        QTest::addColumn<int>("type");  // as the registry numbers them
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("error");
        QTest::newRow("REG_BINARY holding a form's text, 80,036 bytes")
            << 3 << store_text::utf16Bytes(store_text::crafted::nestedLists(5000))
            << R"(stored Loss "REG_BINARY": not a text: only REG_SZ values are read)";
        QTest::newRow("REG_DWORD")
            << 4 << QByteArray("\x05\0\0\0", 4)
            << R"(stored Loss "REG_DWORD": not a text: only REG_SZ values are read)";
        // "3" and "000", each ended by a NUL, then the NUL that ends them all.
        QTest::newRow("REG_MULTI_SZ")
            << 7
            << store_text::utf16Bytes(QStringLiteral("3") + QChar::Null + QStringLiteral("000") +
                                      QChar::Null + QChar::Null)
            << R"(stored Loss "REG_MULTI_SZ": not a text: only REG_SZ values are read)";
        QTest::newRow("REG_EXPAND_SZ")
            << 2 << store_text::utf16Bytes(QStringLiteral("1") + QChar::Null)
            << R"(stored Loss "REG_EXPAND_SZ": not a text: only REG_SZ values are read)";
        QTest::newRow("REG_QWORD")
            << 11 << QByteArray("\x05\0\0\0\0\0\0\0", 8)
            << R"(stored Loss "REG_QWORD": not a text: only REG_SZ values are read)";
        QTest::newRow("REG_NONE")
            << 0 << QByteArray()
            << R"(stored Loss "REG_NONE": not a text: only REG_SZ values are read)";
    }

    void valueThatIsNotATextCannotBeUsed() {
#ifndef Q_OS_WIN
        QSKIP("only the registry holds values of other types");
#else
        QFETCH(int, type);
        QFETCH(QByteArray, data);
        QFETCH(QString, error);
        TempSettings settings;
        settings.writeFile("[Settings]\nPort=\" 1377\"\n");
        QVERIFY(
            store_text::writeRegistryValue(QStringLiteral("Loss"), static_cast<DWORD>(type), data));
        UserSettingsStore store;
        QCOMPARE(raisedBy<StoredSettingError>(
                     [&] { store.read(QStringLiteral("Loss"), QStringLiteral("0")); }),
                 error);
        QCOMPARE(store.read(QStringLiteral("Port"), QString()), QStringLiteral(" 1377"));
#endif
    }
};

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "settings_store_test.moc"
