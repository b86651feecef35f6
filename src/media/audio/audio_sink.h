#pragma once

// Where a channel's decoded sound goes: the window's speaker (QtAudioSink), dvr-cli's WAV file,
// a test's recorder. LiveAudio calls play() on the session's receive thread, in RTP order, so an
// implementation must not block there: it copies the samples into its own bounded queue.

#include <cstdint>
#include <optional>

namespace dvr::audio {

struct AudioFrame {
  int channel = 0;
  const int16_t *samples = nullptr; // mono, 16-bit, valid during the call only
  int count = 0;
  int rate = 0;              // samples per second: the track's own rate
  uint32_t rtpTimestamp = 0; // of the first sample
  // The first sample's time on the recorder's clock (ms since 1970, read as UTC), placed through
  // the audio track's sender reports; nothing before the first report. A player compares it with
  // the picture's time to keep sound and picture together.
  std::optional<int64_t> recorderMs;
  bool afterGap = false; // packets before this one were lost (or the stream started again)
};

class AudioSink {
public:
  virtual ~AudioSink() = default;
  // Decoded sound, in order (receive thread).
  virtual void play(const AudioFrame &frame) = 0;
  // 0 silent .. 1 full; any thread.
  virtual void setVolume(double volume) = 0;
  // The sound ended (switched off, another channel chosen, or the session ended): what is queued
  // may be dropped. Any thread.
  virtual void soundStopped() {}
};

} // namespace dvr::audio
