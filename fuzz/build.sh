#!/bin/sh
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UBSan into build/fuzz
# (or the folder given as the first argument).
set -eu
cd "$(dirname "$0")/.."
dir="${1:-build/fuzz}"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
mkdir -p "$dir"
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDRW_BUILD_FUZZ=ON -DDRW_WERROR=OFF -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >"$dir/configure.log"
cmake --build "$dir" -j"$(nproc)" --target fuzz_load_vector fuzz_load_raster fuzz_info fuzz_roundtrip
