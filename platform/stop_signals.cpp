/*
 * Turns Ctrl+C or Ctrl+Break on Windows, and SIGINT or SIGTERM elsewhere, into stopRequested,
 * raised from the event loop. The system's handlers receive no object, so they work through
 * globals, which the constructor sets before it installs a handler and the destructor resets after
 * removing it.
 */
#include "platform/stop_signals.h"

#include <system_error>

#if defined(Q_OS_WIN)

#include <windows.h>

namespace {

StopSignals* g_instance = nullptr;

}  // namespace

BOOL WINAPI StopSignals::onConsoleEvent(DWORD event) {
    // FALSE hands other console events to the next handler in line.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    // Windows calls this on a thread of its own; a queued call is safe from there.
    QMetaObject::invokeMethod(g_instance, &StopSignals::stopRequested, Qt::QueuedConnection);
    return TRUE;
}

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    g_instance = this;
    if (!SetConsoleCtrlHandler(onConsoleEvent, TRUE)) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "cannot set up the stop signals");
    }
}

StopSignals::~StopSignals() {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    g_instance = nullptr;
}

#else

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array kStopSignals = {SIGINT, SIGTERM};

// The handler writes to the first, the notifier watches the second.
int g_pair[2] = {-1, -1};
QSocketNotifier* g_notifier = nullptr;

void onStopSignal(int) {
    // The write may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const char byte = 1;
    // A full pair already holds a pending stop; the lost byte changes nothing.
    [[maybe_unused]] const ssize_t written = ::write(g_pair[0], &byte, 1);
    errno = savedErrno;
}

void setHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kStopSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

// Empties the pair, or the notifier would fire again for the same bytes. Three signals before the
// loop's turn can so end in one stopRequested.
void drain() {
    std::array<char, 16> bytes{};
    while (::read(g_pair[1], bytes.data(), bytes.size()) > 0) {
    }
}

}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    // Nonblocking at both ends: a write to a full pair cannot hang the signal handler, and the
    // read in drain ends once nothing is left.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_pair) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot set up the stop signals");
    }
    g_notifier = new QSocketNotifier(g_pair[1], QSocketNotifier::Read);
    connect(g_notifier, &QSocketNotifier::activated, this, [this] {
        drain();
        emit stopRequested();
    });
    setHandler(onStopSignal);
}

StopSignals::~StopSignals() {
    // The default action returns first, so no later signal writes to a closed descriptor.
    setHandler(SIG_DFL);
    delete g_notifier;
    g_notifier = nullptr;
    ::close(g_pair[0]);
    ::close(g_pair[1]);
    g_pair[0] = g_pair[1] = -1;
}

#endif
