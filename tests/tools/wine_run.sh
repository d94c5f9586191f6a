#!/usr/bin/env bash
# wine_run.sh BUILD_DIR --init
# wine_run.sh BUILD_DIR PROGRAM.exe ARGS...
#
# Runs a Windows program under wine in the build's own prefix, BUILD_DIR/wine,
# without a display, debug output or questions; --init only creates the
# prefix unless it exists (the first start of wine does that anyway, and
# takes a while; wine brings an existing prefix up to date by itself).
# Arguments that are absolute paths of existing files are passed as Windows
# paths (Z:\...). Standard input and output are the program's.
set -eu
build=$(cd "$1" && pwd)
shift

export WINEPREFIX=$build/wine WINEARCH=win64 WINEDEBUG=-all
# Nothing here needs .NET or a browser engine: without these overrides a new
# prefix offers to install them.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# Debian's wine64 package puts its loader outside PATH.
wine=
for c in "$(command -v wine64 || true)" /usr/lib/wine/wine64 /usr/lib64/wine/wine64 \
         "$(command -v wine || true)"; do
  if [ -n "$c" ] && [ -x "$c" ]; then wine=$c; break; fi
done
[ -n "$wine" ] || { echo "wine_run: no wine64 (Debian package wine64)" >&2; exit 1; }

if [ "${1:-}" = "--init" ]; then
  if [ -f "$WINEPREFIX/system.reg" ]; then echo "wine prefix ready: $WINEPREFIX"; exit 0; fi
  mkdir -p "$WINEPREFIX"
  # The prefix's own processes outlive wineboot by a few seconds; they get
  # no terminal and no pipe of the caller's.
  "$wine" wineboot --init </dev/null >"$WINEPREFIX/init.log" 2>&1 ||
    { cat "$WINEPREFIX/init.log" >&2; exit 1; }
  # The server writes the new registry when it exits: wait for that.
  server=$(dirname "$wine")/wineserver
  [ -x "$server" ] || server=$(command -v wineserver || true)
  if [ -n "$server" ]; then
    "$server" -w
    [ -f "$WINEPREFIX/system.reg" ] || { echo "wine_run: no prefix made in $WINEPREFIX" >&2; exit 1; }
  fi
  echo "wine prefix ready: $WINEPREFIX"
  exit 0
fi

args=()
for a in "$@"; do
  if [[ $a == /* ]] && [ -e "$a" ]; then a="Z:${a//\//\\}"; fi
  args+=("$a")
done
exec "$wine" "${args[@]}"
