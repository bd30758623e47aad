#!/usr/bin/env bash
# Builds everything and runs every test: the core and window tests, then
# both again under AddressSanitizer and UBSan, and a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# JOBS=N builds and tests with N jobs at once (default: one per core).
jobs="${JOBS:-$(nproc)}"

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRV_GUI=ON >/dev/null
cmake --build build -j "$jobs"

echo "== tests"
# Window tests run offscreen; anything that needs a real display runs under Xvfb.
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$jobs" -LE 'display|engine'
if ctest --test-dir build -N -L display | grep -q "Test *#"; then
  xvfb-run -a -s "-screen 0 1280x800x24" ctest --test-dir build --output-on-failure -L display
fi

echo "== written demos played in a real engine"
# Each play starts its own Xvfb; four run side by side.
ctest --test-dir build --output-on-failure -j 4 -L engine

echo "== core and window tests under AddressSanitizer and UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRV_GUI=ON -DBRV_BENCH=OFF -DBRV_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -L 'core|gui'

echo "== Windows: the core and brovanta-cli cross-built, tested under Wine"
scripts/windows.sh build

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzzing"
  # Every target at once, each for a short while.
  scripts/fuzz.sh --parallel "${BRV_FUZZ_SECONDS:-20}"
fi
echo "== all tests passed"
