#!/usr/bin/env bash
# `make run` on a built tree with nothing changed: the time from the command to the login form's
# first painted frame, and how much of it passes before the program's main begins (make's own
# steps: the install, configure, front-end and build checks, in a headless session the virtual
# X server, and the program's loading). Measured twice, interleaved, RUNS times each (PELMOR_BENCH_RUNS, default 3):
#   - as a user with a display meets it: a virtual X server is up before the command, and its
#     DISPLAY is set, so `make run` opens the window on it;
#   - headless (no DISPLAY): `make run` starts the virtual X server itself.
# Each figure is the median of the runs. The tree must be built (`make build`) first.
set -euo pipefail
source "$(dirname "$0")/lib/window.sh"
require_built make_run "$build_dir/pelmor"
require_tools Xvfb
runs="${PELMOR_BENCH_RUNS:-3}"
first_screen='form input[type=password]'
ticks="$(getconf CLK_TCK)"
work="$(mktemp -d)"
display_pid=""
# Whether a process of the runs is still there, found by the data folder in its environment: the
# program's web and network processes end a moment after it and may still be writing there, and
# the session bus that GLib starts for a program without one ends only with its display.
runs_alive() { grep -qsz -- "^PELMOR_DATA_DIR=$work/" /proc/[0-9]*/environ; }
cleanup() {
  if [[ -n "$display_pid" ]]; then
    kill "$display_pid" 2>/dev/null || true
    wait "$display_pid" 2>/dev/null || true
  fi
  for ((i = 0; i < 200; i++)); do runs_alive || break; sleep 0.05; done
  rm -rf "$work" 2>/dev/null || echo "make_run: $work was left behind: a process of the runs still writes there" >&2
}
trap cleanup EXIT

uptime_ms() { awk '{printf "%.0f", $1 * 1000}' /proc/uptime; }

# One `make run`; appends "TOTAL_MS STEPS_MS" to $work/$1, the environment of the run after it.
# The steps end where the program's main begins (its process may be the one that scripts/run
# replaced with it). Each run starts without a data folder and leaves its own behind, removed at
# the end once no process of the runs is left to write there.
run_once() {
  local kind="$1" out ms main_ms pid start_ms begin_ms
  shift
  out="$work/stderr"
  begin_ms="$(uptime_ms)"
  env "$@" NO_AT_BRIDGE=1 GTK_A11Y=none PELMOR_DATA_DIR="$work/data.$kind" PELMOR_BENCH_PROBE="$first_screen" \
    PELMOR_BENCH_HOLD_MS=2000 make -s -C "$root" run BUILD_DIR="$build_dir" >/dev/null 2>"$out" &
  local make_pid=$!
  if await_first_screen "$out" "$make_pid" 1200 0.05; then
    ms="$probe_ms"
    pid="$probe_pid"
    main_ms="$(sed -nE 's/^probe: page main ([0-9.]+) ms$/\1/p' "$out")"
    start_ms="$(awk -v t="$ticks" '{ sub(/.*\) /, ""); split($0, f, " "); printf "%.0f", f[20] * 1000 / t }' \
                "/proc/$pid/stat" 2>/dev/null || true)"
    [[ -n "$start_ms" ]] && awk -v b="$begin_ms" -v s="$start_ms" -v m="$ms" -v main="${main_ms:-0}" \
      'BEGIN{printf "%.0f %.0f\n", s + m - b, s + main - b}' >>"$work/$kind"
  else
    echo "make_run: no window from make run:" >&2
    tail -n 5 "$out" >&2
  fi
  wait "$make_pid" 2>/dev/null || true
}

# The display a user would have: a virtual X server of its own, up before the runs.
Xvfb -displayfd 3 -nolisten tcp -screen 0 2560x1440x24 3>"$work/display" 2>/dev/null &
display_pid=$!
for ((i = 0; i < 100; i++)); do [[ -s "$work/display" ]] && break; sleep 0.05; done
display=":$(tr -d '\n' <"$work/display")"

echo "make_run: load average $(load_average) at the start" >&2
# Run -1 of each is not counted: the first `make run` may find something to do.
for ((r = -1; r < runs; r++)); do
  run_once "display.$r" DISPLAY="$display"
  run_once "headless.$r" -u DISPLAY -u WAYLAND_DISPLAY
done
echo "make_run: load average $(load_average) at the end" >&2

median() { sort -n | awk '{a[NR]=$1} END{if (NR) print (NR % 2 ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2)}'; }
for kind in display headless; do
  files=()
  for ((r = 0; r < runs; r++)); do [[ -f "$work/$kind.$r" ]] && files+=("$work/$kind.$r"); done
  ((${#files[@]})) || { echo "make_run: no $kind measurement" >&2; exit 1; }
  total="$(cat "${files[@]}" | awk '{print $1}' | median)"
  steps="$(cat "${files[@]}" | awk '{print $2}' | median)"
  name=make_run_to_window
  [[ "$kind" == display ]] || name=make_run_headless_to_window
  echo "BENCH $name $total ms (before the program's main $steps ms)"
done
