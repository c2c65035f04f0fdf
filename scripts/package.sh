#!/usr/bin/env bash
# scripts/package.sh [BUILD_DIR]
# Builds the recorder without tests and benchmarks in BUILD_DIR (default build-package) with
# Debian's build flags, hardening included (fortified functions, stack protector, read-only
# relocations bound at start), and makes the Debian package there; prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DOVENTO_TESTS=OFF -DOVENTO_BENCH=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)"
rm -f "$build"/ovento-recorder_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$PWD/$build"/ovento-recorder_*.deb
