#include "core/event_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>

namespace {

// Only stat() before the open: whoever opens a FIFO waits for its other end.
bool isFileOrAbsent(const QString& path) {
    const QFileInfo entry(path);
    return !entry.exists() || entry.isFile();
}

// The full file becomes the older one; when that cannot be, it starts afresh, so
// that the bound holds either way.
void makeRoomFor(const QString& path, qint64 bytes) {
    const QFileInfo current(path);
    if (!current.exists() || current.size() + bytes <= EventLog::kMaxBytes) {
        return;
    }
    const QString older = path + QStringLiteral(".1");
    if (isFileOrAbsent(older)) {
        QFile::remove(older);
        if (QFile::rename(path, older)) {
            return;
        }
    }
    QFile::remove(path);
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

QString EventLog::lineOf(const QDateTime& when, const QString& event) {
    const int offsetMinutes = when.offsetFromUtc() / 60;
    const int absolute = std::abs(offsetMinutes);
    return when.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) +
           (offsetMinutes < 0 ? QLatin1Char('-') : QLatin1Char('+')) + twoDigits(absolute / 60) +
           QLatin1Char(':') + twoDigits(absolute % 60) + QLatin1Char(' ') + event;
}

void EventLog::write(const QString& event) noexcept {
    try {
        const QByteArray line = (lineOf(QDateTime::currentDateTime(), event) + QLatin1Char('\n')).toUtf8();
        if (!QDir().mkpath(QFileInfo(m_path).absolutePath()) || !isFileOrAbsent(m_path)) {
            return;
        }
        makeRoomFor(m_path, line.size());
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
    std::fprintf(stderr, "%s\n", line.c_str());
    try {
        logEvent(QString::fromStdString(line));
    } catch (...) {
    }
}
