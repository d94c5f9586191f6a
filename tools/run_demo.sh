#!/usr/bin/env bash
# The main job: runs the demo script in Octave against the built modules,
# on its random network, or on a network of your own, and draws its
# pictures into BUILD/demo (or FIGURES):
#   run_demo.sh BUILD [EDGEFILE NODEFILE] [NAME=VALUE ...]
# NAME=VALUE pairs are toolbox_demo's options (base=0, nodes=distances,
# seed=7, figures=doc, figurewidth=600, ...); a value that reads as a
# number is passed as one, any other as text. A mistake in the call gets
# one sentence on stderr and exit status 2; the demo's own errors (a file
# it cannot read) one sentence and status 1.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$top/$build ;; esac
shift || true

say() { echo "make demo: $*" >&2; }
quote() { local s=${1//\'/\'\'}; printf "'%s'" "$s"; }

files=()
options=()
figures=$build/demo
for a in "$@"; do
  case $a in
    *=*)
      name=${a%%=*}
      value=${a#*=}
      if ! [[ $name =~ ^[A-Za-z]+$ ]]; then
        say "'$a' is no option: options are NAME=VALUE, such as base=0 or nodes=distances."
        exit 2
      fi
      if [ "$name" = figures ]; then
        figures=$value
        continue
      fi
      if [[ $value =~ ^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$ ]]; then
        options+=("$(quote "$name"), $value")
      elif [ "$value" = true ] || [ "$value" = false ]; then
        options+=("$(quote "$name"), $value")
      else
        options+=("$(quote "$name"), $(quote "$value")")
      fi
      ;;
    *) files+=("$a") ;;
  esac
done

args=
case ${#files[@]} in
  0) ;;
  2)
    if [ -z "${files[0]}" ] || [ -z "${files[1]}" ]; then
      if [ -z "${files[1]}" ]; then
        say "EDGES=${files[0]} needs NODES=... too, the file of node positions or distances."
      else
        say "NODES=${files[1]} needs EDGES=... too, the file of links."
      fi
      exit 2
    fi
    for f in "${files[@]}"; do
      if [ ! -f "$f" ]; then
        say "cannot find the file '$f'."
        exit 2
      fi
    done
    args="$(quote "$(realpath "${files[0]}")"), $(quote "$(realpath "${files[1]}")")"
    ;;
  *)
    say "give two files, EDGES=links and NODES=positions or distances, not ${#files[@]}."
    exit 2
    ;;
esac
case $figures in /*) ;; *) figures=$PWD/$figures ;; esac
options+=("'figures', $(quote "$figures")")
call="toolbox_demo(${args:+$args, }$(IFS=,; echo "${options[*]}"))"

# Errors of the demo come as one sentence, without Octave's trace.
exec octave-cli --norc --no-history --no-window-system --eval "
  addpath($(quote "$build/octave"), $(quote "$top/demo"));
  try
    $call;
  catch err
    fprintf(stderr, 'make demo: %s\n', regexprep(err.message, '^toolbox_demo: ', ''));
    exit(1);
  end"
