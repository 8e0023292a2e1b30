#!/bin/sh
# run_if_native.sh DRWTOOL COMMAND...: runs COMMAND when the native drwtool it compares with is
# there; else says why the test is skipped and ends with 77 (ctest's skip).
tool=$1
shift
if [ ! -x "$tool" ]; then
  echo "skipped: no native drwtool at $tool to compare with; build the native preset first"
  exit 77
fi
exec "$@"
