#!/usr/bin/env bash
# scripts/fuzz.sh [SECONDS]: builds the libFuzzer targets (clang, in
# build-fuzz) and runs each for SECONDS (default 30) from freshly generated
# seeds plus the corpus kept from earlier runs. Exits non-zero when a target
# crashes, fails a check, hangs or runs out of memory; the input is left in
# build-fuzz/artifacts.
set -euo pipefail

SECS="${1:-30}"
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${BRV_FUZZ_BUILD:-$ROOT/build-fuzz}"
GEN=()
command -v ninja >/dev/null 2>&1 && GEN=(-G Ninja)

cmake -S "$ROOT" -B "$BUILD" "${GEN[@]}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRV_FUZZ=ON -DBRV_GUI=OFF -DBRV_TESTS=OFF -DBRV_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target fuzz_read fuzz_cut fuzz_server fuzz_seeds
cmake --build "$BUILD" --target fuzz_tools

rm -rf "$BUILD/seeds"
"$BUILD/fuzz/fuzz_seeds" "$BUILD/seeds/read" "$BUILD/seeds/cut"
mkdir -p "$BUILD/corpus/read" "$BUILD/corpus/cut" "$BUILD/corpus/server" "$BUILD/artifacts"
mkdir -p "$BUILD/corpus/tools"

status=0
run() {
    local name="$1"; shift
    echo "== $name: $SECS s"
    if ! "$BUILD/fuzz/$name" -max_total_time="$SECS" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
            -artifact_prefix="$BUILD/artifacts/$name-" "$@"; then
        echo "!! $name failed; see $BUILD/artifacts" >&2
        status=1
    fi
}
run fuzz_read -max_len=65536 "$BUILD/corpus/read" "$BUILD/seeds/read"
run fuzz_cut -max_len=4096 "$BUILD/corpus/cut" "$BUILD/seeds/cut"
run fuzz_server -max_len=1100 "$BUILD/corpus/server"
# the file tools start from the reader's seeds (whole demo files)
run fuzz_tools -max_len=65536 "$BUILD/corpus/tools" "$BUILD/seeds/read"
exit $status
