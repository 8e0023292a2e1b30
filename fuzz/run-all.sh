#!/bin/sh
# Builds the fuzz targets and runs each for the given number of seconds (default 60).
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-60}"
fuzz/build.sh
for target in fuzz_load_vector fuzz_load_raster fuzz_info fuzz_roundtrip; do
  echo "== $target ($seconds s)"
  fuzz/run.sh "$target" "$seconds" >"build/fuzz/$target.log" 2>&1 || {
    tail -60 "build/fuzz/$target.log"
    exit 1
  }
  grep -E "stat::number_of_executed_units|Done" "build/fuzz/$target.log" | tail -2
done
