#!/usr/bin/env bash
# Takes the pictures of the README under a virtual X server with a window
# manager (openbox):
#   scripts/screenshot.sh [BUILD_DIR] [DEMO]       docs/screenshot.png, a real demo open
#   scripts/screenshot.sh --first-start [BUILD_DIR] docs/first-start.png, nothing stored
#   scripts/screenshot.sh --timeline [BUILD_DIR] [DEMO] docs/timeline.png, a two-level demo
#                                                  open, a range dragged on the Timeline
# Needs xvfb-run, openbox and ImageMagick's import; xdotool, when present,
# clicks a block and a message so that the Messages window is filled too.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
first=0
timeline=0
if [ "${1:-}" = "--first-start" ]; then first=1; shift; fi
if [ "${1:-}" = "--timeline" ]; then timeline=1; shift; fi
build="${1:-$root/build}"
if [ "$timeline" = 1 ]; then
  demo="${2:-$root/../shared/demos/p666-start-two-levels.dem}"
else
  demo="${2:-$root/../shared/demos/e1m3.dem}"
fi
exe="$build/src/brovanta"
[ -x "$exe" ] || { echo "no editor at $exe; build first" >&2; exit 1; }
command -v openbox >/dev/null || { echo "openbox is needed (apt-get install openbox)" >&2; exit 1; }
mkdir -p "$root/docs"

# A settings store of its own, so that the user's own stays untouched.
cfg="$(mktemp -d)"
trap 'rm -rf "$cfg"' EXIT
mkdir -p "$cfg/brovanta"
if [ "$first" = 1 ]; then
  out="$root/docs/first-start.png"
  demo=""
else
  out="$root/docs/screenshot.png"
  [ "$timeline" = 1 ] && out="$root/docs/timeline.png"
  [ -f "$demo" ] || { echo "no demo at $demo" >&2; exit 1; }
  cat > "$cfg/brovanta/settings.reg" <<REG
[Software\\Brovanta\\Config]
"WorkDir"="$(dirname "$demo")"
[Software\\Brovanta\\MainWindow]
"Left"="0"
"Top"="0"
"Width"="1280"
"Height"="780"
REG
fi

export XDG_CONFIG_HOME="$cfg"
export SHOT_EXE="$exe" SHOT_DEMO="$demo" SHOT_OUT="$out" SHOT_FIRST="$first" SHOT_TIMELINE="$timeline"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  openbox >/dev/null 2>&1 &
  sleep 1
  if [ -n "$SHOT_DEMO" ]; then "$SHOT_EXE" "$SHOT_DEMO" & else "$SHOT_EXE" & fi
  pid=$!
  sleep 4
  if [ "$SHOT_TIMELINE" = 1 ] && command -v xdotool >/dev/null; then
    # No to splitting the two levels; a range dragged across the Timeline
    # along the bottom, then the pointer resting on the step back in time
    # where the second level starts.
    xdotool key alt+n; sleep 2
    xdotool mousemove 300 670 mousedown 1 sleep 0.2 mousemove 380 670 sleep 0.2 mousemove 450 670 mouseup 1
    sleep 0.5
    xdotool mousemove ${SHOT_HOVER_X:-840} ${SHOT_HOVER_Y:-745}; sleep 0.3
    xdotool mousemove $(( ${SHOT_HOVER_X:-840} + 1 )) ${SHOT_HOVER_Y:-745}; sleep 1.5
  elif [ "$SHOT_FIRST" = 0 ] && command -v xdotool >/dev/null; then
    xdotool mousemove 90 300 click 1; sleep 0.5
    xdotool mousemove 400 200 click 1; sleep 0.5
  fi
  import -window root "$SHOT_OUT"
  kill $pid
'
echo "wrote $out"
