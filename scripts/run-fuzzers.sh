#!/usr/bin/env bash
# Runs every libFuzzer binary in a folder for a few seconds each, seeded from fuzz/corpus/<name>,
# and prints how many inputs each ran and how fast. With KEEP_CORPUS=DIR the corpus each target
# grows is kept in DIR/<name> and seeds the next run. With FUZZ_RUNS=N a target stops after N
# inputs (or the seconds, whichever comes first); ONLY="a b" runs just those targets (by name).
set -euo pipefail
dir=$1
seconds=${2:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
keep=${KEEP_CORPUS:-}
runs=${FUZZ_RUNS:--1}
only=${ONLY:-}
status=0
for fuzzer in "$dir"/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  if [ -n "$only" ] && [[ " $only " != *" $name "* ]]; then continue; fi
  if [ -n "$keep" ]; then
    work="$keep/$name"
    mkdir -p "$work"
  else
    work=$(mktemp -d)
  fi
  if [ -d "$root/fuzz/corpus/$name" ]; then cp -r "$root/fuzz/corpus/$name/." "$work/"; fi
  log=$(mktemp)
  echo "== $name for ${seconds}s"
  # CPU seconds as well as wall time: on a shared machine the wall-clock rate says little.
  TIMEFORMAT='%U %S'
  if ! { time "$fuzzer" -max_total_time="$seconds" -runs="$runs" -print_final_stats=1 "$work" >"$log" 2>&1; } \
    2>"$log.cpu"; then
    tail -n 60 "$log"
    status=1
  else
    awk -v cpu="$(cat "$log.cpu")" '
      /stat::number_of_executed_units/ { runs = $2 }
      /stat::average_exec_per_sec/ { rate = $2 }
      /stat::peak_rss_mb/ { rss = $2 }
      END {
        split(cpu, t, " "); used = t[1] + t[2]
        printf "  %d inputs, %d per second (%d per CPU second), peak RSS %d MB, clean\n",
               runs, rate, (used > 0 ? runs / used : 0), rss
      }' "$log"
  fi
  rm -f "$log.cpu"
  [ -n "$keep" ] || rm -rf "$work"
  rm -f "$log"
done
exit $status
