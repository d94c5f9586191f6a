#!/usr/bin/env bash
# octave_sigint_test.sh OCTAVE_CLI PATHS LONG_CALL ERROR_ID NEXT_CALL [SETUP]
#
# Ctrl-C in real Octave: starts octave-cli with the folders PATHS (separated
# by ':') on its path, running LONG_CALL (an Octave statement of some minutes'
# work), sends it SIGINT about 1.5 s after the call starts (SIGINT_DELAY
# seconds if set: to measure the latency early in a call), and fails unless
#   - the call ends within a second of the signal with error ERROR_ID;
#   - Octave stays alive and runs NEXT_CALL (a small call that must succeed,
#     for example one that checks its bits with assert_bits);
#   - the CPU then goes idle: over 0.5 s after the next call, the process
#     uses less than 0.1 s of CPU time (a team thread that kept searching
#     would use about 0.5 s per thread), and no thread is running;
#   - Octave exits normally.
# SETUP, if given, runs before the long call starts (to build its inputs).
# The Octave side is octave_sigint_driver.m, beside this script.
set -u
octave=$1 paths=$2 long_call=$3 error_id=$4 next_call=$5 setup=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
  rm -rf "$work"
}
trap cleanup EXIT
out=$work/out

addpaths="addpath('$here');"
IFS=: read -r -a dirs <<<"$paths"
for d in "${dirs[@]}"; do addpaths+=" addpath('$d');"; done

SIGINT_SETUP=$setup SIGINT_LONG_CALL=$long_call SIGINT_NEXT_CALL=$next_call \
  "$octave" --norc --no-history --no-window-system --eval "$addpaths octave_sigint_driver();" \
  >"$out" 2>&1 &
pid=$!

now() { date +%s.%N; }
# awk prints a number with six significant digits unless told otherwise: a
# time of day in seconds since 1970 (1.79786e+09) would then be rounded by up
# to 5000 s, and a deadline could lie in the past the moment it is set.
calc() { awk "BEGIN { printf \"%.6f\\n\", $1 }"; }
holds() { awk "BEGIN { exit !($1) }"; }
# wait_for PATTERN SECONDS: until a line of the output matches; fails on
# timeout or when Octave has exited without it.
wait_for() {
  local deadline
  deadline=$(calc "$(now) + $2")
  while ! grep -q "$1" "$out"; do
    if ! kill -0 "$pid" 2>/dev/null; then grep -q "$1" "$out" && return 0; return 1; fi
    if holds "$(now) > $deadline"; then return 1; fi
    sleep 0.01
  done
}
fail() {
  echo "FAIL: $*"
  kill -0 "$pid" 2>/dev/null || echo "(Octave has exited)"
  echo "--- Octave's output:"
  cat "$out"
  exit 1
}
cpu_ticks() { # utime + stime of the whole process, in clock ticks
  awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null
}

wait_for '^sigint-test: started' 120 || fail "the long call did not start"
sleep "${SIGINT_DELAY:-1.5}"
kill -0 "$pid" 2>/dev/null || fail "Octave ended before the signal"
grep -q '^sigint-test: \(caught\|returned\)' "$out" && fail "the long call ended before the signal"
sent=$(now)
kill -INT "$pid"
wait_for '^sigint-test: \(caught\|returned\)' 30 || fail "no end of the long call 30 s after SIGINT"
ended=$(now)
latency=$(calc "$ended - $sent")
line=$(grep -m1 '^sigint-test: \(caught\|returned\)' "$out")
case $line in
  "sigint-test: caught $error_id after "*) ;;
  *) fail "the long call ended with '$line', want error $error_id" ;;
esac
holds "$latency < 1.0" || fail "the call ended ${latency} s after SIGINT, want under 1 s"

wait_for '^sigint-test: idle' 30 || fail "Octave did not run the next call"
# The OpenMP runtime lets its idle threads spin for some milliseconds after
# each team (the next call had one) before they sleep; a searching thread
# would still run a second later.
sleep 0.3
ticks0=$(cpu_ticks)
sleep 0.5
ticks1=$(cpu_ticks)
running=$(cat /proc/"$pid"/task/*/stat 2>/dev/null | awk '$3 == "R"' | wc -l)
threads=$(ls /proc/"$pid"/task 2>/dev/null | wc -l)
[ -n "$ticks0" ] && [ -n "$ticks1" ] || fail "Octave ended before the CPU was sampled"
hz=$(getconf CLK_TCK)
cpu=$(calc "($ticks1 - $ticks0) / $hz")
holds "$cpu < 0.1" ||
  fail "Octave used ${cpu} s of CPU in 0.5 s after the interrupted call: a thread keeps working"
# None of Octave's threads should be running (a spinning one would be).
[ "$running" -le 1 ] || fail "$running of Octave's $threads threads are running after the call"

wait "$pid"
rc=$?
pid=
[ $rc -eq 0 ] || fail "Octave exited with status $rc"
grep -q '^sigint-test: done' "$out" || fail "Octave did not finish the script"
echo "ok: $line"
echo "ok: ended ${latency} s after SIGINT; then ${cpu} s of CPU in 0.5 s, $running of $threads threads running"
