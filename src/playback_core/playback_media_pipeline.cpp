/*
 * Connects the receive side of a playback session to its render thread. Packets go into the
 * assembly, which hands each finished frame back through setVideoData; the frame is stored per
 * channel and the render thread is woken to take it. Both sides share the statistics and the clock
 * that places shown pictures in recorder time.
 */
#include "playback_core/playback_media_pipeline.h"

namespace dvr {

PlaybackMediaPipeline::PlaybackMediaPipeline(SessionView &view,
                                             const std::atomic<int32_t> &lastErrno, WallClock clock)
    : m_assembly(*this, &m_stats),
      m_render(view, m_frameBuffers, m_stats, lastErrno, std::move(clock), &m_shownClock) {
  m_frameBuffers.setStats(&m_stats);
}

PlaybackMediaPipeline::~PlaybackMediaPipeline() { m_render.stopSearchRenderThread(); }

void PlaybackMediaPipeline::resetSession() {
  m_assembly.resetSession();
  m_frameBuffers.resetSession();
  m_render.resetSession();
  m_shownClock.reset();
  m_stats.reset();
}

void PlaybackMediaPipeline::beginReceive() { m_assembly.beginReceive(); }

void PlaybackMediaPipeline::collectRtpPacket(int channel, const uint8_t *packet, int length) {
  m_assembly.collectRtpPacket(channel, packet, length);
}

void PlaybackMediaPipeline::senderReport(int channel, const SenderReport &report) {
  m_shownClock.senderReport(channel, report);
}

void PlaybackMediaPipeline::startRenderThread(int channelCount) {
  m_render.startSearchRenderThread(channelCount);
}

void PlaybackMediaPipeline::stopRenderThread() { m_render.stopSearchRenderThread(); }

void PlaybackMediaPipeline::transportChanged(int32_t code) {
  m_shownClock.transportChanged(code);
  m_render.transportChanged(code);
}

bool PlaybackMediaPipeline::holdsStreamBuffers() const {
  for (int ch = 0; ch < media::kChannels; ++ch) {
    if (m_frameBuffers.hasStorage(ch))
      return true;
  }
  return false;
}

void PlaybackMediaPipeline::setVideoData(const _STREAM_MGR &header, const uint8_t *bytes) {
  // The frame being handed over is the one the collector's timestamp belongs to.
  m_shownClock.frameQueued(header.channel, header.arrivalNs,
                           m_assembly.collectorState(header.channel).frameTimestamp);
  // Stored only after the clock has been told of this arrivalNs: the render thread may take the
  // frame at once and report its picture by arrival time.
  m_frameBuffers.setVideoData(header, bytes);
  // Wake last: a thread woken before the frame is stored could find nothing and go back to sleep.
  m_render.frameQueued();
}

} // namespace dvr
