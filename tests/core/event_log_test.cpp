#include "core/event_log.h"
#include "support/temp_log.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimeZone>
#include <QtTest>

#include <cstdio>

#include <fcntl.h>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
constexpr int kLineEndBytes = 2;
#else
constexpr int kLineEndBytes = 1;
#endif

QString processTag() {
    return QStringLiteral("[%1]").arg(QCoreApplication::applicationPid());
}

// A time stamp of 25 characters, a blank, the process tag and a blank, the number in
// six and these, a line end: 1 KiB.
const QString kKibiLine =
    QString(1024 - 26 - int(processTag().size()) - 1 - 6 - kLineEndBytes, QLatin1Char('x'));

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

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What is written to standard error meanwhile goes into a file instead.
class StandardErrorCapture {
public:
    StandardErrorCapture() : m_path(m_dir.filePath(QStringLiteral("errors"))) {
        std::fflush(stderr);
        const int file =
            ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(file >= 0);
        m_saved = ::dup(2);
        ::dup2(file, 2);
        ::close(file);
    }
    ~StandardErrorCapture() {
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
    }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    /// Its lines so far, each without its line end.
    QStringList lines() const {
        std::fflush(stderr);
        return QString::fromUtf8(fileBytes(m_path))
            .remove(QLatin1Char('\r'))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    int m_saved = -1;
};

// Stands in the way of renaming and removing the log, as a folder that is not
// writable does, or on Windows a viewer that holds the file open without delete
// sharing; with `fileToo`, of writing it at all.
class RotationBlock {
public:
    RotationBlock(const TempLog& log, bool fileToo) : m_log(log), m_viewer(log.path()) {
#ifdef Q_OS_WIN
        Q_UNUSED(fileToo);
        QVERIFY(m_viewer.open(QIODevice::ReadOnly));
#else
        if (fileToo) {
            QVERIFY(QFile::setPermissions(log.path(), QFileDevice::ReadOwner));
        }
        QVERIFY(QFile::setPermissions(log.folderPath(),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
#endif
    }
    ~RotationBlock() {
        QFile::setPermissions(m_log.folderPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner);
    }
    RotationBlock(const RotationBlock&) = delete;
    RotationBlock& operator=(const RotationBlock&) = delete;

private:
    const TempLog& m_log;
    QFile m_viewer;
};

}  // namespace

class EventLogTest : public QObject {
    Q_OBJECT

private slots:
    void timeStampIsLocalTimeWithItsOffset_data() {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<qint64>("process");
        QTest::addColumn<QString>("line");
        const QDate day(2026, 12, 19);
        QTest::newRow("an hour ahead") << QDateTime(day, QTime(3, 4, 5), QTimeZone(3600))
                                       << qint64{4242} << "2026-12-19T03:04:05+01:00 [4242] up";
        QTest::newRow("half hours behind")
            << QDateTime(day, QTime(23, 59, 59, 999), QTimeZone(-(3 * 3600 + 1800))) << qint64{7}
            << "2026-12-19T23:59:59-03:30 [7] up";
        QTest::newRow("on UTC") << QDateTime(day, QTime(0, 0), QTimeZone(0)) << qint64{4194304}
                                << "2026-12-19T00:00:00+00:00 [4194304] up";
        QTest::newRow("far ahead") << QDateTime(day, QTime(12, 0), QTimeZone(14 * 3600))
                                   << qint64{1} << "2026-12-19T12:00:00+14:00 [1] up";
    }

    void timeStampIsLocalTimeWithItsOffset() {
        QFETCH(QDateTime, when);
        QFETCH(qint64, process);
        QFETCH(QString, line);
        QCOMPARE(EventLog::lineOf(when, process, QStringLiteral("up")), line);
    }

    // An event is one line however it reads: no line of its own without time and process.
    void lineEndsInAnEventAreShown() {
        const QDateTime when(QDate(2026, 12, 19), QTime(3, 4, 5), QTimeZone(0));
        QCOMPARE(
            EventLog::lineOf(
                when, 7,
                QStringLiteral(
                    "tolvane: ignored argument: a\nb\r\n2026-12-19T03:04:05+00:00 [9] stopped")),
            QStringLiteral(
                R"(2026-12-19T03:04:05+00:00 [7] tolvane: ignored argument: a\nb\r\n2026-12-19T03:04:05+00:00 [9] stopped)"));
    }

