#pragma once

#include "media/media_limits.h"
#include "media/skip_balance.h"
#include "media/video_codec.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace dvr {

class ChannelDecoder;
class ChannelPresenter;
class DecodeFailureRun;
class FrameSkipper;
class KeyFrameFallback;
struct _STREAM_MGR;
class FrameBuffers;
class StreamStats;

// Wall-clock whole seconds since 1970; the tests pass their own to run the no-video rule without
// waiting for it.
using WallClock = std::function<int64_t()>;

// One decoder thread per channel: takes frames from the channel's frame buffer, decodes them and
// hands every picture to the channel's presenter, which converts it for the tile and gives it to
// the tile. While no frame comes the thread lets the presenter follow the tile's size and the
// selection, and applies the no-video rule.
class DecoderThreads {
public:
  using Presenters = std::array<std::unique_ptr<ChannelPresenter>, media::kChannels>;

  // `sessionFailed` is called by a thread that sees m_last_errno negative (and leaves).
  DecoderThreads(FrameBuffers &buffers, Presenters &presenters, StreamStats &stats,
                 const std::atomic<int32_t> &lastErrno, WallClock clock,
                 std::function<void()> sessionFailed);
  ~DecoderThreads();
  DecoderThreads(const DecoderThreads &) = delete;
  DecoderThreads &operator=(const DecoderThreads &) = delete;

  // Stops running threads, then starts one per channel 0..count-1 (at most 16).
  void startDecoderThreads(int count);
  // Returns once every decoder thread has ended.
  void stopDecoderThreads();

  // Session start: every channel's m_lastFrameTime back to 0 and its codec H.264. Only while no
  // thread runs.
  void resetSession();
  // How a channel's frames are coded; its next thread opens that decoder. Only while no thread
  // runs.
  void setCodec(int ch, StreamCodec codec);

  // Seconds since 1970 of the channel's last converted picture; 0 = none this session.
  int64_t lastFrameTime(int ch) const;

  // How long a decoder waits for a frame before it looks at the no-video rule, m_last_errno, the
  // tile's size and the selection.
  static constexpr int kIdleWaitMs = 100;

private:
  void decoderTProc(int i, const StreamCodec &codec);
  // No picture for more than 30 s after one: the logo comes back.
  void applyNoVideoRule(int i, ChannelPresenter &presenter);
  // The decoder has fallen behind: whether to leave this frame undecoded (counted).
  // A channel that fell back to its key frames skips every other frame.
  bool skipLateFrame(int i, FrameSkipper &skipper, KeyFrameFallback &fallback,
                     const ChannelPresenter &presenter, VideoCodec codec, const uint8_t *frame,
                     const _STREAM_MGR &header);
  // Takes every picture the last frame gave out of the decoder and shows it. False when the
  // decoder failed and cannot be opened again (the thread then ends).
  bool showPictures(int i, ChannelDecoder &decoder, ChannelPresenter &presenter,
                    DecodeFailureRun &failures);
  // A frame the channel's decoder failed on: counted, and at the end of a run of them the decoder
  // is reopened and the channel's key-frame gate closed. False when the decoder cannot be opened
  // again (the thread then ends).
  bool decodeFailed(int i, ChannelDecoder &decoder, DecodeFailureRun &run);

  FrameBuffers &m_buffers;
  Presenters &m_presenters;
  StreamStats &m_stats;
  const std::atomic<int32_t> &m_last_errno;
  WallClock m_clock;
  std::function<void()> m_sessionFailed;

  std::mutex m_codecLock;   // around decoder open and close
  std::mutex m_threadsLock; // guards decoderThreads against concurrent start/stop
  std::array<std::thread, media::kChannels> decoderThreads;
  std::array<StreamCodec, media::kChannels> m_codecs; // guarded by m_threadsLock
  std::array<std::atomic<bool>, media::kChannels> bDecThxStop{};
  std::array<std::atomic<int64_t>, media::kChannels> m_lastFrameTime{};
  SkipBalance m_skipBalance; // evens out skipping over the channels under overload
};

} // namespace dvr
