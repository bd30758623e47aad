#!/usr/bin/env bash
# Builds the Debian package in BUILD_DIR and checks its files and control
# fields, then runs Debian's package checker and the desktop-entry and
# AppStream validators over it (each skipped with a note when absent).
# Usage: check_package.sh BUILD_DIR
set -euo pipefail
build="$1"
cmake --build "$build" --target package >/dev/null
deb="$(ls -t "$build"/brovanta_*.deb | head -1)"
files="$(dpkg-deb -c "$deb" | awk '{print $6}')"
fail=0
for f in ./usr/bin/brovanta ./usr/bin/brovanta-cli \
         ./usr/share/applications/brovanta.desktop \
         ./usr/share/icons/hicolor/scalable/apps/brovanta.svg \
         ./usr/share/mime/packages/brovanta.xml \
         ./usr/share/man/man1/brovanta-cli.1.gz \
         ./usr/share/man/man1/brovanta.1.gz \
         ./usr/share/metainfo/io.github.brovanta.brovanta.metainfo.xml \
         ./usr/share/doc/brovanta/copyright \
         ./usr/share/doc/brovanta/changelog.gz \
         ./usr/share/bash-completion/completions/brovanta-cli; do
  grep -qx -- "$f" <<<"$files" || { echo "missing from the package: $f"; fail=1; }
done
# The renderer library, in the program's library folder (with the multiarch
# part on Debian), when the build made one.
if [ -n "$(find "$build" -name libbrovanta.so -print -quit)" ]; then
  grep -Eq '^\./usr/lib/([^/]+/)?brovanta/libbrovanta\.so$' <<<"$files" \
    || { echo "missing from the package: the renderer library"; fail=1; }
fi
[ "$(dpkg-deb -f "$deb" Package)" = brovanta ] || { echo "wrong Package field"; fail=1; }
[ "$(dpkg-deb -f "$deb" Version)" = "$(sed -n 's/^project(Brovanta VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")" ] \
  || { echo "wrong Version field"; fail=1; }
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libqt6widgets6 libqt6core6 libstdc++6 libc6; do
  grep -q "$lib" <<<"$depends" || { echo "Depends lacks $lib: $depends"; fail=1; }
done
[ -n "$(dpkg-deb -f "$deb" Description)" ] || { echo "no Description"; fail=1; }
# The manual page reads as one.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/brovanta-cli.1.gz | gzip -dc | grep -q '^\.SH EXIT STATUS' \
  || { echo "the manual page has no EXIT STATUS section"; fail=1; }
# The copyright file names the licence of the LICENSE file.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/brovanta/copyright | grep -q '^License: GPL-2.0-or-later$' \
  || { echo "the copyright file does not name GPL-2.0-or-later"; fail=1; }
grep -q 'GNU GENERAL PUBLIC LICENSE' "$(dirname "$0")/../../LICENSE" && grep -q 'Version 2, June 1991' "$(dirname "$0")/../../LICENSE" \
  || { echo "LICENSE is not the GPL version 2"; fail=1; }

# Debian's own checks. Lintian runs as root only when told to (the CI runs as
# root); its informational tags are not failures, errors and warnings are.
if command -v lintian >/dev/null; then
  out="$(lintian --allow-root --fail-on error,warning "$deb" 2>&1)" || { echo "lintian:"; echo "$out"; fail=1; }
else
  echo "note: lintian is not installed; the package's Debian checks were skipped"
fi
unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
if command -v desktop-file-validate >/dev/null; then
  # Hints count too: they are what makes an entry show twice in a menu.
  out="$(desktop-file-validate "$unpacked/usr/share/applications/brovanta.desktop" 2>&1)"
  [ -z "$out" ] || { echo "desktop-file-validate:"; echo "$out"; fail=1; }
else
  echo "note: desktop-file-validate is not installed; the desktop entry was not checked"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$unpacked/usr/share/metainfo/io.github.brovanta.brovanta.metainfo.xml" >/dev/null 2>&1 \
    || { echo "appstreamcli validate:"; appstreamcli validate --no-net --pedantic --explain "$unpacked/usr/share/metainfo/io.github.brovanta.brovanta.metainfo.xml"; fail=1; }
else
  echo "note: appstreamcli is not installed; the AppStream metadata was not checked"
fi
exit $fail
