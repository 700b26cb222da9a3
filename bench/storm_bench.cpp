// The bridge under attack over real TCP on 127.0.0.1: a flood from either peer,
// connection storms, and a storm with a small stack or few descriptors. Every
// case starts a bridge of its own and reports its resident memory and open
// descriptors at the start, at their peak and at the end, its stack at the start
// and at its peak, connections a second, how soon a new host is answered
// afterwards, and whether the bridge survived.
//
//   storm_bench [--bridge PATH] [--seconds N] [--flood-seconds N] [--clients N]
//               [--answer-wait N] [--memory-ceiling MIB] [--only CASE,CASE...]
//
// Cases: host-flood, plugin-flood, plugin-burst (a one-second plug-in flood),
// storm, small-stack (one client, 1 MiB of stack), few-fds (1024 descriptors).
// A flood or storm stops early once the bridge holds more than --memory-ceiling.
// Exits 1 when a check fails, 2 when the benchmark itself cannot run.

#include "child_process.h"
#include "config_home.h"
#include "loopback_tcp.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using loopback_tcp::Clock;
using loopback_tcp::Socket;

constexpr auto kStartWait = 10000ms;
constexpr auto kReplyWait = 5000ms;
constexpr auto kClientConnectWait = 20ms;
constexpr auto kSampleEvery = 100ms;
constexpr auto kSettleWait = 5000ms;
constexpr long kMemoryMarginKiB = 5L * 1024;
constexpr long kDescriptorMargin = 4;
constexpr double kAnswerTarget = 1.0;
constexpr rlim_t kSmallStackBytes = rlim_t{1024} * 1024;
constexpr rlim_t kFewDescriptors = 1024;
const std::string kStatusReply = "^^1001\xFF";
const std::string kChannelReply = "^^20131\xFF";

struct Options {
    std::string bridge;
    int seconds = 60;
    int floodSeconds = 10;
    int clients = 32;
    int answerWait = 60;
    long memoryCeilingKiB = 2048L * 1024;
    std::vector<std::string> only;
};

std::vector<std::string> splitAtCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::istringstream stream(text);
    for (std::string part; std::getline(stream, part, ',');) {
        parts.push_back(part);
    }
    return parts;
}

Options parse(int argc, char** argv) {
    Options options;
    // By default the bridge built beside this program.
    options.bridge = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tolvane");
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        if (i + 1 >= argc) {
            throw std::runtime_error("no value for " + name);
        }
        const std::string value = argv[i + 1];
        if (name == "--bridge") {
            options.bridge = value;
        } else if (name == "--seconds") {
            options.seconds = std::stoi(value);
        } else if (name == "--flood-seconds") {
            options.floodSeconds = std::stoi(value);
        } else if (name == "--clients") {
            options.clients = std::stoi(value);
        } else if (name == "--answer-wait") {
            options.answerWait = std::stoi(value);
        } else if (name == "--memory-ceiling") {
            options.memoryCeilingKiB = std::stol(value) * 1024;
        } else if (name == "--only") {
            options.only = splitAtCommas(value);
        } else {
            throw std::runtime_error("unknown option " + name);
        }
    }
    return options;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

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

    void note(const Figures& now) {
        peak.residentKiB = std::max(peak.residentKiB, now.residentKiB);
        peak.descriptors = std::max(peak.descriptors, now.descriptors);
        peak.stackKiB = std::max(peak.stackKiB, now.stackKiB);
    }
};

