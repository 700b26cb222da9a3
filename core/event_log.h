#pragma once

#include <QDateTime>
#include <QString>

#include <string>
#include <utility>

/// The bridge's own record of what happened, for whoever looks after it once it has
/// run unattended: one line an event, after its local time and UTC offset, in a file
/// that stays within a bound. Writing never raises and never waits: a log that
/// cannot be written is gone without, and the bridge goes on.
class EventLog {
public:
    /// Past this the file becomes the one older file, `<name>.1`, and a new one begins.
    static constexpr qint64 kMaxBytes = qint64{1024} * 1024;

    /// The file at `path`.
    explicit EventLog(QString path) : m_path(std::move(path)) {}

    /// Where the user's log is: %LOCALAPPDATA%\Tolvane\tolvane.log on Windows,
    /// $XDG_STATE_HOME/tolvane/tolvane.log elsewhere (by default under ~/.local/state).
    static QString userPath();
    /// "2026-12-19T03:04:05+01:00 " and the event.
    static QString lineOf(const QDateTime& when, const QString& event);

    const QString& path() const { return m_path; }
    void write(const QString& event) noexcept;

private:
    QString m_path;
};

/// Writes the event to the user's log as it is where the bridge runs now.
void logEvent(const QString& event) noexcept;

/// Every line the bridge writes to standard error goes through here, and into the log.
void writeErrorLine(const std::string& line) noexcept;
