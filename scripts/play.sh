#!/usr/bin/env bash
# Installs what building and playing need, builds the programs alone (no
# tests or benchmarks), and starts one: play.sh [castaway|mapeditor].
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-castaway}
case "$program" in
  castaway | mapeditor) ;;
  *)
    echo "usage: $0 [castaway|mapeditor]" >&2
    exit 2
    ;;
esac
scripts/install-deps.sh play
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWRACKHOLM_TESTS=OFF -DWRACKHOLM_BENCH=OFF
exec "build/dist/$program"
