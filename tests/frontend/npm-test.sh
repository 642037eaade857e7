#!/bin/sh
# The front end's suite as ctest runs it. The whole output goes to $1; a failure prints the part
# that says why (failed tests, errors outside any test, type or lint errors, the summary) without
# the passing files and their console lines, so that a log cut to its first and last lines still
# holds the reason.
log="$1"
npm="${2:-npm}"
mkdir -p "$(dirname "$log")"
"$npm" test >"$log" 2>&1
status=$?
if [ "$status" -ne 0 ]; then
  sed 's/\x1b\[[0-9;]*m//g' "$log" | awk '
    /^(stderr|stdout) \| / { skipping = 1; next }
    skipping && /^$/ { skipping = 0; next }
    skipping { next }
    /^ *✓ / { next }
    { print }'
  echo "(the whole output: $log)"
else
  tail -n 8 "$log"
fi
exit "$status"