// Runs in the bridge's process between fork and exec: only async-signal-safe calls.
void limitAndRedirect(const char* logPath, const Limits& limits) {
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

/// One bridge with a settings store of its own; its standard error goes to a file there.
class Bridge {
public:
    Bridge(const Options& options, const Limits& limits, std::uint16_t unoPort)
        : m_hostPort(loopback_tcp::freePort()),
          m_home(m_hostPort, unoPort),
          m_log((m_home.path() / "stderr.log").string()),
          m_process(ChildProcess::run(options.bridge, {}, m_home.bridgeEnvironment(), -1,
                                      [this, limits] { limitAndRedirect(m_log.c_str(), limits); })),
          m_memoryCeilingKiB(options.memoryCeilingKiB) {}

    std::uint16_t hostPort() const { return m_hostPort; }

    /// Empty while the bridge runs; how it ended otherwise.
    std::string death() { return m_process.ending(); }

    /// None once the bridge is gone.
    std::optional<Figures> figures() {
        if (!death().empty()) {
            return std::nullopt;
        }
        try {
            return Figures{m_process.residentKiB(), m_process.descriptorCount(),
                           m_process.stackKiB()};
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    /// Notes the figures now in `usage`; false once the bridge is gone or past the ceiling.
    bool note(Usage& usage) {
        const std::optional<Figures> now = figures();
        if (!now) {
            return false;
        }
        usage.note(*now);
        return now->residentKiB <= m_memoryCeilingKiB;
    }

    /// CPU time so far in clock ticks; 0 once the bridge is gone.
    long cpuTicks() {
        try {
            return death().empty() ? m_process.cpuTicks() : 0;
        } catch (const std::exception&) {
            return 0;
        }
    }

    bool pastCeiling(const Usage& usage) const {
        return usage.peak.residentKiB > m_memoryCeilingKiB;
    }

    /// The figures once a first host has been answered, so that what a first
    /// connection allocates for good counts in the start.
    Figures startFigures() {
        {
            const Socket host = loopback_tcp::connectTo(m_hostPort, kStartWait);
            host.sendAll("STAT\xFF");
            host.receiveUntil(kStatusReply, kReplyWait);
        }
        std::this_thread::sleep_for(300ms);
        const std::optional<Figures> now = figures();
        if (!now) {
            throw std::runtime_error("the bridge ended at the start: " + death());
        }
        return *now;
    }

    /// Waits until the bridge holds no more descriptors than at `usage`'s start (plus a
    /// margin), up to a few seconds, then notes its end figures.
    void settle(Usage& usage) {
        const auto deadline = Clock::now() + kSettleWait;
        std::optional<Figures> now = figures();
        while (now && now->descriptors > usage.start.descriptors + kDescriptorMargin &&
               Clock::now() < deadline) {
            std::this_thread::sleep_for(kSampleEvery);
            now = figures();
        }
        usage.end = now;
    }

    void end() { m_process.end(); }

private:
    std::uint16_t m_hostPort;
    ConfigHome m_home;
    std::string m_log;
    ChildProcess m_process;
    long m_memoryCeilingKiB;
};

/// What one case found.
class Outcome {
public:
    explicit Outcome(std::string name) : m_name(std::move(name)) {
        std::printf("\n== %s ==\n", m_name.c_str());
    }

    void check(bool ok, const std::string& what) {
        std::printf("  %s %s\n", ok ? "ok  " : "FAIL", what.c_str());
        m_passed = m_passed && ok;
    }

    std::string name() const { return m_name; }
    bool passed() const { return m_passed; }

    Usage usage;
    std::optional<double> connectionsPerSecond;
    std::optional<double> answerSeconds;
    std::string death;

private:
    std::string m_name;
    bool m_passed = true;
};

std::string mib(long kib) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(kib) / 1024);
    return text;
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

// "start / peak / end" of one figure.
std::string usageText(const Usage& usage, const std::function<std::string(const Figures&)>& shown) {
    return shown(usage.start) + " / " + shown(usage.peak) + " / " +
           (usage.end ? shown(*usage.end) : std::string("-"));
}

std::string residentText(const Usage& usage) {
    return usageText(usage, [](const Figures& figures) { return mib(figures.residentKiB); });
}

// The main thread's stack mapping only grows: its peak is what the deepest call chain needed.
std::string stackText(const Usage& usage) {
    return std::to_string(usage.start.stackKiB) + " / " + std::to_string(usage.peak.stackKiB);
}

std::string descriptorText(const Usage& usage) {
    return usageText(usage,
                     [](const Figures& figures) { return std::to_string(figures.descriptors); });
}

/// The checks every case ends with, and its figures.
void conclude(Outcome& outcome, Bridge& bridge, const std::string& answered) {
    outcome.death = bridge.death();
    bridge.end();
    const Usage& usage = outcome.usage;
    std::printf("  resident memory start / peak / end   %s\n",
                (residentText(usage) + " MiB").c_str());
    std::printf("  descriptors start / peak / end       %s\n", descriptorText(usage).c_str());
    if (outcome.connectionsPerSecond) {
        std::printf("  connections a second                 %.0f\n", *outcome.connectionsPerSecond);
    }
    std::printf("  stack KiB start / peak               %s\n", stackText(usage).c_str());
    outcome.check(outcome.death.empty(),
                  outcome.death.empty() ? "the bridge survived" : "bridge died: " + outcome.death);
    outcome.check(outcome.answerSeconds && *outcome.answerSeconds <= kAnswerTarget,
                  answered + " within " + secondsText(kAnswerTarget) + " (took " +
                      (outcome.answerSeconds ? secondsText(*outcome.answerSeconds) : "none") + ")");
    outcome.check(usage.peak.residentKiB - usage.start.residentKiB <= kMemoryMarginKiB,
                  "peak resident memory within " + mib(kMemoryMarginKiB) + " MiB of the start");
    outcome.check(usage.end &&
                      usage.end->residentKiB - usage.start.residentKiB <= kMemoryMarginKiB &&
                      usage.end->descriptors - usage.start.descriptors <= kDescriptorMargin,
                  "resident memory and descriptors back near the start at the end");
}

/// Seconds from `since` until a new host has the replies to `commands`; none when they do
/// not come within `wait` (the reason is printed).
std::optional<double> answerNewHost(
    Bridge& bridge, Clock::time_point since, std::chrono::seconds wait,
    const std::vector<std::pair<std::string, std::string>>& commands) {
    if (!bridge.death().empty()) {
        std::printf("  new host: the bridge is gone\n");
        return std::nullopt;
    }
    try {
        const auto deadline = since + wait;
        const auto left = [&] {
            return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(
                                     deadline - Clock::now()));
        };
        const Socket host = loopback_tcp::connectTo(bridge.hostPort(), left());
        for (const auto& [command, reply] : commands) {
            host.sendAll(command);
            host.receiveUntil(reply, left());
        }
        return secondsSince(since);
    } catch (const std::exception& failure) {
        std::printf("  new host: %s\n", failure.what());
        return std::nullopt;
    }
}

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

/// Writes `payload` to `target` as fast as the bridge takes it while reading whatever
/// comes on `drained`, for `duration` or until the bridge ends, closes a link or passes
/// the memory ceiling; notes the bridge's figures on the way.
void flood(Bridge& bridge, int target, int drained, const std::string& payload,
           std::chrono::seconds duration, Usage& usage) {
    setNonBlocking(target);
    setNonBlocking(drained);
    const auto start = Clock::now();
    auto nextSample = start;
    long long sent = 0;
    std::size_t offset = 0;
    std::string stop = "for the whole time";
    std::array<char, 65536> buffer{};
    while (Clock::now() < start + duration) {
        if (Clock::now() >= nextSample) {
            if (!bridge.note(usage)) {
                stop =
                    bridge.pastCeiling(usage) ? "until past the memory ceiling" : "until it ended";
                break;
            }
            nextSample += kSampleEvery;
        }
        std::array<pollfd, 2> watched{{{target, POLLOUT, 0}, {drained, POLLIN, 0}}};
        ::poll(watched.data(), watched.size(), 10);
        if ((watched[0].revents & POLLOUT) != 0) {
            // Resume where the kernel stopped taking, so that no message is cut in two.
            const ssize_t taken =
                ::send(target, payload.data() + offset, payload.size() - offset, MSG_NOSIGNAL);
            if (taken > 0) {
                sent += taken;
                offset = (offset + static_cast<std::size_t>(taken)) % payload.size();
            }
        }
        ssize_t got = 1;
        for (int reads = 0; reads < 16 && got > 0; ++reads) {
            got = ::recv(drained, buffer.data(), buffer.size(), 0);
        }
        const bool closed = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
                            (watched[0].revents & (POLLERR | POLLHUP)) != 0;
        if (closed) {
            stop = "until the bridge closed a link";
            break;
        }
    }
    const double seconds = secondsSince(start);
    std::printf("  flooded %s: %.0f MiB in %.1f s\n", stop.c_str(),
                static_cast<double>(sent) / (1024 * 1024), seconds);
}

std::string repeated(const std::string& unit, std::size_t bytes) {
    std::string text;
    while (text.size() + unit.size() <= bytes) {
        text += unit;
    }
    return text;
}

enum class Flooder { Host, Plugin };

Outcome floodCase(const Options& options, const std::string& name, Flooder flooder, int seconds) {
    Outcome outcome(name + ", " + std::to_string(seconds) + " s");
    std::uint16_t unoPort = 0;
    const Socket pluginListener = loopback_tcp::listenOnFreePort(unoPort);
    Bridge bridge(options, {}, unoPort);
    outcome.usage.start = outcome.usage.peak = bridge.startFigures();
    {
        const Socket host = loopback_tcp::connectTo(bridge.hostPort(), kStartWait);
        host.sendAll("STAT\xFF");
        host.receiveUntil(kStatusReply, kReplyWait);
        Socket plugin;
        if (flooder == Flooder::Plugin) {
            // Commands run in order: the reply to GETC means INIT and PUSH have run.
            host.sendAll("INIT\xFFPUSH\xFFGETC\xFF");
            host.receiveUntil(kChannelReply, kReplyWait);
            plugin = loopback_tcp::acceptOne(pluginListener, kStartWait);
        }
        const bool fromHost = flooder == Flooder::Host;
        flood(bridge, fromHost ? host.fd() : plugin.fd(), host.fd(),
              repeated(fromHost ? "STAT\xFF" : "-95.5", 65536), std::chrono::seconds(seconds),
              outcome.usage);
    }
    const auto stopped = Clock::now();
    outcome.answerSeconds = answerNewHost(bridge, stopped, std::chrono::seconds(options.answerWait),
                                          {{"STAT\xFF", kStatusReply}});
    bridge.settle(outcome.usage);
    conclude(outcome, bridge, "a new host's STAT answered after the flood");
    return outcome;
}

/// Counts connections that `clients` threads open and close at once, as fast as they can.
class Storm {
public:
    Storm(std::uint16_t port, int clients) {
        for (int i = 0; i < clients; ++i) {
            m_threads.emplace_back([this, port] { run(port); });
        }
    }
    Storm(const Storm&) = delete;
    Storm& operator=(const Storm&) = delete;
    ~Storm() { stop(); }

    void stop() {
        m_stop = true;
        for (std::thread& thread : m_threads) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

    long long connections() const { return m_connections; }
    long long failures() const { return m_failures; }

private:
    void run(std::uint16_t port) {
        while (!m_stop) {
            if (loopback_tcp::connectOnce(port, kClientConnectWait).fd() >= 0) {
                ++m_connections;
            } else {
                // Refused once the bridge is gone, or out of client ports: do not spin.
                ++m_failures;
                std::this_thread::sleep_for(1ms);
            }
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_connections{0};
    std::atomic<long long> m_failures{0};
    std::vector<std::thread> m_threads;
};

Outcome stormCase(const Options& options, const std::string& name, int clients,
                  const Limits& limits) {
    Outcome outcome(name + ", " + std::to_string(clients) +
                    (clients == 1 ? " client, " : " clients, ") + std::to_string(options.seconds) +
                    " s");
    Bridge bridge(options, limits, loopback_tcp::freePort());
    outcome.usage.start = outcome.usage.peak = bridge.startFigures();
    const long ticksBefore = bridge.cpuTicks();
    long ticks = ticksBefore;
    const auto start = Clock::now();
    Storm storm(bridge.hostPort(), clients);
    while (Clock::now() < start + std::chrono::seconds(options.seconds) &&
           bridge.note(outcome.usage)) {
        ticks = std::max(ticks, bridge.cpuTicks());
        std::this_thread::sleep_for(kSampleEvery);
    }
    const double seconds = secondsSince(start);
    storm.stop();
    outcome.connectionsPerSecond = static_cast<double>(storm.connections()) / seconds;
    const double busy = static_cast<double>(std::max(ticks, bridge.cpuTicks()) - ticksBefore) /
                        static_cast<double>(::sysconf(_SC_CLK_TCK)) / seconds;
    std::printf("  %lld connections and %lld failed attempts in %.1f s; bridge busy %.0f %%\n",
                storm.connections(), storm.failures(), seconds, 100 * busy);
    if (limits.descriptors > 0 && outcome.usage.peak.descriptors + kDescriptorMargin >=
                                      static_cast<long>(limits.descriptors)) {
        std::printf("  the bridge reached its limit of %ld descriptors\n",
                    static_cast<long>(limits.descriptors));
    }
    if (bridge.pastCeiling(outcome.usage)) {
        std::printf("  stopped early: resident memory past the ceiling\n");
    }
    outcome.answerSeconds =
        answerNewHost(bridge, Clock::now(), std::chrono::seconds(options.answerWait),
                      {{"STAT\xFF", kStatusReply}, {"GETC\xFF", kChannelReply}});
    bridge.settle(outcome.usage);
    conclude(outcome, bridge, "a new host's STAT and GETC answered after the storm");
    return outcome;
}

void printSummary(const std::vector<Outcome>& outcomes) {
    std::printf(
        "\n| case | resident MiB start / peak / end | descriptors start / peak / end | "
        "stack KiB start / peak | connections/s | new host answered | survived |\n"
        "|---|---|---|---|---|---|---|\n");
    for (const Outcome& outcome : outcomes) {
        const std::string answer =
            outcome.answerSeconds ? secondsText(*outcome.answerSeconds) : "no";
        const std::string rate = outcome.connectionsPerSecond
                                     ? std::to_string(std::lround(*outcome.connectionsPerSecond))
                                     : "-";
        const std::string survived = outcome.death.empty() ? "yes" : "no: " + outcome.death;
        std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", outcome.name().c_str(),
                    residentText(outcome.usage).c_str(), descriptorText(outcome.usage).c_str(),
                    stackText(outcome.usage).c_str(), rate.c_str(), answer.c_str(),
                    survived.c_str());
    }
}

int runCases(const Options& options) {
    const std::vector<std::pair<std::string, std::function<Outcome()>>> cases = {
        {"host-flood",
         [&] { return floodCase(options, "host flood", Flooder::Host, options.floodSeconds); }},
        {"plugin-flood",
         [&] {
             return floodCase(options, "plug-in flood", Flooder::Plugin, options.floodSeconds);
         }},
        {"plugin-burst", [&] { return floodCase(options, "plug-in burst", Flooder::Plugin, 1); }},
        {"storm", [&] { return stormCase(options, "storm", options.clients, {}); }},
        {"small-stack",
         [&] {
             return stormCase(options, "1 MiB stack", 1, {kSmallStackBytes, 0});
         }},
        {"few-fds",
         [&] {
             return stormCase(options, "1024 descriptors", options.clients, {0, kFewDescriptors});
         }},
    };
    std::vector<Outcome> outcomes;
    for (const auto& [name, run] : cases) {
        if (options.only.empty() ||
            std::find(options.only.begin(), options.only.end(), name) != options.only.end()) {
            outcomes.push_back(run());
        }
    }
    printSummary(outcomes);
    const bool passed = std::all_of(outcomes.begin(), outcomes.end(),
                                    [](const Outcome& outcome) { return outcome.passed(); });
    std::printf("\n%s\n", passed ? "all checks passed" : "some checks FAILED");
    return passed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // A peer that goes away must show as an error on the socket, not end this program.
    std::signal(SIGPIPE, SIG_IGN);
    // Each line as it comes, also into a file: a long run shows how far it got.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        return runCases(parse(argc, argv));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "storm_bench: %s\n", failure.what());
        return 2;
    }
}
