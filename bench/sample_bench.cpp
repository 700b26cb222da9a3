/*
 * Times the handling of a reading with the window's work stubbed out, and the antenna temperature
 * formula on its own.
 */
#include "core/bridge_state.h"
#include "null_actions.h"
#include "receiver/sample_computation.h"
#include "receiver/sample_sender.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// One reading in push mode, from its text to the two messages written.
void BM_GetSendData(benchmark::State& run) {
    BridgeState state;
    state.HostReady = kTrue;
    state.UseDbm = toBoolean16(run.range(0) != 0);
    state.LastReading = "-95.5";
    NullActions actions;
    SampleSender sender;
    // State and sender outlive the loop, so a later pass starts from whatever the one before left
    // in them.
    for (auto _ : run) {
        sender.GetSendData(state.LastReading, state, actions);
    }
    run.SetItemsProcessed(run.iterations());
    run.SetLabel(run.range(0) != 0 ? "dBm" : "temperature");
}
BENCHMARK(BM_GetSendData)->Arg(1)->Arg(0);

void BM_AntennaTemperature(benchmark::State& run) {
    double level = -130;
    double bandwidth = 3000;
    for (auto _ : run) {
        // Makes the compiler assume the inputs may have changed, so it can neither fold the result
        // nor compute it once for all passes.
        benchmark::DoNotOptimize(level);
        benchmark::DoNotOptimize(bandwidth);
        benchmark::DoNotOptimize(AntennaTemperatureKiloKelvin(level, bandwidth));
    }
}
BENCHMARK(BM_AntennaTemperature);

}  // namespace

BENCHMARK_MAIN();
