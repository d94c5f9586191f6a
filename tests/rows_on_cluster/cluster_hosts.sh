# Sourced by the cluster test and benchmark: a throwaway cluster of Octave
# servers on this machine. Each host is a network namespace of its own with
# its own name and address, joined to the others by a bridge that lives in
# the client's namespace (so no address, link or bridge appears in the root
# namespace); every server runs pserver as an unprivileged user in a UTS and
# mount namespace of its own, with a hosts file that names every machine.
#
#   roc_unavailable          prints why no namespace can be made here (and fails), or nothing
#   roc_setup N              the client namespace and N host namespaces
#   roc_start_server I ARGS  starts pserver on host I (ARGS: its options), waits until it listens
#   roc_kill_server I        SIGKILL to every process of host I
#   roc_client CMD...        runs CMD as root in the client's namespace
#   roc_cleanup              kills every process and removes every namespace and file made here
#   roc_reap_stale           the same for the leftovers of runs killed outright (roc_setup calls it)
#
# Variables: ROC_DIR (the scratch folder), ROC_HOSTS (the host names, in
# order), ROC_SERVER_ENV (environment of the servers, e.g. OMP_NUM_THREADS=5),
# ROC_SERVER_CPUS_I (a taskset list for host I).

ROC_PREFIX=roc$$
ROC_DIR=
ROC_HOSTS=
ROC_N=0
ROC_USER=nobody
ROC_GROUP=$(id -gn nobody 2>/dev/null || echo nogroup)

roc_unavailable() {
  if [ "$(id -u)" != 0 ]; then echo "not root"; return 0; fi
  for tool in ip unshare setpriv ss mount; do
    command -v $tool > /dev/null 2>&1 || { echo "no $tool"; return 0; }
  done
  if ! ip netns add ${ROC_PREFIX}probe > /dev/null 2>&1; then
    echo "ip netns cannot make a network namespace"
    return 0
  fi
  ip netns del ${ROC_PREFIX}probe
  roc_server_binary > /dev/null || { echo "no octave-pserver (Octave's parallel package)"; return 0; }
  return 1
}

# The server program, where the parallel package's pserver looks for it.
roc_server_binary() {
  local b
  for b in /usr/libexec/octave-pserver /usr/lib/octave/packages/parallel-*/bin/octave-pserver \
           $(command -v octave-pserver 2> /dev/null); do
    [ -x "$b" ] && { echo "$b"; return 0; }
  done
  return 1
}

# roc_in NS NAME CMD...: CMD in namespace NS, with hostname NAME and the hosts file.
roc_in() {
  local ns=$1 name=$2
  shift 2
  ip netns exec "$ns" unshare --uts --mount --propagation private \
    sh -c 'mount --bind "$0" /etc/hosts && hostname "$1" && shift 2 && exec "$@"' \
    "$ROC_DIR/hosts" "$name" -- "$@"
}

