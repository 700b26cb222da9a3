#include "tool_process.h"

#include <csignal>

#ifdef Q_OS_WIN
#include <windows.h>

#include <vector>
#endif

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
#ifdef Q_OS_WIN
    m_process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* create) {
        create->flags |= CREATE_NEW_PROCESS_GROUP;
    });
#endif
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { collect(); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] {
        m_errors += QString::fromLocal8Bit(m_process.readAllStandardError());
    });
    // Text mode: the line ends of console programs on Windows, CR LF, come as LF.
    m_process.start(program, arguments, QIODevice::ReadWrite | QIODevice::Text);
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

bool ToolProcess::sendSignal(int signal) {
#ifdef Q_OS_WIN
    (void)signal;
    return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(m_process.processId()));
#else
    return ::kill(static_cast<pid_t>(m_process.processId()), signal) == 0;
#endif
}

#ifdef Q_OS_WIN

namespace {

struct ProcessWindows {
    DWORD processId;
    std::vector<HWND> windows;
};

BOOL CALLBACK collectVisibleWindow(HWND window, LPARAM parameter) {
    auto& found = *reinterpret_cast<ProcessWindows*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == found.processId && IsWindowVisible(window)) {
        found.windows.push_back(window);
    }
    return TRUE;
}

// The process's shown top-level windows, once it has one: a request sent before
// its window is up would go nowhere.
std::vector<HWND> shownWindows(const QProcess& process) {
    ProcessWindows found{static_cast<DWORD>(process.processId()), {}};
    loopback::waitFor([&] {
        found.windows.clear();
        EnumWindows(collectVisibleWindow, reinterpret_cast<LPARAM>(&found));
        return !found.windows.empty();
    });
    return found.windows;
}

}  // namespace

bool ToolProcess::requestClose() {
    if (shownWindows(m_process).empty()) {
        return false;
    }
    m_process.terminate();
    return true;
}

bool ToolProcess::endSession() {
    const std::vector<HWND> windows = shownWindows(m_process);
    for (const HWND window : windows) {
        DWORD_PTR agreed = 0;
        SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                            loopback::kWaitMs, &agreed);
        PostMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    }
    return !windows.empty();
}

#else

bool ToolProcess::requestClose() {
    m_process.terminate();
    return true;
}

bool ToolProcess::endSession() {
    return false;
}

#endif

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
