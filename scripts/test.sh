#!/bin/sh
# Builds the native, abi32 and sanitize presets and runs every test in each, then the tsan
# preset and 60 s of each fuzz target; each stage ends with the seconds it took.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs="$(nproc)"
started=$(date +%s)
stage_start=$started
stage_done() {
  now=$(date +%s)
  echo "== $1: $((now - stage_start)) s"
  stage_start=$now
}
for preset in native abi32 sanitize; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
  stage_done "$preset"
done
echo "== tsan"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$jobs"
ctest --preset tsan
stage_done tsan
if [ -x fuzz/run-all.sh ]; then
  echo "== fuzzing"
  fuzz/run-all.sh 60
  stage_done fuzzing
fi
echo "== all: $(($(date +%s) - started)) s"
