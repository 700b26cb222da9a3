#pragma once

#include "support/loopback.h"

#include <QMetaType>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

/// What a program as a whole may take under Wine on a busy machine to start, show its
/// window or end: long, and never waited out when things go right.
constexpr int kProcessWaitMs = 4 * loopback::kWaitMs;

/// The simulators, built beside the tests.
QString hostTool();
QString pluginTool();

/// "--port" and the port, then the rest.
QStringList portArguments(quint16 port, const QStringList& more);

/// A way to ask a console program (the simulators) from outside to stop.
struct StopWay {
    static constexpr int kCloseRequest = 0;

    const char* name;
    int signal;  // or kCloseRequest
};
Q_DECLARE_METATYPE(StopWay)

/// The ways where the tests run, the usual one first: SIGINT (Ctrl+C) and SIGTERM on
/// Unix. Windows has no signals, and Ctrl+C reaches only a program on the sender's
/// console (under Wine there is none to share): there it is the close request that
/// QProcess::terminate() posts to the program's main thread.
const std::vector<StopWay>& stopWays();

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
    [[nodiscard]] QRegularExpressionMatch waitForLine(const QRegularExpression& pattern,
                                                      int timeoutMs = kProcessWaitMs);
    /// What follows the time stamp on each stamped line: the readings or samples.
    QStringList stampedTexts() const;
    [[nodiscard]] bool waitForExit(int timeoutMs = kProcessWaitMs);
    /// A stop signal. False where there are none (Windows).
    [[nodiscard]] bool sendSignal(int signal);
    /// Asks a console program to stop as `way` does.
    [[nodiscard]] bool requestStop(const StopWay& way = stopWays().front());
    /// A close request from outside: SIGTERM, on Windows WM_CLOSE as `taskkill` sends,
    /// once the program shows a window. False when it shows none while it runs.
    [[nodiscard]] bool requestClose();
    /// The same close request to the windowed program that this one started, directly
    /// or through others (cmd.exe, tolvane-cli.exe, then the bridge); Windows only.
    /// False when there is none.
    [[nodiscard]] bool requestStartedProgramClose();
    /// Ends that program at once, with `status` as its exit status; Windows only.
    [[nodiscard]] bool endStartedProgram(int status);
    /// Ends the user's session for the program as Windows does at log-off: each of its
    /// shown windows is asked (WM_QUERYENDSESSION), then told (WM_ENDSESSION). False
    /// where there is no such thing, when the program shows no window, or when one
    /// does not answer.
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

/// A sample or reading line: local time to the millisecond, then the rest.
const QRegularExpression& stampedLine();
