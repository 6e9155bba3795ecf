#!/bin/sh
# Lints a man page with mandoc and with groff, whichever are installed: any
# message fails. Exits 77 (skipped) when neither is.
page=$1
ran=0
status=0
if command -v mandoc >/dev/null 2>&1; then
  ran=1
  out=$(mandoc -Tlint -Wstyle "$page" 2>&1)
  if [ -n "$out" ]; then echo "$out"; status=1; fi
fi
if command -v groff >/dev/null 2>&1; then
  ran=1
  out=$(groff -man -ww -z "$page" 2>&1)
  if [ -n "$out" ]; then echo "$out"; status=1; fi
fi
[ "$ran" = 1 ] || { echo "skipped: neither mandoc nor groff is installed"; exit 77; }
exit $status
