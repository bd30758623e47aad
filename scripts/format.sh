#!/bin/sh
# Formats every C++ source of the tree with the house style (.clang-format),
# or with --check lists the files that are not in it and fails.
#   scripts/format.sh          format in place
#   scripts/format.sh --check  change nothing; exit 1 when a file would change
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 2
fmt=${CLANG_FORMAT:-clang-format}
if ! command -v "$fmt" >/dev/null 2>&1; then
    echo "format: $fmt not found (apt-get install clang-format)" >&2
    [ "$1" = "--check" ] && exit 77
    exit 2
fi
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests bench fuzz -name '*.cpp' -o -name '*.h')
if [ "$1" = "--check" ]; then
    # The tree is kept in the style of clang-format 14 (Debian 12's); other
    # versions break some lines otherwise, so they check nothing.
    case "$("$fmt" --version)" in
    *" version 14."*) ;;
    *) echo "format: not checked: $("$fmt" --version) is not version 14" >&2; exit 77 ;;
    esac
    jobs=$(nproc 2>/dev/null || echo 2)
    bad=$(printf '%s\n' $files | xargs -P "$jobs" -n 1 sh -c \
        '"$0" --dry-run -Werror "$1" >/dev/null 2>&1 || echo "$1: not in the house style (scripts/format.sh formats it)"' "$fmt")
    [ -z "$bad" ] && exit 0
    printf '%s\n' "$bad"
    exit 1
fi
printf '%s\n' $files | xargs "$fmt" -i
