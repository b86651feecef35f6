/*
 * Joins the stages of one session's picture path and forwards the session's calls to them. RTP
 * packets go into m_assembly, which returns assembled frames through setVideoData, while frames
 * that arrive whole enter at deliverFrame. Both ways meet in m_frameBuffers, which the decoder
 * threads empty towards the presenters. The render thread works on the same presenters, and
 * m_stats is shared between the stages.
 */
#include "media/live_media_pipeline.h"

#include "media/tile_sink.h"
#include "protocol/session_view.h"

namespace dvr {

namespace {

std::array<std::unique_ptr<ChannelPresenter>, media::kChannels>
makePresenters(SessionView &view, StreamStats &stats, const PresenterSettings &settings) {
  std::array<std::unique_ptr<ChannelPresenter>, media::kChannels> out;
  for (int ch = 0; ch < media::kChannels; ++ch) {
    out[static_cast<size_t>(ch)] = std::make_unique<ChannelPresenter>(ch, view, stats, settings);
  }
  return out;
}

} // namespace

// Members are built in declaration order, so m_stats and m_presenterSettings exist before
// makePresenters uses them. m_render is built after m_decoders, yet the callback may name it
// because it runs only on a decoder thread, started later.
LiveMediaPipeline::LiveMediaPipeline(SessionView &view, const std::atomic<int32_t> &lastErrno,
                                     Clocks clocks)
    : m_view(view), m_presenters(makePresenters(view, m_stats, m_presenterSettings)),
      m_assembly(*this, &m_stats, std::move(clocks.steadyNs)),
      m_decoders(m_frameBuffers, m_presenters, m_stats, lastErrno, std::move(clocks.wallSeconds),
                 [this] { m_render.sessionFailed(); }),
      m_render(m_presenters, lastErrno) {
  m_frameBuffers.setStats(&m_stats);
}

LiveMediaPipeline::~LiveMediaPipeline() {
  // Same order as a session's teardown: the render thread first, then the decoders.
  m_render.stopRenderThread();
  // Stopped here rather than left to the members' destruction, which would take m_render away
  // before m_decoders while a decoder thread could still call sessionFailed on it.
  m_decoders.stopDecoderThreads();
}

// Call only while no decoder thread runs, as DecoderThreads::resetSession requires.
void LiveMediaPipeline::resetSession() {
  m_assembly.resetSession();
  m_frameBuffers.resetSession();
  m_decoders.resetSession();
  m_stats.reset();
  m_audio.resetSession();
  m_audio.resetStats();
}

void LiveMediaPipeline::setChannelCodec(int channel, const StreamCodec &codec) {
  m_frameBuffers.setCodec(channel, codec.codec);
  m_decoders.setCodec(channel, codec);
}

void LiveMediaPipeline::deliverFrame(int channel, const uint8_t *bytes, int32_t length,
                                     int64_t arrivalNs) {
  if (channel < 0 || channel >= media::kChannels || length <= 0 || bytes == nullptr) {
    return;
  }
  // Counted before queuing, so the received figure does not depend on what the frame buffer does
  // with the frame.
  m_stats.countReceived(channel, static_cast<uint64_t>(length));
  _STREAM_MGR header;
  header.length = length;
  header.channel = channel;
  header.arrivalNs = arrivalNs;
  m_frameBuffers.setVideoData(header, bytes);
}

void LiveMediaPipeline::beginReceive() { m_assembly.beginReceive(); }

void LiveMediaPipeline::motionChanged(uint16_t activeMask) {
  for (int ch = 0; ch < media::kChannels; ++ch) {
    if (TileSink *tile = m_view.getView(ch))
      tile->setMotion(((activeMask >> ch) & 1u) != 0);
  }
}

void LiveMediaPipeline::collectRtpPacket(int channel, const uint8_t *packet, int length) {
  m_assembly.collectRtpPacket(channel, packet, length);
}

void LiveMediaPipeline::startDecoderThreads(int channelCount) {
  m_decoders.startDecoderThreads(channelCount);
}

void LiveMediaPipeline::stopDecoderThreads() { m_decoders.stopDecoderThreads(); }

void LiveMediaPipeline::startRenderThread(int channelCount) {
  // Kept after a stop, so that fragmentedUnitComplete can start the thread again with the same
  // count.
  m_renderCount.store(channelCount);
  m_render.startRenderThread(channelCount);
}

void LiveMediaPipeline::stopRenderThread() { m_render.stopRenderThread(); }

void LiveMediaPipeline::setVideoData(const _STREAM_MGR &header, const uint8_t *bytes) {
  m_frameBuffers.setVideoData(header, bytes);
}

void LiveMediaPipeline::fragmentedUnitComplete() {
  // A live session whose render thread was stopped (not merely ended) gets a new one.
  if (!m_render.exists() && m_renderCount.load() > 0) {
    m_render.startRenderThread(m_renderCount.load());
  }
}

} // namespace dvr
