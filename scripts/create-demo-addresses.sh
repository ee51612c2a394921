#!/bin/bash
# Creates the demo address database of the address search.
#
#   scripts/create-demo-addresses.sh DATABASE
#   scripts/create-demo-addresses.sh --drop DATABASE
#
# Connects with KV_DEMO_PGHOST, KV_DEMO_PGPORT, KV_DEMO_PGUSER and
# KV_DEMO_PGPASSWORD (defaults 127.0.0.1, 5432, postgres, none). Creates
# DATABASE when it is missing and fills it once, in one transaction, with a
# small made-up address set (generate-address-db.py) and the addresses of
# the demo town Wiesbrück (demo-addresses.sql); a filled database stays as
# it is. --drop removes the database. Exit status 3: the generator is missing.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
DROP=0
if [ "${1:-}" = "--drop" ]; then
    DROP=1
    shift
fi
if [ $# -ne 1 ] || [ -z "$1" ]; then
    echo "Aufruf: $0 [--drop] DATENBANK" >&2
    exit 2
fi
DATABASE=$1

export PGHOST=${KV_DEMO_PGHOST:-127.0.0.1}
export PGPORT=${KV_DEMO_PGPORT:-5432}
export PGUSER=${KV_DEMO_PGUSER:-postgres}
export PGPASSWORD=${KV_DEMO_PGPASSWORD:-}
export PGCONNECT_TIMEOUT=10
unset PGDATABASE PGSERVICE
PSQL=(psql -X -q -v ON_ERROR_STOP=1 -v name="$DATABASE")

# psql expands :'name' and :"name" only in scripts, not in -c.
if [ "$DROP" -eq 1 ]; then
    "${PSQL[@]}" -d postgres <<< 'DROP DATABASE IF EXISTS :"name";'
    exit 0
fi

GENERATOR="$HERE/generate-address-db.py"
if [ ! -f "$GENERATOR" ]; then
    echo "Adressgenerator fehlt: $GENERATOR" >&2
    exit 3
fi

exists=$("${PSQL[@]}" -d postgres -tA <<< "SELECT count(*) FROM pg_database WHERE datname = :'name';")
if [ "$exists" = "0" ]; then
    "${PSQL[@]}" -d postgres <<< 'CREATE DATABASE :"name" ENCODING '"'"'UTF8'"'"' TEMPLATE template0;'
fi

filled=$("${PSQL[@]}" -d "$DATABASE" -tA <<< "SELECT to_regclass('public.aenderungen') IS NOT NULL;")
if [ "$filled" = "t" ]; then
    echo "Adressdatenbank bleibt: $DATABASE"
    exit 0
fi

{
    /usr/bin/python3 "$GENERATOR" --houses 300 --seed 1
    cat "$HERE/demo-addresses.sql"
} | "${PSQL[@]}" -1 -d "$DATABASE" >/dev/null
echo "Adressdatenbank: $DATABASE auf $PGHOST:$PGPORT"
