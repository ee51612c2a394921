#!/bin/bash
# Creates a demo workspace for both plugins.
#
#   scripts/create-demo-workspace.sh [--reset] DIR
#
#   DIR/xdg/Morvane/KV4QGIS.ini   installation settings; start QGIS with
#                                 XDG_CONFIG_DIRS=DIR/xdg
#   DIR/install/WorkDir.lnk       link to DIR/work
#   DIR/work/KVatArcGIS.cfg       configuration with a section for this user
#   DIR/themen/                   theme directory (one folder per department)
#
# The user section is named as the plugins form the user key without
# KVPLUSUSER: computer name (up to the first dot) + "_" + logon name. The
# logon name alone is the only member of the group "kvadmin".
# An existing configuration is kept (the theme browser writes to it) unless
# --reset is given. The address-search settings come from KV_DEMO_PGHOST,
# KV_DEMO_PGPORT, KV_DEMO_PGDATABASE, KV_DEMO_PGUSER and KV_DEMO_PGPASSWORD.
set -euo pipefail

RESET=0
if [ "${1:-}" = "--reset" ]; then
    RESET=1
    shift
fi
if [ $# -ne 1 ]; then
    echo "Aufruf: $0 [--reset] VERZEICHNIS" >&2
    exit 2
fi

DIR=$(mkdir -p "$1" && cd "$1" && pwd)
COMPUTER=$(uname -n)
COMPUTER=${COMPUTER%%.*}
LOGON=$(id -un)
USER_KEY="${COMPUTER}_${LOGON}"

xml_escape() {
    local text=$1
    text=${text//&/&amp;}
    text=${text//</&lt;}
    text=${text//>/&gt;}
    text=${text//\"/&quot;}
    printf '%s' "$text"
}

mkdir -p "$DIR/xdg/Morvane" "$DIR/install" "$DIR/work" "$DIR/themen/umwelt" "$DIR/themen/planung"

cat > "$DIR/xdg/Morvane/KV4QGIS.ini" <<INI
InstallPath=$DIR/install
INI

ln -sfn "$DIR/work" "$DIR/install/WorkDir.lnk"

CFG="$DIR/work/KVatArcGIS.cfg"
if [ -f "$CFG" ] && [ "$RESET" -eq 0 ]; then
    echo "Konfiguration bleibt: $CFG"
else
    THEMEN=$(xml_escape "$DIR/themen")
    cat > "$CFG.tmp" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<configuration>
    <user name="$(xml_escape "$USER_KEY")">
        <fachbereiche>
            <fb name="Umwelt" export="False">
                <StdDir>$THEMEN/umwelt</StdDir>
                <permissions>
                    <group name="kvadmin" read="true" write="true" rename="true" delete="true"/>
                </permissions>
            </fb>
            <fb name="Planung" export="False">
                <StdDir>$THEMEN/planung</StdDir>
                <permissions>
                    <group name="kvadmin" read="true" write="true" rename="true" delete="true"/>
                </permissions>
            </fb>
        </fachbereiche>
        <tree>
            <dirs>
                <dir>$THEMEN</dir>
            </dirs>
        </tree>
        <adressen>
            <server>$(xml_escape "${KV_DEMO_PGHOST:-127.0.0.1}")</server>
            <port>$(xml_escape "${KV_DEMO_PGPORT:-5432}")</port>
            <database>$(xml_escape "${KV_DEMO_PGDATABASE:-adressen}")</database>
            <user>$(xml_escape "${KV_DEMO_PGUSER:-postgres}")</user>
            <password>$(xml_escape "${KV_DEMO_PGPASSWORD:-}")</password>
            <useKvims>false</useKvims>
            <service></service>
        </adressen>
        <zooms/>
    </user>
    <groups>
        <group name="kvadmin">
            <user>$(xml_escape "$LOGON")</user>
        </group>
    </groups>
</configuration>
XML
    mv "$CFG.tmp" "$CFG"
fi

echo "Demo-Arbeitsbereich: $DIR (Benutzerschlüssel $USER_KEY)"
