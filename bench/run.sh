#!/usr/bin/env bash
# Builds and runs every benchmark: ./bench/run.sh
# First the pieces (Google Benchmark), then the bridge end to end over TCP on
# 127.0.0.1 against a bare relay, in two placements: spread (this program on
# CPU 0, the bridge and the relay on CPU 1) and everything on CPU 0.
# Exits non-zero when an end-to-end target is missed.
#
# ./bench/run.sh storm [storm_bench options] builds the same way and runs only the
# floods and connection storms (about five minutes; --seconds 5 --flood-seconds 2
# for a quick look). Exits non-zero when one of their checks fails.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j"$(nproc)"

if [[ "${1:-}" == storm ]]; then
    shift
    exec build-bench/bin/storm_bench "$@"
fi

for bench in command_reader number_rules sample; do
    printf '\n== %s ==\n' "$bench"
    "build-bench/bin/${bench}_bench" --benchmark_min_time=0.2
done

status=0
printf '\n== end to end, spread ==\n'
taskset -c 0 build-bench/bin/end_to_end_bench --placement spread --server-cpu 1 \
    --targets 1.5,2 || status=1
printf '\n== end to end, one CPU ==\n'
taskset -c 0 build-bench/bin/end_to_end_bench --placement one-cpu --targets 4,6 || status=1
exit "$status"
