#include "playback_core/clip_capture.h"

#include <chrono>

namespace dvr {
namespace {

// A key frame holds an IDR slice or an SPS (the assembly hands over nothing before an SPS).
bool isKeyFrame(const uint8_t *bytes, int length) {
  for (int k = 0; k + 3 < length; ++k) {
    if (bytes[k] == 0 && bytes[k + 1] == 0 && bytes[k + 2] == 1) {
      const int type = bytes[k + 3] & 0x1F;
      if (type == 5 || type == 7)
        return true;
    }
  }
  return false;
}

int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace

ClipCapture::ClipCapture(SessionView &, const std::atomic<int32_t> &) : m_assembly(*this) {}

void ClipCapture::prepare(int channel, const std::string &path, int64_t from, int64_t to) {
  constexpr int64_t kTicks = RtpClockMap::kTicksPerSecond;
  m_channel = channel;
  m_spanTicks = (to - from) * kTicks;
  m_endTicks = to * kTicks;
  m_writer = std::make_unique<Mp4ClipWriter>(path);
  m_writer->setCreationTime(from);
  // Reports of the asked time (a minute of slack either side) place the frames; others are of
  // where the recorder was before the go-to.
  m_clock = std::make_unique<RtpClockMap>(from * kTicks, (from - 60) * kTicks, (to + 60) * kTicks);
}

void ClipCapture::senderReport(int channel, const SenderReport &report) {
  if (channel != m_channel || m_clock == nullptr || !m_taking.load() || !report.isSenderReport() ||
      !report.hasRtpTimestamp)
    return;
  m_clock->senderReport(report.ntpSeconds, report.ntpFraction, report.rtpTimestamp);
}

void ClipCapture::resetSession() { m_assembly.resetSession(); }

void ClipCapture::beginReceive() { m_assembly.beginReceive(); }

void ClipCapture::collectRtpPacket(int channel, const uint8_t *packet, int length) {
  if (channel == m_channel && m_taking.load() && !m_complete.load() && !m_failed.load())
    m_assembly.collectRtpPacket(channel, packet, length);
}

void ClipCapture::setVideoData(const _STREAM_MGR &header, const uint8_t *bytes) {
  if (m_writer == nullptr || header.channel != m_channel || m_complete.load() || m_failed.load())
    return;
  // The frame being handed over is the one the collector's timestamp belongs to.
  const int64_t t = m_clock->frameTime(m_assembly.collectorState(m_channel).frameTimestamp);
  const bool atEnd = m_clock->mapped() ? t >= m_endTicks : m_writer->ticksAt(t) >= m_spanTicks;
  if (m_writer->frames() > 0 && atEnd) {
    m_complete.store(true); // this frame begins at the end of the clip: it is not part of it
    return;
  }
  if (!m_writer->writeAccessUnit(bytes, header.length, t, isKeyFrame(bytes, header.length))) {
    m_failed.store(true);
    return;
  }
  m_frames.store(m_writer->frames());
  m_elapsed.store(m_writer->elapsedTicks());
  m_lastFrameNs.store(steadyNs());
}

} // namespace dvr
