#!/usr/bin/env bash
# Builds and runs every benchmark: ./bench/run.sh
# First the pieces (Google Benchmark), then the bridge end to end over TCP on
# 127.0.0.1 beside a bare relay and the toolkit floor, in two placements: spread
# (the benchmark on CPU 0, the three programs on CPU 1) and everything on CPU 0.
# Offscreen, then, when Xvfb is installed, under Xvfb with the xcb platform
# (Xvfb on CPU 2 when spread, on CPU 0 with the rest otherwise). Each takes three
# runs of 33,000 round trips through each program; the targets hold for the median.
# Exits non-zero when an end-to-end target is missed.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j"$(nproc)"

for bench in command_reader number_rules sample; do
    printf '\n== %s ==\n' "$bench"
    "build-bench/bin/${bench}_bench" --benchmark_min_time=0.2
done

status=0
# end_to_end PLATFORM PLACEMENT TARGET-OPTIONS...
end_to_end() {
    local platform=$1 placement=$2
    shift 2
    local cpu=(--server-cpu 1)
    [[ $placement == one-cpu ]] && cpu=()
    printf '\n== end to end, %s, %s ==\n' "$platform" "$placement"
    taskset -c 0 build-bench/bin/end_to_end_bench --platform "$platform" \
        --placement "$placement" "${cpu[@]}" --runs 3 --samples 34000 "$@" || status=1
}

end_to_end offscreen spread --targets 2,2.2 --cpu-target 1.1
end_to_end offscreen one-cpu --targets 3,3.5 --cpu-target 1.1

if command -v Xvfb >/dev/null; then
    display_file=$(mktemp)
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$display_file" 2>/dev/null &
    xvfb=$!
    trap 'kill "$xvfb"; rm -f "$display_file"' EXIT
    for _ in $(seq 100); do
        [[ -s $display_file ]] && break
        sleep 0.1
    done
    if [[ -s $display_file ]]; then
        export DISPLAY=":$(cat "$display_file")"
        taskset -pc 2 "$xvfb" >/dev/null
        end_to_end xcb spread --cpu-target 1.1
        taskset -pc 0 "$xvfb" >/dev/null
        end_to_end xcb one-cpu --cpu-target 1.1
    else
        printf '\n(Xvfb did not start: no run under xcb)\n'
        status=1
    fi
else
    printf '\n(Xvfb is not installed: no run under xcb)\n'
fi
exit "$status"
