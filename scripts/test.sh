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

# A file that clang-format would change fails the run, after the tests have run.
format=0
cmake --build "$build" --target format-check || format=$?

cd "$build"
tests=0
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@" || tests=$?
[ "$format" -eq 0 ] || echo "format-check failed: run clang-format -i on the files named above" >&2
[ "$tests" -eq 0 ] && [ "$format" -eq 0 ]
