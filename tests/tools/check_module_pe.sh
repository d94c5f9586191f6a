#!/usr/bin/env bash
# check_module_pe.sh MODULE.mexw64 IMPORTS OBJECTS
#
# Checks a Windows module the way the host will see it, from its PE headers
# (x86_64-w64-mingw32-objdump -p): a 64-bit DLL that exports exactly
# mexFunction and mexfilerequiredapiversion and imports exactly the functions
# listed in the file IMPORTS ("DLL FUNCTION" per line, # comments; a line
# "include FILE" takes in the lines of FILE, relative to the list's folder),
# so a new import or DLL fails here. OBJECTS lists the module's object files: their
# code must do double arithmetic in SSE registers only, with no x87
# instruction (wider intermediates) and no fused multiply-add.
set -u
mod=$1 imports=$2 objects=$3
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
fail=0
[ -f "$mod" ] || { echo "missing $mod"; exit 1; }
headers=$("$objdump" -p "$mod") || { echo "cannot read $mod"; exit 1; }

grep -q 'file format pei-x86-64' <<<"$headers" || { echo "$mod is not a 64-bit x86 PE file"; fail=1; }
grep -Eq '^Magic[[:space:]]+020b' <<<"$headers" || { echo "$mod is not PE32+"; fail=1; }
grep -Eq '^[[:space:]]+DLL$' <<<"$headers" || { echo "$mod is not a DLL"; fail=1; }

exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
               on && /^$/ { on = 0 }
               on && /^\t\[ *[0-9]+\] / { print $NF }' <<<"$headers" | sort)
want=$(printf '%s\n' mexFunction mexfilerequiredapiversion)
if [ "$exports" != "$want" ]; then
  echo "exports of $mod are not exactly the two MEX entry points:"
  echo "$exports"
  fail=1
fi
# Every export has a name (no export by ordinal only).
slots=$(awk '/^Number in:/ { getline; print $NF; exit }' <<<"$headers")
if [ -z "$slots" ] || [ $((16#$slots)) -ne 2 ]; then echo "$mod has $slots export slots, not 2"; fail=1; fi

got=$(awk '/DLL Name:/ { dll = $3; next }
           /^$/ { dll = "" }
           dll != "" && /^\t[0-9a-f]+\t/ { print dll, $NF }' <<<"$headers" | sort)
read_list() { # file
  local line
  sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$1" | while read -r a b; do
    if [ "$a" = include ]; then read_list "$(dirname "$1")/$b"; else echo "$a $b"; fi
  done
}
if [ ! -f "$imports" ]; then
  echo "no import list $imports; the module imports now (check, then save as that file):"
  echo "$got" | grep -E '^lib'
  echo "include ../standin_windows/openmp_runtime_imports.txt"
  exit 1
fi
want=$(read_list "$imports" | sort)
if [ "$got" != "$want" ]; then
  echo "imports of $mod differ from $imports (< listed, > imported):"
  diff <(echo "$want") <(echo "$got") | grep '^[<>]'
  fail=1
fi

# Code: mnemonics of every instruction of the module's own objects.
mnemonics=$(while IFS= read -r obj; do
  [ -n "$obj" ] || continue
  "$objdump" -d --no-show-raw-insn "$obj" || echo "UNREADABLE $obj"
done <"$objects" | awk -F'\t' '/^ +[0-9a-f]+:\t/ { split($2, w, " "); print w[1] }')
if grep -q UNREADABLE <<<"$mnemonics" || [ -z "$mnemonics" ]; then
  echo "cannot disassemble the objects listed in $objects"; fail=1
fi
x87=$(grep -E '^(f[a-z0-9]*|wait)$' <<<"$mnemonics" | sort -u | tr '\n' ' ')
[ -z "$x87" ] || { echo "x87 instructions in the module's code: $x87"; fail=1; }
fma=$(grep -E '^vf(n)?m(add|sub)' <<<"$mnemonics" | sort -u | tr '\n' ' ')
[ -z "$fma" ] || { echo "fused multiply-add in the module's code: $fma"; fail=1; }
grep -Eq '^v?(add|sub|mul|div)[sp]d$' <<<"$mnemonics" ||
  { echo "no SSE double arithmetic found in the module's code"; fail=1; }

[ $fail -eq 0 ] && echo "ok: $mod exports, imports and double arithmetic"
exit $fail
