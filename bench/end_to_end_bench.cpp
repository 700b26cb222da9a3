// The bridge as it runs, over real TCP on 127.0.0.1: this program plays host and
// plug-in, and times each reading from the plug-in's write to the end marker's
// arrival at the host, in push mode. Beside it, with the same two hops, a bare
// byte relay gives the floor of the network, and the toolkit floor (a plain Qt
// Widgets program doing only the work every sample must do) the floor of the
// window. Readings come open loop at 10, 100 and 1,000 a second (one on each tick
// of a timer, so that each program is woken for each, as in use), then back to
// back. Also: CPU time per sample of each, the bridge's CPU use while idle with
// both links up, and its resident memory growth.
//
//   end_to_end_bench [--bridge PATH] [--floor PATH] [--platform NAME] [--server-cpu N]
//                    [--runs N] [--idle-seconds N]
//
// The three programs run on --server-cpu when given, on the Qt platform --platform
// (offscreen by default; xcb uses $DISPLAY). Each of --runs runs sends every rate's
// readings through each program; the targets hold for the median of the runs' ratios
// of the bridge to the toolkit floor. Exits with 1 when a target is missed.
// ./bench/run.sh runs it on both platforms.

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
    int serverCpu = -1;
    int runs = 3;
    int idleSeconds = 10;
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
        } else if (name == "--server-cpu") {
            options.serverCpu = std::stoi(value);
        } else if (name == "--runs") {
            options.runs = std::stoi(value);
        } else if (name == "--idle-seconds") {
            options.idleSeconds = std::stoi(value);
        } else {
            throw std::runtime_error("unknown option " + name);
        }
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

/// The most the bridge may take, as a multiple of the toolkit floor's figure; 0: no target.
struct Targets {
    double cpu;
    double p50;
    double p99;
};

/// How readings reach each program: at `rate` a second, each on a tick of a timer
/// (open loop), or back to back at rate 0; the three programs in turns of a block each,
/// or, where their round trips fit a third of the period, sharing each period.
struct Mode {
    const char* name;
    int rate;
    int readings;
    bool sharingPeriods;
    Targets targets;
};

