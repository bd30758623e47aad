#!/usr/bin/env bash
# convert_plays.sh CLI DEMO_DIR DEMO FRAMES TARGET...: converts DEMO (a
# file of DEMO_DIR) to each TARGET ("666", "999:130" for protocol 999 with
# flags 130) and plays the result whole in the real engine: the engine must
# reach the end with the FRAMES frames that the original plays.
# Exits 77 (skipped) when the demo or the engine is not there.
set -u
CLI=$1 DIR=$2 NAME=$3 want=$4
shift 4
ENGINE=$DIR/../engine/play.sh
DEMO=$DIR/$NAME
[ -r "$DEMO" ] || { echo "skipped: $DEMO not present"; exit 77; }
[ -x "$ENGINE" ] || { echo "skipped: no engine at $ENGINE"; exit 77; }
command -v quakespasm >/dev/null || [ -x /usr/games/quakespasm ] || { echo "skipped: quakespasm not installed"; exit 77; }
command -v Xvfb >/dev/null || { echo "skipped: Xvfb not installed"; exit 77; }

tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
status=0
for target in "$@"; do
    version=${target%%:*}
    args=(--protocol "$version")
    [ "$target" != "$version" ] && args+=(--flags "${target#*:}")
    out=$tmp/converted.dem
    if ! "$CLI" convert "${args[@]}" "$DEMO" "$out" >/dev/null; then
        echo "FAIL $NAME to $target: the conversion was refused"
        status=1
        continue
    fi
    got=$("$ENGINE" "$out" 300 | tail -n 1)
    if [ "$got" = "played $want frames" ]; then
        echo "ok   $NAME to $target: $got"
    else
        echo "FAIL $NAME to $target: $got (want played $want frames)"
        status=1
    fi
done
exit $status
