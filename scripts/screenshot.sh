#!/usr/bin/env bash
# Remakes docs/screenshot.png, the README's picture of play: the game, built
# from this checkout, runs headless on its shipped data with a fixed seed,
# walks from its start cell to the nearest objects, takes them and saves the
# frame. Run it again whenever the island or the pictures change.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh all
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 scripts/screenshot_input.py build/dist/map "$tmp/shot.png" > "$tmp/input.txt"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy PLAT_HEADLESS=1 PLAT_SEED=1 PLAT_INPUT_SCRIPT="$tmp/input.txt" \
  build/dist/castaway
mkdir -p docs
cp "$tmp/shot.png" docs/screenshot.png
echo "docs/screenshot.png remade"
