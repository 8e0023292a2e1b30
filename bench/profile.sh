#!/bin/sh
# Samples one benchmark with perf and prints the time spent in each library, counting what a
# library's functions call as its own (perf's "children" figure): the vector kernel's share
# of a load is the libdrwvector.so line over the libfltdrw.so line.
#   bench/profile.sh '^load/mixed/100000/'
# The benchmarks must have been built (bench/run.sh); DRW_BENCH_BUILD as there.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DRW_BENCH_BUILD:-$root/build/native}
filter=${1:?usage: profile.sh BENCHMARK_REGEX}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$work/perf.data
perf record -q -o "$data" --call-graph dwarf,16384 -F 500 -- \
    "$build/bench/bench_drw" --benchmark_filter="$filter" --benchmark_min_time=1 >"$work/run.log" 2>&1
perf report -i "$data" --children --sort dso -g none --stdio 2>"$work/report.log" |
    grep -E 'libfltdrw|libdrwvector|libdrwraster|libdrwos|libc\.so|libm\.so|libcairo|libpixman|kernel'
