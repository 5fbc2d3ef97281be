#!/usr/bin/env bash
# make bench: installs what is missing, builds (RelWithDebInfo) and prints one
# line a figure,
#   NAME ratio MEDIAN (min MIN max MAX)  project P UNIT  baseline B UNIT  goal <= G
# each against bare library calls doing the same work in the same run, on the
# shipped data tree in build/dist. Lines starting with # say what was measured.
# The windowed figures run on an Xvfb display of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh all
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWRACKHOLM_BENCH=ON >/dev/null
cmake --build build -j "$jobs" --target bench_mainloop bench_window >/dev/null

build/bench/bench_mainloop

# A display of our own: Xvfb picks a free number and writes it to fd 5.
numberFile=$(mktemp)
xvfb=""
cleanup() {
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -f "$numberFile"
}
trap cleanup EXIT
Xvfb -displayfd 5 -screen 0 1024x768x24 -br -nolisten tcp 5>"$numberFile" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$numberFile" ] && break
  if ! kill -0 "$xvfb" 2>/dev/null; then echo "bench: Xvfb did not start" >&2; exit 1; fi
  sleep 0.1
done
if [ ! -s "$numberFile" ]; then echo "bench: Xvfb did not report its display" >&2; exit 1; fi
export DISPLAY=":$(tr -d '[:space:]' <"$numberFile")"
build/bench/bench_window
