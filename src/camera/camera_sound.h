#pragma once

// A camera's sound on its way to a speaker: the units the camera source reads, decoded only while
// a speaker listens, placed by their timestamps (a lost packet becomes a gap the speaker fills),
// at the volume set. Wall cells share one camera session, and a wall's speaker attaches here.

#include "camera/camera_source.h"
#include "media/audio/audio_sink.h"
#include "protocol/audio_track.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace dvr::audio {
class AudioDecoder;
}

namespace dvr::camera {

class CameraSound final : public CameraAudioSink {
public:
  CameraSound();
  ~CameraSound() override;
  CameraSound(const CameraSound &) = delete;
  CameraSound &operator=(const CameraSound &) = delete;

  // The track of the stream now: nothing before a stream with sound started (or after it ended).
  std::optional<AudioTrack> track() const;
  // The speaker listens from now on (nullptr: nobody does; nothing is decoded then). A speaker
  // that is detached gets nothing more once this returns.
  void setSink(audio::AudioSink *sink);
  void setVolume(double volume);
  // Since the stream started, for tests and figures: samples decoded, units the camera sent,
  // units the decoder refused.
  uint64_t decodedSamples() const { return m_decoded.load(); }
  uint64_t units() const { return m_units.load(); }
  uint64_t decodeErrors() const { return m_decodeErrors.load(); }

  // CameraAudioSink, on the source's thread.
  void audioStarting(const AudioTrack &track) override;
  void audioUnit(const uint8_t *bytes, int32_t length, int64_t sample) override;
  // The stream ended (called by the camera's session when the source stops).
  void audioStopped();

private:
  mutable std::mutex m_lock; // guards everything below
  std::optional<AudioTrack> m_track;
  std::unique_ptr<audio::AudioDecoder> m_decoder;
  audio::AudioSink *m_sink = nullptr;
  std::vector<int16_t> m_samples; // one unit's sound, reused
  int64_t m_next = 0;              // where the sound after the last unit begins
  bool m_haveNext = false;
  std::atomic<uint64_t> m_decoded{0};
  std::atomic<uint64_t> m_units{0};
  std::atomic<uint64_t> m_decodeErrors{0};
};

} // namespace dvr::camera
