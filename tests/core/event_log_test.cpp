#include "core/event_log.h"
#include "support/temp_log.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimeZone>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A time stamp of 25 characters, a blank, the number in six and these, a line end: 1 KiB.
const QString kKibiLine = QString(991, QLatin1Char('x'));

void writeNumbered(EventLog& log, int from, int to) {
    for (int number = from; number <= to; ++number) {
        log.write(QStringLiteral("%1 ").arg(number, 5) + kKibiLine);
    }
}

QString firstEventNumber(const QString& file) {
    const QStringList events = log_file::events(file);
    return events.isEmpty() ? QString() : events.first().left(5).trimmed();
}

// Sets an environment variable for the life of the object, or unsets it.
class Variable {
public:
    Variable(const char* name, const QByteArray* value) : m_name(name) {
        if (qEnvironmentVariableIsSet(name)) {
            m_previous = qgetenv(name);
        }
        if (value != nullptr) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }
    ~Variable() {
        if (m_previous) {
            qputenv(m_name, *m_previous);
        } else {
            qunsetenv(m_name);
        }
    }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_previous;
};

}  // namespace

class EventLogTest : public QObject {
    Q_OBJECT

private slots:
    void timeStampIsLocalTimeWithItsOffset_data() {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("line");
        const QDate day(2026, 12, 19);
        QTest::newRow("an hour ahead")
            << QDateTime(day, QTime(3, 4, 5), QTimeZone(3600)) << "2026-12-19T03:04:05+01:00 up";
        QTest::newRow("half hours behind")
            << QDateTime(day, QTime(23, 59, 59, 999), QTimeZone(-(3 * 3600 + 1800)))
            << "2026-12-19T23:59:59-03:30 up";
        QTest::newRow("on UTC") << QDateTime(day, QTime(0, 0), QTimeZone(0))
                                << "2026-12-19T00:00:00+00:00 up";
        QTest::newRow("far ahead") << QDateTime(day, QTime(12, 0), QTimeZone(14 * 3600))
                                   << "2026-12-19T12:00:00+14:00 up";
    }

    void timeStampIsLocalTimeWithItsOffset() {
        QFETCH(QDateTime, when);
        QFETCH(QString, line);
        QCOMPARE(EventLog::lineOf(when, QStringLiteral("up")), line);
    }

    // Each line is the local time of its writing, to the second, with the UTC offset
    // then in force.
    void writtenLineCarriesTheTimeOfWriting() {
        const TempLog temp;
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        logEvent(QStringLiteral("started: é"));
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        const QStringList lines = log_file::lines(temp.path());
        QCOMPARE(lines.size(), 1);
        const QRegularExpressionMatch stamp =
            QRegularExpression(QStringLiteral(R"(^(\S+) started: é$)")).match(lines.first());
        QVERIFY2(stamp.hasMatch(), qPrintable(lines.first()));
        const QDateTime written = QDateTime::fromString(stamp.captured(1), Qt::ISODate);
        QVERIFY(written.isValid());
        QVERIFY2(written >= before.addMSecs(-before.time().msec()) && written <= after,
                 qPrintable(stamp.captured(1)));
        QCOMPARE(written.offsetFromUtc(), QDateTime::currentDateTime().offsetFromUtc());
    }

    void userLogIsWhereUsersLook() {
#ifdef Q_OS_WIN
        const QByteArray local = "C:/Users/operator/AppData/Local";
        const Variable home("LOCALAPPDATA", &local);
        QCOMPARE(EventLog::userPath(),
                 QStringLiteral("C:/Users/operator/AppData/Local/Tolvane/tolvane.log"));
#else
        const QByteArray userHome = "/home/operator";
        const Variable home("HOME", &userHome);
        const QByteArray state = "/var/tmp/operator-state";
        {
            const Variable set("XDG_STATE_HOME", &state);
            QCOMPARE(EventLog::userPath(), QStringLiteral("/var/tmp/operator-state/tolvane/tolvane.log"));
        }
        const QByteArray relative = "state";
        for (const QByteArray* value : {static_cast<const QByteArray*>(nullptr), &relative}) {
            const Variable unset("XDG_STATE_HOME", value);
            QCOMPARE(EventLog::userPath(),
                     QStringLiteral("/home/operator/.local/state/tolvane/tolvane.log"));
        }
#endif
    }

