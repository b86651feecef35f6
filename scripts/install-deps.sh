#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and demos with. Only what is missing is
# installed, so a machine that already has everything pays a few dpkg look-ups.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  build-essential cmake pkg-config clang libclang-rt-14-dev googletest libgtest-dev
  # media: decoding, scaling, the emulator's encoder, reference tools for tests and benchmarks
  libavcodec-dev libavutil-dev libswscale-dev libavformat-dev ffmpeg x264
  # third-party RTP H.264 senders for the end-to-end tests (x264enc, rtph264pay, udpsink)
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly
  # the RTSP server the camera tests run (H.264, H.265 and MJPEG, with digest authentication)
  gir1.2-gst-rtsp-server-1.0 python3-gi gstreamer1.0-plugins-bad gstreamer1.0-libav
  # Qt 6: labels (QtGui), widgets, designer forms, web view, credential store
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-webengine-dev qtkeychain-qt6-dev
  # Qt 6 Multimedia: the window's speaker (QAudioSink)
  qt6-multimedia-dev
  # a sound server with a null sink: a real output device for the speaker's tests and benchmark
  pulseaudio
  libgl-dev
  # desktop test fixtures: virtual display, Secret Service, fonts for labels
  xvfb xauth dbus gnome-keyring fonts-liberation fonts-dejavu-core
  # DNS tests run a real resolver on loopback; benchmarks read CPU time
  dnsmasq-base time
  # the package test checks the desktop entry and the AppStream metadata with the desktop's tools
  desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
