#!/usr/bin/env bash
# compare_metric_bits.sh EXPECTED [--write] -- NAME:COMMAND... ...
#
# Runs each build of metric_bits (COMMAND, words split on spaces) and holds
# its output to the table EXPECTED, line by line; with --write the first
# build's output becomes the table instead (after a deliberate change of the
# functions' bits). Every build must give every line of the table.
set -u
expected=$1
shift
write=0
if [ "${1:-}" = --write ]; then write=1; shift; fi
[ "${1:-}" = -- ] && shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
for build in "$@"; do
  name=${build%%:*}
  cmd=${build#*:}
  # shellcheck disable=SC2086
  if ! $cmd >"$work/$name.out" 2>"$work/$name.err"; then
    echo "$name: run failed:"; head -c 2000 "$work/$name.err"; fail=1; continue
  fi
  tr -d '\r' <"$work/$name.out" >"$work/$name.txt"
  if [ $write -eq 1 ]; then
    cp "$work/$name.txt" "$expected"
    echo "$name: wrote $(wc -l <"$expected") lines to $expected"
    write=0
    continue
  fi
  if ! diff "$expected" "$work/$name.txt" >"$work/diff"; then
    echo "$name differs from $expected (< table, > $name):"
    head -n 20 "$work/diff" | cut -c1-300
    fail=1
  else
    echo "$name: $(wc -l <"$work/$name.txt") lines, the table's bits"
  fi
done
exit $fail
