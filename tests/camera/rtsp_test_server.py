#!/usr/bin/python3
"""A camera for the tests: GStreamer's RTSP server on a loopback port.

Each --mount PATH=KIND:SOURCE:CODEC serves one stream:
  file:FILE.mkv:h264|h265|mjpeg   the Matroska file's video, as it is (no re-encoding), paced in
                                  real time from its start for every client
  live:WxH@FPS:h264               a moving test picture encoded while it streams
  live:WxH@FPS:h264+SOUND@HZ      the same with a sine tone of HZ as a second stream, SOUND one of
                                  pcmu, pcma, g726 (32 kbit/s) or aac
  solid:WxH@FPS@RRGGBB:h264       one colour all over, encoded while it streams (a picture a test
                                  can tell by its colour)

--auth USER:PASSWORD asks every client for digest authentication. --port 0 takes a free port.
The server prints "PORT <n>" once it listens and runs until it is killed or its standard input
closes (the test that started it has gone).
"""
import argparse
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402

PAYLOADERS = {
    "h264": "h264parse ! rtph264pay name=pay0 pt=96 config-interval=-1",
    "h265": "h265parse ! rtph265pay name=pay0 pt=96 config-interval=-1",
    "mjpeg": "rtpjpegpay name=pay0 pt=26",
}


# Each sound as the test expects it back: raw caps, encoder and payloader.
SOUNDS = {
    "pcmu": "audio/x-raw,rate=8000,channels=1 ! mulawenc ! rtppcmupay name=pay1 pt=0",
    "pcma": "audio/x-raw,rate=8000,channels=1 ! alawenc ! rtppcmapay name=pay1 pt=8",
    "g726": "audio/x-raw,format=S16LE,rate=8000,channels=1 ! avenc_g726 bitrate=32000"
            " ! rtpg726pay name=pay1 pt=97",
    "aac": "audio/x-raw,rate=16000,channels=1 ! avenc_aac ! rtpmp4gpay name=pay1 pt=97",
}


def sound_branch(sound):
    name, hz = sound.split("@")
    if name not in SOUNDS:
        raise SystemExit("unknown sound " + name)
    return (" audiotestsrc is-live=true wave=sine freq=%d volume=0.5 ! audioconvert"
            " ! audioresample ! %s" % (int(hz), SOUNDS[name]))


def launch_line(kind, source, codec):
    codec, _, sound = codec.partition("+")
    if codec not in PAYLOADERS:
        raise SystemExit("unknown codec " + codec)
    if kind == "file":
        return '( filesrc location="%s" ! matroskademux ! %s )' % (source, PAYLOADERS[codec])
    if kind == "live" and codec == "h264":
        size, fps = source.split("@")
        width, height = size.split("x")
        return (
            "( videotestsrc is-live=true pattern=ball ! video/x-raw,width=%s,height=%s,"
            "framerate=%s/1 ! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=%s ! %s%s )"
            % (width, height, fps, fps, PAYLOADERS[codec], sound_branch(sound) if sound else "")
        )
    if kind == "solid" and codec == "h264":
        size, fps, colour = source.split("@")
        width, height = size.split("x")
        return (
            "( videotestsrc is-live=true pattern=solid-color foreground-color=0xff%s ! "
            "video/x-raw,width=%s,height=%s,framerate=%s/1 ! "
            "x264enc tune=zerolatency speed-preset=ultrafast key-int-max=%s ! %s )"
            % (colour, width, height, fps, fps, PAYLOADERS[codec])
        )
    raise SystemExit("unknown stream kind " + kind)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", default="0")
    parser.add_argument("--auth", default="")
    parser.add_argument("--mount", action="append", default=[])
    args = parser.parse_args()

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(args.port)

    if args.auth:
        user, password = args.auth.split(":", 1)
        auth = GstRtspServer.RTSPAuth()
        auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
        token = GstRtspServer.RTSPToken()
        token.set_string("media.factory.role", user)
        auth.add_digest(user, password, token)
        server.set_auth(auth)

    mounts = server.get_mount_points()
    for mount in args.mount:
        path, source_text = mount.split("=", 1)
        kind, rest = source_text.split(":", 1)
        source, codec = rest.rsplit(":", 1)
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch(launch_line(kind, source, codec))
        if args.auth:
            factory.add_role_from_structure(
                Gst.Structure.from_string(
                    "%s, media.factory.access=(boolean)true, "
                    "media.factory.construct=(boolean)true" % user
                )[0]
            )
        mounts.add_factory(path, factory)

    if server.attach(None) == 0:
        raise SystemExit("cannot listen on port " + args.port)
    print("PORT %d" % server.get_bound_port(), flush=True)

    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_HUP | GLib.IO_ERR,
                      lambda *unused: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
