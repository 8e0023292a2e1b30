#!/bin/sh
# Builds the filter and the benchmarks with the native preset and runs them. Arguments go to
# bench_drw (Google Benchmark flags, e.g. --benchmark_filter='^load/'); without any, every
# benchmark runs three times and the fastest run of each counts in the summary.
# DRW_BENCH_BUILD names another build folder (default build/native).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DRW_BENCH_BUILD:-$root/build/native}
cd "$root"
mkdir -p "$build"
cmake --preset native -B "$build" >"$build/bench-build.log"
cmake --build "$build" --target fltdrw bench_drw -j"$(nproc)" >>"$build/bench-build.log"
if [ "$#" -eq 0 ]; then
    set -- --benchmark_repetitions=3 --benchmark_min_time=0.2
fi
exec "$build/bench/bench_drw" "$@"
