#pragma once

#include "loopback_tcp.h"
#include "support/host_stream.h"

#include <functional>
#include <string>
#include <vector>

/// The host's end of its link to the bridge during a flood: whatever waits is read
/// without blocking and checked as it comes.
class HostInbox {
public:
    /// `fd` is left open; it is made non-blocking.
    HostInbox(int fd, std::vector<std::string> sampleValues);

    int fd() const { return m_fd; }
    /// Reads what waits, at most `reads` times, so that a flood's writes get their turn.
    void readWaiting(int reads);
    /// Reads until `done` holds or the bridge closes the link, up to `deadline`; tells
    /// whether `done` held.
    [[nodiscard]] bool readUntil(const std::function<bool()>& done,
                                 loopback_tcp::Clock::time_point deadline);
    /// Reads until the bridge closes the link, up to `deadline`; tells whether it did.
    [[nodiscard]] bool readToEnd(loopback_tcp::Clock::time_point deadline);
    /// Whether the link has ended.
    bool closed() const { return m_closed; }
    /// How the link ended, when it ended otherwise than by the bridge's close (a reset).
    const std::string& trouble() const { return m_trouble; }

    HostStream stream;

private:
    int m_fd;
    bool m_closed = false;
    std::string m_trouble;
};
