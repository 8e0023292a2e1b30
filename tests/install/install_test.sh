#!/bin/sh
# install_test.sh BUILD CMAKE CC CFLAGS PROGRAM.c
# Installs BUILD into a fresh prefix; runs the installed drwtool with an empty environment
# there and again after the tree is copied elsewhere; builds PROGRAM.c against the copy with
# pkg-config and runs it on an installed example.
set -eu
build=$1
cmake=$2
cc=$3
cflags=$4
program=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Sanitizer builds need their options (leak suppressions) in the clean environment too.
keep=""
for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  eval "value=\${$name:-}"
  [ -n "$value" ] && keep="$keep $name=$value"
done

"$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log"

check_tree() {
  prefix=$1
  for file in bin/drwtool lib/libdrw.so lib/libdrw.so.1 lib/drw/libfltdrw.so \
              lib/drw/libdrwraster.so lib/drw/libdrwvector.so lib/drw/libdrwos.so \
              include/drw/drw.h lib/pkgconfig/drw.pc share/man/man1/drwtool.1 \
              share/bash-completion/completions/drwtool share/doc/drw/README.md \
              share/doc/drw/examples/floorplan.drw; do
    [ -e "$prefix/$file" ] || { echo "missing in the installed tree: $file" >&2; exit 1; }
  done
  # shellcheck disable=SC2086
  env -i $keep "$prefix/bin/drwtool" info "$prefix/share/doc/drw/examples/floorplan.drw" \
    >"$work/info.txt"
  grep -q "layers:" "$work/info.txt" || { echo "drwtool info printed no layers" >&2; exit 1; }
  # shellcheck disable=SC2086
  env -i $keep "$prefix/bin/drwtool" render "$prefix/share/doc/drw/examples/floorplan.drw" \
    "$work/out.png" >"$work/render.txt"
  [ -s "$work/out.png" ] || { echo "drwtool render wrote nothing" >&2; exit 1; }
  rm -f "$work/out.png"
}

check_tree "$work/prefix"
cp -a "$work/prefix" "$work/moved"
rm -rf "$work/prefix"
check_tree "$work/moved"

flags=$(PKG_CONFIG_PATH="$work/moved/lib/pkgconfig" pkg-config --define-prefix --cflags --libs drw)
case "$flags" in
  *"$work/moved"*) ;;
  *) echo "pkg-config does not point into the tree: $flags" >&2; exit 1 ;;
esac
# shellcheck disable=SC2086
"$cc" $cflags -o "$work/render_example" "$program" $flags -Wl,-rpath,"$work/moved/lib"
# shellcheck disable=SC2086
env -i $keep "$work/render_example" "$work/moved/share/doc/drw/examples/floorplan.drw"
