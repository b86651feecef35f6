#!/usr/bin/env bash
# The pipeline benchmark. dvr-emulator streams N channels of one H.264 file; the client is measured
# twice: headless with `dvr-cli stats` (decoding and labelling, nothing painted) and as the real
# window, `dvr-client --stats-file` on an Xvfb screen of 1920x1080 with the video area filling it.
# The ffmpeg tool decodes the same file on one thread as the reference, and N ffplay windows of the
# same file, laid out as the tiles, are the peer a user might otherwise run. Prints figures and a
# Markdown table; never fails on a figure. CPU figures are CPU time, so that other work on the
# machine disturbs them less than wall-clock ones; the load average is printed with every run.
# The D1 wall runs twice: with one slice per picture, and with 4 slices per picture as
# multi-threaded encoders cut them (same targets).
# The playback load plays the same files back from the emulator's archive with
# `dvr-cli playback --stats` (x1, and FF x16 on the D1 wall) and times go-to to first picture.
#
#   bench/run.sh BUILD_DIR              the three live loads and playback, 60 s per measurement
#   SECONDS_PER_RUN=20 bench/run.sh build
#   SOAK_SECONDS=600 bench/run.sh build  adds a memory soak of the window with the first load
#   LOADS="d1 fhd" bench/run.sh build    only some of the loads (d1, d1slices, fhd, overload,
#                                        playback)
set -euo pipefail
build=${1:-build}
seconds=${SECONDS_PER_RUN:-60}
soak=${SOAK_SECONDS:-0}
loads=${LOADS:-d1 d1slices fhd overload playback}
warmup=5
root=$(cd "$(dirname "$0")/.." && pwd)
case $build in /*) dir=$build ;; *) dir=$root/$build ;; esac
emulator="$dir/emulator/dvr-emulator"
cli="$dir/src/cli/dvr-cli"
client="$dir/src/dvr-client"
work=$(mktemp -d)
emu_pid=
xvfb_pid=
peer_pids=()
table=()
cleanup() {
  [ ${#peer_pids[@]} -gt 0 ] && kill "${peer_pids[@]}" 2>/dev/null
  [ -n "$emu_pid" ] && kill -INT "$emu_pid" 2>/dev/null && wait "$emu_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

load_now() { cut -d' ' -f1-3 /proc/loadavg; }

# One file per picture size and slice count: x264 at 30 fps, IDR every 30 frames, no SEI or
# access unit delimiters (what recorders send); one slice per picture unless asked for more.
make_stream() { # width height kbps [slices] -> path
  local slices=${4:-1}
  local out="$work/stream_$1x$2_$slices.h264"
  [ -s "$out" ] && { echo "$out"; return; }
  ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=$1x$2:rate=30" -t 10 -pix_fmt yuv420p \
    -c:v libx264 -preset veryfast -tune zerolatency -threads 1 -b:v "${3}k" -g 30 \
    -x264-params "sliced-threads=0:slices=$slices:scenecut=0" \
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

# A bare X server with one 1920x1080 screen and no window manager.
start_xvfb() {
  rm -f "$work/display"
  Xvfb -screen 0 1920x1080x24 -nolisten tcp -displayfd 3 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  display=":$(head -1 "$work/display")"
}

stop_xvfb() {
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
}

# User + system CPU seconds of processes so far (all their threads).
cpu_of() { # pid...
  local ticks=0 t
  for p in "$@"; do
    t=$(awk '{ print $14 + $15 }' "/proc/$p/stat" 2>/dev/null || echo 0)
    ticks=$((ticks + t))
  done
  awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.3f", t / hz }'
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

# Sums a stats file of dvr-cli or dvr-client: pictures per second per channel (mean, lowest,
# highest channel), frames lost, skipped, worst latency, CPU per decoded frame. Painted pictures
# and socket-to-paint latency where the file has them (the window), else handed-over pictures.
summarise() { # file reference-cpu-per-frame extra-cpu-seconds -> "key=value ..."
  awk -v ref="$2" -v extra="$3" '
    /^status:/ { status = $2 }
    /^seconds:/ { secs = $2 }
    /^cpu_seconds:/ { cpu = $2 }
    /^rss_kb:/ { rss = $2 }
    /^channel:/ {
      delete v
      for (i = 1; i < NF; i += 2) v[$i] = $(i + 1)
      n++
      shown = ("frames_painted:" in v) ? v["frames_painted:"] : v["frames_shown:"]
      total += shown; decoded += v["frames_decoded:"]; recv += v["frames_received:"]
      skipped += v["frames_skipped:"]
      lost += v["dropped_gap:"] + v["dropped_overflow:"] + v["dropped_gate:"] + v["dropped_too_long:"]
      lost += v["dropped_malformed:"]
      errors += v["decode_errors:"]; resets += v["decoder_resets:"]
      lost += v["frames_decoded:"] - shown
      rate = shown / secs
      if (n == 1 || rate < low) low = rate
      if (n == 1 || rate > high) high = rate
      if (v["latency_p50_ms:"] > w50) w50 = v["latency_p50_ms:"]
      if (v["latency_p99_ms:"] > w99) w99 = v["latency_p99_ms:"]
      tile = v["tile:"]
    }
    END {
      if (n == 0 || secs == 0) { printf "ok=0 status=%s\n", status; exit }
      if (lost < 0) lost = 0
      printf "ok=1 channels=%d rate=%.2f low=%.2f high=%.2f recv=%d decoded=%d shown=%d lost=%d ", \
        n, total / secs / n, low, high, recv, decoded, total, lost
      printf "skipped=%d p50=%.1f p99=%.1f cpu=%.3f ratio=%.2f extra=%.3f rss=%d tile=%s ", \
        skipped, w50, w99, cpu / decoded * 1000, cpu / decoded / ref, extra / decoded * 1000, \
        rss, tile
      printf "errors=%d resets=%d\n", errors, resets
    }' "$1"
}

get() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $2"; }

print_run() { # title summary
  local s=$2
  echo "  $1"
  if [ "$(get ok "$s")" != 1 ]; then
    echo "    no figures ($s)"
    return
  fi
  echo "    pictures per second per channel:   $(get rate "$s") (lowest $(get low "$s"), highest $(get high "$s"))"
  echo "    frames received / decoded / shown: $(get recv "$s") / $(get decoded "$s") / $(get shown "$s")"
  echo "    frames lost (dropped, not shown):  $(get lost "$s"); skipped under overload: $(get skipped "$s")"
  echo "    decode errors / decoder resets:    $(get errors "$s") / $(get resets "$s")"
  echo "    latency p50 / p99 (worst channel): $(get p50 "$s") / $(get p99 "$s") ms"
  echo "    CPU per decoded frame:             $(get cpu "$s") ms ($(get ratio "$s") x the decode)"
  [ "$(get extra "$s")" != "0.000" ] && echo "    X server CPU per frame:            $(get extra "$s") ms"
  echo "    resident memory at the end:        $(get rss "$s") KiB"
}

row() { # load path summary
  local s=$3
  if [ "$(get ok "$s")" != 1 ]; then
    table+=("| $1 | $2 | no figures | | | | |")
    return
  fi
  table+=("| $1 | $2 | $(get rate "$s") ($(get low "$s")–$(get high "$s")) | $(get lost "$s") / $(get skipped "$s") | $(get p50 "$s") / $(get p99 "$s") ms | $(get cpu "$s") ms | $(get ratio "$s") |")
}

# Each run leaves its summary in `result`.
headless_run() {
  "$cli" stats "127.0.0.1:$port" --seconds "$seconds" >"$work/headless.txt" 2>/dev/null || true
  result=$(summarise "$work/headless.txt" "$ref" 0)
}

# The real window, full screen on the Xvfb screen, in `layout`.
window_run() { # layout
  local layout=$1
  start_xvfb
  DISPLAY=$display QT_QPA_PLATFORM=xcb DVR_PASSWORD=1111 "$client" --address 127.0.0.1 \
    --port "$port" --connect --layout "$layout" --fullscreen --stats-file "$work/window.txt" \
    --stats-interval 10 --stats-warmup "$warmup" >"$work/client.log" 2>&1 &
  local pid=$!
  sleep "$warmup"
  local x0
  x0=$(cpu_of "$xvfb_pid")
  sleep "$seconds"
  local x1
  x1=$(cpu_of "$xvfb_pid")
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  stop_xvfb
  result=$(summarise "$work/window.txt" "$ref" "$(awk -v a="$x0" -v b="$x1" 'BEGIN { print b - a }')")
}

# N ffplay windows of the same file, laid out as the tiles of the same layout, looping the file.
peer_run() { # channels file
  local n=$1 file=$2 side tw th
  side=$(awk -v n="$n" 'BEGIN { print int(sqrt(n) + 0.5) }')
  tw=$(((1920 - 22 - 2 * side + 2) / side))
  th=$(((1080 - 22 - 2 * side + 2) / side))
  start_xvfb
  peer_pids=()
  for i in $(seq 0 $((n - 1))); do
    DISPLAY=$display ffplay -hide_banner -loglevel verbose -stats -an -sn -noborder -loop 0 \
      -framerate 30 -f h264 -x "$tw" -y "$th" -left $((11 + (i % side) * (tw + 2))) \
      -top $((11 + (i / side) * (th + 2))) "$file" >/dev/null 2>"$work/ffplay.$i.log" &
    peer_pids+=($!)
  done
  sleep "$warmup"
  local c0 x0 d0 c1 x1 d1
  c0=$(cpu_of "${peer_pids[@]}")
  x0=$(cpu_of "$xvfb_pid")
  d0=$(peer_drops)
  sleep "$seconds"
  c1=$(cpu_of "${peer_pids[@]}")
  x1=$(cpu_of "$xvfb_pid")
  d1=$(peer_drops)
  renderer=$(grep -ho 'Initialized [a-z0-9]* renderer' "$work"/ffplay.0.log | head -1 || true)
  kill "${peer_pids[@]}" 2>/dev/null || true
  wait "${peer_pids[@]}" 2>/dev/null || true
  peer_pids=()
  stop_xvfb
  result=$(awk -v n="$n" -v s="$seconds" -v cpu="$(awk -v a="$c0" -v b="$c1" 'BEGIN { print b - a }')" \
    -v x="$(awk -v a="$x0" -v b="$x1" 'BEGIN { print b - a }')" -v drops=$((d1 - d0)) -v ref="$ref" \
    'BEGIN {
      frames = n * 30 * s
      printf "ok=1 channels=%d frames=%d drops=%d cpu=%.3f ratio=%.2f extra=%.3f\n", \
        n, frames, drops, cpu / frames * 1000, cpu / frames / ref, x / frames * 1000
    }')
}

# Frames ffplay dropped so far, all windows together (its status line's fd= count).
peer_drops() {
  local total=0 d
  for i in "${!peer_pids[@]}"; do
    d=$(tr '\r' '\n' <"$work/ffplay.$i.log" | grep -o 'fd= *[0-9]*' | tail -1 | grep -o '[0-9]*' || true)
    total=$((total + ${d:-0}))
  done
  echo "$total"
}

run_load() { # key label channels width height kbps layout [slices]
  local key=$1 label=$2 channels=$3 width=$4 height=$5 kbps=$6 layout=$7 slices=${8:-1}
  local stream
  stream=$(make_stream "$width" "$height" "$kbps" "$slices")
  ref=$(reference_cpu_per_frame "$stream")
  echo "== $label: $channels x ${width}x${height} at 30 fps, ${kbps} kbit/s, $slices slice(s) per" \
    "picture, ${seconds} s per run"
  echo "  ffmpeg decode-only CPU per frame (one thread): $(awk -v r="$ref" 'BEGIN { printf "%.3f", r * 1000 }') ms"
  start_emulator "$channels" "$width" "$height" "$stream"
  echo "  (load before the headless run: $(load_now))"
  local h w
  headless_run
  h=$result
  print_run "headless (dvr-cli stats):" "$h"
  echo "  (load before the window run: $(load_now))"
  window_run "$layout"
  w=$result
  print_run "window (dvr-client, $layout tiles of $(get tile "$w") on 1920x1080):" "$w"
  stop_emulator
  row "$key" "headless" "$h"
  row "$key" "window" "$w"
  if [ "$key" != "16 x 1920x1080" ]; then
    echo "  (load before the peer run: $(load_now))"
    local p
    peer_run "$channels" "$stream"
    p=$result
    echo "  peer ($channels ffplay windows, $renderer):"
    echo "    CPU per frame:                     $(get cpu "$p") ms ($(get ratio "$p") x the decode), $(get drops "$p") frames dropped"
    echo "    X server CPU per frame:            $(get extra "$p") ms"
    table+=("| $key | $channels ffplay | | $(get drops "$p") dropped | | $(get cpu "$p") ms | $(get ratio "$p") |")
  fi
  table+=("| $key | ffmpeg -threads 1 decode | | | | $(awk -v r="$ref" 'BEGIN { printf "%.3f", r * 1000 }') ms | 1.00 |")
}

# Playback of the archive at a speed: every frame the recorder sends should be shown, the clock
# should move at the speed, and the first pictures should follow the go-to quickly.
playback_load() { # key label channels width height kbps speed
  local key=$1 label=$2 channels=$3 width=$4 height=$5 kbps=$6 speed=$7
  local stream
  stream=$(make_stream "$width" "$height" "$kbps")
  local ref
  ref=$(reference_cpu_per_frame "$stream")
  start_emulator "$channels" "$width" "$height" "$stream"
  "$cli" playback "127.0.0.1:$port" --from "2014-03-05 10:00:00" --speed "$speed" \
    --seconds "$seconds" --stats >"$work/playback.txt" 2>/dev/null || true
  stop_emulator
  echo "== playback $speed, $label: $channels x ${width}x${height} at 30 fps, ${kbps} kbit/s, ${seconds} s"
  echo "  (load before the run: $(load_now))"
  awk -v ref="$ref" -v key="$key" -v speed="$speed" '
    /^status:/ { status = $2 }
    /^seconds:/ { secs = $2 }
    /^cpu_seconds:/ { cpu = $2 }
    /^clock_seconds_per_second:/ { pace = $2 }
    /^goto_first_picture_ms:/ { first = $2 }
    /^goto_every_channel_ms:/ { every = $2 }
    /^channel:/ {
      for (i = 1; i < NF; i += 2) v[$i] = $(i + 1)
      n++
      shown += v["frames_shown:"]; decoded += v["frames_decoded:"]; recv += v["frames_received:"]
      dropped = v["dropped_gap:"] + v["dropped_overflow:"] + v["dropped_gate:"] + v["dropped_too_long:"]
      lost += dropped
      queued = v["frames_received:"] - v["frames_shown:"] - v["dropped_overflow:"] \
        - v["dropped_gate:"] - v["dropped_too_long:"]
      if (queued > 0) waiting += queued
      if (v["latency_p50_ms:"] > p50) p50 = v["latency_p50_ms:"]
      if (v["latency_p99_ms:"] > p99) p99 = v["latency_p99_ms:"]
    }
    END {
      if (n == 0 || secs == 0) { print "  no figures (status: " status ")"; exit }
      printf "  frames shown per second per channel: %.2f\n", shown / secs / n
      printf "  frames received / decoded / shown:   %d / %d / %d\n", recv, decoded, shown
      printf "  frames dropped / not yet shown:      %d / %d\n", lost, waiting
      printf "  latency p50 / p99 (worst channel):   %.2f / %.2f ms\n", p50, p99
      printf "  client CPU per decoded frame:        %.3f ms\n", cpu / decoded * 1000
      printf "  ffmpeg decode-only CPU per frame:    %.3f ms\n", ref * 1000
      printf "  ratio client / ffmpeg:               %.2f\n", cpu / decoded / ref
      printf "  playback clock, archive s per s:     %.2f\n", pace
      printf "  go-to -> first picture / every tile: %.0f / %.0f ms\n", first, every
      printf "ROW| %s | dvr-cli playback %s | %.2f | %d lost, %d queued at the end | %.1f / %.1f ms | %.3f ms | %.2f |\n", \
        key, speed, shown / secs / n, lost, waiting, p50, p99, cpu / decoded * 1000, cpu / decoded / ref \
        > "/dev/stderr"
    }' "$work/playback.txt" 2>"$work/playback.row"
  table+=("$(sed -n 's/^ROW//p' "$work/playback.row")")
}

# The wait after a go-to, several times: from the go-to (the recorder paused, as after picking a
# day) to the first picture of the new time on the first tile and on every tile.
goto_latency() { # channels width height kbps runs
  local stream
  stream=$(make_stream "$2" "$3" "$4")
  start_emulator "$1" "$2" "$3" "$stream"
  echo "== go-to to first picture: $1 x $2x$3, $5 go-tos"
  for _ in $(seq 1 "$5"); do
    "$cli" playback "127.0.0.1:$port" --from "2014-03-05 10:00:00" --seconds 1 --stats 2>/dev/null |
      sed -n 's/^goto_first_picture_ms: //p; s/^goto_every_channel_ms: //p' | paste -sd' '
  done | sort -n | awk '
    { first[NR] = $1; every[NR] = $2 }
    END {
      if (NR == 0) { print "  no figures"; exit }
      printf "  first tile median / worst:  %.0f / %.0f ms\n", first[int((NR + 1) / 2)], first[NR]
      m = 0; for (i = 1; i <= NR; i++) if (every[i] > m) m = every[i]
      printf "  every tile worst:           %.0f ms\n", m
    }'
  stop_emulator
}

# The window's resident memory every 60 s over a long run of the first load.
soak_load() { # channels width height kbps
  local stream
  stream=$(make_stream "$2" "$3" "$4")
  start_emulator "$1" "$2" "$3" "$stream"
  start_xvfb
  echo "== memory soak: the window with $1 x $2x$3 for ${soak} s (resident memory every 60 s)"
  DISPLAY=$display QT_QPA_PLATFORM=xcb DVR_PASSWORD=1111 "$client" --address 127.0.0.1 \
    --port "$port" --connect --fullscreen --stats-file "$work/soak.txt" --stats-interval 60 \
    >"$work/client.log" 2>&1 &
  local pid=$! t=0
  while [ "$t" -lt "$soak" ]; do
    sleep 60
    t=$((t + 60))
    echo "  elapsed=$t rss_kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)"
  done
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  stop_xvfb
  stop_emulator
}

echo "machine: $(nproc) cores, $(uname -r); load before: $(load_now)"
for load in $loads; do
  case $load in
  d1) run_load "16 x 704x480" "D1 wall" 16 704 480 1500 16 ;;
  d1slices) run_load "16 x 704x480, 4 slices" "D1 wall, 4 slices" 16 704 480 1500 16 4 ;;
  fhd) run_load "4 x 1920x1080" "Full HD" 4 1920 1080 3000 4 ;;
  overload) run_load "16 x 1920x1080" "Overload" 16 1920 1080 3000 16 ;;
  playback)
    playback_load "16 x 704x480" "D1 wall" 16 704 480 1500 x1
    playback_load "4 x 1920x1080" "Full HD" 4 1920 1080 3000 x1
    playback_load "16 x 704x480" "D1 wall" 16 704 480 1500 ff16
    goto_latency 16 704 480 1500 5
    ;;
  esac
done
if [ "$soak" -gt 0 ]; then soak_load 16 704 480 1500; fi
echo
echo "| load | client | pictures/s per channel (lowest–highest) | lost / skipped | latency p50 / p99 | CPU per frame | x decode |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${table[@]}"
