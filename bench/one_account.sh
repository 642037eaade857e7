#!/usr/bin/env bash
# What the user asks for one account costs, beside the program as it was before that work (the
# commit BEFORE_COMMIT, built once beside this build: bench/lib/before_build.sh), in the same run on
# copies of the same records and the same local test chain (bench/pages_bench.cpp,
# `measure_one_account`): a wallet of 50,000 token accounts on chain and 10,000 listed mints; the
# requests, time and rows written of a visit of its token accounts page; a token transfer from it
# with the node at 100 ms a request; the transfer page's token tab opened on one of its accounts;
# the mints page with the node at 3 s a request. Prints "BENCH <figure> speedup <before / now>
# (<now> vs <before> <unit>)".
set -euo pipefail
source "$(dirname "$0")/lib/window.sh"
source "$(dirname "$0")/lib/before_build.sh"
BEFORE_COMMIT="${PELMOR_BENCH_BEFORE_COMMIT:-6c070aa0d3edd2bf965cd6e5ad7c3ef6f4f4162b}"
bench="$build_dir/bench/pelmor_pages_bench"
require_built one_account "$bench" "$build_dir/pelmor" "$build_dir/pelmor-invoke"
require_tools xvfb-run dbus-run-session WebKitWebDriver node
before_build "$BEFORE_COMMIT"
run_in_window 1920x1080 \
  "$bench" "$build_dir/pelmor" "$build_dir/pelmor-invoke" --before "$before_dir/pelmor" "$before_dir/pelmor-invoke" one_account
