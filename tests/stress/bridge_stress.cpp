// The bridge under attack over real TCP on 127.0.0.1: floods from either peer or
// both, connection storms, and a storm with a small stack or few descriptors. Every
// case starts a bridge of its own and reports its resident memory and open
// descriptors at the start, at their peak and at the end, its stack at the start
// and at its peak, connections a second, how soon a new host is answered during
// and after the attack, and how soon SIGTERM ends the bridge. A flood also checks
// what the host received: each sample a reading that the plug-in sent, with its end
// marker at once after it, and each STAT and GETC answered.
//
//   bridge_stress [--bridge PATH] [--seconds N] [--flood-seconds N] [--clients N]
//                 [--answer-wait N] [--memory-ceiling MIB] [--only CASE,CASE...]
//
// Cases: host-flood (STAT), plugin-flood (push mode), plugin-burst (a one-second
// plug-in flood), push-getd-flood (GETD in push mode while the plug-in floods),
// stat-flood-stop and getd-flood-stop (SIGTERM during the flood), storm, small-stack
// (one client, 1 MiB of stack), few-fds (1024 descriptors). A flood or storm stops
// early once the bridge holds more than --memory-ceiling.
// Exits 1 when a check fails, 2 when the program itself cannot run.

#include "host_inbox.h"
#include "stressed_bridge.h"
#include "support/dbm_readings.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace stress;
using loopback_tcp::Socket;

constexpr auto kClientConnectWait = 20ms;
constexpr auto kSampleEvery = 100ms;
constexpr long kMemoryMarginKiB = 5L * 1024;
constexpr long kStackMarginKiB = 64;
constexpr double kAnswerTarget = 1.0;
constexpr double kStopTarget = 1.0;
constexpr rlim_t kSmallStackBytes = rlim_t{1024} * 1024;
constexpr rlim_t kFewDescriptors = 1024;
const std::string kStat = "STAT\xFF";
const std::string kGetc = "GETC\xFF";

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
    /// How soon a new host was answered during the attack, when the case tries it.
    std::optional<std::optional<double>> answerDuring;
    /// How soon a new host was answered after the attack; none when the bridge was stopped.
    std::optional<std::optional<double>> answerAfter;
    std::optional<Stop> stop;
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

