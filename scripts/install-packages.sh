#!/bin/bash
# Installs every Debian package the project needs to build, test and run.
# Idempotent: when everything is there already it returns at once.
set -euo pipefail

PACKAGES=(
    build-essential cmake pkg-config
    qtbase5-dev qttools5-dev-tools libqt5xmlpatterns5-dev libqt5svg5-dev
    libqt5sql5-psql libpq-dev
    qgis qgis-providers python3-qgis libqgis-dev qt5keychain-dev
    gdal-bin
    postgresql postgresql-15-postgis-3 postgresql-client
    xvfb xauth x11-utils
    clang-14 libclang-rt-14-dev
)

missing=()
for pkg in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

echo "Installiere: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
