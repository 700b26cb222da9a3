#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <utility>

/// One run of a simulator: started once its options are read, ended by its own work,
/// by a failure, or by a stop signal or close request. Every run ends with a summary line.
class ToolSession : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    /// Raises when the run cannot begin (a port in use, a file that cannot be read).
    virtual void start() = 0;

    /// Ctrl+C, SIGTERM or a close request: the summary, then status 0.
    void stop();

signals:
    /// Emitted once; the program exits with this status.
    void finished(int status);

protected:
    /// What the run has done so far, such as "12 readings sent".
    virtual QString summary() const = 0;

    void finishWithSummary();
    /// The message on standard error, then status 1.
    void fail(const QString& message);

    bool hasFinished() const { return m_finished; }

    /// Slots run their work through this, so that no failure reaches the event loop.
    /// Once the run has ended, events still queued before the exit do nothing: no
    /// line may follow the summary.
    template <typename Work>
    void guarded(Work&& work) noexcept {
        if (m_finished) {
            return;
        }
        try {
            std::forward<Work>(work)();
        } catch (const std::exception& failure) {
            fail(QString::fromLocal8Bit(failure.what()));
        } catch (...) {
            fail(QStringLiteral("unexpected failure"));
        }
    }

private:
    void finish(int status);

    bool m_finished = false;
};
