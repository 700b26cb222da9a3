/*
 * Starts a simulator or another program as a child process, gathers its output while the test's
 * event loop runs, and ends it in the ways a user or the system would. Signals from QProcess feed
 * collect(), which cuts standard output into lines that the waits and stampedTexts() search.
 * Requests to stop go by signal on Unix; on Windows they go by messages to windows or to the main
 * thread, with helpers that find the windows of the program or of those it started. The destructor
 * ends what is still running.
 */
#include "tool_process.h"

#include <csignal>

#ifdef Q_OS_WIN
#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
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

const std::vector<StopWay>& stopWays() {
#ifdef Q_OS_WIN
    static const std::vector<StopWay> ways{
        {"close request (WM_CLOSE to the main thread)", StopWay::kCloseRequest}};
#else
    static const std::vector<StopWay> ways{{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}};
#endif
    // The list is static, so the reference stays valid, also for the default argument of
    // requestStop().
    return ways;
}

ToolProcess::ToolProcess(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment) {
    m_process.setProcessEnvironment(environment);
    // Both handlers are in place before start(), so no output can come before there is someone to
    // take it.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { collect(); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] {
        m_errors += QString::fromLocal8Bit(m_process.readAllStandardError());
    });
    // Text mode: the line ends of console programs on Windows, CR LF, come as LF.
    m_process.start(program, arguments, QIODevice::ReadWrite | QIODevice::Text);
}

// Lines already collected count too, so a line printed before the call is found at once. The wait
// also stops when the process ends, so a program that fails at its start does not use up the whole
// time-out.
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
    // The process may have ended with output still unread, so the rest is taken in and searched
    // once more before giving up.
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
    // What was written just before the end may still lie in the process's buffers. Both streams
    // are emptied here, so lines() and errors() can be read right after the wait, also when it
    // timed out.
    collect();
    m_errors += QString::fromLocal8Bit(m_process.readAllStandardError());
    return ended;
}

bool ToolProcess::sendSignal(int signal) {
#ifdef Q_OS_WIN
    (void)signal;
    return false;
#else
    return ::kill(static_cast<pid_t>(m_process.processId()), signal) == 0;
#endif
}

bool ToolProcess::requestStop(const StopWay& way) {
    // The close request has the value 0, which is no signal that stops a program, so it cannot be
    // mistaken for one. True means here that the request was made, not that the program has ended.
    if (way.signal == StopWay::kCloseRequest) {
        m_process.terminate();
        return true;
    }
    return sendSignal(way.signal);
}

#ifdef Q_OS_WIN

namespace {

struct ProcessWindows {
    std::vector<DWORD> owners;
    std::vector<HWND> windows;
};

// Called by EnumWindows() for each top-level window; `parameter` carries the address of the
// ProcessWindows to fill. TRUE keeps the enumeration going, so all matching windows are found, not
// just the first.
BOOL CALLBACK collectVisibleWindow(HWND window, LPARAM parameter) {
    auto& found = *reinterpret_cast<ProcessWindows*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (std::find(found.owners.begin(), found.owners.end(), owner) != found.owners.end() &&
        IsWindowVisible(window)) {
        found.windows.push_back(window);
    }
    return TRUE;
}

// The shown top-level windows of the processes that `owners()` names, once there is
// one, looked for again and again while `process` runs: a request sent before a window
// is up would go nowhere, and under load Wine may show it long after the program
// listens.
template <typename Owners>
std::vector<HWND> shownWindows(const QProcess& process, Owners owners) {
    ProcessWindows found;
    const bool shown = loopback::waitFor(
        [&] {
            // Built anew on each try: the processes may have changed since the last one, and
            // windows found earlier may be gone.
            found = ProcessWindows{owners(), {}};
            EnumWindows(collectVisibleWindow, reinterpret_cast<LPARAM>(&found));
            return !found.windows.empty() || process.state() == QProcess::NotRunning;
        },
        kProcessWaitMs);
    return shown ? found.windows : std::vector<HWND>();
}

std::vector<HWND> shownWindows(const QProcess& process) {
    const auto id = static_cast<DWORD>(process.processId());
    return shownWindows(process, [id] { return std::vector<DWORD>{id}; });
}

// The processes that `root` started, directly or through others, as they are now.
std::vector<DWORD> startedBy(DWORD root) {
    std::vector<PROCESSENTRY32W> all;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        PROCESSENTRY32W entry{};
        // Process32FirstW() fails unless the size is set beforehand.
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot, &entry); more;
             more = Process32NextW(snapshot, &entry)) {
            all.push_back(entry);
        }
        CloseHandle(snapshot);
    }
    std::vector<DWORD> started;
    std::vector<DWORD> parents{root};
    while (!parents.empty()) {
        const DWORD parent = parents.back();
        parents.pop_back();
        for (const PROCESSENTRY32W& entry : all) {
            // Windows keeps a parent's id after that parent has ended and may give the id to a new
            // process, so the links can form a circle. Taking each id once makes the walk end.
            if (entry.th32ParentProcessID == parent && entry.th32ProcessID != root &&
                std::find(started.begin(), started.end(), entry.th32ProcessID) == started.end()) {
                started.push_back(entry.th32ProcessID);
                parents.push_back(entry.th32ProcessID);
            }
        }
    }
    return started;
}

