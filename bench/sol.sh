#!/usr/bin/env bash
# Seed recovery and SOL balance snapshots against the local test chain (20 ms per request).
set -euo pipefail
build_dir="${BUILD_DIR:-build}"
"$build_dir/bench/pelmor_sol_bench"
