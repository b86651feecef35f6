#!/usr/bin/env bash
# The wall benchmark: four dvr-emulators, each streaming 16 channels of one H.264 file (704x480 at
# 30 fps), in one 8x8 wall of 64 cells. Measured twice: headless with `dvr-cli wall` (per cell
# pictures per second, longest gap, latency; CPU per frame against the ffmpeg tool's single-thread
# decode of the same file) and as the real window, `dvr-client --wall NAME --fullscreen` on an
# Xvfb screen of 1920x1080 (CPU per frame sent, resident memory at the start and the end). Then
# one of the four recorders goes down and comes back RESTARTS times while the headless wall runs:
# the other three keep streaming, the restarted one comes back each time. Prints figures; never
# fails on a figure.
#
#   bench/wall.sh BUILD_DIR                      60 s per measurement, 10 restarts
#   SECONDS_PER_RUN=20 RESTARTS=3 bench/wall.sh build
#   HEADLESS=0 WINDOW_SECONDS=600 RESTARTS=0 bench/wall.sh build    ten minutes of the window alone
set -euo pipefail
build=${1:-build}
seconds=${SECONDS_PER_RUN:-60}
window_seconds=${WINDOW_SECONDS:-$seconds}
headless=${HEADLESS:-1}
restarts=${RESTARTS:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
case $build in /*) dir=$build ;; *) dir=$root/$build ;; esac
emulator="$dir/emulator/dvr-emulator"
cli="$dir/src/cli/dvr-cli"
client="$dir/src/dvr-client"
work=$(mktemp -d)
emu_pids=()
ports=()
xvfb_pid=
cleanup() {
  for p in "${emu_pids[@]}"; do kill -INT "$p" 2>/dev/null || true; done
  for p in "${emu_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

stream="$work/stream.h264"
ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=704x480:rate=30" -t 10 -pix_fmt yuv420p \
  -c:v libx264 -preset veryfast -tune zerolatency -threads 1 -b:v 1500k -g 30 \
  -x264-params "sliced-threads=0:slices=1:scenecut=0" -bsf:v "filter_units=remove_types=6|9" \
  -f h264 "$stream"
ffmpeg -hide_banner -threads 1 -benchmark -f h264 -i "$stream" -f null - >"$work/ref.log" 2>&1
ref=$(awk '/bench: utime=/ { sub(/.*utime=/, ""); sub(/s.*/, ""); u = $0 }
           /frame=/ { f = $0; sub(/.*frame= */, "", f); sub(/ .*/, "", f) }
           END { printf "%.6f", u / f }' "$work/ref.log")

start_emulator() { # index [more options]
  local i=$1
  shift
  "$emulator" --port "${ports[$i]:-0}" --channels 16 --width 704 --height 480 --fps 30 \
    --file "$stream" "$@" >"$work/emu$i.out" 2>"$work/emu$i.err" &
  emu_pids[$i]=$!
  for _ in $(seq 1 300); do
    grep -q 'listening on' "$work/emu$i.out" 2>/dev/null && break
    sleep 0.1
  done
  ports[$i]=$(sed -n 's/.*listening on .*:\([0-9]*\)$/\1/p' "$work/emu$i.out" | tail -1)
}
for i in 0 1 2 3; do start_emulator "$i"; done

# The site list (with the password in its own column, as older files keep it: no keyring needed)
# and the walls file, in a home of their own.
home="$work/home"
data="$home/.local/share/dvr-client"
mkdir -p "$data"
/usr/bin/python3 - "$data" "${ports[@]}" <<'PY'
import json, sys
data, ports = sys.argv[1], sys.argv[2:]
cols = [[""] * 100 for _ in range(5)]
for r, p in enumerate(ports):
    cols[0][r], cols[1][r], cols[2][r], cols[3][r], cols[4][r] = f"R{r + 1}", "127.0.0.1", p, "admin", "1111"
text = "\r\n".join("\t".join(c) for c in cols).encode()
key = 0x5A3C9E71
open(f"{data}/siteEntry.ndi", "wb").write(bytes(b ^ ((key >> (8 * (n % 4))) & 0xFF) for n, b in enumerate(text)))
cells = [{"cell": r * 16 + ch, "channel": ch,
          "recorder": {"address": "127.0.0.1", "id": "admin", "port": int(p)}}
         for r, p in enumerate(ports) for ch in range(16)]
wall = {"name": "Bench", "form": "8x8", "fullScreen": True, "screen": 0, "cells": cells}
json.dump({"version": 1, "walls": [wall]}, open(f"{data}/walls.json", "w"))
PY

cpu_of() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$1/stat"; }
rss_of() { awk '/VmRSS/ { print $2 }' "/proc/$1/status"; }

echo "wall of 4 recorders x 16 channels of 704x480 at 30 fps, 8x8 cells; $seconds s per run"
echo "ffmpeg single-thread decode: $(awk -v r="$ref" 'BEGIN { printf "%.3f", r * 1000 }') ms per frame; load $(cut -d' ' -f1-3 /proc/loadavg)"

if [ "$headless" = 1 ]; then
# Headless.
HOME=$home XDG_DATA_HOME=$home/.local/share DVR_PASSWORD=1111 \
  "$cli" wall Bench --seconds "$seconds" --json >"$work/headless.json" 2>"$work/headless.err" &
