# Sourced by the benchmarks that open windows (bench/*.sh runs them; this folder is not one of
# them): where the build is, the programs and tools a benchmark needs, and the one way a window
# is started for a measurement: on a virtual X server of its own with its own session bus, without
# the test settings for the compositor, as the user's machine runs it.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${BUILD_DIR:-build}"
[[ "$build_dir" = /* ]] || build_dir="$root/$build_dir"

# Ends the benchmark NAME when one of the programs after it was not built.
require_built() {
  local name="$1" program
  shift
  for program in "$@"; do
    [[ -x "$program" ]] || { echo "$name: $program was not built" >&2; exit 1; }
  done
}

# Installs what is missing when one of the tools is not on the path.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || "$root/scripts/setup"
  done
}

# Runs a command on a virtual screen of SIZE (WIDTHxHEIGHT). Variables set before the call reach
# the command.
run_in_window() {
  local size="$1"
  shift
  env -u WEBKIT_DISABLE_COMPOSITING_MODE NO_AT_BRIDGE=1 GTK_A11Y=none \
    xvfb-run -a -s "-screen 0 ${size}x24 -nolisten tcp" dbus-run-session -- "$@"
}

# The machine's load average (1, 5 and 15 minutes), written beside the figures it colours.
load_average() { cut -d' ' -f1-3 /proc/loadavg; }

# Waits for the probe's "first screen painted" line in the file OUT while the process WATCH runs,
# asking TRIES times every INTERVAL seconds. Sets probe_ms (the paint's time on the program's own
# clock) and probe_pid (the program's process); fails with both empty when no line came.
await_first_screen() {
  local out="$1" watch="$2" tries="$3" interval="$4" line="" i
  probe_ms="" probe_pid=""
  for ((i = 0; i < tries; i++)); do
    line="$(grep -m1 '^probe: first screen painted' "$out" || true)"
    [[ -n "$line" ]] && break
    kill -0 "$watch" 2>/dev/null || break
    sleep "$interval"
  done
  [[ -n "$line" ]] || return 1
  probe_ms="$(sed -E 's/^probe: first screen painted ([0-9.]+) ms.*/\1/' <<<"$line")"
  probe_pid="$(sed -E 's/.*, pid ([0-9]+).*/\1/' <<<"$line")"
}
