#!/usr/bin/env bash
# Starts the recorder emulator with 16 channels on loopback and opens dvr-client with the
# emulator's address, port and password as its defaults. The emulator stops when the client ends.
set -euo pipefail

BUILD=${1:-build}
EMULATOR="$BUILD/emulator/dvr-emulator"
CLIENT="$BUILD/src/dvr-client"
PASSWORD=${DVR_DEMO_PASSWORD:-1111}
for exe in "$EMULATOR" "$CLIENT"; do
  if [[ ! -x "$exe" ]]; then
    echo "demo: $exe is missing; run 'make build' first" >&2
    exit 1
  fi
done

workdir=$(mktemp -d)
emu_pid=""
cleanup() {
  if [[ -n "$emu_pid" ]] && kill -0 "$emu_pid" 2>/dev/null; then
    kill "$emu_pid" 2>/dev/null || true
    wait "$emu_pid" 2>/dev/null || true
  fi
  rm -rf "$workdir"
}
trap cleanup EXIT INT TERM

# An ephemeral port, so the demo never collides with a recorder emulator already running.
"$EMULATOR" --listen 127.0.0.1 --port 0 --channels 16 --width 704 --height 480 \
  --password "$PASSWORD" >"$workdir/stdout" 2>"$workdir/emulator.log" &
emu_pid=$!

port=""
for _ in $(seq 1 100); do
  if line=$(grep -m1 '^listening on ' "$workdir/stdout" 2>/dev/null); then
    port=${line##*:}
    break
  fi
  if ! kill -0 "$emu_pid" 2>/dev/null; then
    echo "demo: dvr-emulator ended early:" >&2
    cat "$workdir/emulator.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [[ -z "$port" ]]; then
  echo "demo: dvr-emulator did not report its port" >&2
  exit 1
fi
echo "demo: dvr-emulator listening on 127.0.0.1:$port (log: kept until the client exits)"

DVR_DEFAULT_ADDRESS=127.0.0.1 DVR_DEFAULT_PORT=$port DVR_DEFAULT_PASSWORD=$PASSWORD \
  "$CLIENT" "${@:2}"
