#pragma once

// What dvr-cli listen writes with, for a recorder's channel and for a camera alike: the sound
// going into a WAV file until it holds the samples asked for, and Ctrl-C ending it early.

#include "media/audio/audio_sink.h"
#include "media/audio/wav_writer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace dvr::cli {

// Whether a path names a WAV file (FILE.wav, any case, with a name before the extension).
bool namesAWav(const std::string &path);

// Writes the sound into the file until it holds `target` samples. Lost packets are filled with
// silence from their timestamps, so the file keeps the sender's timing.
class WavRecording final : public audio::AudioSink {
public:
  WavRecording(audio::WavWriter &writer, uint64_t target) : m_writer(writer), m_target(target) {}

  void play(const audio::AudioFrame &frame) override;
  void setVolume(double) override {} // the file keeps the sound as it came

  // Waits until the file is full, the deadline passes or `stop` says so; whether it is full.
  template <typename Stop> bool waitFull(std::chrono::steady_clock::time_point deadline, Stop stop);
  bool failed() const;
  // The rate of sound that did not match the file's (0: none came).
  int otherRate() const;

private:
  void writeSilence(uint64_t count);
  void finishIfFull();

  audio::WavWriter &m_writer;
  const uint64_t m_target;
  mutable std::mutex m_lock; // guards the writer and everything below
  std::condition_variable m_full;
  bool m_done = false;
  bool m_failed = false;
  bool m_started = false;
  uint32_t m_nextTs = 0;
  int m_otherRate = 0;
};

// While one lives, Ctrl-C and SIGTERM end a recording early (the partial file goes) instead of
// the process; the handlers before it come back when it goes.
class ListenInterrupt {
public:
  ListenInterrupt();
  ~ListenInterrupt();
  ListenInterrupt(const ListenInterrupt &) = delete;
  ListenInterrupt &operator=(const ListenInterrupt &) = delete;
  static bool requested();

private:
  struct Saved;
  std::unique_ptr<Saved> m_saved;
};

template <typename Stop>
bool WavRecording::waitFull(std::chrono::steady_clock::time_point deadline, Stop stop) {
  using namespace std::chrono_literals;
  std::unique_lock guard(m_lock);
  while (!m_done && !stop()) {
    if (m_full.wait_until(guard, std::min(deadline, std::chrono::steady_clock::now() + 200ms)) ==
            std::cv_status::timeout &&
        std::chrono::steady_clock::now() >= deadline)
      break;
  }
  m_done = true; // nothing more is written from here on
  return m_writer.samples() == m_target && !m_failed;
}

} // namespace dvr::cli
