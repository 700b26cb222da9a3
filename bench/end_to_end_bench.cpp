// The bridge as it runs, over real TCP on 127.0.0.1: this program plays host and
// plug-in, and times each reading from the plug-in's write to the end marker's
// arrival at the host, in push mode. Beside it, with the same two hops, a bare
// byte relay gives the floor. Also: the bridge's CPU time per sample, its CPU
// use while idle with both links up, and its resident memory growth.
//
//   end_to_end_bench [--bridge PATH] [--placement NAME] [--server-cpu N] [--samples N]
//                    [--idle-seconds N] [--targets P50,P99]
//
// The bridge and the relay run on --server-cpu when given; ./bench/run.sh runs
// both placements.

#include "child_process.h"
#include "config_home.h"
#include "loopback_tcp.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using loopback_tcp::Clock;
using loopback_tcp::Socket;

constexpr auto kAnswerWait = 5000ms;
constexpr auto kStartWait = 10000ms;
constexpr int kBlock = 1000;

// Readings change from one to the next, as a receiver's do, so the status line
// really changes; with useDBm=True and no loss each sample is its reading.
const std::array<std::string, 2> kReadings = {"-95.5", "-96.5"};

std::string sampleAndEndMarker(const std::string& reading) {
    return "#0" + reading + "\xFF^^3001\xFF";
}

struct Options {
    std::string bridge;
    std::string placement = "spread";
    int serverCpu = -1;
    int samples = 100'000;
    int idleSeconds = 10;
    double p50Target = 1.5;
    double p99Target = 2;
};

Options parse(int argc, char** argv) {
    Options options;
    // By default the bridge built beside this program.
    options.bridge = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tolvane");
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--bridge") {
            options.bridge = value;
        } else if (name == "--placement") {
            options.placement = value;
        } else if (name == "--server-cpu") {
            options.serverCpu = std::stoi(value);
        } else if (name == "--samples") {
            options.samples = std::stoi(value);
        } else if (name == "--idle-seconds") {
            options.idleSeconds = std::stoi(value);
        } else if (name == "--targets") {
            const std::size_t comma = value.find(',');
            options.p50Target = std::stod(value.substr(0, comma));
            options.p99Target = std::stod(value.substr(comma + 1));
        } else {
            throw std::runtime_error("unknown option " + name);
        }
    }
    if (options.samples < 2 * kBlock) {
        throw std::runtime_error("--samples must be at least " + std::to_string(2 * kBlock));
    }
    return options;
}

/// Where a reading goes in, and where its answer comes out.
struct Path {
    Socket plugin;
    Socket host;
    std::array<std::string, 2> answers;
    std::size_t next = 0;

    std::chrono::nanoseconds roundTrip() {
        const std::string& reading = kReadings[next];
        const std::string& answer = answers[next];
        next = 1 - next;
        const auto start = Clock::now();
        plugin.sendAll(reading);
        const std::string received = host.receiveCount(answer.size(), kAnswerWait);
        const auto end = Clock::now();
        if (received != answer) {
            throw std::runtime_error("unexpected answer: " + received);
        }
        return end - start;
    }
};

