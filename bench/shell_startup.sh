#!/usr/bin/env bash
# The window's start-up and memory beside the platform's floor, measured in the same run.
#
# Three programs, each started RUNS times (interleaved, so a load change on the machine touches
# all of them alike) on a fresh virtual X server with a fresh data folder and no test settings:
#   - the application, until the first window frame painted after the page shows its first
#     screen (the login form's key field);
#   - the floor: a minimal WebKitGTK 4.1 program (bench/webkit_floor.cpp) showing about:blank,
#     with the application's platform choices, until its first frame after the page drew;
#   - the same minimal program with WebKit's and GTK's defaults, for what those choices save.
# PELMOR_BENCH_BEFORE may name another build of the application (an earlier commit's, say): it is
# started in the same runs and reported as shell_before_*, so that a change is measured against
# what it replaces under the same load.
# Times count from the kernel's start of the process; each figure is the least of the runs (the
# run the machine's other load disturbed least). Memory is read 1.5 s after that frame from
# /proc/PID/smaps_rollup of the program (ui), its WebKitWebProcess (web) and its
# WebKitNetworkProcess (network): resident (RSS), proportional (PSS) and private (clean + dirty)
# set; each figure is the median of the runs.
set -euo pipefail
source "$(dirname "$0")/lib/window.sh"
app="$build_dir/pelmor"
floor="$build_dir/bench/pelmor_webkit_floor"
runs="${PELMOR_BENCH_RUNS:-5}"
before="${PELMOR_BENCH_BEFORE:-}"
keys=(app floor defaults)
[[ -z "$before" ]] || keys+=(before)
first_screen='form input[type=password]'
require_built shell_startup "$app" "$floor" ${before:+"$before"}
require_tools xvfb-run dbus-run-session

# The process and its descendants, one pid a line.
descendants() {
  ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END { tree[root] = 1; grew = 1
          while (grew) { grew = 0
            for (p in parent) if (!(p in tree) && (parent[p] in tree)) { tree[p] = 1; grew = 1 } }
          for (p in tree) print p }'
}

# "ROLE RSS PSS PRIVATE" in KiB for each process of the tree of $1.
memory_of_tree() {
  local pid comm role
  while read -r pid; do
    comm="$(cat "/proc/$pid/comm" 2>/dev/null || true)"
    case "$comm" in
      WebKitWebProces*) role=web ;;
      WebKitNetworkPr*) role=network ;;
      *) [[ "$pid" == "$1" ]] && role=ui || role=other ;;
    esac
    awk -v role="$role" '/^Rss:/{r=$2} /^Pss:/{p=$2} /^Private_(Clean|Dirty):/{v+=$2}
                         END{if (r != "") print role, r, p, v}' "/proc/$pid/smaps_rollup" 2>/dev/null || true
  done < <(descendants "$1")
}

# One run of a program; prints "MS ui_rss ui_pss ui_private web_... network_... other_..." (KiB),
# or nothing when the program reported nothing within a minute.
run_once() {
  local out data wrapper line ms pid
  out="$(mktemp)"
  data="$(mktemp -d)"
  PELMOR_DATA_DIR="$data" PELMOR_BENCH_PROBE="$first_screen" PELMOR_BENCH_HOLD_MS=5000 \
    run_in_window 2560x1440 "$@" >/dev/null 2>"$out" &
  wrapper=$!
  for ((i = 0; i < 600; i++)); do
    line="$(grep -m1 '^probe: first screen painted' "$out" || true)"
    [[ -n "$line" ]] && break
    kill -0 "$wrapper" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -n "$line" ]]; then
    ms="$(sed -E 's/^probe: first screen painted ([0-9.]+) ms.*/\1/' <<<"$line")"
    pid="$(sed -E 's/.*, pid ([0-9]+).*/\1/' <<<"$line")"
    sleep 1.5
    memory_of_tree "$pid" | awk -v ms="$ms" '
      { rss[$1] += $2; pss[$1] += $3; priv[$1] += $4 }
      END { printf "%s", ms
            n = split("ui web network other", roles, " ")
            for (k = 1; k <= n; k++) printf " %d %d %d", rss[roles[k]], pss[roles[k]], priv[roles[k]]
            printf "\n" }'
  else
    echo "shell_startup: no measurement from $*:" >&2
    tail -n 5 "$out" >&2
  fi
  wait "$wrapper" 2>/dev/null || true
  rm -rf "$data" "$out"
}

