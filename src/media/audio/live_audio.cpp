/*
 * Plays the sound of one chosen channel. Listening prepares a decoder and then asks the recorder
 * for the channel's audio; each packet that arrives is parsed, put in order by the jitter buffer,
 * decoded and handed to the sink with its time on the recorder's clock. m_channel, -1 for none, is
 * the switch that packets and reports are checked against. m_lock guards the track, decoder,
 * jitter buffer, clock and sink, which control calls replace while packets may be arriving.
 */
#include "media/audio/live_audio.h"

#include "media/steady_now.h"
#include "protocol/dvr_log.h"
#include "protocol/recorder_session.h"

#include <algorithm>
#include <ctime>

namespace dvr::audio {

namespace {
// Time the thread spends blocked, on a lock for instance, is not counted.
uint64_t threadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(t.tv_nsec);
}

// Adds the thread CPU time of a scope to the figures.
class CpuScope {
public:
  explicit CpuScope(AudioStats &stats) : m_stats(stats), m_start(threadCpuNs()) {}
  ~CpuScope() { m_stats.cpu(threadCpuNs() - m_start); }
  CpuScope(const CpuScope &) = delete;
  CpuScope &operator=(const CpuScope &) = delete;

private:
  AudioStats &m_stats;
  uint64_t m_start;
};
} // namespace

LiveAudio::LiveAudio() { m_samples.reserve(8192); }

LiveAudio::~LiveAudio() = default;

bool LiveAudio::listen(RecorderSession &session, int ch) {
  // Both refusals below come before anything is changed, so a channel already playing goes on.
  const std::optional<AudioTrack> track = session.audioTrack(ch);
  if (!track) {
    dvr_log("sound of channel %d: the recorder describes no audio track", ch);
    return false;
  }
  if (!track->playable()) {
    dvr_log("sound of channel %d: %s", ch, track->problem);
    return false;
  }
  const int before = m_channel.load();
  if (before == ch)
    return true;
  std::string error;
  // The decoder is ready before the recorder is asked, so the first packets are not lost.
  if (!select(ch, *track, error)) {
    // A failed select has already cleared the former channel here, so the recorder is told to stop
    // sending it too.
    dvr_log("sound of channel %d: %s", ch, error.c_str());
    if (before >= 0)
      session.queueAudioTransfer(before, false);
    return false;
  }
  if (before >= 0)
    session.queueAudioTransfer(before, false);
  // If the request cannot be queued no packets will come, so the selection is taken back.
  if (!session.queueAudioTransfer(ch, true)) {
    deselect();
    return false;
  }
  return true;
}

void LiveAudio::stop(RecorderSession &session) {
  // Read first, because deselect sets it to -1 and the recorder must still be told which channel
  // to stop.
  const int before = m_channel.load();
  deselect();
  if (before >= 0)
    session.queueAudioTransfer(before, false);
}

bool LiveAudio::select(int ch, const AudioTrack &track, std::string &error) {
  std::unique_ptr<AudioDecoder> decoder;
  // A refused channel goes on with a null decoder, so the block below leaves m_channel at -1 and
  // the former channel is dropped as well.
  if (ch >= 0 && ch < 16 && track.playable())
    decoder = AudioDecoder::open(track, error);
  else
    error = ch < 0 || ch >= 16 ? "no such channel" : track.problem ? track.problem : "unplayable";
  AudioSink *sink = nullptr;
  {
    std::lock_guard guard(m_lock);
    sink = m_sink;
    m_track = track;
    m_decoder = std::move(decoder);
    m_jitter.clear();
    // Turns milliseconds into RTP ticks: at 8000 Hz each millisecond is 8 ticks. A clock rate of 0
    // or less is raised to 1.
    m_jitter.setDepth(static_cast<uint32_t>(std::max(1, track.clockRate) * kJitterDepthMs / 1000));
    m_clock.clear();
    m_clock.setRate(track.clockRate);
    m_ssrcKnown = false;
    m_lostSeen = 0;
    m_channel.store(m_decoder ? ch : -1);
  }
  // Told after the lock is released, so whatever the sink does here does not hold up arriving
  // packets.
  if (sink != nullptr)
    sink->soundStopped();
  return m_channel.load() == ch;
}

void LiveAudio::deselect() {
  AudioSink *sink = nullptr;
  {
    std::lock_guard guard(m_lock);
    m_channel.store(-1);
    m_decoder.reset();
    m_jitter.clear();
    m_clock.clear();
    sink = m_sink;
  }
  if (sink != nullptr)
    sink->soundStopped();
}

// Unlike stop, this sends nothing to a recorder.
void LiveAudio::resetSession() { deselect(); }

void LiveAudio::setSink(AudioSink *sink) {
  std::lock_guard guard(m_lock);
  m_sink = sink;
  // A new sink starts at the volume already set, so it does not matter which of setSink and
  // setVolume comes first.
  if (sink != nullptr)
    sink->setVolume(m_volume.load());
}

