#include "core/bridge_state.h"
#include "host/command_reader.h"
#include "host/messages.h"
#include "null_actions.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const std::string kGetd = std::string("GETD") + kTerminator;
const std::string kStat = std::string("STAT") + kTerminator;

// One frame a delivery: "GETD" is the host's steady state in poll mode; "STAT"
// also writes a reply and yields.
void BM_OneFrameADelivery(benchmark::State& run, const std::string& frame) {
    BridgeState state;
    NullActions actions;
    CommandReader reader;
    for (auto _ : run) {
        reader.ReadHostCommands(frame, state, actions);
    }
    run.SetItemsProcessed(run.iterations());
}
BENCHMARK_CAPTURE(BM_OneFrameADelivery, getd, kGetd);
BENCHMARK_CAPTURE(BM_OneFrameADelivery, stat, kStat);

// Many frames coalesced into one delivery.
void BM_FramesInOneDelivery(benchmark::State& run) {
    std::string delivery;
    for (int i = 0; i < run.range(0); ++i) {
        delivery += kGetd;
    }
    BridgeState state;
    NullActions actions;
    CommandReader reader;
    for (auto _ : run) {
        reader.ReadHostCommands(delivery, state, actions);
    }
    run.SetItemsProcessed(run.iterations() * run.range(0));
}
BENCHMARK(BM_FramesInOneDelivery)->Arg(16)->Arg(1024);

// The worst segmentation: every byte its own delivery.
void BM_FrameByteByByte(benchmark::State& run) {
    BridgeState state;
    NullActions actions;
    CommandReader reader;
    for (auto _ : run) {
        for (const char byte : kGetd) {
            reader.ReadHostCommands(std::string_view(&byte, 1), state, actions);
        }
    }
    run.SetItemsProcessed(run.iterations());
}
BENCHMARK(BM_FrameByteByByte);

}  // namespace

BENCHMARK_MAIN();