declare -A results=()
for ((r = 0; r < runs; r++)); do
  results[floor]+="$(run_once "$floor")"$'\n'
  results[defaults]+="$(run_once "$floor" --defaults)"$'\n'
  results[app]+="$(run_once "$app")"$'\n'
  [[ -z "$before" ]] || results[before]+="$(run_once "$before")"$'\n'
done

# Column $2 of the runs of $1: the least (times) or the median (memory).
least() { grep -v '^$' <<<"${results[$1]}" | awk -v c="$2" '{print $c}' | sort -n | head -n 1; }
median() { grep -v '^$' <<<"${results[$1]}" | awk -v c="$2" '{print $c}' | sort -n |
           awk '{a[NR]=$1} END{if (NR) print a[int((NR+1)/2)]}'; }
mib() { awk -v k="$1" 'BEGIN{printf "%.1f", k / 1024}'; }

for key in "${keys[@]}"; do
  [[ -n "$(least "$key" 1)" ]] || { echo "shell_startup: $key reported no measurement" >&2; exit 1; }
done

declare -A name=([app]=shell [floor]=webkit_floor [defaults]=webkit_floor_defaults [before]=shell_before)
declare -A paint=()
for key in "${keys[@]}"; do
  paint[$key]="$(least "$key" 1)"
  echo "BENCH ${name[$key]}_first_paint ${paint[$key]} ms"
done
for key in app before; do
  [[ -n "${paint[$key]:-}" ]] || continue
  awk -v n="${name[$key]}" -v a="${paint[$key]}" -v f="${paint[floor]}" \
    'BEGIN{printf "BENCH %s_first_paint_vs_floor %.2f x (%.1f vs %.1f ms, gap %.1f ms)\n", n, a / f, a, f, a - f}'
done

# Memory columns: ui 2-4, web 5-7, network 8-10, other 11-13 (rss, pss, private).
declare -A total=()
for key in "${keys[@]}"; do
  for measure in rss pss private; do
    case "$measure" in rss) o=0 ;; pss) o=1 ;; private) o=2 ;; esac
    ui="$(median "$key" $((2 + o)))"; web="$(median "$key" $((5 + o)))"
    network="$(median "$key" $((8 + o)))"; other="$(median "$key" $((11 + o)))"
    total[$key.$measure]=$((ui + web + network + other))
    extra=""
    ((other > 0)) && extra=" + other $(mib "$other")"
    echo "BENCH ${name[$key]}_memory_$measure $(mib "${total[$key.$measure]}") MiB" \
         "(ui $(mib "$ui") + web $(mib "$web") + network $(mib "$network")$extra)"
  done
done
for measure in rss pss private; do
  [[ -z "$before" ]] || awk -v a="${total[before.$measure]}" -v f="${total[floor.$measure]}" -v m="$measure" \
    'BEGIN{printf "BENCH shell_before_memory_%s_vs_floor %.2f x (%.1f vs %.1f MiB, gap %.1f MiB)\n", m, a / f, a / 1024, f / 1024, (a - f) / 1024}'
  awk -v a="${total[app.$measure]}" -v f="${total[floor.$measure]}" -v m="$measure" \
    'BEGIN{printf "BENCH shell_memory_%s_vs_floor %.2f x (%.1f vs %.1f MiB, gap %.1f MiB)\n", m, a / f, a / 1024, f / 1024, (a - f) / 1024}'
done
