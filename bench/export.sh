#!/usr/bin/env bash
# The clip-export benchmark: dvr-emulator serves its archive at a picture size, and
# `dvr-cli export` copies SECONDS of one channel into an MP4. Prints the wall time (the recorder
# paces playback at normal speed, so it is about SECONDS plus the connection), the CPU seconds and
# peak resident memory of the export, the file's size and the duration ffprobe reads; ffmpeg's own
# stream copy of the same file into another MP4 is the reference for the CPU. Prints figures;
# never fails on a figure.
#
#   bench/export.sh BUILD_DIR                 D1 (704x480) and 1920x1080, 20 s each
#   SECONDS_PER_RUN=60 SIZES="1280x720" bench/export.sh build
set -euo pipefail
build=${1:-build}
seconds=${SECONDS_PER_RUN:-20}
sizes=${SIZES:-704x480 1920x1080}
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

from="2014-03-05 13:45:30"
to=$(date -u -d "$from UTC + $seconds seconds" '+%Y-%m-%d %H:%M:%S')
echo "machine: $(nproc) cores, $(uname -r); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "| picture | wall s | CPU s | peak RSS MB | file MB | ffprobe s | ffmpeg copy CPU s |"
echo "|---|---|---|---|---|---|---|"
for size in $sizes; do
  width=${size%x*}
  height=${size#*x}
  rm -f "$work/emu.out"
  "$emulator" --port 0 --channels 4 --width "$width" --height "$height" \
    --recorded-days "2014-03:5" >"$work/emu.out" 2>"$work/emu.err" &
  emu_pid=$!
  for _ in $(seq 1 600); do
    grep -q 'listening on' "$work/emu.out" 2>/dev/null && break
    sleep 0.1
  done
  port=$(sed -n 's/.*listening on .*:\([0-9]*\)$/\1/p' "$work/emu.out")
  clip="$work/clip-$size.mp4"
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$cli" export "127.0.0.1:$port" --channel 1 \
    --from "$from" --to "$to" --out "$clip" --password 1111 --quiet >/dev/null 2>&1 || true
  read -r wall user sys rss <"$work/time"
  kill -INT "$emu_pid" 2>/dev/null && wait "$emu_pid" 2>/dev/null || true
  emu_pid=
  if [ ! -s "$clip" ]; then
    echo "| $size | export failed | | | | | |"
    continue
  fi
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$clip")
  bytes=$(stat -c %s "$clip")
  /usr/bin/time -f '%U %S' -o "$work/reftime" ffmpeg -v error -y -i "$clip" -c copy \
    "$work/ref.mp4" >/dev/null 2>&1
  read -r ruser rsys <"$work/reftime"
  awk -v s="$size" -v w="$wall" -v u="$user" -v y="$sys" -v r="$rss" -v b="$bytes" \
    -v d="$duration" -v ru="$ruser" -v rs="$rsys" 'BEGIN {
      printf "| %s | %.1f | %.2f | %.1f | %.1f | %.2f | %.2f |\n", s, w, u + y, r / 1024,
        b / 1048576, d, ru + rs }'
done
