#!/usr/bin/env bash
# The sound benchmark, against dvr-emulators on loopback. Prints figures; never fails on one.
#  1. CPU per second of one channel's sound, for each codec, two ways: measured directly (the
#     receive thread's CPU time inside the sound path: parse, order, decode, hand to the sink, as
#     `dvr-cli listen` reports it in "cpu ms"), and as the process CPU time (user + system) of
#     `dvr-cli listen --seconds S` minus that of `dvr-cli events --seconds S` against the same
#     recorder (the same connection, keep-alive and reports, no sound). The process figure is
#     counted in 10-ms ticks, so over short runs it is mostly noise.
#  2. The sound-picture lag with the emulator's --av-sync: bench/audio_lag places each beep's
#     first loud sample through the audio track's sender reports and the first white picture of
#     the same beep through the video track's, and prints the distance for every beep.
#  3. The speaker for PLAYOUT_SECONDS (default 60; 600 for the ten minutes a wall runs
#     unattended): bench/audio_playout plays a channel through the window's speaker path (Qt
#     Multimedia) into a PulseAudio server of its own with a null sink, which takes sound at the
#     real rate, and prints the underruns, the sound dropped and the two clocks' paces.
#
#   bench/audio.sh BUILD_DIR              20 s per run
#   SECONDS_PER_RUN=10 PLAYOUT_SECONDS=600 bench/audio.sh build
set -euo pipefail
build=${1:-build}
seconds=${SECONDS_PER_RUN:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
case $build in /*) dir=$build ;; *) dir=$root/$build ;; esac
emulator="$dir/emulator/dvr-emulator"
cli="$dir/src/cli/dvr-cli"
lag="$dir/bench/audio_lag"
playout="$dir/bench/audio_playout"
playout_seconds=${PLAYOUT_SECONDS:-60}
work=$(mktemp -d)
emu_pid=
pulse_pid=
stop_emulator() {
  if [ -n "$emu_pid" ]; then
    kill -INT "$emu_pid" 2>/dev/null || true
    wait "$emu_pid" 2>/dev/null || true
    emu_pid=
  fi
}
cleanup() {
  stop_emulator
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_emulator() { # options...
  "$emulator" --port 0 --channels 4 --width 352 --height 240 --fps 30 "$@" \
    >"$work/emu.out" 2>"$work/emu.err" &
  emu_pid=$!
  for _ in $(seq 1 300); do
    grep -q 'listening on' "$work/emu.out" 2>/dev/null && break
    sleep 0.1
  done
  port=$(sed -n 's/.*listening on .*:\([0-9]*\)$/\1/p' "$work/emu.out" | tail -1)
}

cpu_of() { # command... ; prints user+system seconds
  /usr/bin/time -f '%U %S' -o "$work/time" "$@" >"$work/run.out" 2>"$work/run.err" || true
  awk '{ printf "%.3f", $1 + $2 }' "$work/time"
}

echo "== CPU of one channel's sound (dvr-cli listen vs the same connection without sound, ${seconds} s)"
for codec in pcmu pcma g726 aac; do
  start_emulator --audio "$codec"
  base=$(cpu_of "$cli" events "127.0.0.1:$port" --seconds "$seconds")
  with=$(cpu_of "$cli" listen "127.0.0.1:$port" --channel 1 --seconds "$seconds" --out "$work/s.wav")
  stop_emulator
  if ! grep -q '^status: Done' "$work/run.out"; then
    echo "  $codec: listen failed: $(head -c 300 "$work/run.out" "$work/run.err" | tr '\n' ' ')"
    continue
  fi
  rate=$(sed -n 's/^rate: //p' "$work/run.out")
  direct=$(sed -n 's/^cpu ms: //p' "$work/run.out")
  awk -v c="$codec" -v r="$rate" -v b="$base" -v w="$with" -v s="$seconds" -v m="$direct" 'BEGIN {
    d = w - b
    printf "  %-5s %5d Hz: sound path %.3f ms CPU per second (%.4f %% of a core); process: listen %.2f s, without sound %.2f s, difference %+.1f ms per second\n",
           c, r, m / s, m / s / 10, w, b, 1000 * d / s }'
done

echo "== Sound-picture lag with --av-sync (pcmu, channel 1, ${seconds} s)"
start_emulator --audio pcmu --av-sync
"$lag" 127.0.0.1 "$port" 1 "$seconds" | sed 's/^/  /' || echo "  audio_lag failed"
stop_emulator

echo "== The speaker: ${playout_seconds} s of pcmu into a PulseAudio null sink (channel 2)"
mkdir -p "$work/pulse"
HOME="$work/pulse" XDG_RUNTIME_DIR="$work/pulse" pulseaudio -n --daemonize=no \
  --exit-idle-time=-1 --use-pid-file=no --log-level=error -L "module-null-sink sink_name=bench" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native" 2>/dev/null &
pulse_pid=$!
for _ in $(seq 1 100); do [ -S "$work/pulse/native" ] && break; sleep 0.1; done
start_emulator --audio pcmu
PULSE_SERVER="unix:$work/pulse/native" "$playout" 127.0.0.1 "$port" 2 "$playout_seconds" |
  sed 's/^/  /' || echo "  audio_playout failed"
stop_emulator
