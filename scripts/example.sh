#!/bin/sh
# Builds the native preset and renders a bundled example drawing to build/example.png, inside
# the build folder that git ignores, so that the checkout stays clean.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
mkdir -p build
cmake --preset native >build/configure-native.log
cmake --build --preset native -j"$(nproc)" --target drwtool
build/native/bin/drwtool info examples/floorplan.drw
build/native/bin/drwtool render examples/floorplan.drw build/example.png
echo "wrote build/example.png"
