#include "core/bridge_state.h"
#include "host/command_reader.h"
#include "host/messages.h"
#include "null_actions.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const std::string kGetd = std::string("GETD") + kTerminator;
const std::string kStat = std::string("STAT") + kTerminator;

// Poll mode: one "GETD" a delivery, the host's steady state.
void BM_OneFrameADelivery(benchmark::State& run) {
    BridgeState state;
    NullActions actions;
    CommandReader reader;
    for (auto _ : run) {
        reader.ReadHostCommands(kGetd, state, actions);
    }
    run.SetItemsProcessed(run.iterations());
}
BENCHMARK(BM_OneFrameADelivery);

// A frame with a reply: "STAT" writes and yields.
void BM_ReplyFrame(benchmark::State& run) {
    BridgeState state;
    NullActions actions;
    CommandReader reader;
    for (auto _ : run) {
        reader.ReadHostCommands(kStat, state, actions);
    }
    run.SetItemsProcessed(run.iterations());
}
BENCHMARK(BM_ReplyFrame);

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
