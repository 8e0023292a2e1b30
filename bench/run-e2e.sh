#!/bin/sh
# Builds drwtool and the end-to-end runner with the native preset and runs it: every drwtool
# command as a whole process on generated mixed drawings, beside a getc loop and cat over the
# same file, medians of five runs, then the linear-scaling check. Arguments go to bench_e2e:
#   bench/run-e2e.sh                                   # 2*10^3 and 2*10^4 objects (quick)
#   bench/run-e2e.sh --sizes 2000,20000,200000,2000000 --pin 2   # the full table, by hand
# DRW_BENCH_BUILD names another build folder (default build/native), JOBS the build's jobs.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DRW_BENCH_BUILD:-$root/build/native}
cd "$root"
cmake --preset native -B "$build" >/dev/null
cmake --build "$build" --target drwtool fltdrw bench_e2e -j"${JOBS:-$(nproc)}" >/dev/null
exec "$build/bench/bench_e2e" "$@"
