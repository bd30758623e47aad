#!/usr/bin/env bash
# scripts/fuzz.sh [SECONDS]: builds the libFuzzer targets (clang, in
# build-fuzz) and runs each in turn for SECONDS (default 30) from freshly
# generated seeds plus the corpus kept from earlier runs.
# scripts/fuzz.sh --minutes N: runs every target at once, each for N
# minutes, each with a corpus folder of its own, its output in
# build-fuzz/logs/TARGET.log (for a night: --minutes 480).
# scripts/fuzz.sh --parallel SECONDS: the same for SECONDS each (what the
# test command runs).
# Exits non-zero when a target crashes, fails a check, hangs or runs out of
# memory; the input is left in build-fuzz/artifacts.
# The corpora are kept in build-fuzz/corpus/ (read, cut, ...), or below
# $BRV_FUZZ_CORPUS when that is set.
set -euo pipefail

PARALLEL=0
SECS=30
case "${1:-}" in
--parallel)
    [[ "${2:-}" =~ ^[0-9]+$ && "$2" -gt 0 ]] || { echo "usage: $0 [SECONDS] | --parallel SECONDS | --minutes N" >&2; exit 2; }
    PARALLEL=1
    SECS="$2"
    ;;
--minutes)
    [[ "${2:-}" =~ ^[0-9]+$ && "$2" -gt 0 ]] || { echo "usage: $0 [SECONDS] | --parallel SECONDS | --minutes N" >&2; exit 2; }
    PARALLEL=1
    SECS=$(($2 * 60))
    ;;
"") ;;
*)
    [[ "$1" =~ ^[0-9]+$ ]] || { echo "usage: $0 [SECONDS] | --minutes N" >&2; exit 2; }
    SECS="$1"
    ;;
esac

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${BRV_FUZZ_BUILD:-$ROOT/build-fuzz}"
CORPUS="${BRV_FUZZ_CORPUS:-$BUILD/corpus}"
GEN=()
command -v ninja >/dev/null 2>&1 && GEN=(-G Ninja)

# Each target: its name, the longest input it is given and the folder of
# generated seeds it starts from (- for none).
TARGETS=(
    "fuzz_read 65536 read"
    "fuzz_cut 4096 cut"
    "fuzz_server 4096 -"
    "fuzz_bsp 16384 bsp"
    "fuzz_pak 8192 pak"
    "fuzz_wave 4096 wave"
    "fuzz_convert 65536 read"
    "fuzz_check 65536 read"
    # the demo seeds start with "-" (bit 0 set): "-1" loses its "-" and the rest is a demo
    "fuzz_text 65536 read"
    "fuzz_settings 4096 -"
    "fuzz_tools 65536 read"
)
NAMES=()
for t in "${TARGETS[@]}"; do NAMES+=("${t%% *}"); done

cmake -S "$ROOT" -B "$BUILD" "${GEN[@]}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRV_FUZZ=ON -DBRV_GUI=OFF -DBRV_TESTS=OFF -DBRV_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target "${NAMES[@]}" fuzz_seeds

rm -rf "$BUILD/seeds"
"$BUILD/fuzz/fuzz_seeds" "$BUILD/seeds/read" "$BUILD/seeds/cut" "$BUILD/seeds/bsp" "$BUILD/seeds/pak" \
    "$BUILD/seeds/wave"
mkdir -p "$BUILD/artifacts" "$BUILD/logs"

# The command line of one target.
command_of() {
    local name max seeds
    read -r name max seeds <<<"$1"
    mkdir -p "$CORPUS/${name#fuzz_}"
    CMD=("$BUILD/fuzz/$name" -max_total_time="$SECS" -max_len="$max" -rss_limit_mb=2048 -timeout=10
         -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$name-")
    # A target's token dictionary, fuzz/NAME.dict, where it has one.
    [ -f "$ROOT/fuzz/${name#fuzz_}.dict" ] && CMD+=(-dict="$ROOT/fuzz/${name#fuzz_}.dict")
    CMD+=("$CORPUS/${name#fuzz_}")
    [ "$seeds" = - ] || CMD+=("$BUILD/seeds/$seeds")
}

status=0
if [ "$PARALLEL" = 0 ]; then
    for t in "${TARGETS[@]}"; do
        command_of "$t"
        echo "== ${t%% *}: $SECS s"
        if ! "${CMD[@]}"; then
            echo "!! ${t%% *} failed; see $BUILD/artifacts" >&2
            status=1
        fi
    done
    exit $status
fi

PIDS=()
trap 'kill "${PIDS[@]}" 2>/dev/null; exit 130' INT TERM
for t in "${TARGETS[@]}"; do
    command_of "$t"
    "${CMD[@]}" >"$BUILD/logs/${t%% *}.log" 2>&1 &
    PIDS+=($!)
done
echo "== ${#PIDS[@]} targets at once for $SECS s each, logs in $BUILD/logs, corpora in $CORPUS"
for i in "${!PIDS[@]}"; do
    name="${NAMES[$i]}"
    if wait "${PIDS[$i]}"; then
        echo "ok $name: $(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$BUILD/logs/$name.log" | grep -Eo '[0-9]+$' || echo '?') runs"
    else
        echo "!! $name failed; see $BUILD/logs/$name.log and $BUILD/artifacts" >&2
        status=1
    fi
done
exit $status
