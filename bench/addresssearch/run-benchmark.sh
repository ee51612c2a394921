#!/bin/bash
# Address-search benchmark: fills the database "kv_address_bench" with a
# made-up address database of HOUSES house numbers (default 1000000) and
# times quick searches and the place, street and house-number cascade as the
# dock runs them, connection included, against the psql floor.
#
#   source /tmp/pg-xyz/env      # KV_TEST_PGHOST/PORT/USER/PASSWORD
#   bench/addresssearch/run-benchmark.sh BUILD_DIR [HOUSES] [SAMPLES_PER_KIND] [SEED]
#
# The database is made again when it does not hold HOUSES addresses.
set -euo pipefail

BUILD_DIR=${1:?build directory}
HOUSES=${2:-1000000}
SAMPLES=${3:-100}
SEED=${4:-1}
SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
DB=kv_address_bench

: "${KV_TEST_PGHOST:?}" "${KV_TEST_PGPORT:?}" "${KV_TEST_PGUSER:?}" "${KV_TEST_PGPASSWORD:?}"
export PGHOST=$KV_TEST_PGHOST PGPORT=$KV_TEST_PGPORT PGUSER=$KV_TEST_PGUSER PGPASSWORD=$KV_TEST_PGPASSWORD

count=$(psql -X -Atq -d "$DB" -c "select count(*) from aenderungen" 2>/dev/null || echo 0)
if [ "$count" != "$HOUSES" ]; then
    echo "Erzeuge $HOUSES Adressen in $DB ..."
    psql -X -q -d postgres -c "DROP DATABASE IF EXISTS $DB WITH (FORCE)" -c "CREATE DATABASE $DB"
    start=$(date +%s)
    /usr/bin/python3 "$SOURCE_DIR/scripts/generate-address-db.py" --houses "$HOUSES" \
        | psql -X -q -v ON_ERROR_STOP=1 -d "$DB" >/dev/null
    echo "geladen in $(( $(date +%s) - start )) s"
fi

cmake --build "$BUILD_DIR" --target bench_addresssearch -j3 >/dev/null
QT_QPA_PLATFORM=offscreen "$BUILD_DIR/bench/addresssearch/bench_addresssearch" --database "$DB" \
    --samples "$SAMPLES" --seed "$SEED"

# The connection cost as pgbench itself measures it (a new connection per
# transaction), for comparison with the floor above.
echo
echo "pgbench -C (Verbindung je Transaktion, eine Straßenliste):"
pgbench -n -C -M extended -T 10 -f <(echo "Select str_name, str_id, minx, miny, maxx, maxy from idxgebs where ort_id = 1 order by str_name;") "$DB" \
    | grep -E "average connection time|latency average|tps"
