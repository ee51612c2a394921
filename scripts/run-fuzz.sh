#!/bin/bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, address and
# undefined-behaviour sanitizers) and runs them.
#
#   scripts/run-fuzz.sh smoke [TARGET...]
#       replays every committed regression input of each target, then fuzzes
#       each target for KV_FUZZ_SECONDS (60) on its corpus; KV_FUZZ_JOBS
#       targets at a time (default: half the processors).
#   scripts/run-fuzz.sh campaign TARGET RUNS [DIR]
#       one target for RUNS executions at the lowest priority, its corpus
#       growing in DIR (default /tmp/kv-fuzz-campaign/TARGET); findings are
#       written there as crash-*, leak-*, timeout-*, oom-*. KV_FUZZ_WORKERS
#       processes (1) share the corpus and the RUNS; the first
#       KV_FUZZ_LEAK_WORKERS of them (all) check for leaks, the others run
#       without LeakSanitizer, whose check over QGIS's heap makes the style
#       target several times slower.
#   scripts/run-fuzz.sh build
#       only builds.
#
# Any crash, leak, hang (an input taking KV_FUZZ_TIMEOUT seconds, 25), memory
# beyond KV_FUZZ_RSS_MB (2048) or sanitizer report fails the run; the input
# is kept and its path printed: add it to fuzz/regressions/TARGET/ with the fix.
# KV_FUZZ_BUILD_DIR chooses the build directory (build-fuzz), KV_JOBS the
# build jobs (all processors).
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${KV_FUZZ_BUILD_DIR:-$SOURCE_DIR/build-fuzz}
BUILD_JOBS=${KV_JOBS:-$(nproc)}
FUZZ_JOBS=${KV_FUZZ_JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
SECONDS_PER_TARGET=${KV_FUZZ_SECONDS:-60}
TIMEOUT=${KV_FUZZ_TIMEOUT:-25}
RSS_MB=${KV_FUZZ_RSS_MB:-2048}
FUZZ_DIR=$SOURCE_DIR/fuzz

export QT_QPA_PLATFORM=offscreen
export LANG=C.UTF-8
export LC_ALL=C.UTF-8
# Qt and QGIS are not instrumented: their own one-time allocations are
# suppressed by name in fuzz/lsan.supp; everything of ours is reported.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_odr_violation=0:allocator_may_return_null=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$FUZZ_DIR/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

build() {
    cmake -S "$SOURCE_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DKV_FUZZ=ON -DBUILD_TESTING=OFF ${KV_FUZZ_CMAKE_ARGS:-} >/dev/null
    cmake --build "$BUILD_DIR" --target fuzz_all -j "$BUILD_JOBS"
}

all_targets() {
    sed -n 's/^kv_add_fuzz_target(\([a-z_]*\).*/\1/p' "$FUZZ_DIR/CMakeLists.txt"
}

dictionary_of() {
    case $1 in
        theme_*) echo "$FUZZ_DIR/theme.dict" ;;
        *) echo "$FUZZ_DIR/$1.dict" ;;
    esac
}

# The options every run of a target gets.
target_options() {
    local name=$1 artifacts=$2
    local options=(-timeout="$TIMEOUT" -rss_limit_mb="$RSS_MB" -artifact_prefix="$artifacts/" -print_final_stats=1)
    local dict
    dict=$(dictionary_of "$name")
    [ -f "$dict" ] && options+=(-dict="$dict")
    # A typed line and a mount table with one path are short.
    case $name in
        quick_search) options+=(-max_len=256) ;;
        stored_path) options+=(-max_len=2048) ;;
    esac
    printf '%s\n' "${options[@]}"
}

