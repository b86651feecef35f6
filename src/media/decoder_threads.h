#pragma once

#include "media/media_limits.h"
#include "media/picture_exchange.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace dvr {

class ChannelDecoder;
class DecodeFailureRun;
class FrameBuffers;
class StreamStats;

// Wall-clock whole seconds since 1970; the tests pass their own to run the no-video rule without
// waiting for it.
using WallClock = std::function<int64_t()>;

// One decoder thread per channel: takes frames from the channel's frame buffer, decodes them,
// converts each picture to RGB24 and publishes it to the channel's picture exchange.
class DecoderThreads {
public:
  DecoderThreads(FrameBuffers &buffers, std::array<PictureExchange, media::kChannels> &pictures,
                 StreamStats &stats, std::atomic<int32_t> &lastErrno, WallClock clock,
                 std::function<void()> pictureReady);
  ~DecoderThreads();
  DecoderThreads(const DecoderThreads &) = delete;
  DecoderThreads &operator=(const DecoderThreads &) = delete;

  // Stops running threads, then starts one per channel 0..count-1 (at most 16).
  void startDecoderThreads(int count);
  // Returns once every decoder thread has ended.
  void stopDecoderThreads();

  // Session start: every channel's m_lastFrameTime back to 0. Only while no thread runs.
  void resetSession();

  // Seconds since 1970 of the channel's last converted picture; 0 = none this session.
  int64_t lastFrameTime(int ch) const;

  // How long a decoder waits for a frame before it looks at the no-video rule and m_last_errno.
  static constexpr int kIdleWaitMs = 100;

private:
  void decoderTProc(int i);
  // A frame the channel's decoder failed on: counted, and at the end of a run of them the decoder
  // is reopened and the channel's key-frame gate closed. False when the decoder cannot be opened
  // again (the thread then ends).
  bool decodeFailed(int i, ChannelDecoder &decoder, DecodeFailureRun &run);

  FrameBuffers &m_buffers;
  std::array<PictureExchange, media::kChannels> &m_pictures;
  StreamStats &m_stats;
  std::atomic<int32_t> &m_last_errno;
  WallClock m_clock;
  std::function<void()> m_pictureReady;

  std::mutex m_codecLock;   // around decoder open and close
  std::mutex m_threadsLock; // guards decoderThreads against concurrent start/stop
  std::array<std::thread, media::kChannels> decoderThreads;
  std::array<std::atomic<bool>, media::kChannels> bDecThxStop{};
  std::array<std::atomic<int64_t>, media::kChannels> m_lastFrameTime{};
};

} // namespace dvr
