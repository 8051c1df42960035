#!/usr/bin/env bash
# Installs what is needed, builds, starts PostgreSQL and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${KESTREL_BUILD_DIR:-$root/build}

scripts/deps.sh
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTREL_WERROR=ON
cmake --build "$build" -j"$(nproc)"

# shellcheck source=scripts/pg-test-server.sh
source scripts/pg-test-server.sh

cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@"