constexpr std::array<Mode, 4> kModes = {{
    {"10 a second", 10, 300, true, {1.15, 1.15, 0}},
    {"100 a second", 100, 1000, true, {1.15, 1.15, 0}},
    {"1,000 a second", 1000, 5000, false, {1.1, 1.1, 1.3}},
    {"back to back", 0, 33'000, false, {1.1, 1.1, 1.3}},
}};

constexpr double kIdleTicksTarget = 0;
constexpr double kResidentGrowthTargetMiB = 1;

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
    std::printf("  %-46s %6.3f %-3s (target <= %g)  %s\n", what.c_str(), value, unit, target,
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
    std::chrono::nanoseconds cpu{};
    Percentiles latency{};
    // Readings sent after their time, because an earlier answer came late.
    int late = 0;

    double cpuMicrosPerSample() const { return micros(cpu) / static_cast<double>(times.size()); }
};

/// The bare relay, the toolkit floor and the bridge, in this order.
using Programs = std::array<Measured*, 3>;

/// One program's figures over another's.
struct Ratios {
    double cpu;
    double p50;
    double p99;
};

Ratios ratiosOf(const Measured& program, const Measured& base) {
    return {program.cpuMicrosPerSample() / base.cpuMicrosPerSample(),
            program.latency.p50 / base.latency.p50, program.latency.p99 / base.latency.p99};
}

/// The bridge over the toolkit floor (the targets' measure) and over the bare relay.
struct RunRatios {
    Ratios overFloor;
    Ratios overRelay;
};

std::chrono::nanoseconds periodAt(int rate) {
    return std::chrono::nanoseconds(std::chrono::seconds(1)) / rate;
}

// At once, and counted late, when `due` has passed already.
void sendAt(Measured& program, Clock::time_point due) {
    if (Clock::now() > due) {
        ++program.late;
    }
    std::this_thread::sleep_until(due);
    program.times.push_back(program.path.roundTrip());
}

// Blocks take turns, so that a drift of the machine touches all alike; each program
// is alone with its block, back to back or at the rate.
void sendInBlocks(const Programs& programs, int rate, int readings) {
    while (static_cast<int>(programs[2]->times.size()) < readings) {
        for (Measured* program : programs) {
            const auto before = program->process.cpuTime();
            auto tick = Clock::now();
            for (int i = 0; i < kBlock; ++i) {
                if (rate == 0) {
                    program->times.push_back(program->path.roundTrip());
                } else {
                    tick += periodAt(rate);
                    sendAt(*program, tick);
                }
            }
            program->cpu += program->process.cpuTime() - before;
        }
    }
}

// The programs take the timer's period in equal shares, each one's share moving on
// with every tick: each program has gone idle when its reading comes, follows each of
// the others as often, and a drift of the machine touches all alike.
void sendSharingPeriods(const Programs& programs, int rate, int readings) {
    const int count = static_cast<int>(programs.size());
    const auto period = periodAt(rate);
    const auto share = period / count;
    std::array<std::chrono::nanoseconds, 3> before{};
    for (int i = 0; i < count; ++i) {
        before[i] = programs[i]->process.cpuTime();
    }
    auto tick = Clock::now();
    for (int reading = 0; reading < readings; ++reading) {
        tick += period;
        for (int slot = 0; slot < count; ++slot) {
            sendAt(*programs[(slot + reading) % count], tick + share * slot);
        }
    }
    for (int i = 0; i < count; ++i) {
        programs[i]->cpu = programs[i]->process.cpuTime() - before[i];
    }
}

void printTable(const Options& options, const Mode& mode, int run, const Programs& programs) {
    std::printf("platform %s, %s, run %d of %d: %zu readings through each, reading to end marker\n",
                options.platform.c_str(), mode.name, run, options.runs, programs[0]->times.size());
    std::printf("  %-16s %10s %10s %10s %14s %6s\n", "", "p50 us", "p99 us", "p99.9 us",
                "CPU/sample us", "late");
    for (const Measured* program : programs) {
        std::printf("  %-16s %10.1f %10.1f %10.1f %14.1f %6d\n", program->name,
                    program->latency.p50, program->latency.p99, program->latency.p999,
                    program->cpuMicrosPerSample(), program->late);
    }
    const Measured& bridge = *programs[2];
    for (const Measured* base : {programs[0], programs[1]}) {
        const std::string label =
            std::string("bridge / ") + (base == programs[0] ? "relay" : "floor");
        std::printf("  %-16s %9.2fx %9.2fx %9.2fx %13.2fx\n", label.c_str(),
                    bridge.latency.p50 / base->latency.p50, bridge.latency.p99 / base->latency.p99,
                    bridge.latency.p999 / base->latency.p999,
                    bridge.cpuMicrosPerSample() / base->cpuMicrosPerSample());
    }
}

RunRatios measureRun(const Options& options, const Mode& mode, int run, const Programs& programs) {
    for (Measured* program : programs) {
        program->times.clear();
        program->cpu = {};
        program->late = 0;
    }
    if (mode.sharingPeriods) {
        sendSharingPeriods(programs, mode.rate, mode.readings);
    } else {
        sendInBlocks(programs, mode.rate, mode.readings);
    }
    for (Measured* program : programs) {
        program->latency = percentiles(program->times);
    }
    printTable(options, mode, run, programs);
    const Measured& bridge = *programs[2];
    return {ratiosOf(bridge, *programs[1]), ratiosOf(bridge, *programs[0])};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

Ratios medianOf(const std::vector<RunRatios>& runs, Ratios RunRatios::*over) {
    const auto of = [&](double Ratios::*member) {
        std::vector<double> values;
        values.reserve(runs.size());
        for (const RunRatios& run : runs) {
            values.push_back(run.*over.*member);
        }
        return median(values);
    };
    return {of(&Ratios::cpu), of(&Ratios::p50), of(&Ratios::p99)};
}

// Checks the medians of one mode's runs; the ratios to the relay are information only.
bool checkMode(const Mode& mode, const std::vector<RunRatios>& runs) {
    const Ratios overFloor = medianOf(runs, &RunRatios::overFloor);
    const Ratios overRelay = medianOf(runs, &RunRatios::overRelay);
    const std::string of = std::string(mode.name) + ": bridge / floor ";
    const struct {
        const char* figure;
        double value;
        double target;
    } checks[] = {{"CPU per sample", overFloor.cpu, mode.targets.cpu},
                  {"p50", overFloor.p50, mode.targets.p50},
                  {"p99", overFloor.p99, mode.targets.p99}};
    bool met = true;
    for (const auto& check : checks) {
        if (check.target > 0) {
            met &= report(of + check.figure, check.value, check.target, "x");
        }
    }
    std::printf("  %-46s CPU %.2fx, p50 %.2fx, p99 %.2fx (no target)\n",
                (std::string(mode.name) + ": bridge / relay").c_str(), overRelay.cpu, overRelay.p50,
                overRelay.p99);
    return met;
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
    const Programs programs = {&relayed, &floor, &bridged};

    for (int i = 0; i < kBlock; ++i) {
        for (Measured* program : programs) {
            program->path.roundTrip();
        }
    }
    const long residentAtStart = bridgeProcess.residentKiB();

    const long idleBefore = bridgeProcess.cpuTicks();
    std::this_thread::sleep_for(std::chrono::seconds(options.idleSeconds));
    const long idleTicks = bridgeProcess.cpuTicks() - idleBefore;

    std::array<std::vector<RunRatios>, kModes.size()> runs;
    std::size_t samples = kBlock;
    for (int run = 1; run <= options.runs; ++run) {
        for (std::size_t mode = 0; mode < kModes.size(); ++mode) {
            runs[mode].push_back(measureRun(options, kModes[mode], run, programs));
            samples += bridged.times.size();
        }
    }
    const long residentAtEnd = bridgeProcess.residentKiB();

    std::printf("platform %s, medians of %d runs\n", options.platform.c_str(), options.runs);
    bool met = true;
    for (std::size_t mode = 0; mode < kModes.size(); ++mode) {
        met &= checkMode(kModes[mode], runs[mode]);
    }
    met &= report("bridge idle CPU over " + std::to_string(options.idleSeconds) + " s, links up",
                  static_cast<double>(idleTicks), kIdleTicksTarget, "tk");
    std::printf("  %-46s %ld KiB after %d samples, %ld KiB after %zu\n", "bridge resident memory",
                residentAtStart, kBlock, residentAtEnd, samples);
    met &= report("bridge resident memory growth",
                  static_cast<double>(residentAtEnd - residentAtStart) / 1024,
                  kResidentGrowthTargetMiB, "MiB");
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