    // The file grows to the bound and no further; then it is the one older file.
    void rotatesAtTheBoundKeepingOneOlderFile() {
        const TempLog temp;
        EventLog log(temp.path());
        const QString older = temp.path() + QStringLiteral(".1");
        writeNumbered(log, 1, 1024);
        QCOMPARE(QFileInfo(temp.path()).size(), 1048576);
        QVERIFY(!QFileInfo::exists(older));

        writeNumbered(log, 1025, 1025);
        QCOMPARE(QFileInfo(older).size(), 1048576);
        QCOMPARE(firstEventNumber(older), QStringLiteral("1"));
        QCOMPARE(QFileInfo(temp.path()).size(), 1024);
        QCOMPARE(firstEventNumber(temp.path()), QStringLiteral("1025"));

        writeNumbered(log, 1026, 2049);
        QCOMPARE(firstEventNumber(older), QStringLiteral("1025"));
        QCOMPARE(log_file::events(older).size(), 1024);
        QCOMPARE(firstEventNumber(temp.path()), QStringLiteral("2049"));
        QCOMPARE(QDir(temp.folderPath()).entryList(QDir::Files).size(), 2);
    }

    // Where the older file cannot be made, the log starts afresh: the bound holds.
    void boundHoldsWhenTheOlderFileCannotBeMade() {
        const TempLog temp;
        QVERIFY(QDir(temp.home()).mkpath(QStringLiteral("%1/tolvane.log.1/kept").arg(log_file::kFolder)));
        EventLog log(temp.path());
        writeNumbered(log, 1, 1025);
        QCOMPARE(QFileInfo(temp.path()).size(), 1024);
        QCOMPARE(firstEventNumber(temp.path()), QStringLiteral("1025"));
        QVERIFY(QFileInfo::exists(temp.path() + QStringLiteral(".1/kept")));
    }

    // What stands in the log's way is left as it is, and the writer goes on at once:
    // a FIFO, opened, would hold it until something read at the other end.
    void unwritableLogIsDoneWithout_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder at the file") << "folder";
        QTest::newRow("file at the folder") << "file at the folder";
#ifdef Q_OS_UNIX
        QTest::newRow("FIFO at the file") << "FIFO";
        QTest::newRow("FIFO at the folder") << "FIFO at the folder";
#endif
    }

    void unwritableLogIsDoneWithout() {
        QFETCH(QString, kind);
        const TempLog temp;
        QDir home(temp.home());
        const bool atTheFolder = kind.endsWith(QLatin1String("at the folder"));
        const QString blocked = atTheFolder ? temp.folderPath() : temp.path();
        if (kind == QLatin1String("folder")) {
            QVERIFY(home.mkpath(blocked));
        } else if (kind == QLatin1String("file at the folder")) {
            QFile file(blocked);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a folder\n");
        } else {
#ifdef Q_OS_UNIX
            QVERIFY(home.mkpath(QFileInfo(blocked).path()));
            QCOMPARE(::mkfifo(QFile::encodeName(blocked).constData(), 0600), 0);
#endif
        }
        const QFileInfo before(blocked);
        for (int line = 0; line < 3; ++line) {
            logEvent(QStringLiteral("stopped: exit status 0"));
        }
        writeErrorLine("tolvane: Apply click failed");
        const QFileInfo after(blocked);
        QVERIFY(after.exists());
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.isFile(), before.isFile());
        QCOMPARE(after.size(), before.size());
        QVERIFY(!QFileInfo(temp.path()).isFile());
    }

    // Root writes any file: this runs again as nobody in its _unprivileged entry.
    void readOnlyLogIsLeftAsItIs() {
#ifdef Q_OS_WIN
        QSKIP("a read-only file is a file permission of Unix's here");
#else
        if (::geteuid() == 0) {
            QSKIP("root passes every file permission: the _unprivileged entry runs this as nobody");
        }
        const TempLog temp;
        logEvent(QStringLiteral("started"));
        QVERIFY(QFile::setPermissions(temp.path(), QFileDevice::ReadOwner));
        logEvent(QStringLiteral("stopped"));
        QCOMPARE(temp.events(), QStringList{QStringLiteral("started")});
#endif
    }

    // Every line on standard error goes into the log too, as it is.
    void standardErrorLinesAreLogged() {
        const TempLog temp;
        writeErrorLine("tolvane: Apply click failed: cannot bind 127.0.0.1:1377");
        writeErrorLine("see tolvane --help");
        QCOMPARE(temp.events(),
                 (QStringList{"tolvane: Apply click failed: cannot bind 127.0.0.1:1377",
                              "see tolvane --help"}));
    }
};

QTEST_GUILESS_MAIN(EventLogTest)
#include "event_log_test.moc"
