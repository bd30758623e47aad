#!/usr/bin/env bash
# Builds the editor and opens it on the bundled sample demo (or on FILE).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRV_GUI=ON >/dev/null
cmake --build build -j "${JOBS:-$(nproc)}" --target brovanta brovanta-cli
sample=build/sample.dem
[ -f "$sample" ] || build/src/brovanta-cli sample "$sample"
file="${1:-$sample}"
if [ -x build/src/brovanta ]; then
  exec build/src/brovanta "$file"
fi
exec build/src/brovanta-cli info "$file"
