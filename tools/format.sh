#!/usr/bin/env bash
# The C++ sources in the layout of .clang-format.
#   tools/format.sh           reformats every C++ source in place
#   tools/format.sh --check   changes nothing; names each source that
#                             clang-format would change and fails if any
# The sources are the tracked *.cpp and *.h files (outside a git checkout,
# those of the source folders). The layout is that of clang-format 14, which
# Debian 12 ships; other versions break some lines differently, so with
# another version the check says so and passes without judging.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
mode=${1:-fix}
formatter=${CLANG_FORMAT:-clang-format}
want_major=14

command -v "$formatter" >/dev/null 2>&1 ||
  { echo "format.sh: $formatter not found (Debian package clang-format)" >&2; exit 1; }
major=$("$formatter" --version | sed -n 's/.*version \([0-9][0-9]*\)\..*/\1/p')

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t sources < <(find . -path './build*' -prune -o -path './.git' -prune -o \
                              -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
fi

case $mode in
  fix)
    [ "$major" = "$want_major" ] ||
      echo "format.sh: clang-format $major here; the layout is that of clang-format $want_major" >&2
    "$formatter" -i --style=file "${sources[@]}"
    echo "format.sh: ${#sources[@]} sources formatted with $("$formatter" --version)"
    ;;
  --check)
    if [ "$major" != "$want_major" ]; then
      echo "format.sh: clang-format $major here; the layout is that of clang-format $want_major: not checked"
      exit 0
    fi
    # One run over every source; each difference is reported as
    # FILE:LINE:COL: error: ...
    rc=0
    out=$("$formatter" --style=file --dry-run --Werror "${sources[@]}" 2>&1) || rc=$?
    mapfile -t bad < <(printf '%s\n' "$out" |
                       sed -n 's/^\(.*\):[0-9][0-9]*:[0-9][0-9]*: error: .*/\1/p' | sort -u)
    if [ $rc -ne 0 ] && [ ${#bad[@]} -eq 0 ]; then
      echo "format.sh: $formatter failed:"
      printf '%s\n' "$out"
      exit 1
    fi
    if [ ${#bad[@]} -gt 0 ]; then
      echo "format.sh: these sources are not in the layout of .clang-format (tools/format.sh reformats them):"
      printf '  %s\n' "${bad[@]}"
      exit 1
    fi
    echo "format.sh: ${#sources[@]} sources in the layout of .clang-format"
    ;;
  *)
    echo "usage: tools/format.sh [--check]" >&2
    exit 2
    ;;
esac
