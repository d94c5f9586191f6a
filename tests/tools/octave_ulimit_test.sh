#!/usr/bin/env bash
# octave_ulimit_test.sh OCTAVE_CLI PATHS
#
# A thread team the process can start: runs one call of every module that
# has a team (octave_ulimit_driver.m, beside this script) in octave-cli under
# a sweep of address-space limits (ulimit -v), from what the calls need on
# one thread up to room for every worker's stack. The OpenMP runtime ends
# the whole process when it cannot create a worker, so a module that asked
# for more threads than the limit leaves room for took Octave with it. At
# every limit each call must return the bits it returns without a limit, or
# fail with a named error, and Octave must run the next call and exit
# normally; with the most room, every call must succeed. Run as root with
# setpriv at hand, it then does the same as an unprivileged user under a
# sweep of thread limits (ulimit -u, which root is exempt from). That user
# is a user id of the test's own, with no account: ulimit -u counts every
# process of the user, so the processes of another user (nobody runs many
# services) would take the limit's room.
# PATHS: folders for Octave's path, separated by ':'.
set -u
octave=$1 paths=$2
here=$(cd "$(dirname "$0")" && pwd)
uid=64917
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

addpaths="addpath('$here');"
IFS=: read -r -a dirs <<<"$paths"
for d in "${dirs[@]}"; do addpaths+=" addpath('$d');"; done
run() { # run MODE [LIMIT_KB [THREADS]]: octave-cli on the driver, output to $work/out
  if [ -n "${3:-}" ]; then
    setpriv --reuid=$uid --regid=$uid --clear-groups bash -c \
      "cd '$work' && ulimit -u $3 && HOME='$work' '$octave' --norc --no-history --no-window-system \
         --eval \"$addpaths octave_ulimit_driver('$1', '$work/ref.bin');\"" >"$work/out" 2>&1
  elif [ -n "${2:-}" ]; then
    (ulimit -v "$2" && "$octave" --norc --no-history --no-window-system \
       --eval "$addpaths octave_ulimit_driver('$1', '$work/ref.bin');") >"$work/out" 2>&1
  else
    OMP_NUM_THREADS=1 "$octave" --norc --no-history --no-window-system \
      --eval "$addpaths octave_ulimit_driver('$1', '$work/ref.bin');" >"$work/out" 2>&1
  fi
}
fail() {
  echo "FAIL: $*"
  echo "--- Octave's output:"
  cat "$work/out"
  exit 1
}

# The reference, on one thread and without a limit; its address space in
# use at the end is where the sweep starts.
run reference || fail "the reference run failed"
base=$(sed -n 's/^ulimit-test: vmsize \([0-9]*\)$/\1/p' "$work/out")
[ -n "$base" ] || fail "no address-space figure from the reference run"
calls=$(grep -c '^' <<<"hop_distances
greedy_hoplen
minhop_avglen
minhop_avglen_cost
minhop_avglen_fast_pairs
minhop_avglen_fast_rows
shortest_lengths_pairs
shortest_lengths_rows")

# 0 to 144 MB above it in steps of 12 MB (a worker's stack is 8 MB by
# default), then 384 MB above it: room for every worker of a large team.
for extra in 0 12288 24576 36864 49152 61440 73728 86016 98304 110592 122880 135168 147456 393216; do
  limit=$((base + extra))
  run limited "$limit"
  status=$?
  [ $status -eq 0 ] || fail "under ulimit -v $limit (${extra} kB above the reference) Octave exited with status $status"
  grep -q '^ulimit-test: done$' "$work/out" || fail "under ulimit -v $limit: the calls did not all run"
  grep -q '^ulimit-test: .* wrong$' "$work/out" && fail "under ulimit -v $limit: a call returned other bits"
  grep -q '^ulimit-test: .* error - ' "$work/out" && fail "under ulimit -v $limit: a call failed without an identifier"
  same=$(grep -c '^ulimit-test: .* same$' "$work/out")
  errors=$(grep '^ulimit-test: .* error ' "$work/out" | sed 's/^ulimit-test: //' | tr '\n' ';')
  echo "ulimit -v $limit (+$extra kB): $same of $calls calls returned their bits${errors:+; }$errors"
done
[ "$same" -eq "$calls" ] || fail "with the most room, only $same of $calls calls returned their bits"

if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null &&
   setpriv --reuid=$uid --regid=$uid --clear-groups test -r "$here/octave_ulimit_driver.m"; then
  chmod 755 "$work" && chmod 644 "$work/ref.bin"
  for threads in 3 6 12 24 1000; do
    run limited "" "$threads"
    status=$?
    [ $status -eq 0 ] || fail "as uid $uid under ulimit -u $threads Octave exited with status $status"
    grep -q '^ulimit-test: done$' "$work/out" || fail "under ulimit -u $threads: the calls did not all run"
    grep -q '^ulimit-test: .* \(wrong$\|error - \)' "$work/out" &&
      fail "under ulimit -u $threads: a call returned other bits or an unnamed error"
    same=$(grep -c '^ulimit-test: .* same$' "$work/out")
    echo "ulimit -u $threads (as uid $uid): $same of $calls calls returned their bits"
  done
  [ "$same" -eq "$calls" ] || fail "with room for 1000 threads, only $same of $calls calls returned their bits"
fi
echo "PASS"
