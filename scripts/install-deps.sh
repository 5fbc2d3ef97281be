#!/usr/bin/env bash
# Installs the Debian packages that are missing:
#   install-deps.sh play   what building and playing need;
#   install-deps.sh [all]  that, and what the tests and benchmarks need.
# Runs apt-get as root, or through sudo.
set -euo pipefail

# Building both programs, and what they start or fetch at run time.
PLAY=(
  cmake g++ make pkg-config
  libsdl2-dev libsdl2-mixer-dev libpng-dev zlib1g-dev libfreetype-dev
  libvorbis-dev libogg-dev
  libcurl4-openssl-dev libmpg123-dev
  ca-certificates  # the background stream over HTTPS
  zenity           # the map dialog
  xdg-utils        # the read-me in the system's viewer
)

# The tests, the checks of the shipped data, and the benchmarks.
TESTS=(
  libgtest-dev
  python3            # the asset generator, its checks, the screenshot's input
  fonts-sixtyfour    # compared with the shipped font by the reproducibility check
  vorbis-tools       # oggenc: an Ogg Vorbis file made by other code than ours
  xvfb x11-apps      # the benchmark's windowed runs: a display of its own, xwd
  clang libclang-rt-14-dev  # the sanitizer build: clang and its sanitizer runtimes
)

case "${1:-all}" in
  play) PACKAGES=("${PLAY[@]}") ;;
  all) PACKAGES=("${PLAY[@]}" "${TESTS[@]}") ;;
  *)
    echo "usage: $0 [play|all]" >&2
    exit 2
    ;;
esac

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
