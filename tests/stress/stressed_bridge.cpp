/*
 * Runs one bridge under chosen resource limits and measures its memory, descriptors and stack. A
 * test takes the baseline from startFigures and puts it in a Usage, raises the peaks through note
 * while it loads the bridge, and lets settle record the end. All these readings go through
 * figures, which yields nothing once the process has ended, so note and settle meet a dead bridge
 * as an absent value.
 */
#include "stressed_bridge.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace stress {

using namespace std::chrono_literals;
using loopback_tcp::Socket;

namespace {

constexpr auto kSampleEvery = 100ms;
constexpr auto kSettleWait = 5000ms;

// Runs in the bridge's process between fork and exec: only async-signal-safe calls.
void limitAndRedirect(const char* logPath, const Limits& limits) {
    // Soft and hard limit get the same value, so an unprivileged bridge cannot raise it again.
    const auto limit = [](int resource, rlim_t value) {
        if (value > 0) {
            const rlimit both{value, value};
            ::setrlimit(resource, &both);
        }
    };
    limit(RLIMIT_STACK, limits.stackBytes);
    limit(RLIMIT_NOFILE, limits.descriptors);
    const int log = ::open(logPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log >= 0) {
        ::dup2(log, STDERR_FILENO);
        ::close(log);
    }
}

}  // namespace

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each peak rises on its own: 900 KiB with 10 descriptors, then 800 KiB with 12, leaves 900 and
// 12.
void Usage::note(const Figures& now) {
    peak.residentKiB = std::max(peak.residentKiB, now.residentKiB);
    peak.descriptors = std::max(peak.descriptors, now.descriptors);
    peak.stackKiB = std::max(peak.stackKiB, now.stackKiB);
}

std::optional<double> answerNewHost(
    std::uint16_t port, Clock::time_point since, std::chrono::seconds wait,
    const std::vector<std::pair<std::string, std::string>>& commands) {
    const auto deadline = since + wait;
    // Never negative; less than a millisecond rounds down to 0, which the loop below takes as time
    // up.
    const auto left = [&] {
        return std::max(
            0ms, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    };
    // A connection of a storm that the system let wait can reach the bridge after
    // this one and take over, as a newer host does: a host then connects again.
    while (true) {
        try {
            const Socket host = loopback_tcp::connectTo(port, left());
            for (const auto& [command, reply] : commands) {
                host.sendAll(command);
                host.receiveUntilSeen(reply, left());
            }
            return secondsSince(since);
        } catch (const std::exception& failure) {
            std::printf("  new host: %s\n", failure.what());
            if (left() == 0ms) {
                return std::nullopt;
            }
        }
    }
}

// The declared order of the members matters: the port goes into the home, the home gives the log
// path, and the child reads m_log through `this`. On destruction the process goes before the
// folder.
StressedBridge::StressedBridge(const std::string& program, const Limits& limits,
                               std::uint16_t unoPort, long memoryCeilingKiB)
    : m_hostPort(loopback_tcp::freePort()),
      m_home(m_hostPort, unoPort),
      m_log((m_home.path() / "stderr.log").string()),
      m_process(ChildProcess::run(program, {}, m_home.bridgeEnvironment(), -1,
                                  [this, limits] { limitAndRedirect(m_log.c_str(), limits); })),
      m_memoryCeilingKiB(memoryCeilingKiB) {}

std::optional<Figures> StressedBridge::figures() {
    if (!death().empty()) {
        return std::nullopt;
    }
    try {
        return Figures{m_process.residentKiB(), m_process.descriptorCount(), m_process.stackKiB()};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool StressedBridge::note(Usage& usage) {
    const std::optional<Figures> now = figures();
    if (!now) {
        return false;
    }
    // Noted before the ceiling is compared, so that pastCeiling can then tell too much memory from
    // a dead bridge.
    usage.note(*now);
    return now->residentKiB <= m_memoryCeilingKiB;
}

long StressedBridge::cpuTicks() {
    try {
        return death().empty() ? m_process.cpuTicks() : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

Figures StressedBridge::startFigures() {
    {
        const Socket host = loopback_tcp::connectTo(m_hostPort, kStartWait);
        host.sendAll("STAT\xFF");
        host.receiveUntil(kStatusReply, kReplyWait);
    }
    // The host's socket closed with the block above; the pause gives the bridge time to release
    // its end.
    std::this_thread::sleep_for(300ms);
    const std::optional<Figures> now = figures();
    if (!now) {
        throw std::runtime_error("the bridge ended at the start: " + death());
    }
    return *now;
}

void StressedBridge::settle(Usage& usage) {
    const auto deadline = Clock::now() + kSettleWait;
    std::optional<Figures> now = figures();
    // From 20 descriptors at the start, with a margin of 4, this waits while 25 or more are open.
    // At the deadline the figures stand as they are.
    while (now && now->descriptors > usage.start.descriptors + kDescriptorMargin &&
           Clock::now() < deadline) {
        std::this_thread::sleep_for(kSampleEvery);
        now = figures();
    }
    usage.end = now;
}

void StressedBridge::sendStop() {
    ::kill(m_process.pid(), SIGTERM);
}

Stop StressedBridge::stop(std::chrono::seconds wait) {
    const auto sent = Clock::now();
    sendStop();
    return stopped(sent, wait);
}

Stop StressedBridge::stopped(Clock::time_point sent, std::chrono::seconds wait) {
    // The wait runs from `sent`, not from this call: 2 s after the signal, a wait of 5 s has 3 s
    // left.
    while (death().empty() && Clock::now() < sent + wait) {
        std::this_thread::sleep_for(1ms);
    }
    const std::string ending = death();
    return ending.empty() ? Stop{std::nullopt, "still running"} : Stop{secondsSince(sent), ending};
}

}  // namespace stress
