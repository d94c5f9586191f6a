#!/usr/bin/env bash
# check_module_unload.sh BUILD_DIR THREADS LOADER MODULE CALLS [CALLS_ARGS...]
#
# Loads MODULE, calls it on the calls that CALLS writes, and unloads it, a
# few times over, as a host does that clears the module between uses
# (tests/standin_windows/mex_run --cycles; a LOADER ending in .exe runs the
# Windows module under wine), with OMP_NUM_THREADS=THREADS. The host calls
# the module's exit function before each unload. Fails unless every cycle
# gives the same result lines and the process has no more threads after
# each unload than before the first load: a worker of the module's thread
# team left behind would wait in unmapped code.
#
# It also runs the cycles once without the exit function, where the team's
# workers stay: with more than one thread that must leave threads behind (or
# crash the loader, as it does on Linux once libgomp is unloaded under its
# workers), which shows that the check sees the fault it guards against.
set -u
build=$1 threads=$2 loader=$3 module=$4
shift 4
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cycles=3
"$@" >"$work/calls" || { echo "cannot write the calls"; exit 1; }

run() { # out extra-options...
  local out=$1
  shift
  if [[ $loader == *.exe ]]; then
    OMP_NUM_THREADS=$threads bash "$here/wine_run.sh" "$build" "$loader" --cycles $cycles "$@" \
      "$module" <"$work/calls" >"$out" 2>"$out.err"
  else
    OMP_NUM_THREADS=$threads "$loader" --cycles $cycles "$@" "$module" <"$work/calls" >"$out" 2>"$out.err"
  fi
}

fail=0
run "$work/out" || { echo "run failed:"; head -c 2000 "$work/out.err"; exit 1; }
# One file of result lines per cycle.
awk -v dir="$work" '/^version / { c++ } /^cycle / { next } { print > (dir "/cycle" c) }' "$work/out"
for c in $(seq 2 $cycles); do
  if ! cmp -s "$work/cycle1" "$work/cycle$c"; then
    echo "cycle $c gives other results than cycle 1:"
    diff "$work/cycle1" "$work/cycle$c" | head -n 10 | cut -c1-300
    fail=1
  fi
done
ncycles=$(grep -c '^cycle ' "$work/out")
[ "$ncycles" -eq $cycles ] || { echo "$ncycles cycles of $cycles ran"; fail=1; }
while read -r _ c _ loaded unloaded initial; do
  echo "  cycle $c: threads $loaded $unloaded $initial"
  [ "${unloaded#unloaded=}" -le "${initial#initial=}" ] ||
    { echo "cycle $c left threads behind after the unload"; fail=1; }
done < <(grep '^cycle ' "$work/out")

( run "$work/kept" --keep-team ) 2>/dev/null
status=$?
last=$(grep '^cycle ' "$work/kept" | tail -n 1)
read -r _ _ _ loaded unloaded initial <<<"$last"
if [ $status -ne 0 ]; then
  # A crash (a signal on Linux, an exception code under wine) shows it too.
  echo "  without the exit function: the loader died (status $status) after: ${last:-no cycle}"
else
  echo "  without the exit function: $loaded $unloaded $initial"
  if [ "$threads" -gt 1 ] && [ "${unloaded#unloaded=}" -le "${initial#initial=}" ]; then
    echo "without the exit function no thread was left: the check cannot see a left thread"
    fail=1
  fi
fi
[ $fail -eq 0 ] && echo "ok: $cycles loads, calls and unloads of $(basename "$module") with $threads threads, results unchanged, no thread left"
exit $fail
