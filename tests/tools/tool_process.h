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
    void sendSignal(int signal);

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
