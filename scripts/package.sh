#!/usr/bin/env bash
# scripts/package.sh [BUILD_DIR]
# Builds the recorder without tests and benchmarks in BUILD_DIR (default build-package) and
# makes the Debian package there; prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}
scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DOVENTO_TESTS=OFF -DOVENTO_BENCH=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr
rm -f "$build"/ovento-recorder_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$PWD/$build"/ovento-recorder_*.deb
