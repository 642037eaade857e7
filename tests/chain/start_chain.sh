#!/usr/bin/env bash
# Starts the local test chain for a CTest run (fixture set-up) and waits until it answers.
# The chain watches CTest (this script's parent), so it ends with the run even if the clean-up
# step never comes.
set -euo pipefail
state_dir="$1"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$state_dir"
rm -f "$state_dir/chain.url" "$state_dir/chain.pid"
setsid node "$here/server.mjs" --port-file "$state_dir/chain.url" --pid-file "$state_dir/chain.pid" \
  --watch-pid "$PPID" >"$state_dir/chain.log" 2>&1 </dev/null &
for _ in $(seq 1 400); do
  if [[ -f "$state_dir/chain.url" ]]; then
    echo "test chain at $(cat "$state_dir/chain.url")"
    exit 0
  fi
  sleep 0.05
done
echo "the test chain did not start:" >&2
cat "$state_dir/chain.log" >&2
exit 1
