#!/usr/bin/env bash
# Installs every Debian package that building, playing and testing need,
# but only those that are missing. Runs apt-get as root, or through sudo.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config
  libsdl2-dev libsdl2-mixer-dev libpng-dev zlib1g-dev libfreetype-dev
  libvorbis-dev libogg-dev
  libcurl4-openssl-dev libmpg123-dev ca-certificates
  libgtest-dev libbenchmark-dev
  zenity xdg-utils
  python3 fonts-sixtyfour fonts-dejavu-core vorbis-tools
  xvfb xdotool x11-apps imagemagick
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
