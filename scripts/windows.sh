#!/usr/bin/env bash
# Cross-builds the core, brovanta-cli and the core tests for 64-bit Windows
# with MinGW-w64 into build-windows/, runs the core tests under Wine, checks
# that brovanta-cli.exe gives the Linux build's results on the real demos,
# and packs brovanta-cli.exe with the README and the licence into a ZIP.
# Usage: scripts/windows.sh [LINUX_BUILD_DIR]   (default: build)
# JOBS=N builds and tests with N jobs at once (default: one per core).
# Skips with a note (status 0) when MinGW-w64 or Wine is not installed.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
linux_build="${1:-build}"
triplet=x86_64-w64-mingw32
if ! command -v $triplet-g++-posix >/dev/null || ! { command -v wine64 >/dev/null || command -v wine >/dev/null; }; then
  echo "note: MinGW-w64 (g++-mingw-w64-x86-64-posix) or Wine is not installed; the Windows build was skipped"
  exit 0
fi
jobs="${JOBS:-$(nproc)}"
out="$root/build-windows"
deps="$out/deps"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"

# Wine keeps its own prefix in the build folder, so that a run starts from
# nothing and touches nothing of the user's.
export WINEPREFIX="$out/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$out"
if [ ! -d "$WINEPREFIX" ]; then
  wineboot --init >/dev/null 2>&1 || true
fi

# GoogleTest from Debian's sources, and the header-only JSON library, in a
# prefix of their own for the Windows build.
if [ ! -f "$deps/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "== GoogleTest for Windows"
  cmake -S /usr/src/googletest -B "$out/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$deps" -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$out/googletest" -j "$jobs" >/dev/null
  cmake --install "$out/googletest" >/dev/null
fi
if [ ! -d "$deps/include/nlohmann" ]; then
  mkdir -p "$deps/include" "$deps/share/cmake"
  cp -r /usr/include/nlohmann "$deps/include/"
  cp -r /usr/share/cmake/nlohmann_json "$deps/share/cmake/"
fi

echo "== Windows build"
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_FIND_ROOT_PATH="$deps" \
  -DBRV_GUI=OFF -DBRV_BENCH=OFF >/dev/null
cmake --build "$out" -j "$jobs"

echo "== core tests under Wine"
# A test that Wine failed to start (it ends at once with no output, now
# and then on a loaded machine) runs again; a test that fails fails each time.
ctest --test-dir "$out" --output-on-failure -j "$jobs" -L core --repeat until-pass:3

echo "== brovanta-cli.exe against the Linux build"
exe="$out/src/brovanta-cli.exe"
lin="$root/$linux_build/src/brovanta-cli"
demos="$(sed -n 's/^BRV_DEMO_DIR:PATH=//p' "$out/CMakeCache.txt")"
if [ -x "$lin" ] && [ -d "$demos" ]; then
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  fail=0
  for d in "$demos"/*.dem; do
    name="$(basename "$d")"
    "$lin" info --protocol "$d" >"$tmp/linux.txt" 2>&1 || true
    wine "$exe" info --protocol "$d" >"$tmp/windows.txt" 2>&1 || true
    cmp -s "$tmp/linux.txt" "$tmp/windows.txt" || { echo "info differs on $name:"; diff "$tmp/linux.txt" "$tmp/windows.txt" | head; fail=1; }
    "$lin" dump --fields "$d" >"$tmp/linux.dump" 2>/dev/null || true
    wine "$exe" dump --fields "$d" >"$tmp/windows.dump" 2>/dev/null || true
    cmp -s "$tmp/linux.dump" "$tmp/windows.dump" || { echo "dump --fields differs on $name"; fail=1; }
    "$lin" resave "$d" "$tmp/linux.dem" >/dev/null 2>&1 || true
    wine "$exe" resave "$d" "$tmp/windows.dem" >/dev/null 2>&1 || true
    cmp -s "$tmp/linux.dem" "$tmp/windows.dem" || { echo "resave differs on $name"; fail=1; }
    cmp -s "$d" "$tmp/windows.dem" || echo "note: resave of $name is not byte-identical to the file"
    wine "$exe" resave - - <"$d" >"$tmp/stdout.dem" 2>/dev/null || true
    cmp -s "$tmp/linux.dem" "$tmp/stdout.dem" || { echo "resave - - differs on $name (standard output not binary?)"; fail=1; }
    rm -f "$tmp/linux.cnv" "$tmp/windows.cnv"
    "$lin" convert --protocol 999 --flags 20 "$d" "$tmp/linux.cnv" >/dev/null 2>&1 || true
    wine "$exe" convert --protocol 999 --flags 20 "$d" "$tmp/windows.cnv" >/dev/null 2>&1 || true
    cmp -s "$tmp/linux.cnv" "$tmp/windows.cnv" || { echo "convert differs on $name"; fail=1; }
    "$lin" dump --source "$d" >"$tmp/linux.src" 2>/dev/null || true
    wine "$exe" dump --source "$d" >"$tmp/windows.src" 2>/dev/null || true
    cmp -s "$tmp/linux.src" "$tmp/windows.src" || { echo "dump --source differs on $name"; fail=1; }
    wine "$exe" build - - <"$tmp/windows.src" >"$tmp/built.dem" 2>/dev/null || true
    cmp -s "$d" "$tmp/built.dem" || { echo "build - - of the text of $name does not give it back"; fail=1; }
  done
  # A name with letters beyond ASCII names its file.
  d="$(ls "$demos"/*.dem | head -1)"
  cp "$d" "$tmp/Dämo ünï.dem"
  wine "$exe" resave "$tmp/Dämo ünï.dem" "$tmp/Kopie ö.dem" >/dev/null 2>&1 || true
  cmp -s "$d" "$tmp/Kopie ö.dem" || { echo "resave of a file with a non-ASCII name failed"; fail=1; }
  [ "$fail" -eq 0 ] || exit 1
  echo "the same results as the Linux build on $(ls "$demos"/*.dem | wc -l) demos"
else
  echo "note: no Linux build at $linux_build or no demos at $demos; the comparison was skipped"
fi

echo "== ZIP"
(cd "$out" && cpack -G ZIP >/dev/null)
ls "$out"/*.zip
