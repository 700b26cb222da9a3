#include "core/event_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

#ifdef Q_OS_WIN
constexpr char kLineEnd[] = "\r\n";
#else
constexpr char kLineEnd[] = "\n";
#endif

// Only stat() before the open: whoever opens a FIFO waits for its other end.
bool isFileOrAbsent(const QString& path) {
    const QFileInfo entry(path);
    return !entry.exists() || entry.isFile();
}

// A write that failed or fell short (a full disk) left the last line without its end.
bool endsMidLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0) {
        return false;
    }
    char last = '\n';
    return file.seek(file.size() - 1) && file.getChar(&last) && last != '\n';
}

// Without the copy that QFile::rename falls back to: a log that cannot be renamed
// would be copied whole at every line.
bool renameWithoutCopy(const QString& from, const QString& to) {
    std::error_code failure;
    std::filesystem::rename(QFileInfo(from).filesystemFilePath(),
                            QFileInfo(to).filesystemFilePath(), failure);
    return !failure;
}

enum class Room { Kept, Fresh, CutInPlace, None };

// The full file becomes the older one; when that cannot be, it starts afresh, and
// when it can be neither renamed nor removed (its folder not writable, a viewer on
// Windows holding it without delete sharing) it is cut in place: the bound holds
// every way.
Room makeRoomFor(const QString& path, qint64 bytes) {
    const QFileInfo current(path);
    if (!current.exists() || current.size() + bytes <= EventLog::kMaxBytes) {
        return Room::Kept;
    }
    const QString older = path + QStringLiteral(".1");
    if (isFileOrAbsent(older)) {
        QFile::remove(older);
        if (renameWithoutCopy(path, older)) {
            return Room::Fresh;
        }
    }
    if (QFile::remove(path)) {
        return Room::Fresh;
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) ? Room::CutInPlace : Room::None;
}

void writeStandardError(const std::string& line) noexcept {
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Standard error hears of a log that cannot be rotated once, not at every line.
void tellOnce(const QString& line) {
    static QBasicMutex mutex;
    // Never freed: lines come until the very end of the process.
    static auto* told = new QSet<QString>();
    {
        const QMutexLocker lock(&mutex);
        if (told->contains(line)) {
            return;
        }
        told->insert(line);
    }
    writeStandardError(line.toStdString());
}

// A template with %1 for the log's path and %2 for its file name.
QString notRotatedLine(const QString& path, const char* text) {
    return QString::fromLatin1(text).arg(QDir::toNativeSeparators(path),
                                         QFileInfo(path).fileName());
}

constexpr char kCutInPlace[] =
    "tolvane: the log %1 can be neither renamed to %2.1 nor removed: cut in place";
constexpr char kNotCut[] =
    "tolvane: the log %1 can be neither renamed to %2.1, removed nor cut: no more lines go into "
    "it while it is full";

QByteArray lineBytes(const QString& event) {
    return (EventLog::lineOf(QDateTime::currentDateTime(), QCoreApplication::applicationPid(),
                             event) +
            QLatin1String(kLineEnd))
        .toUtf8();
}

// A line end inside an event (an argument, a stored text) would start a line of its
// own without time or process: it is shown as \n or \r instead.
QString oneLine(QString event) {
    return event.replace(QLatin1Char('\r'), QLatin1String("\\r"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

QString twoDigits(int number) {
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString EventLog::userPath() {
#ifdef Q_OS_WIN
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty()) {
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }
    return QDir(base).filePath(QStringLiteral("Tolvane/tolvane.log"));
#else
    // A relative XDG_STATE_HOME counts as unset.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return QDir(base).filePath(QStringLiteral("tolvane/tolvane.log"));
#endif
}

QString EventLog::lineOf(const QDateTime& when, qint64 processId, const QString& event) {
    const int offsetMinutes = when.offsetFromUtc() / 60;
    const int absolute = std::abs(offsetMinutes);
    return when.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) +
           (offsetMinutes < 0 ? QLatin1Char('-') : QLatin1Char('+')) + twoDigits(absolute / 60) +
           QLatin1Char(':') + twoDigits(absolute % 60) + QStringLiteral(" [%1] ").arg(processId) +
           oneLine(event);
}

void EventLog::write(const QString& event) noexcept {
    try {
        if (!QDir().mkpath(QFileInfo(m_path).absolutePath()) || !isFileOrAbsent(m_path)) {
            return;
        }
        QByteArray line = lineBytes(event);
        const QByteArray lineEnd(kLineEnd);
        const bool torn = endsMidLine(m_path);
        switch (makeRoomFor(m_path, line.size() + (torn ? lineEnd.size() : 0))) {
            case Room::Kept:
                if (torn) {
                    line.prepend(lineEnd);
                }
                break;
            case Room::Fresh:
                break;
            case Room::CutInPlace: {
                // Each cut file says why it starts there.
                const QString cut = notRotatedLine(m_path, kCutInPlace);
                tellOnce(cut);
                line.prepend(lineBytes(cut));
                break;
            }
            case Room::None:
                tellOnce(notRotatedLine(m_path, kNotCut));
                return;
        }
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            file.write(line);
        }
    } catch (...) {
    }
}

void logEvent(const QString& event) noexcept {
    try {
        EventLog(EventLog::userPath()).write(event);
    } catch (...) {
    }
}

void writeErrorLine(const std::string& line) noexcept {
    writeStandardError(line);
    try {
        logEvent(QString::fromStdString(line));
    } catch (...) {
    }
}
