#pragma once

#include <QDateTime>
#include <QString>

#include <string>
#include <utility>

/// The bridge's own record of what happened, for whoever looks after it once it has
/// run unattended: one whole line an event, after its local time, UTC offset and the
/// writer's process id (two bridges may share the file), in a file that stays within
/// a bound. Writing never raises and never waits: a log that cannot be written is
/// gone without, and the bridge goes on.
class EventLog {
public:
    /// Past this the file becomes the one older file, `<name>.1`, and a new one begins;
    /// where it can be neither renamed nor removed, it is cut in place, and where not
    /// even that, it takes no more lines while full. Either is told once on standard error.
    static constexpr qint64 kMaxBytes = qint64{1024} * 1024;

    /// The file at `path`.
    explicit EventLog(QString path) : m_path(std::move(path)) {}

    /// Where the user's log is: %LOCALAPPDATA%\Tolvane\tolvane.log on Windows,
    /// $XDG_STATE_HOME/tolvane/tolvane.log elsewhere (by default under ~/.local/state).
    static QString userPath();
    /// "2026-12-19T03:04:05+01:00 [4242] " and the event, without its line end.
    static QString lineOf(const QDateTime& when, qint64 processId, const QString& event);

    const QString& path() const { return m_path; }
    void write(const QString& event) noexcept;

private:
    QString m_path;
};

/// Writes the event to the user's log as it is where the bridge runs now.
void logEvent(const QString& event) noexcept;

/// Every line the bridge writes to standard error goes through here, and into the log.
void writeErrorLine(const std::string& line) noexcept;