    // Each line is the local time of its writing, to the second, with the UTC offset
    // then in force, and the process that wrote it.
    void writtenLineCarriesTheTimeOfWriting() {
        const TempLog temp;
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        logEvent(QStringLiteral("started: é"));
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        const QStringList lines = log_file::lines(temp.path());
        QCOMPARE(lines.size(), 1);
        const QRegularExpressionMatch stamp =
            QRegularExpression(QStringLiteral(R"(^(\S+) \[(\d+)\] started: é$)"))
                .match(lines.first());
        QVERIFY2(stamp.hasMatch(), qPrintable(lines.first()));
        QCOMPARE(stamp.captured(2).toLongLong(), QCoreApplication::applicationPid());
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
            QCOMPARE(EventLog::userPath(),
                     QStringLiteral("/var/tmp/operator-state/tolvane/tolvane.log"));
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
        QVERIFY(QDir(temp.home())
                    .mkpath(QStringLiteral("%1/tolvane.log.1/kept").arg(log_file::kFolder)));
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

    // CR LF on Windows, LF elsewhere, after every line.
    void linesEndInThePlatformsLineEnd() {
        const TempLog temp;
        logEvent(QStringLiteral("started"));
        logEvent(QStringLiteral("stopped"));
#ifdef Q_OS_WIN
        const QString end = QStringLiteral(R"(\r\n)");
#else
        const QString end = QStringLiteral(R"(\n)");
#endif
        const QString line =
            QStringLiteral(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d \[\d+\] )");
        const QByteArray bytes = fileBytes(temp.path());
        QVERIFY2(QRegularExpression(QStringLiteral(R"(\A%1started%2%1stopped%2\z)").arg(line, end))
                     .match(QString::fromUtf8(bytes))
                     .hasMatch(),
                 bytes.toPercentEncoding(" :+-[]").constData());
    }

    // A write that failed or fell short (a full disk) left a line without its end: the
    // next line starts on a line of its own, and a file begun afresh with no empty line.
    void lineAfterATornOneStartsOnItsOwn_data() {
        QTest::addColumn<int>("fill");  // KiB lines before the torn one
        QTest::addColumn<QByteArray>("torn");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("olderEvents");
        QTest::newRow("room left")
            << 0 << QByteArray("2026-12-19T07:10:47+00")
            << QStringList{"2026-12-19T07:10:47+00", "host 127.0.0.1 gone: Disconnect"}
            << QStringList{};
        // To the bound exactly: the next line goes into a new file.
        QTest::newRow("full") << 1023 << QByteArray(1024, 'y')
                              << QStringList{"host 127.0.0.1 gone: Disconnect"}
                              << QStringList{QString(1024, QLatin1Char('y'))};
    }

    void lineAfterATornOneStartsOnItsOwn() {
        QFETCH(int, fill);
        QFETCH(QByteArray, torn);
        QFETCH(QStringList, events);
        QFETCH(QStringList, olderEvents);
        const TempLog temp;
        EventLog log(temp.path());
        writeNumbered(log, 1, fill);
        QVERIFY(QDir().mkpath(temp.folderPath()));
        {
            QFile file(temp.path());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
            QCOMPARE(file.write(torn), torn.size());
        }
        logEvent(QStringLiteral("host 127.0.0.1 gone: Disconnect"));
        QCOMPARE(log_file::events(temp.path() + QStringLiteral(".1")).mid(fill), olderEvents);
        QCOMPARE(temp.events(), events);
    }

    // A log that can be neither renamed nor removed is cut in place at the bound, and
    // each cut file says why first; standard error is told once. Where the file cannot
    // even be cut, no line is added past the bound, and standard error is told that once.
    // Root passes every file permission: this runs again as nobody in its _unprivileged entry.
    void logThatCannotBeRotatedKeepsItsBound_data() {
        QTest::addColumn<bool>("fileToo");
        QTest::addColumn<QString>("told");  // %1: the log's path
#ifdef Q_OS_WIN
        QTest::newRow("held by a viewer") << false
                                          << "tolvane: the log %1 can be neither renamed to "
                                             "tolvane.log.1 nor removed: cut in place";
#else
        QTest::newRow("folder not writable") << false
                                             << "tolvane: the log %1 can be neither renamed to "
                                                "tolvane.log.1 nor removed: cut in place";
        QTest::newRow("folder and file not writable")
            << true
            << "tolvane: the log %1 can be neither renamed to tolvane.log.1, removed nor cut: no "
               "more lines go into it while it is full";
#endif
    }

    void logThatCannotBeRotatedKeepsItsBound() {
        QFETCH(bool, fileToo);
        QFETCH(QString, told);
#ifdef Q_OS_UNIX
        if (::geteuid() == 0) {
            QSKIP("root passes every file permission: the _unprivileged entry runs this as nobody");
        }
#endif
        const TempLog temp;
        EventLog log(temp.path());
        writeNumbered(log, 1, 1024);
        const QByteArray full = fileBytes(temp.path());
        const QString notice = told.arg(QDir::toNativeSeparators(temp.path()));
        StandardErrorCapture errors;
        {
            const RotationBlock block(temp, fileToo);
            writeNumbered(log, 1025, 3000);
        }
        QCOMPARE(errors.lines(), QStringList{notice});
        QVERIFY(!QFileInfo::exists(temp.path() + QStringLiteral(".1")));
        if (fileToo) {
            QCOMPARE(fileBytes(temp.path()), full);
            return;
        }
        // Cut at 1025, and at 2048, the line that tells it taking the room of one.
        const QStringList events = temp.events();
        QCOMPARE(events.size(), 1 + 3000 - 2047);
        QCOMPARE(events.first(), notice);
        QCOMPARE(events.at(1).left(5).trimmed(), QStringLiteral("2048"));
        QVERIFY(QFileInfo(temp.path()).size() <= 1048576);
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
