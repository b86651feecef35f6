#pragma once

#include "media/rtp_assembly.h"
#include "media/stream_buffer.h"
#include "media/stream_stats.h"
#include "playback_core/playback_render_thread.h"
#include "playback_core/shown_picture_clock.h"
#include "protocol/media_port.h"

#include <atomic>
#include <cstdint>

namespace dvr {

class SessionView;

// The picture path of a playback session: RTP assembly on the receive thread into the per-channel
// frame buffers, and the one render thread that decodes and shows every channel. There are no
// decoder threads. It knows the recorder time of the picture each channel shows. The session drives
// it through MediaPort; dvr-cli and the benchmark read its statistics.
class PlaybackMediaPipeline final : public MediaPort, private AssemblyOutput {
public:
  PlaybackMediaPipeline(SessionView &view, const std::atomic<int32_t> &lastErrno,
                        WallClock clock = {});
  ~PlaybackMediaPipeline() override;

  // MediaPort
  void resetSession() override;
  void beginReceive() override;
  void collectRtpPacket(int channel, const uint8_t *packet, int length) override;
  // The channel's sender reports place its pictures on the recorder's clock.
  void senderReport(int channel, const SenderReport &report) override;
  void startDecoderThreads(int) override {}
  void stopDecoderThreads() override {}
  void startRenderThread(int channelCount) override;
  void stopRenderThread() override;
  void transportChanged(int32_t code) override;
  ShownPicture shownPicture(int channel) const override { return m_shownClock.shown(channel); }

  // Labels on (the default) or off (dvr-cli snapshots of the bare picture).
  void setBurnLabels(bool on) { m_render.setBurnLabels(on); }
  void resetStats() { m_stats.reset(); }
  StreamStats &streamStats() { return m_stats; }
  ChannelStatsSnapshot stats(int channel) const { return m_stats.snapshot(channel); }
  int64_t lastFrameTime(int channel) const { return m_render.lastFrameTime(channel); }
  // Whether any channel holds frame buffer memory (it is freed when a session ends).
  bool holdsStreamBuffers() const;

private:
  // AssemblyOutput, on the receive thread.
  void setVideoData(const _STREAM_MGR &header, const uint8_t *bytes) override;

  StreamStats m_stats;
  FrameBuffers m_frameBuffers;
  RtpAssembly m_assembly;
  ShownPictureClock m_shownClock;
  PlaybackRenderThread m_render;
};

} // namespace dvr
