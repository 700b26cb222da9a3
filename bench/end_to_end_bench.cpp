// The bridge as it runs, over real TCP on 127.0.0.1: this program plays host and
// plug-in, and times each reading from the plug-in's write to the end marker's
// arrival at the host, in push mode. Beside it, with the same two hops, a bare
// byte relay gives the floor of the network, and the toolkit floor (a plain Qt
// Widgets program doing only the work every sample must do) the floor of the
// window. Also: CPU time per sample of each, the bridge's CPU use while idle
// with both links up, and its resident memory growth.
//
//   end_to_end_bench [--bridge PATH] [--floor PATH] [--platform NAME] [--placement NAME]
//                    [--server-cpu N] [--runs N] [--samples N] [--idle-seconds N]
//                    [--targets P50,P99] [--cpu-target RATIO]
//
// The three programs run on --server-cpu when given, on the Qt platform --platform
// (offscreen by default; xcb uses $DISPLAY). Each of --runs runs takes --samples round
// trips through each program; the targets, checked only when given, hold for the
// median of the runs' ratios. ./bench/run.sh runs both placements on both platforms.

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
    std::string floor;
    std::string platform = "offscreen";
    std::string placement = "spread";
    int serverCpu = -1;
    int runs = 1;
    int samples = 100'000;
    int idleSeconds = 10;
    // Not positive: not checked.
    double p50Target = 0;
    double p99Target = 0;
    double cpuTarget = 0;
};

