#!/usr/bin/env bash
# expect_sanitizer_report.sh RUNNER MODULE FAULT: passes only when the
# canary call with FAULT fails and its output holds that sanitizer's report.
set -u
case $3 in
  read_past_end) pattern='ERROR: AddressSanitizer: heap-buffer-overflow' ;;
  signed_overflow) pattern='runtime error: signed integer overflow' ;;
  *) echo "unknown fault $3"; exit 2 ;;
esac
out=$("$1" "$2" "$3" 2>&1)
rc=$?
if [ $rc -eq 0 ]; then
  echo "the fault went unreported (exit 0):"; echo "$out"; exit 1
fi
if ! grep -qF -- "$pattern" <<<"$out"; then
  echo "exit $rc without a report '$pattern':"; echo "$out"; exit 1
fi
echo "reported and failed (exit $rc), as it must"
