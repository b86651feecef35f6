#pragma once

#include "media/media_limits.h"
#include "protocol/worker_thread.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace dvr {

class ChannelPresenter;

// The render thread of a live session. The labelled pictures themselves are made and handed to
// the tiles by each channel's decoder thread (one hand-over per picture, see ChannelPresenter);
// this thread owns the tiles' side of the session: while it runs the tiles take pictures, and when
// it ends (cancelled, or the session failed) every one of the 16 tiles goes back to the logo and
// takes no more pictures. It sleeps in between: nothing wakes it but its stop and a failure.
class RenderThread {
public:
  using Presenters = std::array<std::unique_ptr<ChannelPresenter>, media::kChannels>;

  RenderThread(Presenters &presenters, const std::atomic<int32_t> &lastErrno);
  ~RenderThread();
  RenderThread(const RenderThread &) = delete;
  RenderThread &operator=(const RenderThread &) = delete;

  // Stops a running render thread, then starts one for a session of `count` channels.
  void startRenderThread(int count);
  // Returns once the thread has ended (at once when there is none).
  void stopRenderThread();
  // Whether a render thread is set (started and not stopped), even if it has already ended.
  bool exists() const { return m_exists.load(); }
  // The session failed (m_last_errno negative): wake the thread so that it ends.
  void sessionFailed();

private:
  void renderTProc(const WorkerThread &self);
  void wake();

  Presenters &m_presenters;
  const std::atomic<int32_t> &m_last_errno;

  WorkerThread m_worker;
  std::mutex m_controlLock; // serialises start and stop
  std::atomic<bool> m_exists{false};

  std::mutex m_wakeLock; // guards m_wakeups
  std::condition_variable m_wake;
  uint64_t m_wakeups = 0;
};

} // namespace dvr
