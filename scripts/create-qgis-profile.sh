#!/bin/bash
# Prepares a QGIS profiles directory in which both plugins are enabled.
#
#   scripts/create-qgis-profile.sh PROFILES_DIR LIBRARY.so...
#
# Copies the plugin libraries into PROFILES_DIR/plugins (QGIS skips
# libraries that are symbolic links), adds that directory to the plugin
# search path of the profile "default" and enables every copied plugin.
# Other settings of an existing profile stay. Start QGIS with
#   qgis --profiles-path PROFILES_DIR
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "Aufruf: $0 PROFILVERZEICHNIS BIBLIOTHEK.so..." >&2
    exit 2
fi

PROFILES_DIR=$(mkdir -p "$1" && cd "$1" && pwd)
shift
PLUGIN_DIR="$PROFILES_DIR/plugins"
INI="$PROFILES_DIR/profiles/default/QGIS/QGIS3.ini"
mkdir -p "$PLUGIN_DIR" "$(dirname "$INI")"

names=()
for library in "$@"; do
    if [ ! -f "$library" ]; then
        echo "Plugin-Bibliothek fehlt: $library" >&2
        exit 1
    fi
    # A real file, never a link: QGIS does not load linked plugins.
    cp --dereference --force "$library" "$PLUGIN_DIR/"
    names+=("$(basename "$library" .so)")
done

# QSettings keeps the format QGIS reads: the search path in [plugins], the
# enabled flags in [Plugins] (keys are case-sensitive).
/usr/bin/python3 - "$INI" "$PLUGIN_DIR" "${names[@]}" <<'PYTHON'
import sys
from PyQt5.QtCore import QSettings

ini, plugin_dir, names = sys.argv[1], sys.argv[2], sys.argv[3:]
settings = QSettings(ini, QSettings.IniFormat)
paths = settings.value("plugins/searchPathsForPlugins", [])
if isinstance(paths, str):
    paths = [paths]
if plugin_dir not in paths:
    paths.append(plugin_dir)
settings.setValue("plugins/searchPathsForPlugins", paths if len(paths) > 1 else paths[0])
for name in names:
    settings.setValue("Plugins/" + name, True)
settings.sync()
sys.exit(0 if settings.status() == QSettings.NoError else 1)
PYTHON
