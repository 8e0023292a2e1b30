#!/bin/sh
# drwtool's batch against a shell loop of single calls: COUNT generated drawings (default
# 1000) rendered to PNG, once as `drwtool render FILE OUT` for each file in a loop, once as
# `drwtool render --output-dir OUT -j JOBS FILE...` (default: every processor). Prints both
# times and their ratio and checks that both wrote the same images.
#   bench/batch.sh [COUNT [JOBS]]
# DRW_BENCH_BUILD names another build folder (default build/native).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DRW_BENCH_BUILD:-$root/build/native}
count=${1:-1000}
jobs=${2:-$(nproc)}
cd "$root"
mkdir -p "$build"
cmake --preset native -B "$build" >"$build/bench-batch-build.log"
cmake --build "$build" --target drwtool bench_make_drawings -j"$(nproc)" >>"$build/bench-batch-build.log"
tool="$build/bin/drwtool"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
"$build/bench/bench_make_drawings" "$work/in" "$count"
mkdir "$work/loop"

now() { date +%s.%N; }

start=$(now)
for file in "$work"/in/*.drw; do
    name=$(basename "$file" .drw)
    "$tool" render "$file" "$work/loop/$name.png"
done
loop=$(awk "BEGIN { print $(now) - $start }")

start=$(now)
"$tool" render --output-dir "$work/batch" -j "$jobs" "$work"/in/*.drw 2>"$work/summary.txt"
batch=$(awk "BEGIN { print $(now) - $start }")

for file in "$work"/loop/*.png; do
    cmp -s "$file" "$work/batch/$(basename "$file")" || {
        echo "batch.sh: $(basename "$file") differs between the loop and the batch" >&2
        exit 1
    }
done

awk -v count="$count" -v loop="$loop" -v batch="$batch" -v jobs="$jobs" -v cpus="$(nproc)" 'BEGIN {
    printf "%d drawings to PNG on %d processors:\n", count, cpus
    printf "  shell loop of single calls  %8.2f s  %7.1f files/s\n", loop, count / loop
    printf "  one batch, -j %-4d          %8.2f s  %7.1f files/s\n", jobs, batch, count / batch
    printf "  batch speed-up              %8.1f x (target: at least 5 x on 8 or more processors)\n", loop / batch
}'
sed 's/^/  /' "$work/summary.txt"
