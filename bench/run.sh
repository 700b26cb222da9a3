#!/usr/bin/env bash
# Builds and runs every benchmark: ./bench/run.sh [extra Google Benchmark flags]
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j"$(nproc)"

for bench in command_reader number_rules sample; do
    printf '\n== %s ==\n' "$bench"
    "build-bench/bin/${bench}_bench" "$@"
done
