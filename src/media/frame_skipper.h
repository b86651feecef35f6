#pragma once

#include "media/video_codec.h"

#include <cstdint>

namespace dvr {

// Reads the NAL unit headers of one H.264 Annex B frame (00 00 01 or 00 00 00 01 start codes):
// key when it begins with an SEI or SPS (the key-frame rule) or holds an IDR slice; a reference
// when some slice has nal_ref_idc > 0.
FrameKind frameKind(const uint8_t *frame, int length);

// The same for a frame of any codec: H.265 by its NAL unit types; an MJPEG frame is a key frame
// that nothing refers to.
FrameKind frameKindOf(VideoCodec codec, const uint8_t *frame, int length);

// Keeps a live channel in the present when its decoder falls behind (more frames than the
// processor can decode): frames that waited too long while newer ones queued up behind them are
// skipped instead of decoded late. The age of a frame is the time since its last packet came off
// the socket. A late frame with nothing behind it is the present and is decoded. The screen can
// fall behind as well (a window whose painting does not get the processor): while the channel's
// tile has held unpainted pictures for longer than the limits, frames are skipped the same way,
// which leaves the processor to the painting.
//  - A late frame older than `nonReferenceLateNs` that no other frame refers to is skipped on its
//    own: nothing else is lost.
//  - A late frame older than `groupLateNs` is skipped with every frame after it up to the next
//    key frame, which starts a new chain of references; the key frame is decoded however old.
// Every channel's decoder thread has its own skipper; the processor's fair share between the
// threads spreads the skipping evenly over the channels. MJPEG pictures stand alone: a late one is
// skipped on its own and nothing waits for a key frame.
class FrameSkipper {
public:
  struct Limits {
    int64_t nonReferenceLateNs;
    int64_t groupLateNs;
  };
  static constexpr Limits kLiveLimits{50'000'000, 120'000'000};

  explicit FrameSkipper(Limits limits = kLiveLimits, VideoCodec codec = VideoCodec::H264)
      : m_limits(limits), m_codec(codec) {}

  // Whether to decode the frame that is ageNs old; `newerWaiting` says whether more frames of the
  // channel are queued behind it, `displayBacklogNs` how long its tile has been behind; both limits
  // are multiplied by `lateScale` (see SkipBalance). Frames are judged in their order.
  bool decode(const uint8_t *frame, int length, int64_t ageNs, bool newerWaiting,
              double lateScale = 1.0, int64_t displayBacklogNs = 0);
  // Whether frames are being skipped up to the next key frame.
  bool waitingForKeyFrame() const { return m_waitingForKey; }
  // A new session, or the decoder started again: nothing is being skipped.
  void reset() { m_waitingForKey = false; }

private:
  Limits m_limits;
  VideoCodec m_codec;
  bool m_waitingForKey = false;
};

} // namespace dvr