# smoke_target NAME RESULT_DIR: regressions, then fuzzing; the log in RESULT_DIR/NAME.log.
smoke_target() {
    local name=$1 results=$2
    local binary=$BUILD_DIR/fuzz/fuzz_$name
    local work=$results/$name
    local log=$results/$name.log
    mkdir -p "$work/corpus" "$work/artifacts"
    mapfile -t options < <(target_options "$name" "$work/artifacts")

    local regressions=()
    if [ -d "$FUZZ_DIR/regressions/$name" ]; then
        mapfile -t regressions < <(find "$FUZZ_DIR/regressions/$name" -type f ! -name '.*' | sort)
    fi
    if [ ${#regressions[@]} -gt 0 ] && ! "$binary" "${options[@]}" "${regressions[@]}" >"$log" 2>&1; then
        echo "FEHLER $name: eine Regressionseingabe schlägt fehl" >>"$log"
        return 1
    fi
    # New inputs go to the scratch corpus; the committed one is only read.
    if ! "$binary" "${options[@]}" -max_total_time="$SECONDS_PER_TARGET" \
        "$work/corpus" "$FUZZ_DIR/corpus/$name" >>"$log" 2>&1; then
        echo "FEHLER $name: Befund in $work/artifacts" >>"$log"
        return 1
    fi
    return 0
}

smoke() {
    local targets=("$@")
    [ ${#targets[@]} -eq 0 ] && mapfile -t targets < <(all_targets)
    local results
    results=$(mktemp -d /tmp/kv-fuzz-smoke-XXXXXX)
    echo "Fuzz-Kurzlauf: ${targets[*]} (je ${SECONDS_PER_TARGET} s, $FUZZ_JOBS parallel), Ergebnisse in $results"

    local failed=0 running=0
    declare -A pids=()
    for name in "${targets[@]}"; do
        if [ "$running" -ge "$FUZZ_JOBS" ]; then
            wait -n || true
            running=$((running - 1))
        fi
        smoke_target "$name" "$results" &
        pids[$name]=$!
        running=$((running + 1))
    done
    for name in "${targets[@]}"; do
        if wait "${pids[$name]}"; then
            echo "ok     $name: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$results/$name.log" | tail -1 | grep -o '[0-9]*$') Ausführungen"
        else
            failed=1
            echo "FEHLER $name"
            tail -n 60 "$results/$name.log"
        fi
    done
    return $failed
}

campaign() {
    local name=$1 runs=$2
    local dir=${3:-/tmp/kv-fuzz-campaign/$name}
    local workers=${KV_FUZZ_WORKERS:-1}
    mkdir -p "$dir/corpus" "$dir/artifacts"
    mapfile -t options < <(target_options "$name" "$dir/artifacts")
    # A copy, so that a rebuild does not pull the program from under a running
    # campaign; renamed into place, so that a running worker keeps its own.
    cp "$BUILD_DIR/fuzz/fuzz_$name" "$dir/.fuzz_$name.new"
    mv -f "$dir/.fuzz_$name.new" "$dir/fuzz_$name"
    # Workers share the corpus directory (libFuzzer reloads it); their
    # executions add up to RUNS.
    local leak_workers=${KV_FUZZ_LEAK_WORKERS:-$workers}
    local worker pids=() asan_options
    for worker in $(seq 1 "$workers"); do
        asan_options=$ASAN_OPTIONS
        [ "$worker" -gt "$leak_workers" ] && asan_options+=:detect_leaks=0:malloc_context_size=0
        ASAN_OPTIONS=$asan_options nice -n 19 "$dir/fuzz_$name" "${options[@]}" -runs="$(( runs / workers ))" \
            "$dir/corpus" "$FUZZ_DIR/corpus/$name" >>"$dir/campaign-$worker.log" 2>&1 &
        pids+=($!)
    done
    wait "${pids[@]}" || true
    local logs=()
    for worker in $(seq 1 "$workers"); do
        logs+=("$dir/campaign-$worker.log")
        echo "campaign-$worker: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "${logs[-1]}" | tail -n 1 | grep -o '[0-9]*$')"
    done
    if grep -qE '^(==[0-9]+==ERROR|SUMMARY: |.*runtime error:)|Test unit written' "${logs[@]}"; then
        return 1
    fi
}

command=${1:-smoke}
shift || true
case $command in
    build) build ;;
    smoke) build; smoke "$@" ;;
    campaign)
        [ $# -ge 2 ] || { echo "Aufruf: $0 campaign ZIEL AUSFÜHRUNGEN [VERZEICHNIS]" >&2; exit 2; }
        campaign "$@" ;;
    *) echo "Aufruf: $0 smoke|campaign|build ..." >&2; exit 2 ;;
esac