std::vector<HWND> windowsOfStarted(const QProcess& process) {
    const auto root = static_cast<DWORD>(process.processId());
    return shownWindows(process, [root] { return startedBy(root); });
}

// `status` becomes the exit status that others see for the process. False when it cannot be
// opened, for example because it has already gone.
bool terminate(DWORD id, int status) {
    const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, id);
    if (process == nullptr) {
        return false;
    }
    const bool ended = TerminateProcess(process, static_cast<UINT>(status)) != 0;
    CloseHandle(process);
    return ended;
}

// What it started would outlive it, holding the test's output open for CTest.
void endStartedBy(const QProcess& process) {
    for (const DWORD started : startedBy(static_cast<DWORD>(process.processId()))) {
        terminate(started, 1);
    }
}

}  // namespace

bool ToolProcess::requestClose() {
    // The wait for a window comes first, as a close request sent too early would be lost.
    if (shownWindows(m_process).empty()) {
        return false;
    }
    m_process.terminate();
    return true;
}

bool ToolProcess::requestStartedProgramClose() {
    const std::vector<HWND> windows = windowsOfStarted(m_process);
    for (const HWND window : windows) {
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    return !windows.empty();
}

bool ToolProcess::endStartedProgram(int status) {
    bool ended = false;
    for (const HWND window : windowsOfStarted(m_process)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        // terminate() stands on the left so that it runs for each window. A program with two
        // windows may fail the second call, having ended at the first; the earlier success is
        // kept.
        ended = terminate(owner, status) || ended;
    }
    return ended;
}

// Each window answers the question before it is told: a busy program is waited for,
// not taken for hung.
bool ToolProcess::endSession() {
    const std::vector<HWND> windows = shownWindows(m_process);
    bool answered = !windows.empty();
    for (const HWND window : windows) {
        DWORD_PTR agreed = 0;
        // The call stands before `answered` so that each window is asked even after one has
        // failed. Only the reply counts: `agreed` is not looked at, so a window that refuses has
        // answered too.
        answered = SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                       SMTO_NORMAL, kProcessWaitMs, &agreed) != 0 &&
                   answered;
        PostMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    }
    return answered;
}

#else

namespace {

// Only the Windows tests start programs through others (cmd.exe, tolvane-cli.exe).
void endStartedBy(const QProcess&) {}

}  // namespace

bool ToolProcess::requestClose() {
    m_process.terminate();
    return true;
}

bool ToolProcess::requestStartedProgramClose() {
    return false;
}

bool ToolProcess::endStartedProgram(int) {
    return false;
}

bool ToolProcess::endSession() {
    return false;
}

#endif

ToolProcess::~ToolProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        // Has to come before the kill: the search starts from the process id, which QProcess no
        // longer gives once the process has ended.
        endStartedBy(m_process);
        m_process.kill();
        m_process.waitForFinished();
    }
}

// Output comes in pieces that need not end at a line end. After "readings se" nothing is added;
// "nt: 5\n" then completes the line "readings sent: 5". Text without a line end stays in
// `m_partialLine` and is not seen by the searches.
void ToolProcess::collect() {
    m_partialLine += QString::fromLocal8Bit(m_process.readAllStandardOutput());
    qsizetype end = 0;
    while ((end = m_partialLine.indexOf(QLatin1Char('\n'))) >= 0) {
        m_lines.append(m_partialLine.left(end));
        m_partialLine.remove(0, end + 1);
    }
}

// Group 1 is all that follows the one space after the milliseconds, such as "-96.25 dBm". A line
// like "readings sent: 2" has no stamp and does not match.
const QRegularExpression& stampedLine() {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (.*)$)"));
    return pattern;
}
