#!/bin/sh
# Builds the native, abi32 and sanitize presets and runs every test in each, then the tsan
# preset, 60 s of each fuzz target, and the viewer in the browser (preset wasm) where emscripten
# and Chromium can be had; each stage ends with the seconds it took.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
mkdir -p build # configure logs go here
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
  cmake --preset "$preset" >"build/configure-$preset.log"
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
  stage_done "$preset"
done
echo "== tsan"
cmake --preset tsan >build/configure-tsan.log
cmake --build --preset tsan -j"$jobs"
ctest --preset tsan
stage_done tsan
if [ -x fuzz/run-all.sh ]; then
  echo "== fuzzing"
  fuzz/run-all.sh 60
  stage_done fuzzing
fi
# The viewer in the browser. A machine where its packages cannot be installed, or where
# emscripten cannot build even a small program offline, says so and skips it; once the toolchain
# works, a failing build or test fails the run.
echo "== wasm"
web_skip=""
if ! scripts/setup.sh --web; then
  web_skip="emscripten, chromium, chromium-driver or python3-selenium cannot be installed"
else
  probe=build/wasm/toolchain-probe
  mkdir -p "$probe"
  printf '#include <string>\nint main() { return std::string("x").size() == 1 ? 0 : 1; }\n' \
    >"$probe/probe.cpp"
  # The preset's environment: emscripten's cache in the build tree, node's Debian modules.
  if ! EM_CACHE="$PWD/build/wasm/emscripten-cache" EM_FROZEN_CACHE="" NODE_PATH=/usr/share/nodejs \
    EMCC_CORES="$jobs" em++ "$probe/probe.cpp" -o "$probe/probe.js" >"$probe/log" 2>&1; then
    tail -n 20 "$probe/log"
    web_skip="emscripten cannot build a small program here (its log: $probe/log)"
  fi
fi
if [ -n "$web_skip" ]; then
  echo "wasm: SKIPPED: $web_skip"
else
  cmake --preset wasm >build/configure-wasm.log
  EMCC_CORES="$jobs" cmake --build --preset wasm -j"$jobs"
  ctest --preset wasm -j"$jobs"
fi
stage_done wasm
echo "== all: $(($(date +%s) - started)) s"
