#!/usr/bin/env bash
# The main job: runs the demo script in Octave against the built modules,
# on its random network, or on a network of your own:
#   run_demo.sh BUILD [EDGEFILE NODEFILE]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$top/$build ;; esac
args=
if [ $# -ge 3 ]; then
  edges=$(realpath "$2")
  nodes=$(realpath "$3")
  args="'${edges//\'/\'\'}', '${nodes//\'/\'\'}'"
fi
exec octave-cli --norc --no-history --no-window-system \
  --eval "addpath('$build/octave', '$top/demo'); toolbox_demo($args);"
