#!/bin/sh
# Builds drwtool and the end-to-end runner with the native preset and runs it: every drwtool
# command as a whole process on generated mixed drawings, beside a getc loop and cat over the
# same file, medians of five runs, then the linear-scaling check; then drwtool against the
# other renderers of the same drawing's SVG (rsvg-convert, and resvg through its npm package,
# which this script installs into a folder of its own in the build folder). Arguments go to
# bench_e2e:
#   bench/run-e2e.sh                                   # 2*10^3 and 2*10^4 objects (quick)
#   bench/run-e2e.sh --sizes 2000,20000,200000,2000000 --pin 2   # the full table, by hand
#   bench/run-e2e.sh --peers-only --sizes 1000,10000,100000 --today OLD/drwtool
#                                                      # the peers table alone, with 10^6
#                                                      # objects against an older drwtool
#   bench/run-e2e.sh --startup --runs 21               # the start-up table alone
# DRW_BENCH_BUILD names another build folder (default build/native), JOBS the build's jobs.
# NO_PEERS=1 leaves the peers out.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DRW_BENCH_BUILD:-$root/build/native}
cd "$root"
mkdir -p "$build"
cmake --preset native -B "$build" >"$build/bench-e2e-build.log"
cmake --build "$build" --target drwtool fltdrw bench_e2e -j"${JOBS:-$(nproc)}" \
    >>"$build/bench-e2e-build.log"

if [ "${1:-}" = "--startup" ]; then
    shift
    exec "$build/bench/bench_e2e" --startup --examples "$root/examples" "$@"
fi

peersOnly=0
if [ "${1:-}" = "--peers-only" ]; then
    peersOnly=1
    shift
fi
[ "$peersOnly" = 1 ] || "$build/bench/bench_e2e" "$@"
[ "${NO_PEERS:-0}" = 1 ] && exit 0

# The peers. resvg comes from npm, pinned, into the build folder; rsvg-convert from the
# system (librsvg2-bin).
peers=$build/bench-peers
resvg=$peers/node_modules/.bin/resvg-js-cli
if [ ! -x "$resvg" ] && [ -n "$(command -v npm || true)" ]; then
    mkdir -p "$peers"
    npm install --prefix "$peers" --no-audit --no-fund --silent @resvg/resvg-js-cli@2.6.2-beta.1 \
        >"$peers/install.log" 2>&1 || echo "resvg could not be installed: see $peers/install.log" >&2
fi
rsvgPath=$(command -v rsvg-convert || true)
[ -x "$resvg" ] || resvg=""
[ -n "$rsvgPath$resvg" ] || { echo "no peer to compare with: install librsvg2-bin or npm" >&2; exit 1; }
[ "$peersOnly" = 1 ] || set --
echo
exec "$build/bench/bench_e2e" --peers --examples "$root/examples" ${rsvgPath:+--rsvg "$rsvgPath"} \
    ${resvg:+--resvg "$resvg"} "$@"
