#!/usr/bin/env bash
# The connect/disconnect benchmark: one dvr-cli process connects to dvr-emulator and disconnects
# again CYCLES times with one session and one picture path (as a window whose user presses Connect
# and Disconnect), and prints open file descriptors, threads and resident memory every EVERY
# cycles. The figures should stay flat. Prints figures; never fails on a figure.
#
#   bench/cycles.sh BUILD_DIR                      1000 cycles of 16 channels, figures every 100
#   CYCLES=200 EVERY=20 CHANNELS=4 bench/cycles.sh build
set -euo pipefail
build=${1:-build}
cycles=${CYCLES:-1000}
every=${EVERY:-100}
channels=${CHANNELS:-16}
root=$(cd "$(dirname "$0")/.." && pwd)
case $build in /*) dir=$build ;; *) dir=$root/$build ;; esac
emulator="$dir/emulator/dvr-emulator"
cli="$dir/src/cli/dvr-cli"
work=$(mktemp -d)
emu_pid=
cleanup() {
  [ -n "$emu_pid" ] && kill -INT "$emu_pid" 2>/dev/null && wait "$emu_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$emulator" --port 0 --channels "$channels" >"$work/emu.out" 2>"$work/emu.err" &
emu_pid=$!
for _ in $(seq 1 300); do
  grep -q 'listening on' "$work/emu.out" 2>/dev/null && break
  sleep 0.1
done
port=$(sed -n 's/.*listening on .*:\([0-9]*\)$/\1/p' "$work/emu.out")

echo "machine: $(nproc) cores, $(uname -r); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== $cycles connect/disconnect cycles, $channels channels, one process"
start=$(date +%s.%N)
status=0
"$cli" cycles "127.0.0.1:$port" --count "$cycles" --every "$every" 2>/dev/null |
  sed 's/^/  /' || status=$?
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v n="$cycles" \
  'BEGIN { printf "  %.1f s in all, %.0f ms per cycle\n", e - s, (e - s) / n * 1000 }'
[ "$status" -eq 0 ] || echo "  some cycles did not reach video (dvr-cli exit status $status)"
