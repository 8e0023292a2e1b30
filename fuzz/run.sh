#!/bin/sh
# Runs one fuzz target for a given number of seconds: fuzz/run.sh TARGET SECONDS [WORKERS]
# With more than one worker the fuzzer forks them and goes on past a crash, keeping each
# crashing input.
# New inputs go to build/fuzz/corpus/TARGET; the committed seeds are read, never written.
# A crash, leak, hang or memory bomb leaves its input in build/fuzz/artifacts/: an input
# taking more than 10 s, one allocation over 256 MB, or a process over 1 GB resident (the
# sanitizers' own memory included) is a finding. No input of at most 64 KB may cost that
# much: a load's memory is bounded by 1024 x the file's bytes + 16 MiB.
# Each fuzzing process keeps its current input in a scratch file of the temporary folder;
# the run gets a temporary folder of its own, removed when it ends, is stopped or is
# interrupted, so that no scratch file is left behind.
set -eu
cd "$(dirname "$0")/.."
target="$1"
seconds="$2"
jobs="${3:-1}"
corpus="build/fuzz/corpus/$target"
artifacts="build/fuzz/artifacts/"
mkdir -p "$corpus" "$artifacts"
scratch="$(mktemp -d -t drwfuzz-run.XXXXXX)"
fuzzer=""
# The fuzzer runs in a process group of its own (set -m), so that its forked workers are
# stopped with it before the folder goes.
cleanup() {
  if [ -n "$fuzzer" ]; then
    kill -TERM -- "-$fuzzer" 2>&- || true
    wait "$fuzzer" 2>&- || true
    fuzzer=""
  fi
  for attempt in 1 2 3 4 5; do
    rm -rf "$scratch" 2>&- && break
    kill -KILL -- "-$fuzzer_group" 2>&- || true
    sleep 1
  done
}
trap cleanup EXIT
trap 'cleanup; trap - INT; kill -INT $$' INT
trap 'cleanup; trap - TERM; kill -TERM $$' TERM
trap 'cleanup; trap - HUP; kill -HUP $$' HUP
export TMPDIR="$scratch"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
set -- -max_total_time="$seconds" -timeout=10 -malloc_limit_mb=256 -rss_limit_mb=1024 \
  -max_len=65536 \
  -dict=fuzz/drw.dict -artifact_prefix="$artifacts" -print_final_stats=1
if [ "$jobs" -gt 1 ]; then
  set -- "$@" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1
fi
# In the background, so that a signal reaches the traps at once rather than after the run.
set -m
"build/fuzz/fuzz/$target" "$@" "$corpus" fuzz/corpus examples &
fuzzer=$!
fuzzer_group=$fuzzer
set +m
status=0
wait "$fuzzer" || status=$?
fuzzer=""
exit "$status"
