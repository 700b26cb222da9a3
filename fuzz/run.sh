#!/usr/bin/env bash
# Runs every fuzz target side by side for a bounded time: ./fuzz/run.sh [build-dir] [seconds]
# The seeds in fuzz/corpus/ are read, never written; new inputs and any crash go
# to <build-dir>/fuzz-runs/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-30}
targets=(command_reader number_rules sample)

out="$build/fuzz-runs"
mkdir -p "$out"
pids=()
for target in "${targets[@]}"; do
    mkdir -p "$out/$target"
    options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$out/$target-")
    if [ -f "fuzz/$target.dict" ]; then
        options+=(-dict="fuzz/$target.dict")
    fi
    "$build/bin/${target}_fuzz" "${options[@]}" "$out/$target" "fuzz/corpus/$target" \
        >"$out/$target.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    if wait "${pids[$i]}"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$target.log")
        echo "$target: no finding in ${seconds}s, $runs runs"
    else
        failed=1
        echo "$target: FINDING (input kept as $out/$target-*)"
        tail -n 60 "$out/$target.log"
    fi
done
exit "$failed"
