#include "loopback_tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>

namespace loopback_tcp {

namespace {

// Linux by default takes ports for outgoing connections from 32768 up, so ports below that do not
// collide with them.
constexpr int kFirstPort = 20000;
constexpr int kLastPort = 32766;

// Reads errno, so nothing that could change it may come between the failed call and this one.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

sockaddr_in loopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Small messages go out at once; the floor must not wait for delayed ACKs.
void setNoDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A port that is taken gives an empty Socket, and the caller moves on to another. Failing to
// create a socket at all throws, since another port would not help.
Socket tryListen(std::uint16_t port) {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0) {
        fail("socket");
    }
    const sockaddr_in address = loopbackAddress(port);
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.fd(), 4) != 0) {
        return {};
    }
    return socket;
}

std::uint16_t randomCandidate() {
    // Seeded with the pid so that test processes running side by side try different ports. The
    // remainder is 0 to 12765, so candidates run from 20000 to 32765 and the next port up is still
    // at most 32766.
    static std::minstd_rand random(static_cast<unsigned>(::getpid()));
    return static_cast<std::uint16_t>(kFirstPort + random() % (kLastPort - kFirstPort));
}

[[nodiscard]] bool waitReadable(int fd, Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd watched{fd, POLLIN, 0};
    // A negative timeout would make poll wait forever, so a deadline already past becomes 0, a
    // mere look.
    return ::poll(&watched, 1, static_cast<int>(std::max<long>(0, left.count()))) > 0;
}

// A full listen queue drops the handshake, and a blocking connect would wait
// for minutes of retransmissions: connect without blocking, wait up to `deadline`.
[[nodiscard]] bool connectBefore(int fd, const sockaddr_in& address, Clock::time_point deadline) {
    // The old flags come back only on success; after a failure the socket is of no more use and
    // connectOnce closes it.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) {
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd watched{fd, POLLOUT, 0};
        if (::poll(&watched, 1, static_cast<int>(std::max<long>(0, left.count()))) <= 0) {
            // A poll that times out does not set errno, and callers take the reason from there.
            errno = ETIMEDOUT;
            return false;
        }
        // Being writable only says that the attempt is over; SO_ERROR tells whether it succeeded.
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0) {
            errno = error;
            return false;
        }
    }
    ::fcntl(fd, F_SETFL, flags);
    return true;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        // release() leaves -1 in `other`, so its destructor does not close the descriptor that now
        // belongs here.
        m_fd = other.release();
    }
    return *this;
}

Socket::~Socket() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// Whoever calls this takes over closing the descriptor.
int Socket::release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void Socket::sendAll(std::string_view bytes) const {
    while (!bytes.empty()) {
        // send may take only part of the bytes, so the rest goes round again. MSG_NOSIGNAL turns a
        // closed peer into an error instead of a SIGPIPE that would end the process.
        const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            fail("send");
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// Appends what one read gives, at least 1 and at most 4096 bytes; message borders are up to the
// caller.
void Socket::receive(std::string& into, std::chrono::milliseconds timeout) const {
    // Try first: the answer is usually there already, and poll would cost a syscall.
    char buffer[4096];
    ssize_t got = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!waitReadable(m_fd, Clock::now() + timeout)) {
            throw std::runtime_error("no answer within " + std::to_string(timeout.count()) + " ms");
        }
        got = ::recv(m_fd, buffer, sizeof buffer, 0);
    }
    if (got < 0) {
        fail("recv");
    }
    if (got == 0) {
        throw std::runtime_error("the peer closed the connection");
    }
    into.append(buffer, static_cast<std::size_t>(got));
}

// The end is checked only after a whole read, so the peer must fall silent after `suffix`: with
// "\n" wanted and "a\nb" received, it keeps waiting. An empty suffix returns at once.
std::string Socket::receiveUntil(std::string_view suffix, std::chrono::milliseconds timeout) const {
    std::string received;
    while (received.size() < suffix.size() ||
           received.compare(received.size() - suffix.size(), suffix.size(), suffix) != 0) {
        receive(received, timeout);
    }
    return received;
}

void Socket::receiveUntilSeen(std::string_view text, std::chrono::milliseconds timeout) const {
    std::string received;
    while (received.find(text) == std::string::npos) {
        // Only the tail can still hold the start of `text`: what comes first is dropped.
        if (received.size() > text.size()) {
            // With "READY" wanted and "xxxxxREA" received, "xxREA" stays, and a following "DY"
            // completes the match. Bytes that arrive after `text` in the same read are dropped on
            // return.
            received.erase(0, received.size() - text.size());
        }
        receive(received, timeout);
    }
}

// May return more than `count` bytes, since a read takes whatever is waiting.
std::string Socket::receiveCount(std::size_t count, std::chrono::milliseconds timeout) const {
    std::string received;
    while (received.size() < count) {
        receive(received, timeout);
    }
    return received;
}

// The listener stays open, so no other process can take the port between the search and its use.
Socket listenOnFreePort(std::uint16_t& port) {
    for (int attempt = 0; attempt < 5000; ++attempt) {
        const std::uint16_t candidate = randomCandidate();
        if (Socket listener = tryListen(candidate); listener.fd() >= 0) {
            port = candidate;
            return listener;
        }
    }
    throw std::runtime_error("no free loopback port at or below 32767");
}

std::uint16_t freePort() {
    for (int attempt = 0; attempt < 5000; ++attempt) {
        const std::uint16_t candidate = randomCandidate();
        // Both probes stay open until the whole condition is decided, then close. The caller gets
        // a number whose successor was free too, but nothing reserves either port.
        if (tryListen(candidate).fd() >= 0 &&
            tryListen(static_cast<std::uint16_t>(candidate + 1)).fd() >= 0) {
            return candidate;
        }
    }
    throw std::runtime_error("no free loopback port at or below 32767");
}

Socket acceptOne(const Socket& listener, std::chrono::milliseconds timeout) {
    if (!waitReadable(listener.fd(), Clock::now() + timeout)) {
        throw std::runtime_error("nobody connected within " + std::to_string(timeout.count()) +
                                 " ms");
    }
    Socket accepted(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    if (accepted.fd() < 0) {
        fail("accept");
    }
    setNoDelay(accepted.fd());
    return accepted;
}

Socket connectOnce(std::uint16_t port, std::chrono::milliseconds timeout) {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0 ||
        !connectBefore(socket.fd(), loopbackAddress(port), Clock::now() + timeout)) {
        // Closing the socket may change errno, so the reason is saved across it for the caller.
        const int error = errno;
        socket = Socket();
        errno = error;
        return socket;
    }
    setNoDelay(socket.fd());
    return socket;
}

Socket connectTo(std::uint16_t port, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (Socket socket = connectOnce(port, std::max(left, std::chrono::milliseconds(0)));
            socket.fd() >= 0) {
            return socket;
        }
        // Refused means that nobody listens yet, as with a server still starting, so it is tried
        // again every 10 ms. Any other error ends the attempt at once, including a timeout, which
        // has already used up the time left.
        if (errno != ECONNREFUSED || Clock::now() > deadline) {
            fail("connect to port " + std::to_string(port));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace loopback_tcp
