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
# Each run starts the programs in another order (rotated, and every other run reversed), so that
# no program always follows the same one or always starts a run; a first round that is not
# counted warms the caches. Times count from the kernel's start of the process; each figure is
# the median of the runs, and a gap to the floor is the median of the gaps within a run (both
# programs under the same load). PELMOR_BENCH_RUNS sets the number of runs (default 10).
# PELMOR_BENCH_PROFILE=1 also writes to standard error where the time goes, for each program:
# the median time of each step of its start (main, the view made, the load's events, each kind of
# file asked for and served, the page's marks: its script started, the first render begun and
# committed, the next animation frames; the window's frame) and of the time from the step before.
# The machine's load average is written there too.
# Memory is read 1.5 s after that frame from /proc/PID/smaps of the program (ui), its
# WebKitWebProcess (web) and its WebKitNetworkProcess (network): resident (RSS), proportional (PSS)
# and private set; each figure is the median of the runs. Private leaves out the clean pages of the
# platform's files (shared libraries, and whatever lies under /usr and /lib, fonts among them):
# the kernel counts such a page as private only while no other process maps it, so the same start
# showed 35-55 MiB more with no other WebKit program running on the machine than beside one. They
# are written to standard error apart, as "library pages private at the time".
set -euo pipefail
source "$(dirname "$0")/lib/window.sh"
app="$build_dir/pelmor"
floor="$build_dir/bench/pelmor_webkit_floor"
runs="${PELMOR_BENCH_RUNS:-10}"
profile="${PELMOR_BENCH_PROFILE:-}"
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