void LiveAudio::setVolume(double volume) {
  volume = std::clamp(volume, 0.0, 1.0);
  // Stored before the lock is taken, so a sink attached in between gets the new value from
  // setSink.
  m_volume.store(volume);
  std::lock_guard guard(m_lock);
  if (m_sink != nullptr)
    m_sink->setVolume(volume);
}

void LiveAudio::logFault(const char *what, int ch) {
  uint64_t held = 0;
  // Only the log line depends on admit; the callers count their faults in m_stats regardless.
  if (m_faultLog.admit(steadyNowNs(), held))
    dvr_log("[ ch:%d ] audio packet dropped: %s (%llu more held back)", ch, what,
            static_cast<unsigned long long>(held));
}

void LiveAudio::collectPacket(int ch, const uint8_t *packet, int length) {
  // Packets of other channels are turned away without taking the lock. The channel may change
  // before the lock is held, so it is checked again below.
  if (ch != m_channel.load(std::memory_order_relaxed)) {
    m_stats.otherChannel();
    return;
  }
  CpuScope cpu(m_stats);
  std::lock_guard guard(m_lock);
  if (ch != m_channel.load() || !m_decoder)
    return;
  m_stats.packet();
  AudioPacket p;
  if (const PacketError e = readAudioPacket(packet, length, m_track, p); e != PacketError::None) {
    m_stats.malformed(e);
    logFault(packetErrorText(e), ch);
    return;
  }
  if (m_ssrcKnown && p.ssrc != m_ssrc) {
    // Another stream (the recorder restarted its sender): its sequence and clock start anew.
    m_jitter.clear();
    m_clock.clear();
    // Clearing the jitter buffer sets its loss count to 0, and this mark has to follow or the next
    // difference would be wrong.
    m_lostSeen = 0;
  }
  m_ssrcKnown = true;
  m_ssrc = p.ssrc;
  const JitterBuffer::Push pushed = m_jitter.push(p);
  if (pushed == JitterBuffer::Push::Late || pushed == JitterBuffer::Push::Duplicate) {
    m_stats.late();
    return;
  }
  JitterBuffer::Held held;
  // One push can release several packets, as when it fills the gap the others waited behind. Each
  // is delivered before the next pop, while its payload pointer still holds.
  while (m_jitter.pop(held)) {
    const uint64_t lost = m_jitter.lost();
    // The loss count grows inside pop, so a difference here means that packets just before this
    // one were given up.
    const bool gap = lost != m_lostSeen || pushed == JitterBuffer::Push::Restarted;
    if (lost > m_lostSeen)
      m_stats.lost(lost - m_lostSeen);
    m_lostSeen = lost;
    deliver(held.timestamp, held.payload, held.length, gap);
  }
}

// Runs with m_lock held by collectPacket, through the call to the sink as well.
void LiveAudio::deliver(uint32_t timestamp, const uint8_t *payload, int32_t length, bool afterGap) {
  m_samples.clear();
  if (m_track.encoding == AudioEncoding::AacGeneric) {
    AccessUnits units;
    if (const PacketError e = splitAccessUnits(payload, length, m_track, units);
        e != PacketError::None) {
      m_stats.malformed(e);
      logFault(packetErrorText(e), m_channel.load());
      return;
    }
    // The units of a packet are joined into one frame under the packet's timestamp. A refused unit
    // is counted and skipped, and the others still play.
    for (int i = 0; i < units.count; ++i) {
      const AccessUnit &u = units.unit[static_cast<size_t>(i)];
      if (!m_decoder->decode(payload + u.offset, u.length, m_samples))
        m_stats.decodeError();
    }
  } else if (!m_decoder->decode(payload, length, m_samples)) {
    m_stats.decodeError();
    logFault("refused by the decoder", m_channel.load());
  }
  if (m_samples.empty())
    return;
  m_stats.decoded(m_samples.size());
  if (m_sink == nullptr)
    return;
  AudioFrame f;
  f.channel = m_channel.load();
  f.samples = m_samples.data();
  f.count = static_cast<int>(m_samples.size());
  // Asked after decoding, since an AAC frame may have corrected the rate.
  f.rate = m_decoder->rate();
  f.rtpTimestamp = timestamp;
  f.recorderMs = m_clock.recorderMs(timestamp);
  f.afterGap = afterGap;
  m_sink->play(f);
}

void LiveAudio::senderReport(int ch, const SenderReport &report) {
  if (ch != m_channel.load(std::memory_order_relaxed))
    return;
  std::lock_guard guard(m_lock);
  // The channel may have changed while waiting for the lock, and another track's report would set
  // the clock wrong.
  if (ch != m_channel.load())
    return;
  m_stats.senderReport();
  m_clock.note(report);
}

} // namespace dvr::audio
