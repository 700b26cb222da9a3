#pragma once

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

/// The bridge's log under a folder that stands for the user's state folder
/// (XDG_STATE_HOME), on Windows for the user's local application data (LOCALAPPDATA).
namespace log_file {

#ifdef Q_OS_WIN
inline constexpr char kHome[] = "LOCALAPPDATA";
inline constexpr char kFolder[] = "Tolvane";
inline constexpr char kLineEnd[] = "\r\n";
#else
inline constexpr char kHome[] = "XDG_STATE_HOME";
inline constexpr char kFolder[] = "tolvane";
inline constexpr char kLineEnd[] = "\n";
#endif

inline QString folderPath(const QString& home) {
    return QDir(home).filePath(QLatin1String(kFolder));
}

inline QString path(const QString& home) {
    return QDir(folderPath(home)).filePath(QStringLiteral("tolvane.log"));
}

/// Its lines, each without its line end: only this platform's line end ends one.
inline QStringList lines(const QString& file) {
    QFile log(file);
    if (!log.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList read = QString::fromUtf8(log.readAll()).split(QLatin1String(kLineEnd));
    if (!read.isEmpty() && read.last().isEmpty()) {
        read.removeLast();
    }
    return read;
}

/// What each line says after its time stamp and process id; a line without them stays
/// whole, so that a comparison shows it.
inline QStringList events(const QString& file) {
    static const QRegularExpression stamp(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d \[\d+\] )"));
    QStringList found;
    for (const QString& line : lines(file)) {
        const QRegularExpressionMatch match = stamp.match(line);
        found << (match.hasMatch() ? line.mid(match.capturedLength()) : line);
    }
    return found;
}

}  // namespace log_file

/// Points the bridge's log at a fresh folder for the life of the object.
class TempLog {
public:
    TempLog() {
        if (qEnvironmentVariableIsSet(log_file::kHome)) {
            m_previousHome = qgetenv(log_file::kHome);
        }
        qputenv(log_file::kHome, QFile::encodeName(m_dir.path()));
    }
    ~TempLog() {
        if (m_previousHome) {
            qputenv(log_file::kHome, *m_previousHome);
        } else {
            qunsetenv(log_file::kHome);
        }
    }
    TempLog(const TempLog&) = delete;
    TempLog& operator=(const TempLog&) = delete;

    QString home() const { return m_dir.path(); }
    QString folderPath() const { return log_file::folderPath(m_dir.path()); }
    QString path() const { return log_file::path(m_dir.path()); }
    QStringList events() const { return log_file::events(path()); }

private:
    std::optional<QByteArray> m_previousHome;
    QTemporaryDir m_dir;
};
