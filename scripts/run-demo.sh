#!/bin/bash
# Builds both plugins and starts QGIS with them against a demo workspace.
#
#   scripts/run-demo.sh
#
# Installs the Debian packages, builds (RelWithDebInfo in build/), creates
# the demo workspace (default ~/kartavia-demo) and a QGIS profile in it with
# both plugins enabled, and starts QGIS. With a display QGIS starts for
# interactive use; without one ($DISPLAY unset) it runs under xvfb-run, opens
# both docks, saves a picture of the main window and exits.
#
# KV_DEMO_DIR, KV_BUILD_DIR, KV_BUILD_TYPE and KV_BUILD_JOBS change the
# defaults. The address search uses the database KV_DEMO_PGDATABASE (default
# "adressen") on KV_DEMO_PGHOST, KV_DEMO_PGPORT, KV_DEMO_PGUSER and
# KV_DEMO_PGPASSWORD; without KV_DEMO_PGHOST a throwaway PostgreSQL cluster
# is started for the demo and stopped when QGIS exits. The demo addresses
# (create-demo-addresses.sh) are loaded into a database that has none.
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${KV_BUILD_DIR:-$SOURCE_DIR/build}
BUILD_TYPE=${KV_BUILD_TYPE:-RelWithDebInfo}
JOBS=${KV_BUILD_JOBS:-$(nproc)}
DEMO_DIR=${KV_DEMO_DIR:-$HOME/kartavia-demo}

bash "$SOURCE_DIR/scripts/install-packages.sh"

cmake -S "$SOURCE_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target kv4qgis ortelkit

plugin_library() {
    local found
    found=$(find "$BUILD_DIR" -name "$1" -type f -not -path '*/CMakeFiles/*' -print -quit)
    if [ -z "$found" ]; then
        echo "$1 nicht gebaut (in $BUILD_DIR)" >&2
        exit 1
    fi
    printf '%s' "$found"
}
KV4QGIS=$(plugin_library libkv4qgis.so)
ORTELKIT=$(plugin_library libortelkit.so)

PG_DIR=""
cleanup() {
    if [ -n "$PG_DIR" ]; then
        bash "$SOURCE_DIR/scripts/pg-cluster.sh" stop "$PG_DIR"
    fi
}
trap cleanup EXIT

if [ -z "${KV_DEMO_PGHOST:-}" ]; then
    # Below /tmp: the postgres user cannot enter most home directories.
    PG_DIR=$(mktemp -d /tmp/kv-demo-pg-XXXXXX)
    if bash "$SOURCE_DIR/scripts/pg-cluster.sh" start "$PG_DIR"; then
        # shellcheck disable=SC1091
        source "$PG_DIR/env"
        export KV_DEMO_PGHOST=$KV_TEST_PGHOST KV_DEMO_PGPORT=$KV_TEST_PGPORT
        export KV_DEMO_PGUSER=$KV_TEST_PGUSER KV_DEMO_PGPASSWORD=$KV_TEST_PGPASSWORD
    else
        echo "PostgreSQL startet nicht; die Adresssuche findet in der Demo nichts." >&2
        bash "$SOURCE_DIR/scripts/pg-cluster.sh" stop "$PG_DIR"
        PG_DIR=""
    fi
fi
if [ -n "${KV_DEMO_PGHOST:-}" ]; then
    export KV_DEMO_PGDATABASE=${KV_DEMO_PGDATABASE:-adressen}
    bash "$SOURCE_DIR/scripts/create-demo-addresses.sh" "$KV_DEMO_PGDATABASE" \
        || echo "Die Demo-Adressen fehlen; die Adresssuche findet in der Demo nichts." >&2
fi

bash "$SOURCE_DIR/scripts/create-demo-workspace.sh" "$DEMO_DIR"
PROFILES_DIR="$DEMO_DIR/qgis"
bash "$SOURCE_DIR/scripts/create-qgis-profile.sh" "$PROFILES_DIR" "$KV4QGIS" "$ORTELKIT"

echo "Demo-Arbeitsbereich: $DEMO_DIR"
echo "QGIS-Profil: $PROFILES_DIR"

# The demo configuration is keyed by computer and user name, not KVPLUSUSER.
QGIS_ENV=(env -u KVPLUSUSER -u QT_QPA_PLATFORM XDG_CONFIG_DIRS="$DEMO_DIR/xdg")
QGIS_ARGS=(--profiles-path "$PROFILES_DIR" --nologo --noversioncheck)

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    # Not exec: the cluster is stopped when QGIS exits.
    "${QGIS_ENV[@]}" qgis "${QGIS_ARGS[@]}"
    exit $?
fi

SCREENSHOT="$DEMO_DIR/kartavia-demo.png"
rm -f "$SCREENSHOT"
"${QGIS_ENV[@]}" KV_DEMO_SCREENSHOT="$SCREENSHOT" \
    timeout --kill-after=10 180 xvfb-run -a -s "-screen 0 1600x1000x24" \
    qgis "${QGIS_ARGS[@]}" --code "$SOURCE_DIR/scripts/demo-screenshot.py"
if [ ! -s "$SCREENSHOT" ]; then
    echo "Kein Bildschirmfoto entstanden." >&2
    exit 1
fi
echo "Bildschirmfoto: $SCREENSHOT"
