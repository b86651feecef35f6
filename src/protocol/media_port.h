#pragma once

#include "protocol/sender_report.h"

#include <cstdint>

namespace dvr {

// The picture a playback channel shows: its recorder time (milliseconds since 1970, read as UTC)
// and a count that moves on with every picture placed on the recorder's clock (0 = none yet).
struct ShownPicture {
  uint64_t serial = 0;
  int64_t recorderMs = 0;
  // The whole second the picture belongs to (rounded down, before 1970 too).
  int64_t recorderSeconds() const {
    return recorderMs >= 0 ? recorderMs / 1000 : -((-recorderMs + 999) / 1000);
  }
};

// The seam between a session and its picture path. The session calls these at the points of its
// connection sequence; the media pipeline fills them. A session without one runs no decoder or
// render threads and drops the video packets it receives.
class MediaPort {
public:
  virtual ~MediaPort() = default;

  // Connection thread, at session start: every channel's media state back to its start values.
  virtual void resetSession() = 0;
  // Receive thread, once when it starts: the collectors begin from zero.
  virtual void beginReceive() = 0;
  // Receive thread: one complete RTP packet (the bytes after the 4-byte interleave header) of a
  // channel's video track. The callee copies what it keeps.
  virtual void collectRtpPacket(int channel, const uint8_t *packet, int length) = 0;

  // Receive thread: an RTCP packet of a channel's video track, read as a sender report (a path
  // that places frames on the recorder's clock takes it).
  virtual void senderReport(int /*channel*/, const SenderReport & /*report*/) {}

  // Receive thread: one complete RTP packet of a channel's audio track, and an RTCP packet of it
  // read as a sender report. Dropped unless the path plays sound.
  virtual void collectAudioPacket(int /*channel*/, const uint8_t * /*packet*/, int /*length*/) {}
  virtual void audioSenderReport(int /*channel*/, const SenderReport & /*report*/) {}

  // Receive thread, once as it ends.
  virtual void receiveEnded() {}

  // The recorder's channels in motion now (bit i for channel i): from the receive thread when an
  // event report changes them, from the connection thread with 0 when the session has ended. A
  // path whose tiles mark motion passes it on.
  virtual void motionChanged(uint16_t /*activeMask*/) {}

  virtual void startDecoderThreads(int channelCount) = 0;
  virtual void stopDecoderThreads() = 0;
  virtual void startRenderThread(int channelCount) = 0;
  virtual void stopRenderThread() = 0;

  // Playback: the transport state (`currPlaySpeed`) the session last asked the recorder for. The
  // playback picture path shows pictures only while the transport moves. Any thread.
  virtual void transportChanged(int32_t /*code*/) {}
  // Playback: the picture the channel shows now. Any thread.
  virtual ShownPicture shownPicture(int /*channel*/) const { return {}; }
};

} // namespace dvr
