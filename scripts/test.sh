#!/bin/sh
# Builds the native, abi32 and sanitize presets and runs every test in each.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs="$(nproc)"
for preset in native abi32 sanitize; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
done
echo "== tsan"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$jobs"
ctest --preset tsan
if [ -x fuzz/run-all.sh ]; then
  fuzz/run-all.sh 60
fi
