#!/usr/bin/env bash
# Checks a built .mexa64 the way the host will see it: it exports exactly
# mexFunction and mexfilerequiredapiversion, both under symbol version MEX,
# needs libmx, libmex and libmat, and needs no C++ runtime.
set -u
mod=$1
fail=0
[ -f "$mod" ] || { echo "missing $mod"; exit 1; }

# Defined dynamic symbols that other objects can bind to (not the section
# symbols that the ARM linker keeps, which are local), other than the
# version node's own marker.
exports=$(readelf --dyn-syms --wide "$mod" |
  awk '$1 ~ /^[0-9]+:$/ && $5 != "LOCAL" && $7 != "UND" && $8 != "" { print $8 }' |
  grep -v '^MEX$' | sort)
want=$(printf '%s\n' 'mexFunction@@MEX' 'mexfilerequiredapiversion@@MEX')
if [ "$exports" != "$want" ]; then
  echo "exports of $mod are not exactly the two MEX entry points:"
  echo "$exports"
  fail=1
fi

needed=$(readelf -d "$mod" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for lib in libmx.so libmex.so libmat.so; do
  if ! grep -qx "$lib" <<<"$needed"; then
    echo "$mod does not list $lib as needed"
    fail=1
  fi
done
if grep -q 'libstdc++' <<<"$needed"; then
  echo "$mod needs the C++ runtime: $needed"
  fail=1
fi
[ $fail -eq 0 ] && echo "ok: $mod exports and needed libraries"
exit $fail
