#!/bin/sh
# check_oct_imports.sh MODULE.oct: fails if the Octave-native module imports
# a MEX function (mx..., mex...). Every one it calls must be served by
# host/oct/mex_on_octave.cpp: Octave's own would take Octave's mxArray for
# the module's, and crash.
imports=$(nm -D --undefined-only "$1" | awk '{print $NF}' | grep -E '^(mx|mex)[A-Z]')
if [ -n "$imports" ]; then
  echo "$1 imports MEX functions that host/oct/mex_on_octave.cpp does not serve:" $imports >&2
  rm -f "$1"
  exit 1
fi
