#!/usr/bin/env bash
# The window's start-up: process start to the first frame painted after the page loaded, and the
# resident memory of the program with its web processes 1.5 s after that. Median of three runs on
# a virtual X server, each with a fresh data folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-build}"
[[ "$build_dir" = /* ]] || build_dir="$root/$build_dir"
app="$build_dir/pelmor"
[[ -x "$app" ]] || { echo "shell_startup: $app was not built" >&2; exit 1; }

runs=3
paint=()
memory=()
for ((i = 0; i < runs; i++)); do
  data="$(mktemp -d)"
  out="$(PELMOR_DATA_DIR="$data" PELMOR_BENCH_PROBE=1 timeout 60 \
    "$root/tests/e2e/run_under_xvfb" "$app" 2>&1 >/dev/null || true)"
  rm -rf "$data"
  paint+=("$(awk '/^BENCH shell_start_to_first_paint /{print $3}' <<<"$out")")
  memory+=("$(awk '/^BENCH shell_resident_memory_after_load /{print $3}' <<<"$out")")
done
median() { printf '%s\n' "$@" | grep -v '^$' | sort -n | awk '{a[NR]=$1} END{if (NR) print a[int((NR+1)/2)]}'; }
p="$(median "${paint[@]}")"
m="$(median "${memory[@]}")"
[[ -n "$p" && -n "$m" ]] || { echo "shell_startup: the program reported no measurement" >&2; exit 1; }
echo "BENCH shell_start_to_first_paint $p ms"
echo "BENCH shell_resident_memory_after_load $m MiB"
