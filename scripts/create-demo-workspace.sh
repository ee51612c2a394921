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
#                                 with the demo themes (create-demo-themes.py)
#   DIR/daten/                    the demo data of the themes
#   DIR/zooms/                    two zoom sets: "Wiesbrück" (one extent) and
#                                 "Stadtteile" (several extents)
#
# The user section is named as the plugins form the user key without
# KVPLUSUSER: computer name (up to the first dot) + "_" + logon name. The
# logon name alone is the only member of the group "kvadmin".
# An existing configuration is kept (the theme browser writes to it) unless
# --reset is given; so are theme files (the theme browser renames and moves
# them); data files are made only when missing. The address-search settings
# come from KV_DEMO_PGHOST, KV_DEMO_PGPORT, KV_DEMO_PGDATABASE,
# KV_DEMO_PGUSER and KV_DEMO_PGPASSWORD; with KV_DEMO_PGHOST set they also
# replace those of an existing configuration.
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
    if [ -n "${KV_DEMO_PGHOST:-}" ]; then
        # A demo database of a new cluster: its connection replaces the old one.
        /usr/bin/python3 - "$CFG" <<'PYTHON'
import os
import re
import sys
from xml.sax.saxutils import escape

path = sys.argv[1]
with open(path, encoding="utf-8") as f:
    text = f.read()
values = {"server": os.environ.get("KV_DEMO_PGHOST", "127.0.0.1"), "port": os.environ.get("KV_DEMO_PGPORT", "5432"),
          "database": os.environ.get("KV_DEMO_PGDATABASE", "adressen"),
          "user": os.environ.get("KV_DEMO_PGUSER", "postgres"), "password": os.environ.get("KV_DEMO_PGPASSWORD", "")}
section = re.search(r"<adressen>.*?</adressen>", text, re.S | re.I)
if section is None:
    sys.exit("Konfiguration ohne Abschnitt <adressen>: " + path)
inner = section.group(0)
for name, value in values.items():
    inner, count = re.subn(r"<%s\s*/>|<%s>[^<]*</%s>" % (name, name, name),
                           lambda m, n=name, v=value: "<%s>%s</%s>" % (n, escape(v), n), inner, flags=re.I)
    if count == 0:
        inner = inner.replace("</adressen>", "    <%s>%s</%s>\n        </adressen>" % (name, escape(value), name))
text = text[:section.start()] + inner + text[section.end():]
with open(path + ".tmp", "w", encoding="utf-8") as f:
    f.write(text)
os.replace(path + ".tmp", path)
PYTHON
        echo "Adresssuche: ${KV_DEMO_PGDATABASE:-adressen} auf $KV_DEMO_PGHOST:${KV_DEMO_PGPORT:-5432}"
    fi
else
    THEMEN=$(xml_escape "$DIR/themen")
    ZOOMS=$(xml_escape "$DIR/zooms")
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
        <zooms>
            <zoom name="Stadtteile" path="$ZOOMS/stadtteile.xml"/>
            <zoom name="Wiesbrück" path="$ZOOMS/wiesbrueck.xml"/>
        </zooms>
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

# Zoom sets over the demo town (EPSG:25832), written when missing.
mkdir -p "$DIR/zooms"
if [ ! -f "$DIR/zooms/wiesbrueck.xml" ]; then
    cat > "$DIR/zooms/wiesbrueck.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Zoommappe EPSG="25832">
    <Record>Wiesbrück<LowerLeft Xmin="480000" Ymin="5600000"/><UpperRight Xmax="484000" Ymax="5604000"/></Record>
</Zoommappe>
XML
fi
if [ ! -f "$DIR/zooms/stadtteile.xml" ]; then
    cat > "$DIR/zooms/stadtteile.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Zoommappe EPSG="25832">
    <Record>Altstadt<LowerLeft Xmin="481500" Ymin="5601500"/><UpperRight Xmax="482500" Ymax="5602500"/></Record>
    <Record>Am Mühlteich<LowerLeft Xmin="482400" Ymin="5601400"/><UpperRight Xmax="482800" Ymax="5601700"/></Record>
    <Record>Luftbildkacheln<LowerLeft Xmin="481500" Ymin="5601700"/><UpperRight Xmax="482500" Ymax="5602700"/></Record>
    <Record>Nordstadt<LowerLeft Xmin="480500" Ymin="5603000"/><UpperRight Xmax="483500" Ymax="5604000"/></Record>
</Zoommappe>
XML
fi

# Debian's Python: the one on PATH may be another.
RESET_THEMES=()
if [ "$RESET" -eq 1 ]; then
    RESET_THEMES=(--reset)
fi
/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/create-demo-themes.py" "${RESET_THEMES[@]}" "$DIR"

echo "Demo-Arbeitsbereich: $DIR (Benutzerschlüssel $USER_KEY)"
