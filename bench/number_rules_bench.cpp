/*
 * Times number and text conversions on fixed inputs, each set up before its loop so that only the
 * conversion is measured.
 */
#include "core/number_rules.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_LeadingNumber(benchmark::State& run, const char* text) {
    const std::string input = text;
    for (auto _ : run) {
        benchmark::DoNotOptimize(LeadingNumber(input));
    }
}
// The second argument becomes part of the reported name, here BM_LeadingNumber/reading.
BENCHMARK_CAPTURE(BM_LeadingNumber, reading, "-95.5 dBm");
BENCHMARK_CAPTURE(BM_LeadingNumber, exponent, "2.41545893719807e-12");
BENCHMARK_CAPTURE(BM_LeadingNumber, spaced, " 3 000");

void BM_SignColumnText(benchmark::State& run) {
    double value = 2.41545893719807;
    for (auto _ : run) {
        benchmark::DoNotOptimize(SignColumnText(value));
        // Forces pending writes out to memory, so stores made by the call cannot be optimized
        // away.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SignColumnText);

void BM_WholeNumber(benchmark::State& run) {
    const QString text = QStringLiteral("1377");
    for (auto _ : run) {
        benchmark::DoNotOptimize(WholeNumber(text));
    }
}
BENCHMARK(BM_WholeNumber);

}  // namespace

BENCHMARK_MAIN();
