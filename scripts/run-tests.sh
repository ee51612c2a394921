#!/bin/bash
# Installs what the project needs, builds it and runs every test: the CI run.
#
#   scripts/run-tests.sh        all stages (below), in this order
#   KV_STAGES="release" scripts/run-tests.sh    only the chosen stages
#
# Stages:
#   release  RelWithDebInfo build in build/, the whole suite
#   asan     build type "Asan" (address and UB sanitizers) in build-asan/, the whole suite
#   fuzz     the fuzz targets (scripts/run-fuzz.sh smoke): regression inputs, then
#            about a minute of fuzzing per target
#
# KV_BUILD_TYPE=Asan (or any build type) runs that one build and suite alone, in
# KV_BUILD_DIR (default build/). KV_CTEST_ARGS adds ctest options, KV_JOBS sets
# the build and test jobs (all processors).
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${KV_JOBS:-$(nproc)}
if [ -n "${KV_BUILD_TYPE:-}" ]; then
    STAGES=${KV_STAGES:-single}
else
    STAGES=${KV_STAGES:-release asan fuzz}
fi

bash "$SOURCE_DIR/scripts/install-packages.sh"

export QT_QPA_PLATFORM=offscreen
export LANG=C.UTF-8
export LC_ALL=C.UTF-8

PG_DIR=""
cleanup() { if [ -n "$PG_DIR" ]; then bash "$SOURCE_DIR/scripts/pg-cluster.sh" stop "$PG_DIR"; fi; }
trap cleanup EXIT
start_database() {
    [ -n "$PG_DIR" ] && return
    PG_DIR=$(mktemp -d /tmp/kv-pg-XXXXXX)
    bash "$SOURCE_DIR/scripts/pg-cluster.sh" start "$PG_DIR"
    # shellcheck disable=SC1091
    source "$PG_DIR/env"
}

# run_suite BUILD_TYPE BUILD_DIR: builds and runs the whole suite.
run_suite() {
    local build_type=$1 build_dir=$2
    echo "=== $build_type: Bauen in $build_dir"
    cmake -S "$SOURCE_DIR" -B "$build_dir" -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
    cmake --build "$build_dir" -j "$JOBS"
    start_database
    echo "=== $build_type: Tests"
    (
        local skip=()
        if [ "$build_type" = "Asan" ]; then
            # QGIS and Qt leak on purpose at exit; leaks are what the fuzz stage looks for.
            export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
            export UBSAN_OPTIONS=print_stacktrace=1
            # The desktop test runs the uninstrumented QGIS with the sanitizer
            # runtime preloaded, where libpq's first connection hangs in glibc's
            # gettext lock; the release stage runs it.
            if [ "${KV_ASAN_E2E:-0}" != 1 ]; then
                skip=(-LE e2e)
            fi
        fi
        cd "$build_dir"
        # shellcheck disable=SC2086
        ctest --output-on-failure -j "$JOBS" "${skip[@]}" ${KV_CTEST_ARGS:-}
    )
}

for stage in $STAGES; do
    start=$(date +%s)
    case $stage in
        single) run_suite "$KV_BUILD_TYPE" "${KV_BUILD_DIR:-$SOURCE_DIR/build}" ;;
        release) run_suite RelWithDebInfo "${KV_BUILD_DIR:-$SOURCE_DIR/build}" ;;
        asan) run_suite Asan "${KV_ASAN_BUILD_DIR:-$SOURCE_DIR/build-asan}" ;;
        fuzz) KV_JOBS=$JOBS bash "$SOURCE_DIR/scripts/run-fuzz.sh" smoke ;;
        *) echo "Unbekannte Stufe: $stage" >&2; exit 2 ;;
    esac
    echo "=== $stage: $(( $(date +%s) - start )) s"
done
