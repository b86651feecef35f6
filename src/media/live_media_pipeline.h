#pragma once

#include "media/audio/live_audio.h"
#include "media/channel_presenter.h"
#include "media/decoder_threads.h"
#include "media/media_limits.h"
#include "media/render_thread.h"
#include "media/rtp_assembly.h"
#include "media/stream_buffer.h"
#include "media/stream_stats.h"
#include "protocol/media_port.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace dvr {

class SessionView;

// The live picture path of one session for 16 channels: RTP assembly on the receive thread,
// frame buffers, one decoder thread per channel that hands each picture, converted for its tile
// and labelled, to the tile, and the render thread that opens the tiles to pictures and puts the
// logo back at the end. The session drives it through MediaPort; dvr-cli reads its statistics.
class LiveMediaPipeline final : public MediaPort, private AssemblyOutput {
public:
  struct Clocks {
    WallClock wallSeconds;             // the no-video rule; default time(nullptr)
    RtpAssembly::SteadyClock steadyNs; // frame arrival for the latency figures; default steady
  };

  LiveMediaPipeline(SessionView &view, const std::atomic<int32_t> &lastErrno, Clocks clocks = {});
  ~LiveMediaPipeline() override;

  // MediaPort
  void resetSession() override;
  void beginReceive() override;
  void collectRtpPacket(int channel, const uint8_t *packet, int length) override;
  // The sound of the channel listened to (see LiveAudio); the others' packets are dropped there.
  void collectAudioPacket(int channel, const uint8_t *packet, int length) override {
    m_audio.collectPacket(channel, packet, length);
  }
  void audioSenderReport(int channel, const SenderReport &report) override {
    m_audio.senderReport(channel, report);
  }
  // The receive thread ended: no more frames come, the render thread puts the logos back.
  void receiveEnded() override { stopRenderThread(); }
  // Each channel's tile is told whether its channel is in motion.
  void motionChanged(uint16_t activeMask) override;
  void startDecoderThreads(int channelCount) override;
  void stopDecoderThreads() override;
  void startRenderThread(int channelCount) override;
  void stopRenderThread() override;

  // A channel fed with whole frames rather than RTP packets (a standard camera, whose stream
  // libavformat reads): how its frames are coded. Call after resetSession and before
  // startDecoderThreads; a recorder session's channels stay H.264.
  void setChannelCodec(int channel, const StreamCodec &codec);
  // One whole frame of such a channel (an access unit, or a JPEG picture), as it came off the
  // network at arrivalNs (steady clock): counted as received and queued in the channel's frame
  // buffer (copied). Any one thread per channel.
  void deliverFrame(int channel, const uint8_t *bytes, int32_t length, int64_t arrivalNs);

  // Labels on (the default) or off, for tools that want the bare picture (dvr-cli snapshot
  // without --label). Takes effect at the next picture.
  void setBurnLabels(bool on) { m_presenterSettings.burnLabels.store(on); }

  // Starts every channel's figures again from zero (a measurement after a warm-up); any thread.
  void resetStats() { m_stats.reset(); }
  // Figures of one channel (0..15) now; any thread.
  ChannelStatsSnapshot stats(int channel) const { return m_stats.snapshot(channel); }
  // Channels of the session the render thread was last started for; 0 before any.
  int channelCount() const { return m_renderCount.load(); }
  // The figures themselves, for the tiles that count what they paint.
  StreamStats &streamStats() { return m_stats; }
  // Seconds since 1970 of the channel's last picture; 0 = none this session.
  int64_t lastFrameTime(int channel) const { return m_decoders.lastFrameTime(channel); }

  // The session's sound: which channel is listened to, its sink, volume and figures.
  audio::LiveAudio &audio() { return m_audio; }
  const audio::LiveAudio &audio() const { return m_audio; }

  // The parts, for tests and tools that drive one stage directly.
  FrameBuffers &frameBuffers() { return m_frameBuffers; }
  const RtpAssembly &assembly() const { return m_assembly; }

private:
  // AssemblyOutput, on the receive thread.
  void setVideoData(const _STREAM_MGR &header, const uint8_t *bytes) override;
  void fragmentedUnitComplete() override;

  SessionView &m_view;
  StreamStats m_stats;
  FrameBuffers m_frameBuffers;
  PresenterSettings m_presenterSettings;
  std::array<std::unique_ptr<ChannelPresenter>, media::kChannels> m_presenters;
  RtpAssembly m_assembly;
  DecoderThreads m_decoders;
  RenderThread m_render;
  audio::LiveAudio m_audio;
  std::atomic<int> m_renderCount{0}; // channel count of the last startRenderThread
};

} // namespace dvr
