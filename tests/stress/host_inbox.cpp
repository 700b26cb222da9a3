/*
 * Collects bytes from a non-blocking socket and feeds them to `stream` in the order they arrive.
 * readUntil alternates between waiting in poll and draining with readWaiting, which also notes the
 * end of the link.
 */
#include "host_inbox.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace {

// Caps each wait, so `done` is asked again about every 100 ms even when nothing arrives.
constexpr std::chrono::milliseconds kLongestPoll{100};

}  // namespace

HostInbox::HostInbox(int fd, std::vector<std::string> sampleValues)
    : stream(std::move(sampleValues)), m_fd(fd) {
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
}

void HostInbox::readWaiting(int reads) {
    std::array<char, 65536> buffer{};
    for (int i = 0; i < reads && !m_closed; ++i) {
        const ssize_t got = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (got > 0) {
            stream.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return;
        }
        // Zero bytes mean an orderly close, which leaves m_trouble empty.
        m_closed = true;
        if (got < 0) {
            m_trouble = std::string("the link failed: ") + std::strerror(errno);
        }
    }
}

bool HostInbox::readUntil(const std::function<bool()>& done,
                          loopback_tcp::Clock::time_point deadline) {
    using loopback_tcp::Clock;
    // `done` is asked before the end of the link is considered, so data that came just before the
    // close still counts.
    while (!done()) {
        const auto now = Clock::now();
        if (m_closed || now >= deadline) {
            return false;
        }
        // The cast rounds down: with 0.4 ms left it gives 0, and the added 1 keeps poll from
        // spinning.
        const auto wait = std::min(
            kLongestPoll, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
        pollfd watched{m_fd, POLLIN, 0};
        ::poll(&watched, 1, static_cast<int>(wait.count()) + 1);
        readWaiting(16);
    }
    return true;
}

bool HostInbox::readToEnd(loopback_tcp::Clock::time_point deadline) {
    return readUntil([this] { return m_closed; }, deadline);
}
