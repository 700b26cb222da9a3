#!/usr/bin/env bash
# Builds and runs every benchmark: ./bench/run.sh
# First the pieces (Google Benchmark), then the bridge end to end over TCP on
# 127.0.0.1 beside a bare relay and the toolkit floor: readings open loop at 10,
# 100 and 1,000 a second, then back to back; three runs of each, the targets on
# the medians. The benchmark runs on one CPU, the three programs on another (the
# last two CPUs, away from CPU 0 where the system's own work goes), offscreen,
# then, when Xvfb is installed, under Xvfb (on a third CPU) with the xcb platform.
# About 8 minutes. Exits non-zero when an end-to-end target is missed.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(nproc)"

for bench in command_reader number_rules sample; do
    printf '\n== %s ==\n' "$bench"
    "build-bench/bin/${bench}_bench" --benchmark_min_time=0.2
done

last_cpu=$(($(nproc) - 1))
if ((last_cpu < 2)); then
    echo "$0: the end-to-end benchmark needs three CPUs" >&2
    exit 1
fi
program_cpu=$last_cpu
bench_cpu=$((last_cpu - 1))
xvfb_cpu=$((last_cpu - 2))

status=0
end_to_end() {
    printf '\n== end to end, %s ==\n' "$1"
    taskset -c "$bench_cpu" build-bench/bin/end_to_end_bench --platform "$1" \
        --server-cpu "$program_cpu" || status=1
}

end_to_end offscreen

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
        taskset -pc "$xvfb_cpu" "$xvfb" >/dev/null
        end_to_end xcb
    else
        printf '\n(Xvfb did not start: no run under xcb)\n'
        status=1
    fi
else
    printf '\n(Xvfb is not installed: no run under xcb)\n'
fi
exit "$status"
