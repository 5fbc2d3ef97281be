#!/usr/bin/env bash
# Builds and runs the benchmarks; each prints ratios against its own baseline.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
for b in build/bench/bench_*; do
  [ -x "$b" ] && "$b"
done
