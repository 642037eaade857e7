#!/usr/bin/env bash
# The list pages at 100, 1,000 and 5,000 wallets, and with one wallet of 50,000 token accounts and
# 10,000 mints (bench/pages_bench.cpp): time from choosing a page to
# its first content on screen, and the longest stretch without a frame, in the real window on a
# virtual X server against a local test chain of its own; a later visit of the topology; each
# page's visits in the passes after the first (medians, and how many stalled over 100 ms); the web
# process's private memory after one and after PAGES_BENCH_PASSES passes over the pages (10 by
# default), and before and after a scroll through each long list; a drag of the scroll bar to the
# end of the 50,000 accounts; the topology of that wallet again with the node slowed to 100 ms a
# request.
set -euo pipefail
source "$(dirname "$0")/lib/window.sh"
bench="$build_dir/bench/pelmor_pages_bench"
require_built pages "$bench"
require_tools xvfb-run dbus-run-session WebKitWebDriver node
run_in_window 1920x1080 \
  "$bench" "$build_dir/pelmor" "$build_dir/pelmor-invoke" ${PAGES_BENCH_SIZES:-100 1000 5000 large}
