#!/bin/sh
# Installs what building and testing need on Debian 12 (amd64, with i386 for the host ABI).
set -eu

PACKAGES="cmake make g++ g++-multilib pkg-config binutils
  libgtest-dev libgmock-dev libgtest-dev:i386 libgmock-dev:i386
  libcairo2-dev libcairo2-dev:i386 libpng-dev libpng-dev:i386 zlib1g-dev zlib1g-dev:i386
  fontconfig fonts-liberation libbenchmark-dev clang libclang-rt-14-dev man-db
  python3 python3-venv python3-pip python3-setuptools python3-wheel python3-pytest
  python3-numpy python3-pil python3-dask python3-distributed
  shared-mime-info libglib2.0-bin xdg-utils libfile-mimeinfo-perl
  libgdk-pixbuf-2.0-dev libgdk-pixbuf2.0-bin xvfb dbus-daemon eog imagemagick inkscape
  librsvg2-bin libxml2-utils sgml-data poppler-utils qpdf
  libfontconfig-dev libfontconfig-dev:i386 python3-ezdxf python3-matplotlib librecad"
# scripts/setup.sh --web: what the viewer in the browser needs instead (its stage of
# scripts/test.sh asks for it): the compiler, and the browser its tests drive.
WEB_PACKAGES="emscripten chromium chromium-driver python3-selenium"
if [ "${1:-}" = "--web" ]; then
  PACKAGES="$WEB_PACKAGES"
fi

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}\n' "$p" 2>&1 | grep -q "install ok installed" || missing="$missing $p"
done
need_i386=0
[ "${1:-}" = "--web" ] || dpkg --print-foreign-architectures | grep -qx i386 || need_i386=1

if [ -z "$missing" ] && [ "$need_i386" = 0 ]; then
  exit 0
fi

if [ "$(id -u)" != 0 ]; then
  echo "Missing packages:$missing" >&2
  echo "Run as root:" >&2
  echo "  dpkg --add-architecture i386 && apt-get update && apt-get install -y$missing" >&2
  exit 1
fi

[ "$need_i386" = 1 ] && dpkg --add-architecture i386
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# shellcheck disable=SC2086
apt-get install -y -q $missing
