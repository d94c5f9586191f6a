#!/usr/bin/env bash
# The main job: runs the demo script in Octave against the built modules.
set -eu
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
exec octave-cli --norc --no-history --no-window-system \
  --eval "addpath('$top/$build/octave', '$top/demo'); toolbox_demo();"