cli_pid=$!
sleep 1
wait "$cli_pid" || true
/usr/bin/python3 - "$work/headless.json" "$ref" "$seconds" <<'PY'
import json, sys
d = json.load(open(sys.argv[1])); ref = float(sys.argv[2]); secs = float(sys.argv[3])
cells = d["cells"]
pps = [c["pictures_per_second"] for c in cells]
gaps = [c["longest_gap_ms"] for c in cells]
p50 = max(c.get("latency_p50_ms", 0) for c in cells); p99 = max(c.get("latency_p99_ms", 0) for c in cells)
print("headless (dvr-cli wall)")
print(f"  cells with pictures:          {sum(1 for p in pps if p > 0)} of {len(cells)}")
print(f"  pictures per second per cell: mean {sum(pps) / len(pps):.1f}, lowest {min(pps):.1f}, highest {max(pps):.1f}")
print(f"  longest gap in any cell:      {max(gaps)} ms")
print(f"  latency p50 / p99 (worst):    {p50} / {p99} ms")
PY
echo "  (CPU: see the window run; dvr-cli's own CPU is printed by 'stats' per channel)"
fi

# The window, full screen.
rm -f "$work/display"
Xvfb -screen 0 1920x1080x24 -nolisten tcp -displayfd 3 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -1 "$work/display")"
HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config DISPLAY=$display \
  QT_QPA_PLATFORM=xcb "$client" --wall Bench --fullscreen --stats-file "$work/window.json" \
  --stats-interval 2 --stats-warmup 5 >"$work/client.log" 2>&1 &
client_pid=$!
sleep 5
c0=$(cpu_of "$client_pid"); x0=$(cpu_of "$xvfb_pid"); r0=$(rss_of "$client_pid")
sleep "$window_seconds"
c1=$(cpu_of "$client_pid"); x1=$(cpu_of "$xvfb_pid"); r1=$(rss_of "$client_pid")
kill -TERM "$client_pid" 2>/dev/null || true
wait "$client_pid" 2>/dev/null || true
awk -v c0="$c0" -v c1="$c1" -v x0="$x0" -v x1="$x1" -v s="$window_seconds" -v ref="$ref" \
    -v r0="$r0" -v r1="$r1" 'BEGIN {
  frames = 64 * 30 * s
  printf "window (dvr-client --wall, full screen 1920x1080)\n"
  printf "  client CPU: %.2f cores; per frame sent: %.3f ms (%.2f x the decode)\n", (c1 - c0) / s, (c1 - c0) / frames * 1000, (c1 - c0) / frames / ref
  printf "  X server CPU: %.2f cores\n", (x1 - x0) / s
  printf "  resident memory: %d KiB after 5 s, %d KiB after %d s more\n", r0, r1, s
}'

if [ -s "$work/window.json" ]; then
  /usr/bin/python3 - "$work/window.json" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
cells = d["cells"]
pps = [c["pictures_per_second"] for c in cells]
sel = [c for c in cells if c["cell"] == d["selected_cell"]]
print(f"  painted, over {d['seconds']} s (the window's own figures, per cell):")
print(f"    cells with pictures:          {sum(1 for p in pps if p > 0)} of {len(cells)}")
print(f"    pictures per second per cell: mean {sum(pps) / len(pps):.1f}, lowest {min(pps):.1f}, highest {max(pps):.1f}")
print(f"    longest gap in any cell:      {max(c['longest_gap_ms'] for c in cells):.0f} ms")
print(f"    latency p50 / p99 (worst):    {max(c['latency_p50_ms'] for c in cells):.0f} / {max(c['latency_p99_ms'] for c in cells):.0f} ms")
if "input_delay_p99_ms" in d:
    print(f"    input waits (event loop) p50 / p99 / max: {d['input_delay_p50_ms']:.0f} / {d['input_delay_p99_ms']:.0f} / {d['input_delay_max_ms']:.0f} ms, before one paint")
if sel:
    print(f"    selected cell {sel[0]['cell']}: {sel[0]['pictures_per_second']:.1f} pictures a second, longest gap {sel[0]['longest_gap_ms']:.0f} ms")
PY
fi

# Restarts of one recorder while the headless wall runs.
if [ "$restarts" -gt 0 ]; then
  run=$(( restarts * 6 + 10 ))
  HOME=$home XDG_DATA_HOME=$home/.local/share DVR_PASSWORD=1111 \
    "$cli" wall Bench --seconds "$run" --json >"$work/restarts.json" 2>/dev/null &
  cli_pid=$!
  sleep 5
  proc_figures() { # descriptors threads rss_kb of the running dvr-cli
    echo "$(ls /proc/$cli_pid/fd 2>/dev/null | wc -l) $(awk '/Threads/ { print $2 }' /proc/$cli_pid/status) $(rss_of "$cli_pid")"
  }
  read -r fd0 th0 rss0 <<<"$(proc_figures)"
  for _ in $(seq 1 "$restarts"); do
    kill -INT "${emu_pids[3]}"; wait "${emu_pids[3]}" 2>/dev/null || true
    sleep 1
    start_emulator 3
    sleep 4
  done
  read -r fd1 th1 rss1 <<<"$(proc_figures)"
  wait "$cli_pid" || true
  echo "  dvr-cli after 5 s / after the restarts: descriptors $fd0 / $fd1, threads $th0 / $th1, resident $rss0 / $rss1 KiB"
  /usr/bin/python3 - "$work/restarts.json" "$restarts" <<'PY'
import json, sys
d = json.load(open(sys.argv[1])); n = int(sys.argv[2])
print(f"{n} restarts of one recorder while the wall ran")
for r in d["recorders"]:
    print(f"  {r.get('recorder', r.get('key', '?'))}: state {r['state']}, reconnects {r['reconnects']}")
others = [c for c in d["cells"] if c["cell"] <= 48]
print(f"  longest gap in the other three recorders' cells: {max(c['longest_gap_ms'] for c in others)} ms")
PY
fi