Options parse(int argc, char** argv) {
    Options options;
    // By default the programs built beside this one.
    const std::filesystem::path here =
        std::filesystem::read_symlink("/proc/self/exe").parent_path();
    options.bridge = here / "tolvane";
    options.floor = here / "toolkit_floor";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--bridge") {
            options.bridge = value;
        } else if (name == "--floor") {
            options.floor = value;
        } else if (name == "--platform") {
            options.platform = value;
        } else if (name == "--placement") {
            options.placement = value;
        } else if (name == "--server-cpu") {
            options.serverCpu = std::stoi(value);
        } else if (name == "--runs") {
            options.runs = std::stoi(value);
        } else if (name == "--samples") {
            options.samples = std::stoi(value);
        } else if (name == "--idle-seconds") {
            options.idleSeconds = std::stoi(value);
        } else if (name == "--targets") {
            const std::size_t comma = value.find(',');
            options.p50Target = std::stod(value.substr(0, comma));
            options.p99Target = std::stod(value.substr(comma + 1));
        } else if (name == "--cpu-target") {
            options.cpuTarget = std::stod(value);
        } else {
            throw std::runtime_error("unknown option " + name);
        }
    }
    if (options.samples < 2 * kBlock) {
        throw std::runtime_error("--samples must be at least " + std::to_string(2 * kBlock));
    }
    if (options.runs < 1) {
        throw std::runtime_error("--runs must be at least 1");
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

// The relay and the toolkit floor take the host first, then reach for the plug-in.
Path connectPlain(std::uint16_t hostPort, const Socket& pluginListener,
                  const std::array<std::string, 2>& answers) {
    Path path;
    path.host = loopback_tcp::connectTo(hostPort, kStartWait);
    path.plugin = loopback_tcp::acceptOne(pluginListener, kStartWait);
    path.answers = answers;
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

bool report(const std::string& what, double value, double target, const char* unit) {
    const bool met = value <= target;
    std::printf("  %-48s %10.2f %-3s (target <= %g)  %s\n", what.c_str(), value, unit, target,
                met ? "met" : "MISSED");
    return met;
}

/// One program under measurement: its process, its path and what it took.
struct Measured {
    Measured(const char* name, const ChildProcess& process, Path path)
        : name(name), process(process), path(std::move(path)) {}

    const char* name;
    const ChildProcess& process;
    Path path;
    std::vector<std::chrono::nanoseconds> times;
    long busyTicks = 0;
    Percentiles latency{};

    double cpuMicrosPerSample() const {
        const double tickMicros = 1e6 / static_cast<double>(::sysconf(_SC_CLK_TCK));
        return static_cast<double>(busyTicks) * tickMicros / static_cast<double>(times.size());
    }
};

/// The bridge against the relay's latency and the toolkit floor's CPU time.
struct Ratios {
    double p50;
    double p99;
    double cpu;
};

void printTable(const Options& options, int run, const std::array<Measured*, 3>& programs) {
    std::printf(
        "platform %s, placement %s, run %d of %d: %zu round trips through each, "
        "reading to end marker\n",
        options.platform.c_str(), options.placement.c_str(), run, options.runs,
        programs[0]->times.size());
    std::printf("  %-16s %10s %10s %10s %14s\n", "", "p50 us", "p99 us", "p99.9 us",
                "CPU/sample us");
    for (const Measured* program : programs) {
        std::printf("  %-16s %10.1f %10.1f %10.1f %14.1f\n", program->name, program->latency.p50,
                    program->latency.p99, program->latency.p999, program->cpuMicrosPerSample());
    }
    const Measured& bridge = *programs[2];
    const struct {
        const char* label;
        const Measured& base;
    } ratios[] = {{"bridge / relay", *programs[0]}, {"bridge / floor", *programs[1]}};
    for (const auto& ratio : ratios) {
        std::printf("  %-16s %9.2fx %9.2fx %9.2fx %13.2fx\n", ratio.label,
                    bridge.latency.p50 / ratio.base.latency.p50,
                    bridge.latency.p99 / ratio.base.latency.p99,
                    bridge.latency.p999 / ratio.base.latency.p999,
                    bridge.cpuMicrosPerSample() / ratio.base.cpuMicrosPerSample());
    }
}

// Blocks take turns, so that a drift of the machine touches all alike.
Ratios measureRun(const Options& options, int run, const std::array<Measured*, 3>& programs) {
    for (Measured* program : programs) {
        program->times.clear();
        program->busyTicks = 0;
    }
    const Measured& relayed = *programs[0];
    const Measured& floor = *programs[1];
    const Measured& bridged = *programs[2];
    while (static_cast<int>(bridged.times.size()) + kBlock < options.samples) {
        for (Measured* program : programs) {
            const long before = program->process.cpuTicks();
            for (int i = 0; i < kBlock; ++i) {
                program->times.push_back(program->path.roundTrip());
            }
            program->busyTicks += program->process.cpuTicks() - before;
        }
    }
    for (Measured* program : programs) {
        program->latency = percentiles(program->times);
    }
    printTable(options, run, programs);
    return {bridged.latency.p50 / relayed.latency.p50, bridged.latency.p99 / relayed.latency.p99,
            bridged.cpuMicrosPerSample() / floor.cpuMicrosPerSample()};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

Ratios medianOf(const std::vector<Ratios>& runs) {
    const auto of = [&](double Ratios::*member) {
        std::vector<double> values;
        values.reserve(runs.size());
        for (const Ratios& run : runs) {
            values.push_back(run.*member);
        }
        return median(values);
    };
    return {of(&Ratios::p50), of(&Ratios::p99), of(&Ratios::cpu)};
}

int runBench(const Options& options) {
    std::uint16_t unoPort = 0;
    const Socket pluginListener = loopback_tcp::listenOnFreePort(unoPort);
    std::uint16_t relayPluginPort = 0;
    const Socket relayPluginListener = loopback_tcp::listenOnFreePort(relayPluginPort);
    std::uint16_t relayHostPort = 0;
    const Socket relayHostListener = loopback_tcp::listenOnFreePort(relayHostPort);
    std::uint16_t floorPluginPort = 0;
    const Socket floorPluginListener = loopback_tcp::listenOnFreePort(floorPluginPort);
    const std::uint16_t floorHostPort = loopback_tcp::freePort();
    const std::uint16_t hostPort = loopback_tcp::freePort();

    const ConfigHome config(hostPort, unoPort);
    const std::vector<std::string> environment = config.bridgeEnvironment(options.platform);
    const ChildProcess relayProcess =
        ChildProcess::fork([&] { relay(relayHostListener, relayPluginPort); }, options.serverCpu);
    const ChildProcess floorProcess = ChildProcess::run(
        options.floor, {std::to_string(floorHostPort), std::to_string(floorPluginPort)},
        environment, options.serverCpu);
    const ChildProcess bridgeProcess =
        ChildProcess::run(options.bridge, {}, environment, options.serverCpu);

    const std::array<std::string, 2> answers = {sampleAndEndMarker(kReadings[0]),
                                                sampleAndEndMarker(kReadings[1])};
    Measured relayed{"bare relay", relayProcess,
                     connectPlain(relayHostPort, relayPluginListener, kReadings)};
    Measured floor{"toolkit floor", floorProcess,
                   connectPlain(floorHostPort, floorPluginListener, answers)};
    Measured bridged{"bridge", bridgeProcess, connectBridge(hostPort, pluginListener)};
    const std::array<Measured*, 3> programs = {&relayed, &floor, &bridged};

    for (int i = 0; i < kBlock; ++i) {
        for (Measured* program : programs) {
            program->path.roundTrip();
        }
    }
    const long residentAtStart = bridgeProcess.residentKiB();

    const long idleBefore = bridgeProcess.cpuTicks();
    std::this_thread::sleep_for(std::chrono::seconds(options.idleSeconds));
    const long idleTicks = bridgeProcess.cpuTicks() - idleBefore;

    std::vector<Ratios> runs;
    std::size_t samples = kBlock;
    for (int run = 1; run <= options.runs; ++run) {
        runs.push_back(measureRun(options, run, programs));
        samples += bridged.times.size();
    }
    const long residentAtEnd = bridgeProcess.residentKiB();

    const Ratios median = medianOf(runs);
    const std::string of =
        options.runs == 1 ? "" : ", median of " + std::to_string(options.runs) + " runs";
    bool met = true;
    if (options.p50Target > 0) {
        met &= report("bridge / relay p50" + of, median.p50, options.p50Target, "x");
        met &= report("bridge / relay p99" + of, median.p99, options.p99Target, "x");
    }
    if (options.cpuTarget > 0) {
        met &= report("bridge / floor CPU per sample" + of, median.cpu, options.cpuTarget, "x");
    }
    met &= report("bridge idle CPU over " + std::to_string(options.idleSeconds) + " s, links up",
                  static_cast<double>(idleTicks), 0, "tk");
    std::printf("  %-48s %7ld KiB after %d samples, %ld KiB after %zu\n", "bridge resident memory",
                residentAtStart, kBlock, residentAtEnd, samples);
    met &= report("bridge resident memory growth",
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
