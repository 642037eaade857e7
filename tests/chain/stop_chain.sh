#!/usr/bin/env bash
# Stops the test chain that start_chain.sh started (fixture clean-up).
set -euo pipefail
state_dir="$1"
if [[ -f "$state_dir/chain.pid" ]]; then
  kill "$(cat "$state_dir/chain.pid")" 2>/dev/null || true
fi
rm -f "$state_dir/chain.url" "$state_dir/chain.pid"
