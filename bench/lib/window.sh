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
