#!/usr/bin/env bash
# Builds the Debian package in BUILD_DIR and checks its files and control
# fields. Usage: check_package.sh BUILD_DIR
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
exit $fail
