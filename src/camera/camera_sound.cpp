/*
 * Decodes a camera's sound for at most one speaker, with one lock between the source's thread and
 * the callers that attach speakers. The decoder opens at the first unit that finds both a playable
 * track and a sink, and goes at detach, at a new stream or at its end.
 */
#include "camera/camera_sound.h"

#include "media/audio/audio_decoder.h"
#include "protocol/dvr_log.h"

#include <string>

namespace dvr::camera {

CameraSound::CameraSound() = default;
CameraSound::~CameraSound() = default;

std::optional<AudioTrack> CameraSound::track() const {
  std::lock_guard guard(m_lock);
  return m_track;
}

void CameraSound::setSink(audio::AudioSink *sink) {
  audio::AudioSink *before = nullptr;
  {
    std::lock_guard guard(m_lock);
    before = m_sink;
    m_sink = sink;
    m_haveNext = false;
    if (sink == nullptr)
      m_decoder.reset(); // opened again for the next listener
  }
  // Called with the lock released, because m_lock is not recursive and a sink may call back into
  // this object.
  if (before != nullptr && before != sink)
    before->soundStopped();
}

void CameraSound::setVolume(double volume) {
  std::lock_guard guard(m_lock);
  if (m_sink != nullptr)
    m_sink->setVolume(volume);
}

void CameraSound::audioStarting(const AudioTrack &track) {
  std::lock_guard guard(m_lock);
  m_track = track;
  m_decoder.reset();
  m_haveNext = false;
  m_decoded.store(0);
  m_units.store(0);
  m_decodeErrors.store(0);
}

void CameraSound::audioUnit(const uint8_t *bytes, int32_t length, int64_t sample) {
  std::lock_guard guard(m_lock);
  m_units.fetch_add(1);
  if (m_sink == nullptr || !m_track || !m_track->playable())
    return;
  if (!m_decoder) {
    std::string error;
    m_decoder = audio::AudioDecoder::open(*m_track, error);
    if (!m_decoder) {
      dvr_log("camera sound: %s", error.c_str());
      // Holds until audioStarting brings a new track.
      m_track->encoding = AudioEncoding::Unsupported; // not tried for every unit
      m_track->problem = "its decoder did not open";
      return;
    }
  }
  m_samples.clear();
  if (!m_decoder->decode(bytes, length, m_samples)) {
    m_decodeErrors.fetch_add(1);
    return;
  }
  if (m_samples.empty())
    return;
  // A unit without a timestamp follows straight on from the last one and so shows no gap.
  const int64_t position = sample >= 0 ? sample : m_next;
  audio::AudioFrame frame;
  frame.samples = m_samples.data();
  frame.count = static_cast<int>(m_samples.size());
  frame.rate = m_decoder->rate();
  frame.rtpTimestamp = static_cast<uint32_t>(position);
  // After 160 samples at 1000, m_next is 1160; a unit at 1320 is then marked as after a gap.
  frame.afterGap = m_haveNext && position != m_next;
  m_next = position + frame.count;
  m_haveNext = true;
  m_decoded.fetch_add(static_cast<uint64_t>(frame.count));
  // Played under the lock, so setSink cannot return while the old sink is still in here.
  m_sink->play(frame);
}

void CameraSound::audioStopped() {
  audio::AudioSink *sink = nullptr;
  {
    std::lock_guard guard(m_lock);
    m_track.reset();
    m_decoder.reset();
    m_haveNext = false;
    sink = m_sink;
  }
  if (sink != nullptr)
    sink->soundStopped();
}

} // namespace dvr::camera
