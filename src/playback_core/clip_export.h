#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace dvr {

// What to export: one channel of the recorder's archive from `from` to `to` (Unix seconds of the
// recorder's wall clock, read as UTC) into an MP4 file.
struct ClipRequest {
  std::string address;
  int port = 0;
  std::string id;
  std::string password;
  int channel = 0; // 0-based, as the session counts
  int64_t from = 0;
  int64_t to = 0;
  std::string path;
  bool overwrite = false; // an existing file at `path` is replaced only when set
};

struct ClipOutcome {
  bool ok = false;
  bool cancelled = false;
  std::string message; // what happened, for the user ("... exported", or why it failed)
  int64_t frames = 0;
  double seconds = 0; // recorded time in the file
};

// The longest clip an export asks for. The MP4 index of every frame stays in memory until the
// file is complete, so the length is bounded.
inline constexpr int64_t kMaxClipSeconds = 6 * 3600;

// Whether the file name ends in ".mp4" (any case): the clip writer makes MP4 files only, and a
// file named otherwise would be an MP4 in disguise.
bool namesAnMp4(const std::string &path);

// Why a request cannot run, before any connection is made; nullopt when it can. Looks at the
// fields only.
std::optional<std::string> checkClipRequest(const ClipRequest &request);

// Why no clip can be written at `path` (its folder missing or not writable), found by making and
// removing a file beside it; nullopt when one can. Run before connecting, so that a folder that
// refuses is said at once rather than after the recorder has been asked to play.
std::optional<std::string> checkClipFolder(const std::string &path);

// Exports a clip: a playback session to the recorder that plays only the asked channel from
// `from` at normal speed, and writes every H.264 access unit of it, as the recorder sent it (no
// re-encoding), into the MP4 up to the first frame of `to` on the recorder's clock (the frames'
// RTP timestamps placed by the sender reports). The
// file gets the name only when it is complete; a failed or cancelled export (a lost connection
// included) leaves nothing behind. A recorder that stops sending pictures for 10 s has no more
// recording: the clip ends there, shorter than asked, and the message says so. `progress` gets the
// done fraction (0..1) about ten times a second; `cancel` is polled as often. Blocks; run it off a
// window's UI thread.
ClipOutcome exportClip(const ClipRequest &request, const std::function<void(double)> &progress,
                       const std::atomic<bool> &cancel);

} // namespace dvr
