#pragma once

#include "media/rtp_assembly.h"
#include "playback_core/mp4_clip_writer.h"
#include "playback_core/rtp_clock_map.h"
#include "protocol/media_port.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace dvr {

class SessionView;

// The picture path of an export: the RTP packets of one channel are assembled into H.264
// access units on the receive thread, as for the screen, and each goes straight into the MP4
// writer, without decoding, at its time on the recorder's clock (its RTP timestamp placed by the
// channel's sender reports). The clip is complete at the first frame of the end time or later;
// until a sender report has placed the frames, once they have advanced by the clip's length. Other
// channels' packets are dropped. Nothing is queued, so the memory is the assembly's and the
// writer's, whatever the recorder sends.
//
// The writer belongs to the receive thread while the session runs; the counters below may be read
// from anywhere. After the session has ended, the owner finishes the writer.
class ClipCapture final : public MediaPort, private AssemblyOutput {
public:
  ClipCapture(SessionView &view, const std::atomic<int32_t> &lastErrno);

  // Before the session starts: the channel, the file, and the recorder times asked for (Unix
  // seconds).
  void prepare(int channel, const std::string &path, int64_t from, int64_t to);
  // Frames are taken from now on (after the go-to: nothing of the paused recorder).
  void startTaking() { m_taking.store(true); }

  // MediaPort
  void resetSession() override;
  void beginReceive() override;
  void collectRtpPacket(int channel, const uint8_t *packet, int length) override;
  // The exported channel's sender reports place its frames on the recorder's clock.
  void senderReport(int channel, const SenderReport &report) override;
  void startDecoderThreads(int) override {}
  void stopDecoderThreads() override {}
  void startRenderThread(int) override {}
  void stopRenderThread() override {}

  bool complete() const { return m_complete.load(); }
  bool failed() const { return m_failed.load(); }
  int64_t frames() const { return m_frames.load(); }
  int64_t elapsedTicks() const { return m_elapsed.load(); }
  // Steady nanoseconds of the last frame taken (0 = none yet).
  int64_t lastFrameNs() const { return m_lastFrameNs.load(); }
  Mp4ClipWriter &writer() { return *m_writer; }

private:
  void setVideoData(const _STREAM_MGR &header, const uint8_t *bytes) override;

  RtpAssembly m_assembly;
  std::unique_ptr<Mp4ClipWriter> m_writer;
  std::unique_ptr<RtpClockMap> m_clock;
  int m_channel = 0;
  int64_t m_spanTicks = 0;
  int64_t m_endTicks = 0;
  std::atomic<bool> m_taking{false};
  std::atomic<bool> m_complete{false};
  std::atomic<bool> m_failed{false};
  std::atomic<int64_t> m_frames{0};
  std::atomic<int64_t> m_elapsed{0};
  std::atomic<int64_t> m_lastFrameNs{0};
};

} // namespace dvr