# "ROLE RSS PSS PRIVATE LIBRARY" in KiB for each process of the tree of $1 (LIBRARY: the clean
# pages of the platform's files that no other process mapped at the time).
memory_of_tree() {
  local pid comm role
  while read -r pid; do
    comm="$(cat "/proc/$pid/comm" 2>/dev/null || true)"
    case "$comm" in
      WebKitWebProces*) role=web ;;
      WebKitNetworkPr*) role=network ;;
      *) [[ "$pid" == "$1" ]] && role=ui || role=other ;;
    esac
    awk -v role="$role" '
      /^[0-9a-f]+-[0-9a-f]+ / { platform = ($6 ~ /^\/(usr|lib)\// || $6 ~ /\.so(\.[0-9]+)*$/) }
      /^Rss:/ { r += $2 } /^Pss:/ { p += $2 } /^Private_Dirty:/ { v += $2 }
      /^Private_Clean:/ { if (platform) l += $2; else v += $2 }
      END { if (r != "") print role, r, p, v, l + 0 }' "/proc/$pid/smaps" 2>/dev/null || true
  done < <(descendants "$1")
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One run of a program as run $1 of key $2; appends "RUN MS ui_rss ui_pss ui_private web_...
# network_... other_... ui_library web_... network_... other_..." (KiB) to $work/runs.KEY and
# "RUN NAME MS" per timeline step to $work/steps.KEY, or nothing when the program reported nothing
# within a minute.
run_once() {
  local run="$1" key="$2" out data wrapper ms pid
  shift 2
  out="$(mktemp)"
  data="$(mktemp -d)"
  PELMOR_DATA_DIR="$data" PELMOR_BENCH_PROBE="$first_screen" PELMOR_BENCH_HOLD_MS=4000 \
    run_in_window 2560x1440 "$@" >/dev/null 2>"$out" &
  wrapper=$!
  if await_first_screen "$out" "$wrapper" 600 0.1; then
    ms="$probe_ms"
    pid="$probe_pid"
    sleep 1.5
    if ((run >= 0)); then
      memory_of_tree "$pid" | awk -v run="$run" -v ms="$ms" '
      { rss[$1] += $2; pss[$1] += $3; priv[$1] += $4; lib[$1] += $5 }
      END { printf "%s %s", run, ms
            n = split("ui web network other", roles, " ")
            for (k = 1; k <= n; k++) printf " %d %d %d", rss[roles[k]], pss[roles[k]], priv[roles[k]]
            for (k = 1; k <= n; k++) printf " %d", lib[roles[k]]
            printf "\n" }' >>"$work/runs.$key"
      awk -v run="$run" -v ms="$ms" '
        /^probe: page [a-z0-9-]+ -?[0-9.]+ ms$/ { print run, $3, $4 }
        END { print run, "painted", ms }' "$out" >>"$work/steps.$key"
    fi
  else
    echo "shell_startup: no measurement from $*:" >&2
    tail -n 5 "$out" >&2
  fi
  wait "$wrapper" 2>/dev/null || true
  rm -rf "$data" "$out"
}

declare -A command=([app]="$app" [floor]="$floor" [defaults]="$floor --defaults" [before]="$before")
echo "shell_startup: load average $(load_average) at the start" >&2
# Run -1 warms the caches and is not counted.
for ((r = -1; r < runs; r++)); do
  n=${#keys[@]}
  order=()
  for ((k = 0; k < n; k++)); do order+=("${keys[$(((k + (r + 1) / 2) % n))]}"); done
  if (((r + 2) % 2)); then
    reversed=()
    for ((k = n - 1; k >= 0; k--)); do reversed+=("${order[$k]}"); done
    order=("${reversed[@]}")
  fi
  for key in "${order[@]}"; do
    # shellcheck disable=SC2086 # the floor's command carries its option
    run_once "$r" "$key" ${command[$key]}
  done
done
echo "shell_startup: load average $(load_average) at the end" >&2

# Column $2 (counting the run as column 1) of the runs of $1: the median.
median() { [[ -f "$work/runs.$1" ]] && awk -v c="$2" '{print $c}' "$work/runs.$1" | sort -n |
           awk '{a[NR]=$1} END{if (NR) print (NR % 2 ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2)}'; }
# The gaps of $1's runs to the floor's runs of the same round, "GAP" per round that both completed.
paired_gaps() {
  awk 'NR == FNR { floor[$1] = $2; next } ($1 in floor) { printf "%.1f\n", $2 - floor[$1] }' \
    "$work/runs.floor" "$work/runs.$1"
}
median_kib() { printf '%.0f' "$(median "$1" "$2")"; }
median_of_lines() { sort -n | awk '{a[NR]=$1} END{if (NR) print (NR % 2 ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2)}'; }
mib() { awk -v k="$1" 'BEGIN{printf "%.1f", k / 1024}'; }

for key in "${keys[@]}"; do
  [[ -n "$(median "$key" 2)" ]] || { echo "shell_startup: $key reported no measurement" >&2; exit 1; }
done

declare -A name=([app]=shell [floor]=webkit_floor [defaults]=webkit_floor_defaults [before]=shell_before)
declare -A paint=()
for key in "${keys[@]}"; do
  paint[$key]="$(median "$key" 2)"
  echo "BENCH ${name[$key]}_first_paint ${paint[$key]} ms"
done
for key in before app; do
  [[ -n "${paint[$key]:-}" ]] || continue
  gaps="$(paired_gaps "$key")"
  echo "shell_startup: ${name[$key]} gaps to the floor by run:" $gaps "ms" >&2
  awk -v n="${name[$key]}" -v a="${paint[$key]}" -v f="${paint[floor]}" -v g="$(median_of_lines <<<"$gaps")" \
    'BEGIN{printf "BENCH %s_first_paint_vs_floor %.2f x (%.1f vs %.1f ms, gap %.1f ms)\n", n, a / f, a, f, g}'
done

# Where the time goes: each step's median time since the process started, and its own time: the
# median, over the runs, of the time from the step before it (steps in the order of their medians).
timeline() {
  awk '
    function median(list, n,    i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (list[j] < list[i]) { t = list[i]; list[i] = list[j]; list[j] = t }
      return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
    }
    { if (!($2 in count)) names[++steps] = $2; count[$2]++; at[$1, $2] = $3 + 0; run[$1] = 1 }
    END {
      for (i = 1; i <= steps; i++) {
        n = 0; for (r in run) if ((r, names[i]) in at) list[++n] = at[r, names[i]]
        middle[names[i]] = median(list, n)
      }
      for (i = 1; i <= steps; i++) for (j = i + 1; j <= steps; j++)
        if (middle[names[j]] < middle[names[i]]) { t = names[i]; names[i] = names[j]; names[j] = t }
      for (i = 1; i <= steps; i++) {
        own = middle[names[i]]
        if (i > 1) {
          n = 0; for (r in run) if (((r, names[i]) in at) && ((r, names[i - 1]) in at)) list[++n] = at[r, names[i]] - at[r, names[i - 1]]
          own = n ? median(list, n) : 0
        }
        printf "  %-24s %8.1f ms %+8.1f ms\n", names[i], middle[names[i]], own
      }
    }' "$1"
}
if [[ -n "$profile" ]]; then
  for key in "${keys[@]}"; do
    [[ -f "$work/steps.$key" ]] || continue
    echo "shell_startup: ${name[$key]} timeline (median ms since the process started; median time from the step above)" >&2
    timeline "$work/steps.$key" >&2
  done
fi

# Memory columns: ui 3-5, web 6-8, network 9-11, other 12-14 (rss, pss, private), then the
# library pages of ui, web, network and other in 15-18, in whole KiB.
declare -A total=()
for key in "${keys[@]}"; do
  library=0
  for c in 15 16 17 18; do library=$((library + $(median_kib "$key" "$c"))); done
  echo "shell_startup: ${name[$key]} library pages private at the time $(mib "$library") MiB" \
       "(left out of private)" >&2
  for measure in rss pss private; do
    case "$measure" in rss) o=0 ;; pss) o=1 ;; private) o=2 ;; esac
    ui="$(median_kib "$key" $((3 + o)))"; web="$(median_kib "$key" $((6 + o)))"
    network="$(median_kib "$key" $((9 + o)))"; other="$(median_kib "$key" $((12 + o)))"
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
