#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

/// Blocking TCP on 127.0.0.1 for the peers of a bridge under test, with every wait bounded.
namespace loopback_tcp {

using Clock = std::chrono::steady_clock;

/// One socket, closed when it goes.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : m_fd(fd) {}
    Socket(Socket&& other) noexcept : m_fd(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket();

    int fd() const { return m_fd; }
    int release();

    void sendAll(std::string_view bytes) const;
    /// Reads until the bytes received end with `suffix`; raises after `timeout`.
    std::string receiveUntil(std::string_view suffix, std::chrono::milliseconds timeout) const;
    /// Reads until `text` has come anywhere in what was received; raises after `timeout`.
    void receiveUntilSeen(std::string_view text, std::chrono::milliseconds timeout) const;
    /// Reads exactly `count` bytes; raises after `timeout`.
    std::string receiveCount(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    void receive(std::string& into, std::chrono::milliseconds timeout) const;

    int m_fd = -1;
};

/// A listener on a free port at or below 32767 (Linux's ephemeral ports lie above).
Socket listenOnFreePort(std::uint16_t& port);
/// A port at or below 32767 that is free now, and whose successor is free too.
std::uint16_t freePort();
Socket acceptOne(const Socket& listener, std::chrono::milliseconds timeout);
/// One attempt, waiting at most `timeout`; on failure no socket (fd -1), with errno set.
Socket connectOnce(std::uint16_t port, std::chrono::milliseconds timeout);
/// Connects, retrying while nobody listens yet, up to `timeout`.
Socket connectTo(std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace loopback_tcp
