#pragma once

// The window's speaker: an AudioSink that plays through Qt Multimedia's QAudioSink on the default
// output device. play() (the session's receive thread) only copies the samples into a bounded
// queue of about a second; the QAudioSink, which lives on the thread that made this object (the UI
// thread, with its event loop), pulls from that queue. When it finds the queue short it plays
// silence for the rest and counts an underrun; a queue that overflows drops its oldest sound
// (counted too). The volume is applied to the samples as they are pulled.

#include "media/audio/audio_sink.h"

#include <QAudioDevice>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QAudioSink;

namespace dvr::audio {

class QtAudioSink final : public AudioSink {
public:
  // On a thread with a Qt event loop; `device` null means the system's default output.
  explicit QtAudioSink(const QAudioDevice &device = QAudioDevice());
  ~QtAudioSink() override;
  QtAudioSink(const QtAudioSink &) = delete;
  QtAudioSink &operator=(const QtAudioSink &) = delete;

  // Whether there is an output device to play to (a machine without one drops the sound).
  bool hasDevice() const { return !m_device.isNull(); }

  void play(const AudioFrame &frame) override;
  void setVolume(double volume) override;
  void soundStopped() override;

  // Times the device asked for sound that had not come yet (after playing had begun).
  uint64_t underruns() const { return m_underruns.load(); }
  // Samples dropped because the queue was full (the device does not keep up, or none plays).
  uint64_t overflowSamples() const { return m_overflow.load(); }
  // Samples the device has taken (sound and filled-in silence).
  uint64_t pulledSamples() const { return m_pulled.load(); }

private:
  class Feed;
  friend class Feed;
  // The device's pull: up to `count` samples; silence where the queue runs short.
  void pull(int16_t *out, size_t count);
  // On the owner's thread: a QAudioSink for `rate` samples per second.
  void openFor(int rate);

  QAudioDevice m_device;
  QObject m_context; // lives on the owner's thread; queued calls run there
  std::unique_ptr<Feed> m_feed;
  std::unique_ptr<QAudioSink> m_sink;
  int m_openRate = 0; // owner's thread

  std::atomic<double> m_volume{1.0};
  std::atomic<uint64_t> m_underruns{0};
  std::atomic<uint64_t> m_overflow{0};
  std::atomic<uint64_t> m_pulled{0};

  mutable std::mutex m_lock; // guards the queue below and m_rate
  std::vector<int16_t> m_ring;
  size_t m_head = 0; // oldest sample
  size_t m_size = 0;
  int m_rate = 0;         // of the sound queued
  bool m_playing = false; // sound has been pulled since the last stop: a short queue is an underrun
};

} // namespace dvr::audio
