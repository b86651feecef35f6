#pragma once

#include "media/log_throttle.h"
#include "media/media_limits.h"
#include "media/payload_records.h"
#include "media/stream_buffer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace dvr {

class StreamStats;

// Where assembled frames go. The live pipeline passes them to the frame buffers.
class AssemblyOutput {
public:
  virtual ~AssemblyOutput() = default;
  // One Annex B frame; the bytes are valid only during the call.
  virtual void setVideoData(const _STREAM_MGR &header, const uint8_t *bytes) = 0;
  // A fragmented unit was completed; a live session starts its render thread here if it has none.
  virtual void fragmentedUnitComplete() {}
};

// RTP payload assembly for all channels of a session: the collector groups each channel's RTP
// packets into frames (a frame ends at the marker bit or where the RTP timestamp changes), the
// assembler rebuilds each frame as one H.264 Annex B access unit: every NAL unit of the picture,
// from single NAL unit packets, STAP-A aggregates and FU-A fragments, each behind a start code.
// Socket- and thread-free: everything runs on the caller's (the receive) thread.
class RtpAssembly {
public:
  using SteadyClock = std::function<int64_t()>; // nanoseconds, for the latency figures

  explicit RtpAssembly(AssemblyOutput &output, StreamStats *stats = nullptr,
                       SteadyClock clock = {});
  RtpAssembly(const RtpAssembly &) = delete;
  RtpAssembly &operator=(const RtpAssembly &) = delete;

  // Session start: payload managers and SPS flags of every channel back to zero (stored packet
  // blocks are released). Only while no receive thread runs.
  void resetSession();
  // The same start values, but the packet blocks and assembly buffers stay allocated: for a
  // caller that runs many short sessions through one object (the fuzzer), where allocating
  // megabytes per session would cost more than the session itself.
  void restartKeepingStorage();
  // Receive thread start: collector state zero, assembly buffers ready.
  void beginReceive();

  // One complete RTP packet of a channel's video track (the bytes after the interleave header).
  void collectRtpPacket(int ch, const uint8_t *packet, int length);

  // Rebuilds one collected frame into buffer (media::kAssemblyBufferSize bytes) and hands it over
  // once; a malformed or overlong frame is dropped and the channel waits for the next SPS.
  void rtpPayloadTProc2(int32_t ch, const tPAYLOAD_BUFFER *slots, int32_t count, uint8_t *buffer);

  // Introspection for tests.
  bool findSps(int ch) const { return m_find_sps[static_cast<size_t>(ch)]; }
  const RtpCollectorState &collectorState(int ch) const { return m_collector[ch]; }
  const tPAYLOAD_MGR &bufferMgr(int ch) const { return (*m_buffer_mgr)[ch]; }

private:
  // Assembles the collected packets of the channel's frame and starts the next frame.
  void completeFrame(int ch);
  void handOver(int ch, const uint8_t *buffer, int32_t length);
  void dropTooLong(int ch);
  void dropMalformed(int ch, const char *why);
  void waitForSps(int ch);
  // A fault of the channel's stream, for the log; at most one line a second per channel.
  void logFault(int ch, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

  AssemblyOutput &m_output;
  StreamStats *m_stats;
  SteadyClock m_clock;
  int64_t m_frameArrivalNs = 0; // arrival of the packet that closed the frame being assembled

  std::unique_ptr<std::array<tPAYLOAD_MGR, media::kChannels>> m_buffer_mgr;
  std::array<bool, media::kChannels> m_find_sps{};
  std::array<RtpCollectorState, media::kChannels> m_collector{};
  std::array<std::unique_ptr<uint8_t[]>, media::kChannels> m_assembly; // lazily, per channel
  std::array<LogThrottle, media::kChannels> m_faultLog;
};

} // namespace dvr
