#pragma once

#include "child_process.h"
#include "config_home.h"
#include "loopback_tcp.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace stress {

using loopback_tcp::Clock;

inline const std::string kStatusReply = "^^1001\xFF";
inline const std::string kChannelReply = "^^20131\xFF";
constexpr std::chrono::milliseconds kStartWait{10000};
constexpr std::chrono::milliseconds kReplyWait{5000};
constexpr long kDescriptorMargin = 4;

double secondsSince(Clock::time_point start);

/// Limits the bridge starts under; 0 leaves a limit as inherited.
struct Limits {
    rlim_t stackBytes = 0;
    rlim_t descriptors = 0;
};

struct Figures {
    long residentKiB = 0;
    long descriptors = 0;
    long stackKiB = 0;
};

/// The bridge's figures at the start, at their peak and at the end.
struct Usage {
    Figures start;
    Figures peak;
    std::optional<Figures> end;

    void note(const Figures& now);
};

/// How a stop by SIGTERM went: the seconds it took, and how the bridge ended.
struct Stop {
    std::optional<double> seconds;
    std::string ending;
};

/// Seconds from `since` until a new host on `port` has seen each reply of `commands`
/// (pushed samples may come before and after them), connecting again when its link is
/// ended first; none when they do not come within `wait` (each reason is printed).
[[nodiscard]] std::optional<double> answerNewHost(
    std::uint16_t port, Clock::time_point since, std::chrono::seconds wait,
    const std::vector<std::pair<std::string, std::string>>& commands);

/// One bridge, run from `program` headless with a settings store of its own; its
/// standard error goes to a file there.
class StressedBridge {
public:
    StressedBridge(const std::string& program, const Limits& limits, std::uint16_t unoPort,
                   long memoryCeilingKiB);

    std::uint16_t hostPort() const { return m_hostPort; }

    /// Empty while the bridge runs; how it ended otherwise.
    std::string death() { return m_process.ending(); }
    /// None once the bridge is gone.
    std::optional<Figures> figures();
    /// Notes the figures now in `usage`; false once the bridge is gone or past the ceiling.
    bool note(Usage& usage);
    bool pastCeiling(const Usage& usage) const {
        return usage.peak.residentKiB > m_memoryCeilingKiB;
    }
    /// CPU time so far in clock ticks; 0 once the bridge is gone.
    long cpuTicks();

    /// The figures once a first host has been answered, so that what a first
    /// connection allocates for good counts in the start.
    Figures startFigures();
    /// Waits until the bridge holds no more descriptors than at `usage`'s start (plus a
    /// margin), up to a few seconds, then notes its end figures.
    void settle(Usage& usage);

    void sendStop();
    /// Sends SIGTERM and waits up to `wait` for the bridge to end.
    [[nodiscard]] Stop stop(std::chrono::seconds wait);
    /// How a stop sent at `sent` went, waiting until `wait` after it for the bridge to end.
    [[nodiscard]] Stop stopped(Clock::time_point sent, std::chrono::seconds wait);
    /// Ends the bridge for good, if it still runs.
    void end() { m_process.end(); }

private:
    std::uint16_t m_hostPort;
    ConfigHome m_home;
    std::string m_log;
    ChildProcess m_process;
    long m_memoryCeilingKiB;
};

}  // namespace stress
