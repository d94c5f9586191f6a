#!/usr/bin/env bash
# rows_on_cluster on a cluster of Octave servers on this machine, each host
# in a network namespace of its own (cluster_hosts.sh), the client in
# another: the rows of one call bit for bit, a server's error and Ctrl-C on
# a server raised on the client, a server cut off in its block (after the
# timeout its block goes to another), a server killed in its block (the
# same bits, one warning), every server killed (a clear error in bounded
# time). The servers run without TLS: Debian's parallel package has none
# (its pserver stops with "TLS not available", which the script detects
# and says); with a package that has it, the SRP files and the check that a
# client with a wrong password is refused are still to be written here.
# Everything made here is removed on the way out, also when a check fails.
#   usage: rows_on_cluster_test.sh OCTAVE_CLI MODULES_DIR SOURCE_DIR
# Exits 77 (skipped) with one line where no network namespace can be made.
set -u
octave=$1
modules=$2
top=$3
here=$top/tests/rows_on_cluster
source "$here/cluster_hosts.sh"

if why=$(roc_unavailable); then
  echo "SKIP rows_on_cluster cluster test: $why"
  exit 77
fi

watcher=
finish() {
  [ -n "$watcher" ] && kill $watcher 2> /dev/null && wait $watcher 2> /dev/null
  roc_cleanup
}
trap finish EXIT
trap 'exit 1' INT TERM HUP PIPE

roc_setup 4 || exit 1
# The servers run as nobody, who may not read the build tree: they get a
# copy of the modules.
cp -r "$modules" "$ROC_DIR/modules" && chmod -R a+rX "$ROC_DIR/modules" || exit 1
hosts=($ROC_HOSTS)      # the fourth only for the cut-off check

# TLS with SRP where the package has it (pserver's default); a build
# without it (Debian's) says "TLS not available" and stops at once.
tls=true
ROC_SERVER_ENV="OMP_NUM_THREADS=4 OMP_WAIT_POLICY=passive"
roc_start_server 1 > /dev/null 2>&1
if grep -q "TLS not available" "$ROC_DIR/server1.log"; then
  tls=false
  echo "this parallel package is built without TLS (\"TLS not available\"): the servers run" \
       "with --no-auth, reachable only inside the test's namespaces; the wrong-password check is skipped"
else
  echo "this parallel package has TLS, but the SRP setup of these servers is not written:" \
       "the servers run with --no-auth and the wrong-password check is skipped"
  roc_kill_server 1
  tls=false
fi
for i in 1 2 3 4; do
  roc_kill_server $i
  roc_start_server $i --no-auth || exit 1
done

# On the servers' marks: SIGINT to host 3's Octave in its long call, host 4
# cut off (its link down) in its first block,
# host 2 killed in its first block of the kill test, then the two others
# once both are in a block of the last test.
mkdir -m 777 "$ROC_DIR/marks"
(
  until [ -d "$ROC_DIR/marks/int" ]; do sleep 0.1; done
  sleep 1
  for pid in $(ip netns pids ${ROC_PREFIX}s3); do
    [ "$(cat /proc/$pid/comm 2> /dev/null)" = octave-cli ] && kill -INT $pid
  done
  until [ -d "$ROC_DIR/marks/cut" ]; do sleep 0.1; done
  ip -n ${ROC_PREFIX}s4 link set eth0 down
  until [ -d "$ROC_DIR/marks/one" ]; do sleep 0.1; done
  roc_kill_server 2
  until [ -d "$ROC_DIR/marks/all_${hosts[0]}" ] && [ -d "$ROC_DIR/marks/all_${hosts[2]}" ]; do sleep 0.1; done
  roc_kill_server 1
  roc_kill_server 3
) &
watcher=$!

cd "$ROC_DIR"
hostcell=$(printf "'%s', " "${hosts[@]}")
roc_client timeout 150 "$octave" --norc --no-history --no-window-system --eval \
  "addpath('$modules', '$top/demo', '$top/tests/octave', '$here'); \
   rows_on_cluster_driver({${hostcell%, }}, '$ROC_DIR', '$ROC_DIR/modules', $tls);"
status=$?
[ $status -eq 0 ] || echo "rows_on_cluster cluster test failed (status $status)"
exit $status
