#include "tool_process.h"

#include <csignal>

QString hostTool() {
    return QStringLiteral(TOLVANE_HOST_TOOL);
}

QString pluginTool() {
    return QStringLiteral(TOLVANE_PLUGIN_TOOL);
}

QStringList portArguments(quint16 port, const QStringList& more) {
    return QStringList{QStringLiteral("--port"), QString::number(port)} + more;
}

ToolProcess::ToolProcess(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment) {
    m_process.setProcessEnvironment(environment);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { collect(); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] {
        m_errors += QString::fromLocal8Bit(m_process.readAllStandardError());
    });
    m_process.start(program, arguments);
}

ToolProcess::~ToolProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QRegularExpressionMatch ToolProcess::waitForLine(const QRegularExpression& pattern, int timeoutMs) {
    QRegularExpressionMatch found;
    const auto seen = [&] {
        for (const QString& line : m_lines) {
            found = pattern.match(line);
            if (found.hasMatch()) {
                return true;
            }
        }
        return false;
    };
    if (!loopback::waitFor([&] { return seen() || m_process.state() == QProcess::NotRunning; },
                           timeoutMs)) {
        return {};
    }
    collect();
    return seen() ? found : QRegularExpressionMatch();
}

QStringList ToolProcess::stampedTexts() const {
    QStringList texts;
    for (const QString& line : m_lines) {
        const QRegularExpressionMatch match = stampedLine().match(line);
        if (match.hasMatch()) {
            texts.append(match.captured(1));
        }
    }
    return texts;
}

bool ToolProcess::waitForExit(int timeoutMs) {
    const bool ended =
        loopback::waitFor([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
    collect();
    m_errors += QString::fromLocal8Bit(m_process.readAllStandardError());
    return ended;
}

void ToolProcess::sendSignal(int signal) {
#ifdef Q_OS_WIN
    (void)signal;
    m_process.terminate();
#else
    ::kill(static_cast<pid_t>(m_process.processId()), signal);
#endif
}

void ToolProcess::collect() {
    m_partialLine += QString::fromLocal8Bit(m_process.readAllStandardOutput());
    qsizetype end = 0;
    while ((end = m_partialLine.indexOf(QLatin1Char('\n'))) >= 0) {
        m_lines.append(m_partialLine.left(end));
        m_partialLine.remove(0, end + 1);
    }
}

const QRegularExpression& stampedLine() {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (.*)$)"));
    return pattern;
}
