#!/usr/bin/env bash
# The list pages at 100 and 1,000 wallets, and with one wallet of 50,000 token accounts and 10,000
# mints (bench/pages_bench.cpp): time from choosing a page to
# its first content on screen, and the longest stretch without a frame, in the real window on a
# virtual X server against a local test chain of its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-build}"
[[ "$build_dir" = /* ]] || build_dir="$root/$build_dir"
bench="$build_dir/bench/pelmor_pages_bench"
[[ -x "$bench" ]] || { echo "pages: $bench was not built" >&2; exit 1; }
for tool in xvfb-run dbus-run-session WebKitWebDriver node; do
  command -v "$tool" >/dev/null 2>&1 || "$root/scripts/setup"
done
env -u WEBKIT_DISABLE_COMPOSITING_MODE NO_AT_BRIDGE=1 GTK_A11Y=none \
  xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- \
  "$bench" "$build_dir/pelmor" "$build_dir/pelmor-invoke" ${PAGES_BENCH_SIZES:-100 1000 large}
