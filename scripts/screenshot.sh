#!/usr/bin/env bash
# Takes the pictures of the README under a virtual X server with a window
# manager (openbox):
#   scripts/screenshot.sh [BUILD_DIR] [DEMO]       docs/screenshot.png, a real demo open
#   scripts/screenshot.sh --first-start [BUILD_DIR] docs/first-start.png, nothing stored
#   scripts/screenshot.sh --timeline [BUILD_DIR] [DEMO] docs/timeline.png, a two-level demo
#                                                  open, a range dragged on the Timeline
#   scripts/screenshot.sh --view3d [BUILD_DIR] [DEMO]   docs/view3d.png, the 3D view drawing
#                                                  the level solid while the demo plays
# Needs xvfb-run, openbox and ImageMagick's import; xdotool, when present,
# clicks a block and a message so that the Messages window is filled too.
# --view3d needs xdotool, a server with GLX (Mesa's llvmpipe will do), the
# renderer library beside the editor and the maps below ../shared/quake.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# One picture a run: its mode, the demo it opens by default.
first=0
timeline=0
view3d=0
default_demo="$root/../shared/demos/e1m3.dem"
case "${1:-}" in
  --first-start) first=1; shift ;;
  --timeline) timeline=1; default_demo="$root/../shared/demos/p666-start-two-levels.dem"; shift ;;
  --view3d) view3d=1; shift ;;
  --*) echo "unknown option $1" >&2; exit 2 ;;
esac
build="${1:-$root/build}"
demo="${2:-$default_demo}"
exe="$build/src/brovanta"
[ -x "$exe" ] || { echo "no editor at $exe; build first" >&2; exit 1; }
command -v openbox >/dev/null || { echo "openbox is needed (apt-get install openbox)" >&2; exit 1; }
if [ "$view3d" = 1 ]; then
  command -v xdotool >/dev/null || { echo "xdotool is needed for --view3d (apt-get install xdotool)" >&2; exit 1; }
  [ -f "$build/src/libbrovanta.so" ] || { echo "no renderer library at $build/src/libbrovanta.so" >&2; exit 1; }
  quake="$(cd "$root/../shared/quake" 2>/dev/null && pwd)" || { echo "no Quake directory at $root/../shared/quake" >&2; exit 1; }
fi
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
  [ "$view3d" = 1 ] && out="$root/docs/view3d.png"
  [ -f "$demo" ] || { echo "no demo at $demo" >&2; exit 1; }
  demo="$(realpath "$demo")"
  cat > "$cfg/brovanta/settings.reg" <<REG
[Software\\Brovanta\\Config]
"WorkDir"="$(dirname "$demo")"
[Software\\Brovanta\\MainWindow]
"Left"="0"
"Top"="0"
"Width"="1280"
"Height"="780"
REG
  if [ "$view3d" = 1 ]; then
    # The Quake directory for the maps, and a placement for every window
    # (one stored placement turns the first-start layout off): the 3D view
    # large at the top right, the rest around it.
    place() {
      printf '[Software\\Brovanta\\%s]\n"Left"="%s"\n"Top"="%s"\n"Width"="%s"\n"Height"="%s"\n"WindowState"="%s"\n' "$@"
    }
    {
      printf '[Software\\Brovanta\\Config]\n"Quake"="%s"\n' "$quake"
      place BlocksWindow 0 0 200 430 0
      place MsgsWindow 200 0 340 430 0
      place ViewWindow 540 0 736 430 0
      place EditWindow 0 430 380 250 0
      place SoundWindow 380 430 220 250 0
      place ModelsWindow 600 430 220 250 0
      place EntitiesWindow 820 430 220 250 0
      place TimelineWindow 1040 430 236 250 0
    } >> "$cfg/brovanta/settings.reg"
  fi
fi

export XDG_CONFIG_HOME="$cfg"
export SHOT_EXE="$exe" SHOT_DEMO="$demo" SHOT_OUT="$out" SHOT_FIRST="$first" SHOT_TIMELINE="$timeline"
export SHOT_VIEW3D="$view3d"
xvfb-run -a -s "-screen 0 1280x800x24 +extension GLX" bash -c '
  openbox >/dev/null 2>&1 &
  sleep 1
  if [ -n "$SHOT_DEMO" ]; then "$SHOT_EXE" "$SHOT_DEMO" & else "$SHOT_EXE" & fi
  pid=$!
  sleep 4
  if [ "$SHOT_VIEW3D" = 1 ]; then
    # 3D View > Solid, a block clicked in the Blocks window, then the
    # Play button at the bottom left of the view (where the placements
    # above put it); the picture is taken while it plays.
    xdotool key alt+v; sleep 0.5; xdotool key s; sleep 2
    xdotool mousemove ${SHOT_BLOCK_X:-90} ${SHOT_BLOCK_Y:-300} click 1; sleep 0.5
    xdotool mousemove ${SHOT_PLAY_X:-585} ${SHOT_PLAY_Y:-487} click 1
    sleep ${SHOT_PLAY_SECONDS:-5}
  elif [ "$SHOT_TIMELINE" = 1 ] && command -v xdotool >/dev/null; then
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
    xdotool mousemove 400 100 click 1; sleep 0.5
  fi
  import -window root "$SHOT_OUT"
  kill $pid
'
echo "wrote $out"
