#!/usr/bin/env bash
# Takes docs/screenshot.png: the editor with a real demo open, under a
# virtual X server. Usage: scripts/screenshot.sh [BUILD_DIR] [DEMO]
# Needs xvfb-run and ImageMagick's import; xdotool, when present, clicks a
# block and a message so that the Messages window is filled too.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
demo="${2:-$root/../shared/demos/e1m3.dem}"
out="$root/docs/screenshot.png"
exe="$build/src/brovanta"
[ -x "$exe" ] || { echo "no editor at $exe; build first" >&2; exit 1; }
[ -f "$demo" ] || { echo "no demo at $demo" >&2; exit 1; }
mkdir -p "$root/docs"

# A settings store of its own: a fixed layout, and the user's own untouched.
cfg="$(mktemp -d)"
trap 'rm -rf "$cfg"' EXIT
mkdir -p "$cfg/brovanta"
cat > "$cfg/brovanta/brovanta.ini" <<INI
[Config]
WorkDir=$(dirname "$demo")
[MainWindow]
Left=0
Top=0
Width=1280
Height=800
[BlocksWindow]
Left=0
Top=0
Width=170
Height=690
[MsgsWindow]
Left=170
Top=0
Width=560
Height=690
[SoundWindow]
Left=730
Top=0
Width=270
Height=345
[ModelsWindow]
Left=1000
Top=0
Width=270
Height=345
[EntitiesWindow]
Left=730
Top=345
Width=540
Height=345
[EditWindow]
WindowState=1
[ViewWindow]
WindowState=1
INI

export XDG_CONFIG_HOME="$cfg"
export SHOT_EXE="$exe" SHOT_DEMO="$demo" SHOT_OUT="$out"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$SHOT_EXE" "$SHOT_DEMO" &
  pid=$!
  sleep 4
  if command -v xdotool >/dev/null; then
    xdotool mousemove 60 260 click 1; sleep 0.5
    xdotool mousemove 300 125 click 1; sleep 0.5
    xdotool mousemove 820 130 click 1; sleep 0.5
    xdotool mousemove 1100 800 ; sleep 0.5
  fi
  import -window root "$SHOT_OUT"
  kill $pid
'
echo "wrote $out"
