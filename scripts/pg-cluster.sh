#!/bin/bash
# A throwaway PostgreSQL 15 + PostGIS cluster on a local port, run as the
# postgres user.
#
#   pg-cluster.sh start DIR   creates and starts a cluster in DIR and writes
#                             DIR/env (KV_TEST_PG* variables to source)
#   pg-cluster.sh stop DIR    stops the cluster and removes DIR
set -euo pipefail

PG_BIN=/usr/lib/postgresql/15/bin
ACTION=${1:?start or stop}
DIR=${2:?cluster directory}

as_postgres() {
    if [ "$(id -un)" = "postgres" ]; then
        "$@"
    elif [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        sudo -u postgres -- "$@"
    fi
}

free_port() {
    local port
    for port in $(seq 55432 55532); do
        if ! (echo > /dev/tcp/127.0.0.1/$port) 2>/dev/null; then
            echo "$port"
            return
        fi
    done
    echo "kein freier Port gefunden" >&2
    exit 1
}

case "$ACTION" in
start)
    PORT=$(free_port)
    PASSWORD="kvtest-$RANDOM$RANDOM"
    mkdir -p "$DIR"
    chmod 755 "$DIR"
    chown postgres:postgres "$DIR" 2>/dev/null || true
    PWFILE=$(as_postgres mktemp)
    as_postgres bash -c "printf '%s' '$PASSWORD' > '$PWFILE'"
    as_postgres "$PG_BIN/initdb" -D "$DIR/data" -U postgres --pwfile="$PWFILE" \
        --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$DIR/initdb.log"
    as_postgres rm -f "$PWFILE"
    # PostGIS is loaded once by the server, not by each new session on its
    # first PostGIS call (the address search opens a session per search).
    as_postgres "$PG_BIN/pg_ctl" -D "$DIR/data" -l "$DIR/data/server.log" -w -t 60 \
        -o "-p $PORT -k $DIR -c listen_addresses=127.0.0.1 -c fsync=off -c shared_preload_libraries=postgis-3" \
        start >/dev/null
    cat > "$DIR/env" <<ENV
export KV_TEST_PGHOST=127.0.0.1
export KV_TEST_PGPORT=$PORT
export KV_TEST_PGUSER=postgres
export KV_TEST_PGPASSWORD=$PASSWORD
export KV_TEST_PGSOCKETDIR=$DIR
ENV
    echo "PostgreSQL läuft auf 127.0.0.1:$PORT ($DIR)"
    ;;
stop)
    if [ -d "$DIR/data" ]; then
        as_postgres "$PG_BIN/pg_ctl" -D "$DIR/data" -m immediate stop >/dev/null 2>&1 || true
    fi
    rm -rf "$DIR"
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
