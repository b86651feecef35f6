#pragma once

#include "media/media_limits.h"
#include "media/video_codec.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace dvr {

class StreamStats;

// Header of one frame, as passed between the calls. `data` is where the caller keeps the bytes; it
// is never used, the bytes always travel in the separate argument. `arrivalNs` is the steady-clock
// time at which the frame's last RTP packet arrived; it rides along for the latency figures.
struct _STREAM_MGR {
  int32_t reserved = 0;
  int32_t length = 0;
  int32_t channel = 0;
  const uint8_t *data = nullptr;
  int64_t arrivalNs = 0;
};

// Bytes of a header as stored in front of each queued frame: reserved, length, channel, four
// zero bytes, then eight bytes for the arrival time in place of the `data` pointer (which is not
// carried through the queue). 24 bytes, the size of the header record on a 64-bit build.
inline constexpr int kStreamMgrSize = 24;

// The longest frame the pipeline carries: one entry must fit the frame buffer's head-room above
// the overflow mark, and the frame must fit the decoder's input buffer.
inline constexpr int kMaxFrameLength =
    (media::kStreamHeadRoom - kStreamMgrSize) < media::kDecoderInputSize
        ? (media::kStreamHeadRoom - kStreamMgrSize)
        : media::kDecoderInputSize;

// One channel's queue: entries (header + frame bytes) back to back from offset 0, oldest first.
struct _STREAM_BUFFER {
  int32_t begin = 0;
  int32_t end = 0; // also the number of bytes in use
  void *lpMemReserved = nullptr;
  int32_t bufCount = 0;
  std::unique_ptr<uint8_t[]> buffer; // kStreamStorageSize bytes from the first frame on
};

// The per-channel frame buffers between the receiving thread (one writer per channel) and the
// channel's decoder (one reader). Each channel has its own lock; a condition variable lets the
// reader block until a frame is queued instead of polling.
class FrameBuffers {
public:
  FrameBuffers() = default;
  FrameBuffers(const FrameBuffers &) = delete;
  FrameBuffers &operator=(const FrameBuffers &) = delete;

  void setStats(StreamStats *stats) { m_stats = stats; }

  // Session start: storage released, queues empty, every key-frame gate set, every channel H.264.
  // Call only while no reader or writer runs.
  void resetSession();
  // The same, but each channel keeps its storage: for a caller that runs many short sessions
  // through one object (the fuzzer).
  void restartKeepingStorage();

  // Appends one frame (copied). A fill above the overflow mark flushes the whole queue and sets
  // the gate; a frame too long for the head-room is dropped and sets the gate.
  void setVideoData(const _STREAM_MGR &header, const uint8_t *bytes);

  // Takes the oldest frame of header.channel into out (outCapacity bytes). 0 = a frame is in out
  // and header describes it; -1 = none, or the frame taken out was dropped by the gate.
  int32_t getVideoData(_STREAM_MGR &header, uint8_t *out, int32_t outCapacity);

  // How the channel's frames are coded, which decides what opens its key-frame gate (see
  // isKeyFrame). The gate is set again. Call only while no reader or writer of the channel runs.
  void setCodec(int ch, VideoCodec codec);

  // Sets the channel's key-frame gate: frames are dropped until the next key frame (a decoder
  // that starts afresh needs one).
  void closeKeyFrameGate(int ch);

  // Blocks until a frame is queued on the channel, wake() is called, or the time-out passes.
  // Returns whether a frame is queued.
  bool waitForVideoData(int ch, std::chrono::milliseconds timeout);
  // Wakes a reader blocked in waitForVideoData (used to stop it).
  void wake(int ch);

  // Introspection for tests and statistics.
  bool hasStorage(int ch) const;
  int32_t queuedBytes(int ch) const;
  bool keyFrameGate(int ch) const;

private:
  struct Channel {
    mutable std::mutex lock; // guards everything in this record
    std::condition_variable ready;
    _STREAM_BUFFER m_stBuffer;
    bool m_bIFrame = true;
    VideoCodec codec = VideoCodec::H264;
    int32_t entries = 0;
    uint64_t wakeups = 0;
  };

  Channel *channel(int ch);
  const Channel *channel(int ch) const;

  std::array<Channel, media::kChannels> m_channels;
  StreamStats *m_stats = nullptr;
};

} // namespace dvr
