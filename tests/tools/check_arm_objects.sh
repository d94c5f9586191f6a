#!/usr/bin/env bash
# check_arm_objects.sh OBJECTS [--fused]
#
# Disassembles the 64-bit ARM objects listed in file OBJECTS (one per line)
# with $OBJDUMP (default aarch64-linux-gnu-objdump) and fails if any holds a
# fused multiply-add (fmadd, fmsub, fnmadd, fnmsub, or the vector fmla,
# fmls): every product must be rounded on its own, as on x86-64. The code
# must also do double arithmetic at all (the disassembly worked). With
# --fused it fails instead unless some fused multiply-add is there: for a
# build that allows contraction, to show that this check sees them.
set -u
objects=$1 want_fused=${2:-}
objdump=${OBJDUMP:-aarch64-linux-gnu-objdump}
mnemonics=$(while IFS= read -r obj; do
  [ -n "$obj" ] || continue
  "$objdump" -d --no-show-raw-insn "$obj" || echo "UNREADABLE $obj"
done <"$objects" | awk -F'\t' '/^ +[0-9a-f]+:\t/ { split($2, w, " "); print w[1] }')
if grep -q UNREADABLE <<<"$mnemonics" || [ -z "$mnemonics" ]; then
  echo "cannot disassemble the objects listed in $objects"; exit 1
fi
grep -Eq '^f(add|sub|mul|div)$' <<<"$mnemonics" ||
  { echo "no floating-point arithmetic found in $objects"; exit 1; }
fused=$(grep -E '^(fn?m(add|sub)|fml[as])$' <<<"$mnemonics" | sort | uniq -c | tr -s ' \n' ' ')
if [ "$want_fused" = --fused ]; then
  [ -n "$fused" ] || { echo "no fused multiply-add in $objects, which allow contraction"; exit 1; }
  echo "ok: fused multiply-adds found:$fused"
else
  [ -z "$fused" ] || { echo "fused multiply-add in the module's code:$fused"; exit 1; }
  echo "ok: no fused multiply-add"
fi
