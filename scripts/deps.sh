#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Kestrel need.
set -euo pipefail
packages=(
    g++ cmake make pkg-config python3 bzip2 clang-format
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql qt6-multimedia-dev libqt6opengl6-dev
    qt6-translations-l10n
    nettle-dev libsodium-dev libzip-dev libxml2-dev libxlsxwriter-dev libfreexl-dev libsimpleini-dev libsqlite3-dev libpq-dev
    fonts-noto-cjk unicode-data iso-codes postgresql xvfb xdg-utils poppler-utils
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
