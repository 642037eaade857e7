#!/usr/bin/env bash
# The transactions analytics page at 100 and 1,000 wallets beside its floor, a page holding only
# the analytics viewer on the same records and view with a warmed engine (bench/pages_bench.cpp,
# --analytics-floor): first and later visits, the program in its window and the floor in
# WebKitGTK's own MiniBrowser, on one virtual X server. The floor is built from the front end's own
# modules (frontend/bench/analytics-floor) and served from a loopback port.
set -euo pipefail
source "$(dirname "$0")/lib/window.sh"
bench="$build_dir/bench/pelmor_pages_bench"
require_built analytics "$bench"
require_tools xvfb-run dbus-run-session WebKitWebDriver node pkg-config
minibrowser="$(pkg-config --variable=libdir webkit2gtk-4.1)/webkit2gtk-4.1/MiniBrowser"
require_built analytics "$minibrowser"

floor="$build_dir/bench/analytics-floor"
(cd "$root/frontend" && npx vite build --config bench/analytics-floor/vite.config.ts --outDir "$floor" >&2)
port_file="$(mktemp)"
node "$root/bench/js/serve_files.mjs" "$floor" >"$port_file" &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$port_file"' EXIT
for _ in $(seq 50); do grep -q '^port ' "$port_file" && break; sleep 0.1; done
port="$(sed -n 's/^port //p' "$port_file")"
[[ -n "$port" ]] || { echo "analytics: the floor page was not served" >&2; exit 1; }

echo "analytics: load average $(load_average)" >&2
run_in_window 1920x1080 "$bench" "$build_dir/pelmor" "$build_dir/pelmor-invoke" \
  --analytics-floor "http://127.0.0.1:$port/" "$minibrowser" ${ANALYTICS_BENCH_SIZES:-100 1000}
echo "analytics: load average $(load_average)" >&2
