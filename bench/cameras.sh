#!/usr/bin/env bash
# The camera wall benchmark: GStreamer's RTSP server (tests/camera/rtsp_test_server.py) serving
# 16 cameras, each one H.264 file of 704x480 at 30 fps paced in real time, in one 4x4 wall of
# camera cells. Measured headless with `dvr-cli wall` (per cell pictures per second, longest
# gap, latency; dvr-cli's CPU per frame against the ffmpeg tool's single-thread decode of the
# same file) and, unless WINDOW=0, as the real window `dvr-client --wall NAME --fullscreen` on an
# Xvfb screen of 1920x1080. The server's own CPU (it packetises 16 streams) is printed apart.
# Prints figures; never fails on a figure.
#
#   bench/cameras.sh BUILD_DIR                 60 s per measurement
#   SECONDS_PER_RUN=20 WINDOW=0 bench/cameras.sh build
set -euo pipefail
build=${1:-build}
seconds=${SECONDS_PER_RUN:-60}
window=${WINDOW:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
case $build in /*) dir=$build ;; *) dir=$root/$build ;; esac
cli="$dir/src/cli/dvr-cli"
client="$dir/src/dvr-client"
work=$(mktemp -d)
server_pid=
xvfb_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Long enough that no stream ends during a run (each client is served the file from its start).
length=$(( seconds * 2 + 40 ))
stream="$work/stream.mkv"
ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=704x480:rate=30" -t "$length" \
  -pix_fmt yuv420p -c:v libx264 -preset veryfast -tune zerolatency -threads 1 -b:v 1500k -g 30 \
  -bf 0 -x264-params "sliced-threads=0:slices=1:scenecut=0" "$stream"
ffmpeg -hide_banner -threads 1 -benchmark -i "$stream" -t 10 -f null - >"$work/ref.log" 2>&1
ref=$(awk '/bench: utime=/ { sub(/.*utime=/, ""); sub(/s.*/, ""); u = $0 }
           /frame=/ { f = $0; sub(/.*frame= */, "", f); sub(/ .*/, "", f) }
           END { printf "%.6f", u / f }' "$work/ref.log")

mounts=()
for i in $(seq 1 16); do mounts+=(--mount "/cam$i=file:$stream:h264"); done
mkfifo "$work/server.in"
/usr/bin/python3 "$root/tests/camera/rtsp_test_server.py" --port 0 "${mounts[@]}" \
  <"$work/server.in" >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
exec 4>"$work/server.in" # the server runs while this stays open
for _ in $(seq 1 300); do grep -q '^PORT' "$work/server.out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/^PORT \([0-9]*\)$/\1/p' "$work/server.out")
[ -n "$port" ] || { echo "the RTSP server did not start"; cat "$work/server.err"; exit 1; }

home="$work/home"
data="$home/.local/share/dvr-client"
mkdir -p "$data"
/usr/bin/python3 - "$data" "$port" <<'PY'
import json, sys
data, port = sys.argv[1], sys.argv[2]
cameras = [{"id": f"cam{i}", "name": f"Camera {i}", "url": f"rtsp://127.0.0.1:{port}/cam{i}",
            "user": "", "transport": "tcp"} for i in range(1, 17)]
json.dump({"version": 1, "cameras": cameras}, open(f"{data}/cameras.json", "w"))
cells = [{"cell": i, "camera": f"cam{i + 1}"} for i in range(16)]
wall = {"name": "Cameras", "form": "4x4", "fullScreen": True, "screen": 0, "cells": cells}
json.dump({"version": 1, "walls": [wall]}, open(f"{data}/walls.json", "w"))
open(f"{data}/siteEntry.ndi", "wb").close()
PY

cpu_of() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$1/stat"; }

echo "wall of 16 RTSP cameras (GStreamer's server) of 704x480 at 30 fps, 4x4 cells; $seconds s per run"
echo "ffmpeg single-thread decode: $(awk -v r="$ref" 'BEGIN { printf "%.3f", r * 1000 }') ms per frame; load $(cut -d' ' -f1-3 /proc/loadavg)"

# Headless: dvr-cli's CPU over the whole run (connects included) per picture counted.
s0=$(cpu_of "$server_pid")
HOME=$home XDG_DATA_HOME=$home/.local/share \
  "$cli" wall Cameras --seconds "$seconds" --json >"$work/headless.json" 2>"$work/headless.err" &
cli_pid=$!
c0=0
while kill -0 "$cli_pid" 2>/dev/null; do c1=$(cpu_of "$cli_pid" 2>/dev/null || echo "$c0"); c0=$c1; sleep 0.5; done
wait "$cli_pid" || true
s1=$(cpu_of "$server_pid")
/usr/bin/python3 - "$work/headless.json" "$ref" "$seconds" "$c0" "$s0" "$s1" <<'PY'
import json, sys
d = json.load(open(sys.argv[1])); ref = float(sys.argv[2]); secs = float(sys.argv[3])
cpu = float(sys.argv[4]); server = float(sys.argv[6]) - float(sys.argv[5])
cells = d["cells"]
pps = [c["pictures_per_second"] for c in cells]
gaps = [c["longest_gap_ms"] for c in cells]
p50 = max(c.get("latency_p50_ms", 0) for c in cells); p99 = max(c.get("latency_p99_ms", 0) for c in cells)
pictures = sum(c["pictures"] for c in cells)
print("headless (dvr-cli wall)")
print(f"  cells with pictures:          {sum(1 for p in pps if p > 0)} of {len(cells)}")
print(f"  pictures per second per cell: mean {sum(pps) / len(pps):.1f}, lowest {min(pps):.1f}, highest {max(pps):.1f}")
print(f"  longest gap in any cell:      {max(gaps)} ms")
print(f"  latency p50 / p99 (worst):    {p50} / {p99} ms")
print(f"  states:                       {sorted(set(k['state'] for k in d['cameras']))}")
if pictures:
    per = cpu / pictures
    print(f"  dvr-cli CPU: {cpu / secs:.2f} cores; per picture {per * 1000:.3f} ms ({per / ref:.2f} x the decode)")
print(f"  RTSP server CPU: {server / secs:.2f} cores")
PY

if [ "$window" != 0 ]; then
  rm -f "$work/display"
  Xvfb -screen 0 1920x1080x24 -nolisten tcp -displayfd 3 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  display=":$(head -1 "$work/display")"
  HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config DISPLAY=$display \
    QT_QPA_PLATFORM=xcb "$client" --wall Cameras --fullscreen >"$work/client.log" 2>&1 &
  client_pid=$!
  sleep 5
  c0=$(cpu_of "$client_pid"); x0=$(cpu_of "$xvfb_pid")
  sleep "$seconds"
  c1=$(cpu_of "$client_pid"); x1=$(cpu_of "$xvfb_pid")
  kill -TERM "$client_pid" 2>/dev/null || true
  wait "$client_pid" 2>/dev/null || true
  awk -v c0="$c0" -v c1="$c1" -v x0="$x0" -v x1="$x1" -v s="$seconds" -v ref="$ref" 'BEGIN {
    frames = 16 * 30 * s
    printf "window (dvr-client --wall, full screen 1920x1080)\n"
    printf "  client CPU: %.2f cores; per frame sent: %.3f ms (%.2f x the decode)\n", (c1 - c0) / s, (c1 - c0) / frames * 1000, (c1 - c0) / frames / ref
    printf "  X server CPU: %.2f cores\n", (x1 - x0) / s
  }'
fi
