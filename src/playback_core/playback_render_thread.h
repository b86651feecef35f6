#pragma once

#include "media/channel_presenter.h"
#include "media/decoder_threads.h"
#include "media/media_limits.h"
#include "protocol/worker_thread.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace dvr {

class FrameBuffers;
class ShownPictureClock;
class SessionView;
class StreamStats;

// The one render thread of a playback session (`searchRenderProc`): it visits the channels
// strictly round-robin, takes one frame per visit from the channel's frame buffer, decodes it
// and, while the transport moves, hands the picture to the channel's presenter, which converts it
// to the tile's size with the label drawn in and gives it to the tile (as the live decoder threads
// do). While paused or stopped the frames are still taken and decoded, so the recorder's last
// frames before a pause never show up late; they are not converted. A paused picture follows the
// tile's size and the selection when the thread is idle.
//
// The recorder paces playback, so the thread has no clock of its own: when a whole round finds no
// frame it sleeps until the receive thread queues one (or a short time-out passes, for the
// no-video rule and cancellation) instead of pausing a fixed time per visit.
class PlaybackRenderThread {
public:
  PlaybackRenderThread(SessionView &view, FrameBuffers &buffers, StreamStats &stats,
                       const std::atomic<int32_t> &lastErrno, WallClock clock = {},
                       ShownPictureClock *shownClock = nullptr);
  ~PlaybackRenderThread();
  PlaybackRenderThread(const PlaybackRenderThread &) = delete;
  PlaybackRenderThread &operator=(const PlaybackRenderThread &) = delete;

  // Stops a running thread, then starts one for channels 0..count-1 (at most 16).
  void startSearchRenderThread(int count);
  // Returns once the thread has ended; every tile then shows the logo.
  void stopSearchRenderThread();

  // Receive thread: a frame was queued on some channel.
  void frameQueued();
  // The transport state the session last sent; pictures are shown while it moves.
  void transportChanged(int32_t code);
  void setBurnLabels(bool on) { m_presenterSettings.burnLabels.store(on); }

  // Seconds since 1970 of the channel's last converted picture (shown or not); 0 = none.
  int64_t lastFrameTime(int ch) const;
  void resetSession();

  // How long the thread sleeps when a whole round found no frame.
  static constexpr int kIdleWaitMs = 100;

private:
  void searchRenderProc(const WorkerThread &self, int count);

  SessionView &m_view;
  FrameBuffers &m_buffers;
  StreamStats &m_stats;
  const std::atomic<int32_t> &m_last_errno;
  WallClock m_clock;
  ShownPictureClock *m_shownClock; // told of every picture put on a tile; may be null

  WorkerThread m_worker;
  std::mutex m_controlLock; // serialises start and stop
  std::atomic<int32_t> m_currPlaySpeed{0};
  PresenterSettings m_presenterSettings;
  std::array<std::atomic<int64_t>, media::kChannels> m_lastFrameTime{};

  std::mutex m_wakeLock; // guards m_queued
  std::condition_variable m_wake;
  uint64_t m_queued = 0;
};

} // namespace dvr