# What an earlier run left behind when it was killed outright (SIGKILL
# cannot be trapped): the namespaces, servers and files of a prefix whose
# process is gone.
roc_reap_stale() {
  local ns pid pids
  for ns in $(ip netns list 2> /dev/null | awk '{print $1}' | grep -E '^roc[0-9]+(c|s[0-9]+)$'); do
    pid=${ns#roc}
    pid=${pid%%[cs]*}
    [ "$pid" = $$ ] && continue
    # (A zombie answers kill -0 until its parent reaps it.)
    if kill -0 "$pid" 2> /dev/null && [ "$(ps -o stat= -p "$pid" 2> /dev/null | cut -c1)" != Z ]; then
      continue
    fi
    pids=$(ip netns pids "$ns" 2> /dev/null)
    [ -n "$pids" ] && kill -9 $pids 2> /dev/null
    ip netns del "$ns" 2> /dev/null
    rm -f /tmp/.octave-roc${pid}h*.pid /tmp/octave_error-roc${pid}h*.log
    rm -rf /tmp/rows_on_cluster.roc${pid}.*
  done
  return 0
}

roc_setup() {
  local n=$1 i
  roc_reap_stale
  ROC_N=$n
  ROC_DIR=$(mktemp -d /tmp/rows_on_cluster.${ROC_PREFIX}.XXXXXX)
  chmod 755 "$ROC_DIR"
  ip netns add ${ROC_PREFIX}c
  ip -n ${ROC_PREFIX}c link set lo up
  ip -n ${ROC_PREFIX}c link add br0 type bridge
  ip -n ${ROC_PREFIX}c addr add 10.77.0.1/24 dev br0
  ip -n ${ROC_PREFIX}c link set br0 up
  {
    echo "127.0.0.1 localhost"
    echo "10.77.0.1 ${ROC_PREFIX}client"
  } > "$ROC_DIR/hosts"
  ROC_HOSTS=
  for i in $(seq 1 $n); do
    ip netns add ${ROC_PREFIX}s$i
    ip -n ${ROC_PREFIX}s$i link set lo up
    # Both ends are made inside the namespaces: nothing in the root one.
    ip -n ${ROC_PREFIX}s$i link add eth0 type veth peer name p$i netns ${ROC_PREFIX}c
    ip -n ${ROC_PREFIX}s$i addr add 10.77.0.$((10 + i))/24 dev eth0
    ip -n ${ROC_PREFIX}s$i link set eth0 up
    ip -n ${ROC_PREFIX}c link set p$i master br0 up
    echo "10.77.0.$((10 + i)) ${ROC_PREFIX}h$i" >> "$ROC_DIR/hosts"
    ROC_HOSTS="$ROC_HOSTS ${ROC_PREFIX}h$i"
    mkdir -p "$ROC_DIR/home$i"
    chown $ROC_USER:$ROC_GROUP "$ROC_DIR/home$i"
  done
  chmod 644 "$ROC_DIR/hosts"
}

# roc_listening NS: true when something listens on both pserver ports in NS.
roc_listening() {
  local out
  out=$(ip netns exec "$1" ss -Hltn 2> /dev/null) || return 1
  echo "$out" | grep -q ':12502\b' && echo "$out" | grep -q ':12501\b'
}

roc_start_server() {
  local i=$1 cpus_var=ROC_SERVER_CPUS_$1 deadline
  shift
  local pin=()
  [ -n "${!cpus_var:-}" ] && pin=(taskset -c "${!cpus_var}")
  roc_in ${ROC_PREFIX}s$i ${ROC_PREFIX}h$i "${pin[@]}" \
    setpriv --reuid=$ROC_USER --regid=$ROC_GROUP --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$ROC_DIR/home$i" $ROC_SERVER_ENV \
    "$(roc_server_binary)" --octave-binary="$(command -v octave-cli)" "$@" \
    > "$ROC_DIR/server$i.log" 2>&1 || return 1
  deadline=$((SECONDS + 30))
  until roc_listening ${ROC_PREFIX}s$i; do
    if [ $SECONDS -ge $deadline ] || [ -z "$(ip netns pids ${ROC_PREFIX}s$i 2> /dev/null)" ]; then
      echo "server $i did not start:"
      cat "$ROC_DIR/server$i.log" /tmp/octave_error-${ROC_PREFIX}h$i.log 2> /dev/null
      return 1
    fi
    sleep 0.1
  done
}

roc_kill_server() {
  local pids
  pids=$(ip netns pids ${ROC_PREFIX}s$1 2> /dev/null)
  [ -n "$pids" ] && kill -9 $pids 2> /dev/null
  return 0
}

roc_client() {
  roc_in ${ROC_PREFIX}c ${ROC_PREFIX}client "$@"
}

roc_cleanup() {
  local ns pids i
  for ns in $(ip netns list 2> /dev/null | awk '{print $1}' | grep "^${ROC_PREFIX}[cs]"); do
    pids=$(ip netns pids "$ns" 2> /dev/null)
    [ -n "$pids" ] && kill -9 $pids 2> /dev/null
  done
  for ns in $(ip netns list 2> /dev/null | awk '{print $1}' | grep "^${ROC_PREFIX}[cs]"); do
    ip netns del "$ns" 2> /dev/null
  done
  for i in $(seq 1 $ROC_N); do
    rm -f /tmp/.octave-${ROC_PREFIX}h$i.pid /tmp/octave_error-${ROC_PREFIX}h$i*.log
  done
  [ -n "$ROC_DIR" ] && rm -rf "$ROC_DIR"
  return 0
}
