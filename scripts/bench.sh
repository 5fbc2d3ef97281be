#!/usr/bin/env bash
# Builds and runs the benchmarks; each prints ratios against its own baseline.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh all
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWRACKHOLM_BENCH=ON
for b in build/bench/bench_*; do
  [ -x "$b" ] && "$b"
done
