#!/bin/sh
# The layers of the source tree include one another in one direction only:
#   platform <- document <- features <- windows (ui/, platform/qt/) <- app
# and the command-line tool beside the windows (a feature may include the
# renderer library's interface, view3d/render/exports.h). Prints every include that
# reaches the wrong way and fails when there is one. (The libraries' links,
# checked at build time, catch calls; this catches includes of inline code.)
src="${1:?usage: check_layers.sh SRC_DIR}"
cd "$src" || exit 2
status=0

# check FILES... -- ALLOWED_PATTERN: every quoted include of FILES matches it
check() {
    rule="$1"
    allowed="$2"
    shift 2
    for f in "$@"; do
        [ -f "$f" ] || continue
        grep -n '^#include "' "$f" | while IFS= read -r line; do
            inc=$(printf '%s' "$line" | sed 's/.*#include "\([^"]*\)".*/\1/')
            if ! printf '%s' "$inc" | grep -Eq "$allowed"; then
                echo "$f: $rule: includes $inc"
                echo x >> "$tmp"
            fi
        done
    done
}
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT

features="editing|clipboard|search|tools|timeline|server|sidewindows|view3d|video"
core_files() { find "$@" -maxdepth 1 \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null; }

check "platform includes only platform" '^platform/[^/]+$' $(core_files platform)
check "document includes only platform and document" '^(platform|document)/[^/]+$' $(core_files document)
for d in editing clipboard search tools timeline server sidewindows view3d video; do
    check "a feature includes no window" "^(platform|document|$features)/[^/]+$|^view3d/render/exports\.h$" $(core_files "$d")
done
check "the command-line tool includes no window" "^(platform|document|$features|cli)/[^/]+$" $(core_files cli)
check "the renderer includes only itself and the byte reader" '^(view3d/render/|platform/[^/]+$|document/bytereader\.h$)' $(core_files view3d/render)
# Qt only in windows
for f in $(find platform document cli $(echo "$features" | tr '|' ' ') \( -name '*.h' -o -name '*.cpp' \) \
           -not -path '*/ui/*' -not -path 'platform/qt/*'); do
    if grep -q '^#include <Q' "$f"; then
        echo "$f: the core uses no Qt"
        echo x >> "$tmp"
    fi
done
# The tests' door to the document's key is named by the key alone: the
# program never opens it.
for f in $(grep -rlw 'TTestAccess' . | sed 's|^\./||'); do
    if [ "$f" != document/document.h ] || [ "$(grep -cw 'TTestAccess' "$f")" -gt 2 ]; then
        echo "$f: the tests' key is the tests' own"
        echo x >> "$tmp"
    fi
done

if [ -s "$tmp" ]; then exit 1; fi
echo "layers: every include goes down"
