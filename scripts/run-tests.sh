#!/bin/bash
# Installs what the project needs, builds it and runs every test.
#
#   scripts/run-tests.sh                 RelWithDebInfo build in build/
#   KV_BUILD_TYPE=Asan scripts/run-tests.sh   with address and UB sanitizers
#
# KV_BUILD_DIR chooses the build directory, KV_CTEST_ARGS adds ctest options.
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_TYPE=${KV_BUILD_TYPE:-RelWithDebInfo}
BUILD_DIR=${KV_BUILD_DIR:-$SOURCE_DIR/build}
JOBS=$(nproc)

bash "$SOURCE_DIR/scripts/install-packages.sh"

cmake -S "$SOURCE_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

PG_DIR=$(mktemp -d /tmp/kv-pg-XXXXXX)
cleanup() { bash "$SOURCE_DIR/scripts/pg-cluster.sh" stop "$PG_DIR"; }
trap cleanup EXIT
bash "$SOURCE_DIR/scripts/pg-cluster.sh" start "$PG_DIR"
# shellcheck disable=SC1091
source "$PG_DIR/env"

export QT_QPA_PLATFORM=offscreen
export LANG=C.UTF-8
export LC_ALL=C.UTF-8
if [ "$BUILD_TYPE" = "Asan" ]; then
    # QGIS and Qt leak on purpose at exit; leaks are not what this build looks for.
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1
fi

cd "$BUILD_DIR"
# shellcheck disable=SC2086
ctest --output-on-failure -j "$JOBS" ${KV_CTEST_ARGS:-}