std::string secondsText(std::optional<double> seconds) {
    if (!seconds) {
        return "none";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", *seconds);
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

std::string answerText(const std::optional<std::optional<double>>& answer) {
    return answer ? secondsText(*answer) : "-";
}

void checkAnswer(Outcome& outcome, const std::optional<std::optional<double>>& answer,
                 const std::string& when) {
    if (answer) {
        outcome.check(*answer && **answer <= kAnswerTarget,
                      "a new host answered " + when + " within " + secondsText(kAnswerTarget) +
                          " (took " + secondsText(*answer) + ")");
    }
}

/// The checks every case ends with, and its figures. Stops the bridge by SIGTERM
/// unless the case did.
void conclude(Outcome& outcome, StressedBridge& bridge, const Options& options) {
    if (!outcome.stop) {
        outcome.death = bridge.death();
        if (outcome.death.empty()) {
            outcome.stop = bridge.stop(std::chrono::seconds(options.answerWait));
        }
    }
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
    checkAnswer(outcome, outcome.answerDuring, "during the attack");
    checkAnswer(outcome, outcome.answerAfter, "after the attack");
    outcome.check(usage.peak.residentKiB - usage.start.residentKiB <= kMemoryMarginKiB,
                  "peak resident memory within " + mib(kMemoryMarginKiB) + " MiB of the start");
    outcome.check(usage.peak.stackKiB - usage.start.stackKiB <= kStackMarginKiB,
                  "stack within " + std::to_string(kStackMarginKiB) + " KiB of the start");
    if (outcome.answerAfter) {
        outcome.check(usage.end &&
                          usage.end->residentKiB - usage.start.residentKiB <= kMemoryMarginKiB &&
                          usage.end->descriptors - usage.start.descriptors <= kDescriptorMargin,
                      "resident memory and descriptors back near the start at the end");
    }
    if (outcome.stop) {
        const Stop& stop = *outcome.stop;
        outcome.check(
            stop.seconds && *stop.seconds <= kStopTarget && stop.ending == "exit status 0",
            "SIGTERM ended the bridge with exit status 0 within " + secondsText(kStopTarget) +
                " (took " + secondsText(stop.seconds) + ", " + stop.ending + ")");
    }
}

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

std::string repeated(const std::string& unit, std::size_t bytes) {
    std::string text;
    while (text.size() + unit.size() <= bytes) {
        text += unit;
    }
    return text;
}

std::size_t occurrences(std::string_view text, std::string_view frame) {
    std::size_t count = 0;
    for (std::size_t at = text.find(frame); at != std::string_view::npos;
         at = text.find(frame, at + frame.size())) {
        ++count;
    }
    return count;
}

/// The plug-in's readings, each ended by a line feed.
std::string readingLines() {
    std::string lines;
    for (const std::string& reading : kDbmReadings) {
        lines += reading + '\n';
    }
    return lines;
}

/// One peer's side of a flood: the same unit again and again, as fast as the bridge
/// takes it, or one unit every `every`.
struct Stream {
    Stream(int socket, const std::string& unit, std::chrono::milliseconds pace)
        : fd(socket), payload(repeated(unit, 65536)), unitSize(unit.size()), every(pace) {
        setNonBlocking(fd);
    }

    /// Bytes that may go at `now`, in a flood that began at `start`.
    std::size_t due(Clock::time_point start, Clock::time_point now) const {
        const std::size_t left = payload.size() - offset;
        if (held && held()) {
            return 0;
        }
        if (every == 0ms) {
            return left;
        }
        const auto units = static_cast<long long>((now - start) / every) + 1;
        const long long owed = units * static_cast<long long>(unitSize) - sent;
        return static_cast<std::size_t>(
            std::clamp<long long>(owed, 0, static_cast<long long>(left)));
    }

    /// How many times `frame` has gone out whole.
    long long framesSent(std::string_view frame) const {
        const auto size = static_cast<long long>(payload.size());
        return sent / size * static_cast<long long>(occurrences(payload, frame)) +
               static_cast<long long>(occurrences(
                   std::string_view(payload).substr(0, static_cast<std::size_t>(sent % size)),
                   frame));
    }

    int fd;
    std::string payload;
    std::size_t unitSize;
    std::chrono::milliseconds every;
    std::size_t offset = 0;
    long long sent = 0;
    bool open = true;
    /// While it holds, nothing more goes.
    std::function<bool()> held;
};

/// What happens once a flood has lasted its time, while it goes on.
enum class AtEnd {
    Nothing,  // the flood just stops
    NewHost,  // a new host connects and sends STAT; the flood goes on until it is answered
    Stop,     // SIGTERM; the flood goes on until the bridge ends
};

/// Writes each stream as far as it is due and the bridge takes it while reading what
/// comes to `host`, for `duration` and then as `atEnd` says, or until the bridge ends,
/// passes the memory ceiling or has closed every stream; notes its figures on the way.
void flood(StressedBridge& bridge, std::vector<Stream>& streams, HostInbox& host,
           std::chrono::seconds duration, AtEnd atEnd, const Options& options, Outcome& outcome) {
    const auto start = Clock::now();
    const auto wait = std::chrono::seconds(options.answerWait);
    auto nextSample = start;
    std::string lasted = "until its time was up";
    std::future<std::optional<double>> newHost;
    std::optional<Clock::time_point> stopSent;
    const auto anyOpen = [&] {
        return std::any_of(streams.begin(), streams.end(),
                           [](const Stream& stream) { return stream.open; });
    };
    while (anyOpen()) {
        const auto now = Clock::now();
        if (now >= start + duration) {
            if (stopSent && now >= *stopSent + wait) {
                lasted = "until SIGTERM had waited " + std::to_string(options.answerWait) + " s";
                break;
            }
            if (atEnd == AtEnd::Nothing ||
                (newHost.valid() && newHost.wait_for(0s) == std::future_status::ready)) {
                break;
            }
            if (atEnd == AtEnd::NewHost && !newHost.valid()) {
                newHost = std::async(
                    std::launch::async, answerNewHost, bridge.hostPort(), now, wait,
                    std::vector<std::pair<std::string, std::string>>{{kStat, kStatusReply}});
            } else if (atEnd == AtEnd::Stop && !stopSent) {
                outcome.death = bridge.death();
                bridge.sendStop();
                stopSent = now;
            }
        }
        if (now >= nextSample || stopSent) {
            if (!bridge.note(outcome.usage)) {
                lasted = bridge.pastCeiling(outcome.usage) ? "until past the memory ceiling"
                                                           : "until the bridge ended";
                break;
            }
            nextSample = now + kSampleEvery;
        }
        std::vector<pollfd> watched;
        watched.reserve(streams.size() + 1);
        for (const Stream& stream : streams) {
            const bool writing = stream.open && stream.due(start, now) > 0;
            watched.push_back(
                {stream.open ? stream.fd : -1, static_cast<short>(writing ? POLLOUT : 0), 0});
        }
        watched.push_back({host.closed() ? -1 : host.fd(), POLLIN, 0});
        ::poll(watched.data(), watched.size(), 10);
        for (std::size_t i = 0; i < streams.size(); ++i) {
            Stream& stream = streams[i];
            ssize_t taken = 0;
            if ((watched[i].revents & POLLOUT) != 0) {
                // Resume where the kernel stopped taking, so that no message is cut in two.
                taken = ::send(stream.fd, stream.payload.data() + stream.offset,
                               stream.due(start, Clock::now()), MSG_NOSIGNAL);
                if (taken > 0) {
                    stream.sent += taken;
                    stream.offset =
                        (stream.offset + static_cast<std::size_t>(taken)) % stream.payload.size();
                }
            }
            if ((watched[i].revents & (POLLERR | POLLHUP)) != 0 ||
                (taken < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                // A host replaced by a new one, or a link the bridge closed.
                stream.open = false;
            }
        }
        host.readWaiting(16);
    }
    if (newHost.valid()) {
        outcome.answerDuring = newHost.get();
    }
    if (stopSent) {
        outcome.stop = bridge.stopped(*stopSent, wait);
    }
    if (!anyOpen()) {
        lasted = "until the bridge closed every link";
    }
    long long sent = 0;
    for (const Stream& stream : streams) {
        sent += stream.sent;
    }
    std::printf("  flooded %s: %.1f MiB in %.1f s\n", lasted.c_str(),
                static_cast<double>(sent) / (1024 * 1024), secondsSince(start));
}

/// How the host sets the bridge up before a flood.
enum class Mode {
    NoPlugin,        // STAT only
    PollOneReading,  // INIT (poll mode), and the plug-in sends one reading
    Push,            // INIT and PUSH
};

struct FloodCase {
    const char* key;
    const char* title;
    Mode mode;
    bool pluginFloods;
    const char* hostCommands;             // what the host sends again and again, or nothing
    std::chrono::milliseconds hostEvery;  // how often; 0 for as fast as the bridge takes them
    AtEnd atEnd;
    bool shortFlood;  // one second instead of --flood-seconds
};

// STAT and GETC now and then beside pushed samples: their replies must wait for a
// sample's end marker.
constexpr auto kAskEvery = 20ms;
// A host that awaits every answer keeps no more commands than this unanswered: more
// than the bridge holds of a peer's data, so that TCP's flow control still holds the
// rest, while the bridge can answer them all soon after the flood.
constexpr long long kMostUnanswered = 60000;

const std::vector<FloodCase> kFloodCases = {
    {"host-flood", "host flood (STAT)", Mode::NoPlugin, false, "STAT\xFF", 0ms, AtEnd::Nothing,
     false},
    {"plugin-flood", "plug-in flood", Mode::Push, true, "STAT\xFFGETC\xFF", kAskEvery,
     AtEnd::Nothing, false},
    {"plugin-burst", "plug-in burst", Mode::Push, true, "STAT\xFFGETC\xFF", kAskEvery,
     AtEnd::Nothing, true},
    {"push-getd-flood", "GETD in push mode, plug-in flooding", Mode::Push, true,
     "GETD\xFFGETD\xFFGETD\xFFSTAT\xFFGETC\xFF", 0ms, AtEnd::NewHost, false},
    {"stat-flood-stop", "SIGTERM during a STAT flood", Mode::NoPlugin, false, "STAT\xFF", 0ms,
     AtEnd::Stop, false},
    {"getd-flood-stop", "SIGTERM during a GETD flood", Mode::PollOneReading, false, "GETD\xFF", 0ms,
     AtEnd::Stop, false},
};

/// Polls with GETD until the reading that the plug-in sent is stored and sampled.
void awaitFirstSample(const Socket& host, HostInbox& inbox) {
    const auto deadline = Clock::now() + kReplyWait;
    const auto sampled = [&] { return inbox.stream.count(HostStream::Kind::EndMarker) > 0; };
    bool done = sampled();
    while (!done && Clock::now() < deadline) {
        host.sendAll("GETD\xFF");
        done = inbox.readUntil(sampled, std::min(deadline, Clock::now() + 100ms));
    }
    if (!done) {
        throw std::runtime_error("no sample of the plug-in's reading");
    }
}

/// The checks of what the host received. A host whose link the bridge kept to the end of
/// the flood has each command answered; it then shuts its side and reads to the end.
void checkReceived(Outcome& outcome, const FloodCase& plan, const Stream* commands,
                   HostInbox& inbox, std::chrono::seconds wait) {
    using Kind = HostStream::Kind;
    const HostStream& stream = inbox.stream;
    const long long stats = commands != nullptr ? commands->framesSent(kStat) : 0;
    const long long getcs = commands != nullptr ? commands->framesSent(kGetc) : 0;
    const auto replies = [&](Kind kind) { return static_cast<long long>(stream.count(kind)); };
    const bool keptToTheEnd = plan.atEnd == AtEnd::Nothing;
    if (keptToTheEnd) {
        // However far behind the bridge is, it has the time as long as answers come.
        const auto answered = [&] {
            return replies(Kind::StatusReply) + replies(Kind::ChannelReply);
        };
        bool waiting = true;
        while (waiting && answered() < stats + getcs) {
            const long long before = answered();
            waiting = inbox.readUntil([&] { return answered() > before; }, Clock::now() + wait);
        }
        ::shutdown(inbox.fd(), SHUT_WR);
    }
    const bool ended = inbox.readToEnd(Clock::now() + wait);
    // Only a link that the bridge ends on the host's close must end between messages:
    // a reset drops what was on its way, and a bridge that is stopped may leave
    // queued bytes unsent.
    if (keptToTheEnd && ended && inbox.trouble().empty()) {
        inbox.stream.finish();
    }
    std::printf("  the host received %s\n", stream.summary().c_str());
    if (!inbox.trouble().empty()) {
        std::printf("  host link: %s\n", inbox.trouble().c_str());
    }
    const std::string answers =
        "STAT " + std::to_string(replies(Kind::StatusReply)) + " of " + std::to_string(stats) +
        ", GETC " + std::to_string(replies(Kind::ChannelReply)) + " of " + std::to_string(getcs);
    if (keptToTheEnd) {
        outcome.check(replies(Kind::StatusReply) == stats && replies(Kind::ChannelReply) == getcs,
                      "each STAT and GETC answered once (" + answers + ")");
        outcome.check(ended && inbox.trouble().empty(),
                      "the bridge closed the link after the host shut its side");
    } else {
        outcome.check(replies(Kind::StatusReply) <= stats && replies(Kind::ChannelReply) <= getcs,
                      "no more replies than commands (" + answers + ")");
    }
    const std::size_t faults = stream.faultCount();
    std::string frames =
        "each sample a reading that was sent, its end marker at once after it, "
        "nothing else between";
    frames += keptToTheEnd ? ", nothing cut at the end" : "";
    outcome.check(faults == 0, frames + " (" + std::to_string(faults) + " faults)");
    if (plan.mode != Mode::NoPlugin) {
        outcome.check(stream.count(Kind::Sample) > 0, "the host got samples");
    }
}

Outcome floodCase(const Options& options, const FloodCase& plan) {
    const int seconds = plan.shortFlood ? 1 : options.floodSeconds;
    Outcome outcome(std::string(plan.title) + ", " + std::to_string(seconds) + " s");
    std::uint16_t unoPort = 0;
    const Socket pluginListener = loopback_tcp::listenOnFreePort(unoPort);
    StressedBridge bridge(options.bridge, {}, unoPort, options.memoryCeilingKiB);
    outcome.usage.start = outcome.usage.peak = bridge.startFigures();
    {
        const Socket host = loopback_tcp::connectTo(bridge.hostPort(), kStartWait);
        host.sendAll(kStat);
        host.receiveUntil(kStatusReply, kReplyWait);
        Socket plugin;
        if (plan.mode != Mode::NoPlugin) {
            // Commands run in order: the reply to GETC means the ones before have run.
            host.sendAll(plan.mode == Mode::Push ? "INIT\xFFPUSH\xFFGETC\xFF" : "INIT\xFFGETC\xFF");
            host.receiveUntil(kChannelReply, kReplyWait);
            plugin = loopback_tcp::acceptOne(pluginListener, kStartWait);
        }
        HostInbox inbox(host.fd(), kDbmReadings);
        if (plan.mode == Mode::PollOneReading) {
            plugin.sendAll(kDbmReadings.front());
            awaitFirstSample(host, inbox);
        }
        std::vector<Stream> streams;
        // The host's commands are held by reference: no stream may move.
        streams.reserve(2);
        if (plan.pluginFloods) {
            streams.emplace_back(plugin.fd(), readingLines(), 0ms);
        }
        if (plan.hostCommands != nullptr) {
            Stream& commands = streams.emplace_back(host.fd(), plan.hostCommands, plan.hostEvery);
            if (plan.hostEvery == 0ms && plan.atEnd == AtEnd::Nothing) {
                commands.held = [&commands, &inbox] {
                    const auto answered =
                        static_cast<long long>(inbox.stream.count(HostStream::Kind::StatusReply));
                    return commands.framesSent(kStat) - answered >= kMostUnanswered;
                };
            }
        }
        flood(bridge, streams, inbox, std::chrono::seconds(seconds), plan.atEnd, options, outcome);
        checkReceived(outcome, plan, plan.hostCommands != nullptr ? &streams.back() : nullptr,
                      inbox, std::chrono::seconds(options.answerWait));
    }
    if (!outcome.stop) {
        outcome.answerAfter =
            bridge.death().empty()
                ? answerNewHost(bridge.hostPort(), Clock::now(),
                                std::chrono::seconds(options.answerWait), {{kStat, kStatusReply}})
                : std::nullopt;
        bridge.settle(outcome.usage);
    }
    conclude(outcome, bridge, options);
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
    StressedBridge bridge(options.bridge, limits, loopback_tcp::freePort(),
                          options.memoryCeilingKiB);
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
    outcome.answerAfter = bridge.death().empty()
                              ? answerNewHost(bridge.hostPort(), Clock::now(),
                                              std::chrono::seconds(options.answerWait),
                                              {{kStat, kStatusReply}, {kGetc, kChannelReply}})
                              : std::nullopt;
    bridge.settle(outcome.usage);
    conclude(outcome, bridge, options);
    return outcome;
}

void printSummary(const std::vector<Outcome>& outcomes) {
    std::printf(
        "\n| case | resident MiB start / peak / end | descriptors start / peak / end | "
        "stack KiB start / peak | connections/s | new host answered during / after | "
        "SIGTERM to exit | survived |\n"
        "|---|---|---|---|---|---|---|---|\n");
    for (const Outcome& outcome : outcomes) {
        const std::string rate = outcome.connectionsPerSecond
                                     ? std::to_string(std::lround(*outcome.connectionsPerSecond))
                                     : "-";
        const std::string stop = outcome.stop ? secondsText(outcome.stop->seconds) : "-";
        const std::string survived = outcome.death.empty() ? "yes" : "no: " + outcome.death;
        std::printf("| %s | %s | %s | %s | %s | %s / %s | %s | %s |\n", outcome.name().c_str(),
                    residentText(outcome.usage).c_str(), descriptorText(outcome.usage).c_str(),
                    stackText(outcome.usage).c_str(), rate.c_str(),
                    answerText(outcome.answerDuring).c_str(),
                    answerText(outcome.answerAfter).c_str(), stop.c_str(), survived.c_str());
    }
}

int runCases(const Options& options) {
    std::vector<std::pair<std::string, std::function<Outcome()>>> cases;
    cases.reserve(kFloodCases.size() + 3);
    for (const FloodCase& plan : kFloodCases) {
        cases.emplace_back(plan.key, [&options, &plan] { return floodCase(options, plan); });
    }
    cases.emplace_back("storm", [&] { return stormCase(options, "storm", options.clients, {}); });
    cases.emplace_back("small-stack", [&] {
        return stormCase(options, "1 MiB stack", 1, {kSmallStackBytes, 0});
    });
    cases.emplace_back("few-fds", [&] {
        return stormCase(options, "1024 descriptors", options.clients, {0, kFewDescriptors});
    });
    for (const std::string& name : options.only) {
        if (std::none_of(cases.begin(), cases.end(),
                         [&](const auto& known) { return known.first == name; })) {
            throw std::runtime_error("no case named " + name);
        }
    }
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
        std::fprintf(stderr, "bridge_stress: %s\n", failure.what());
        return 2;
    }
}
