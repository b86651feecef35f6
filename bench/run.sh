#!/usr/bin/env bash
# The pipeline benchmark: dvr-emulator streams N channels of one H.264 file, `dvr-cli stats`
# measures what the client does with them, and the ffmpeg tool decodes the same file on one thread
# as the reference. Prints figures; never fails on a figure.
#
#   bench/run.sh BUILD_DIR            the two standard loads, 60 s each
#   SECONDS_PER_RUN=20 bench/run.sh build
#   SOAK_SECONDS=600 bench/run.sh build   adds a memory soak of the first load
set -euo pipefail
build=${1:-build}
seconds=${SECONDS_PER_RUN:-60}
soak=${SOAK_SECONDS:-0}
root=$(cd "$(dirname "$0")/.." && pwd)
emulator="$root/$build/emulator/dvr-emulator"
cli="$root/$build/src/cli/dvr-cli"
work=$(mktemp -d)
emu_pid=
cleanup() {
  [ -n "$emu_pid" ] && kill -INT "$emu_pid" 2>/dev/null && wait "$emu_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# One file per picture size: x264 at 30 fps, one slice per picture, IDR every 30 frames, no SEI
# or access unit delimiters (what recorders send).
make_stream() { # width height kbps -> path
  local out="$work/stream_$1x$2.h264"
  ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=$1x$2:rate=30" -t 10 -pix_fmt yuv420p \
    -c:v libx264 -preset veryfast -tune zerolatency -threads 1 -b:v "${3}k" -g 30 \
    -x264-params "sliced-threads=0:slices=1:scenecut=0" \
    -bsf:v "filter_units=remove_types=6|9" -f h264 "$out"
  echo "$out"
}

start_emulator() { # channels width height file
  "$emulator" --port 0 --channels "$1" --width "$2" --height "$3" --fps 30 --file "$4" \
    >"$work/emu.out" 2>"$work/emu.err" &
  emu_pid=$!
  for _ in $(seq 1 300); do
    grep -q 'listening on' "$work/emu.out" 2>/dev/null && break
    sleep 0.1
  done
  port=$(sed -n 's/.*listening on .*:\([0-9]*\)$/\1/p' "$work/emu.out")
}

stop_emulator() {
  kill -INT "$emu_pid" 2>/dev/null || true
  wait "$emu_pid" 2>/dev/null || true
  emu_pid=
}

# ffmpeg's single-thread decode-only CPU seconds per frame of a file.
reference_cpu_per_frame() {
  local log="$work/ref.log"
  ffmpeg -hide_banner -threads 1 -benchmark -f h264 -i "$1" -f null - >"$log" 2>&1
  local utime frames
  utime=$(sed -n 's/.*bench: utime=\([0-9.]*\)s.*/\1/p' "$log" | tail -1)
  frames=$(grep -o 'frame= *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*')
  awk -v u="$utime" -v f="$frames" 'BEGIN { printf "%.6f", u / f }'
}

run_load() { # label channels width height kbps
  local label=$1 channels=$2 width=$3 height=$4 kbps=$5
  local stream
  stream=$(make_stream "$width" "$height" "$kbps")
  local ref
  ref=$(reference_cpu_per_frame "$stream")
  start_emulator "$channels" "$width" "$height" "$stream"
  "$cli" stats "127.0.0.1:$port" --seconds "$seconds" >"$work/stats.txt" 2>/dev/null || true
  stop_emulator
  echo "== $label: $channels x ${width}x${height} at 30 fps, ${kbps} kbit/s, ${seconds} s"
  awk -v ref="$ref" -v channels="$channels" '
    /^status:/ { status = $2 }
    /^seconds:/ { secs = $2 }
    /^cpu_seconds:/ { cpu = $2 }
    /^rss_kb:/ { rss = $2 }
    /^channel:/ {
      for (i = 1; i < NF; i += 2) v[$i] = $(i + 1)
      n++
      shown += v["frames_shown:"]; decoded += v["frames_decoded:"]; recv += v["frames_received:"]
      lost += v["dropped_gap:"] + v["dropped_overflow:"] + v["dropped_gate:"] + v["dropped_too_long:"]
      lost += v["dropped_malformed:"]
      lost += v["frames_decoded:"] - v["frames_shown:"]
      if (v["latency_p50_ms:"] > p50) p50 = v["latency_p50_ms:"]
      if (v["latency_p99_ms:"] > p99) p99 = v["latency_p99_ms:"]
    }
    END {
      if (n == 0 || secs == 0) { print "  no figures (status: " status ")"; exit }
      printf "  frames shown per second per channel: %.2f\n", shown / secs / n
      printf "  frames received / decoded / shown:   %d / %d / %d\n", recv, decoded, shown
      printf "  frames lost (dropped or not shown):  %d\n", lost
      printf "  latency p50 / p99 (worst channel):   %.2f / %.2f ms\n", p50, p99
      printf "  client CPU per decoded frame:        %.3f ms\n", cpu / decoded * 1000
      printf "  ffmpeg decode-only CPU per frame:    %.3f ms\n", ref * 1000
      printf "  ratio client / ffmpeg:               %.2f\n", cpu / decoded / ref
      printf "  client resident memory at the end:   %d KiB\n", rss
    }' "$work/stats.txt"
}

soak_load() { # channels width height kbps
  local stream
  stream=$(make_stream "$2" "$3" "$4")
  start_emulator "$1" "$2" "$3" "$stream"
  echo "== memory soak: $1 x $2x$3 for ${soak} s (resident memory every 60 s)"
  "$cli" stats "127.0.0.1:$port" --seconds "$soak" --progress 60 2>/dev/null |
    sed -n 's/^progress: /  /p; s/^rss_kb: /  end rss_kb=/p'
  stop_emulator
}

echo "machine: $(nproc) cores, $(uname -r); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
run_load "D1 wall" 16 704 480 1500
run_load "Full HD" 4 1920 1080 3000
if [ "$soak" -gt 0 ]; then soak_load 16 704 480 1500; fi
