#!/usr/bin/env bash
# check_windows_errors.sh BUILD_DIR
#
# The Windows stand-in host's error path, under wine: a module that takes a
# block, creates an output and raises an error must hand the error's
# identifier to the loader, with the block and the output freed.
set -u
build=$1
win=$build/windows
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo 'call raise 1 end' >"$work/calls"
# Output to files, not to a pipe: wine's own processes linger a few seconds.
bash "$(dirname "$0")/wine_run.sh" "$build" "$win/mex_run.exe" "$win/raise_error.mexw64" \
  <"$work/calls" >"$work/out" 2>&1 || { echo "run under wine failed:"; cat "$work/out"; exit 1; }
want='raise error:standin:raised blocks=0 arrays=0 none'
if ! grep -qxF "$want" "$work/out"; then
  echo "want: $want"
  echo "got:"
  cat "$work/out"
  exit 1
fi
echo "ok: $want"
