#pragma once

// The sound of one live session: the one channel listened to, depacketized, put in order, decoded
// and placed on the recorder's clock, then handed to an AudioSink. The session's picture path
// forwards every audio packet and audio sender report to it (receive thread); the packets of the
// other channels are dropped after one comparison.
//
// How a window uses it (UI thread; `audio` is LiveMediaPipeline::audio() of its connection):
//   - Whether the speaker can be offered for a channel: `session.audioTrack(ch)` has a value
//     (the recorder describes sound) and `->playable()` (it is a codec decoded here). Both are
//     known once the channel's DESCRIBE has been answered, i.e. by SessionState::Connected for
//     channel 0 and once channelReady(ch) for the others.
//   - Speaker on for the selected channel: `audio.listen(session, ch)`. It switches the sound of
//     the channel listened to before off on the recorder, sets up the decoder and asks the
//     recorder for the new channel's sound. False (and nothing changes) when the channel has no
//     playable track or cannot take requests yet.
//   - Speaker off: `audio.stop(session)`.
//   - Output: `audio.setSink(&sink)` (a QtAudioSink, or any AudioSink), `setSink(nullptr)` before
//     the sink goes away; `audio.setVolume(0..1)` is kept and handed to every sink attached.
//   - Figures: `audio.stats()`.
// A new session (resetSession) starts with nothing listened to: the window asks again.

#include "media/audio/audio_clock.h"
#include "media/audio/audio_decoder.h"
#include "media/audio/audio_packet.h"
#include "media/audio/audio_sink.h"
#include "media/audio/audio_stats.h"
#include "media/audio/jitter_buffer.h"
#include "media/log_throttle.h"
#include "protocol/audio_track.h"
#include "protocol/sender_report.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dvr {
class RecorderSession;
}

namespace dvr::audio {

class LiveAudio {
public:
  // The depth of the jitter buffer, in milliseconds of sound.
  static constexpr int kJitterDepthMs = 100;

  LiveAudio();
  ~LiveAudio();
  LiveAudio(const LiveAudio &) = delete;
  LiveAudio &operator=(const LiveAudio &) = delete;

  // ---- The window's side (any thread but the receive thread) ----
  bool listen(RecorderSession &session, int channel);
  void stop(RecorderSession &session);
  // The channel listened to, -1 for none.
  int channel() const { return m_channel.load(); }
  void setSink(AudioSink *sink);
  void setVolume(double volume);
  double volume() const { return m_volume.load(); }
  AudioStatsSnapshot stats() const { return m_stats.snapshot(); }
  void resetStats() { m_stats.reset(); }

  // ---- Without a session: the track is known some other way (tests, tools, a camera) ----
  // Decodes `channel`'s packets as `track` from now on. False with the reason when the track
  // cannot be decoded; the channel listened to before is dropped either way.
  bool select(int channel, const AudioTrack &track, std::string &error);
  void deselect();

  // ---- The session's side (MediaPort, receive thread; resetSession on the connection thread) --
  void collectPacket(int channel, const uint8_t *packet, int length);
  void senderReport(int channel, const SenderReport &report);
  void resetSession();

private:
  void deliver(uint32_t timestamp, const uint8_t *payload, int32_t length, bool afterGap);
  void logFault(const char *what, int channel);

  AudioStats m_stats;
  std::atomic<int> m_channel{-1}; // read unlocked to drop other channels' packets cheaply
  std::atomic<double> m_volume{1.0};

  mutable std::mutex m_lock; // guards everything below
  AudioTrack m_track;
  std::unique_ptr<AudioDecoder> m_decoder;
  JitterBuffer m_jitter;
  AudioClock m_clock;
  bool m_ssrcKnown = false;
  uint32_t m_ssrc = 0;
  uint64_t m_lostSeen = 0;        // the jitter buffer's lost count already reported
  std::vector<int16_t> m_samples; // one packet's decoded sound, reused
  AudioSink *m_sink = nullptr;
  LogThrottle m_faultLog;
};

} // namespace dvr::audio