// Forwards every byte from its plug-in to its host as it comes: the floor.
void relay(const Socket& hostListener, std::uint16_t pluginPort) {
    const Socket host = loopback_tcp::acceptOne(hostListener, kStartWait);
    const Socket plugin = loopback_tcp::connectTo(pluginPort, kStartWait);
    char buffer[4096];
    while (true) {
        const ssize_t got = ::read(plugin.fd(), buffer, sizeof buffer);
        if (got <= 0) {
            return;
        }
        host.sendAll(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
}

Path connectRelay(std::uint16_t hostPort, const Socket& pluginListener) {
    Path path;
    path.host = loopback_tcp::connectTo(hostPort, kStartWait);
    path.plugin = loopback_tcp::acceptOne(pluginListener, kStartWait);
    path.answers = kReadings;
    return path;
}

Path connectBridge(std::uint16_t hostPort, const Socket& pluginListener) {
    Path path;
    path.host = loopback_tcp::connectTo(hostPort, kStartWait);
    const auto command = [&](const char* code) { path.host.sendAll(std::string(code) + "\xFF"); };
    command("STAT");
    path.host.receiveUntil("^^1001\xFF", kAnswerWait);
    command("GETC");
    path.host.receiveUntil("^^20131\xFF", kAnswerWait);
    command("INIT");
    command("PUSH");
    // Commands run in order: this reply means INIT and PUSH have run.
    command("GETC");
    path.host.receiveUntil("^^20131\xFF", kAnswerWait);
    path.plugin = loopback_tcp::acceptOne(pluginListener, kStartWait);
    path.answers = {sampleAndEndMarker(kReadings[0]), sampleAndEndMarker(kReadings[1])};
    return path;
}

double micros(std::chrono::nanoseconds duration) {
    return std::chrono::duration<double, std::micro>(duration).count();
}

struct Percentiles {
    double p50;
    double p99;
    double p999;
};

Percentiles percentiles(std::vector<std::chrono::nanoseconds> times) {
    std::sort(times.begin(), times.end());
    const auto at = [&](double share) {
        const auto index = static_cast<std::size_t>(share * static_cast<double>(times.size() - 1));
        return micros(times[index]);
    };
    return {at(0.50), at(0.99), at(0.999)};
}

bool report(const char* what, double value, double target, const char* unit) {
    const bool met = value <= target;
    std::printf("  %-44s %10.2f %-3s (target <= %g)  %s\n", what, value, unit, target,
                met ? "met" : "MISSED");
    return met;
}

int runBench(const Options& options) {
    std::uint16_t unoPort = 0;
    const Socket pluginListener = loopback_tcp::listenOnFreePort(unoPort);
    std::uint16_t relayPluginPort = 0;
    const Socket relayPluginListener = loopback_tcp::listenOnFreePort(relayPluginPort);
    std::uint16_t relayHostPort = 0;
    const Socket relayHostListener = loopback_tcp::listenOnFreePort(relayHostPort);
    const std::uint16_t hostPort = loopback_tcp::freePort();

    const ConfigHome config(hostPort, unoPort);
    const ChildProcess relayProcess =
        ChildProcess::fork([&] { relay(relayHostListener, relayPluginPort); }, options.serverCpu);
    const ChildProcess bridge =
        ChildProcess::run(options.bridge, config.bridgeEnvironment(), options.serverCpu);

    Path floor = connectRelay(relayHostPort, relayPluginListener);
    Path bridged = connectBridge(hostPort, pluginListener);

    for (int i = 0; i < kBlock; ++i) {
        bridged.roundTrip();
        floor.roundTrip();
    }
    const long residentAtStart = bridge.residentKiB();

    const long idleBefore = bridge.cpuTicks();
    std::this_thread::sleep_for(std::chrono::seconds(options.idleSeconds));
    const long idleTicks = bridge.cpuTicks() - idleBefore;

    std::vector<std::chrono::nanoseconds> bridgeTimes;
    std::vector<std::chrono::nanoseconds> floorTimes;
    const long busyBefore = bridge.cpuTicks();
    // Blocks take turns, so that a drift of the machine touches both alike.
    while (static_cast<int>(bridgeTimes.size()) + kBlock < options.samples) {
        for (int i = 0; i < kBlock; ++i) {
            floorTimes.push_back(floor.roundTrip());
        }
        for (int i = 0; i < kBlock; ++i) {
            bridgeTimes.push_back(bridged.roundTrip());
        }
    }
    const long busyTicks = bridge.cpuTicks() - busyBefore;
    const long residentAtEnd = bridge.residentKiB();

    const Percentiles relayed = percentiles(floorTimes);
    const Percentiles bridgedTimes = percentiles(bridgeTimes);
    const double tickMicros = 1e6 / static_cast<double>(::sysconf(_SC_CLK_TCK));

    std::printf("placement %s: %zu round trips through each, reading to end marker\n",
                options.placement.c_str(), bridgeTimes.size());
    std::printf("  %-12s %10s %10s %10s\n", "", "p50 us", "p99 us", "p99.9 us");
    std::printf("  %-12s %10.1f %10.1f %10.1f\n", "bare relay", relayed.p50, relayed.p99,
                relayed.p999);
    std::printf("  %-12s %10.1f %10.1f %10.1f\n", "bridge", bridgedTimes.p50, bridgedTimes.p99,
                bridgedTimes.p999);
    std::printf("  %-12s %10.2f %10.2f %10.2f\n", "ratio", bridgedTimes.p50 / relayed.p50,
                bridgedTimes.p99 / relayed.p99, bridgedTimes.p999 / relayed.p999);
    bool met = true;
    met &= report("p50 ratio", bridgedTimes.p50 / relayed.p50, options.p50Target, "x");
    met &= report("p99 ratio", bridgedTimes.p99 / relayed.p99, options.p99Target, "x");
    std::printf(
        "  %-44s %10.2f us  (%ld ticks for %zu samples)\n", "bridge CPU per sample",
        static_cast<double>(busyTicks) * tickMicros / static_cast<double>(bridgeTimes.size()),
        busyTicks, bridgeTimes.size());
    met &= report(("idle CPU over " + std::to_string(options.idleSeconds) + " s, links up").c_str(),
                  static_cast<double>(idleTicks), 0, "tk");
    std::printf("  %-44s %7ld KiB after %d samples, %ld KiB after %zu\n", "bridge resident memory",
                residentAtStart, kBlock, residentAtEnd, bridgeTimes.size() + kBlock);
    met &= report("resident memory growth",
                  static_cast<double>(residentAtEnd - residentAtStart) / 1024, 5, "MB");
    return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return runBench(parse(argc, argv));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "end_to_end_bench: %s\n", failure.what());
        return 2;
    }
}
