/*
 * Carries a stop signal from the handler, where very few calls are allowed, to a Qt signal emitted
 * by the event loop. The pair is global because a handler gets no object pointer, so a second
 * instance would overwrite the first one's descriptors.
 */
#include "tools/common/stop_signals.h"

#include "tools/common/option_values.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array kStopSignals = {SIGINT, SIGTERM};

// Written by the handler, read by the notifier.
int g_pair[2] = {-1, -1};

void onStopSignal(int) {
    // write() may change errno while the interrupted code is about to read its own.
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

}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    // Non-blocking, so that a full pair cannot hang the handler and drain() ends once the pair is
    // empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_pair) != 0) {
        throw ToolFailure("cannot set up the stop signals");
    }
    m_notifier = new QSocketNotifier(g_pair[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        drain();
        emit stopRequested();
    });
    setHandler(onStopSignal);
}

StopSignals::~StopSignals() {
    // The default actions come back before the descriptors close, so the handler cannot write to a
    // closed one.
    setHandler(SIG_DFL);
    delete m_notifier;
    ::close(g_pair[0]);
    ::close(g_pair[1]);
    g_pair[0] = g_pair[1] = -1;
}

void StopSignals::drain() {
    std::array<char, 16> bytes{};
    while (::read(g_pair[1], bytes.data(), bytes.size()) > 0) {
    }
}
