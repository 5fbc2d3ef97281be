#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: in the plain
# build with GCC, and in a build with clang's AddressSanitizer and
# UndefinedBehaviorSanitizer. So both compilers build every change, and
# clang checks what GCC's sanitizer does not (an offset added to a null
# pointer). Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh all
jobs=$(nproc 2>/dev/null || echo 2)
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

echo "== plain build"
# The options are named: `make play` builds the same folder without tests.
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWRACKHOLM_TESTS=ON -DWRACKHOLM_BENCH=ON
(cd build && ctest --output-on-failure -j "$jobs")

echo "== sanitizer build (clang)"
# A folder configured with another compiler is made anew: CMake keeps the
# compiler of its first configure.
if [ -f build-asan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' build-asan/CMakeCache.txt; then
  rm -rf build-asan
fi
CC=clang CXX=clang++ scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DWRACKHOLM_SANITIZE=ON -DWRACKHOLM_TESTS=ON -DWRACKHOLM_BENCH=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j "$jobs")
