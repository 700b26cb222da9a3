#pragma once

#include "support/loopback.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

/// The simulators, built beside the tests.
QString hostTool();
QString pluginTool();

/// "--port" and the port, then the rest.
QStringList portArguments(quint16 port, const QStringList& more);

/// One run of a program as a real process; its standard output is kept line by line.
/// Every wait keeps the test's own event loop running, so fakes in the test can answer.
class ToolProcess {
public:
    ToolProcess(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    /// The first line from the start of output on that matches, or an invalid match
    /// after the time-out.
    QRegularExpressionMatch waitForLine(const QRegularExpression& pattern,
                                        int timeoutMs = loopback::kWaitMs);
    /// What follows the time stamp on each stamped line: the readings or samples.
    QStringList stampedTexts() const;
    bool waitForExit(int timeoutMs = loopback::kWaitMs);
    /// A stop signal; Windows has none, and a console program there gets Ctrl+Break
    /// instead (it runs in a process group of its own for that). False when the
    /// platform cannot deliver it.
    [[nodiscard]] bool sendSignal(int signal);
    /// A close request from outside: SIGTERM, on Windows WM_CLOSE as `taskkill` sends,
    /// once the program shows a window. False when it shows none.
    [[nodiscard]] bool requestClose();
    /// The same close request to the windowed program that this one started, directly
    /// or through others (cmd.exe, tolvane-cli.exe, then the bridge); Windows only.
    /// False when there is none.
    [[nodiscard]] bool requestStartedProgramClose();
    /// Ends that program at once, with `status` as its exit status; Windows only.
    [[nodiscard]] bool endStartedProgram(int status);
    /// Ends the user's session for the program as Windows does at log-off: each of its
    /// shown windows is asked (WM_QUERYENDSESSION), then told (WM_ENDSESSION). False
    /// where there is no such thing, or when the program shows no window.
    [[nodiscard]] bool endSession();

    int exitCode() const { return m_process.exitCode(); }
    bool exitedNormally() const { return m_process.exitStatus() == QProcess::NormalExit; }
    const QStringList& lines() const { return m_lines; }
    const QString& errors() const { return m_errors; }

private:
    void collect();

    QProcess m_process;
    QStringList m_lines;
    QString m_partialLine;
    QString m_errors;
};

/// Sends `signal` to `process`, or skips the test where the platform cannot deliver it.
#define SEND_SIGNAL_OR_SKIP(process, signal)                                           \
    do {                                                                               \
        if (!(process).sendSignal(signal)) {                                           \
            QSKIP(                                                                     \
                "no console stop event reaches a program started by another here "     \
                "(under Wine GenerateConsoleCtrlEvent fails without a real console)"); \
        }                                                                              \
    } while (false)

/// A sample or reading line: local time to the millisecond, then the rest.
const QRegularExpression& stampedLine();
