#!/usr/bin/env bash
# One standard camera in dvr-cli stats: GStreamer's RTSP server streams a 704x480, 30-fps test
# stream (made first with the ffmpeg tool, served as it is) on a loopback port, and dvr-cli reads
# it through the picture path for SECONDS and prints its figures.
#   scripts/camera-stats.sh [BUILD] [SECONDS] [h264|h265|mjpeg] [tcp|udp]
set -euo pipefail

build=${1:-build}
seconds=${2:-10}
codec=${3:-h264}
transport=${4:-tcp}
root=$(cd "$(dirname "$0")/.." && pwd)
folder=$(mktemp -d /tmp/dvr-camera-stats-XXXXXX)

cleanup() {
  if [ -n "${SERVER_PID:-}" ]; then kill "$SERVER_PID" 2>/dev/null || true; fi
  rm -rf "$folder"
}
trap cleanup EXIT

case "$codec" in
  h264) encoder=(-c:v libx264 -preset veryfast -g 30 -bf 0 -b:v 2M -pix_fmt yuv420p) ;;
  h265) encoder=(-c:v libx265 -preset veryfast -x265-params log-level=error:keyint=30:bframes=0
                 -b:v 1M -pix_fmt yuv420p) ;;
  mjpeg) encoder=(-c:v mjpeg -huffman default -q:v 5 -pix_fmt yuvj420p) ;;
  *) echo "unknown codec $codec" >&2; exit 2 ;;
esac
# Long enough for the connection, the warm-up and the measurement.
ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=704x480:rate=30" -t $((seconds + 10)) \
  "${encoder[@]}" "$folder/camera.mkv"

coproc SERVER { exec /usr/bin/python3 "$root/tests/camera/rtsp_test_server.py" \
  --mount "/camera=file:$folder/camera.mkv:$codec"; }
read -r -t 30 word port <&"${SERVER[0]}"
[ "$word" = PORT ] || { echo "the RTSP server did not start" >&2; exit 1; }

"$build/src/cli/dvr-cli" stats "rtsp://127.0.0.1:$port/camera" --seconds "$seconds" \
  --transport "$transport"
