/*
 * Keeps a session's tiles open on a thread that mostly sleeps. Start, stop and failure all signal
 * it through one counter guarded by m_wakeLock; the loop then looks at the cancel flag and the
 * error word, and on leaving closes every tile with the logo.
 */
#include "media/render_thread.h"

#include "media/channel_presenter.h"
#include "protocol/dvr_log.h"
#include "protocol/thread_priority.h"

namespace dvr {

RenderThread::RenderThread(Presenters &presenters, const std::atomic<int32_t> &lastErrno)
    : m_presenters(presenters), m_last_errno(lastErrno) {}

RenderThread::~RenderThread() { stopRenderThread(); }

void RenderThread::startRenderThread(int count) {
  (void)count; // every tile of the dialog takes pictures; channels beyond the count send none
  std::lock_guard control(m_controlLock);
  // Cancel comes before wake, so the woken loop finds the flag set instead of going back to sleep.
  m_worker.cancel();
  wake();
  m_worker.stop();
  m_exists.store(true);
  // The tiles take pictures from now on, not only once the thread is scheduled.
  for (auto &p : m_presenters) {
    p->open();
  }
  m_worker.start("dvr-render", [this](const WorkerThread &self) { renderTProc(self); });
}

void RenderThread::stopRenderThread() {
  std::lock_guard control(m_controlLock);
  m_worker.cancel();
  wake();
  m_worker.stop();
  m_exists.store(false);
}

// The error word must already be negative here, or the loop wakes, sees nothing and sleeps again.
void RenderThread::sessionFailed() { wake(); }

void RenderThread::wake() {
  {
    std::lock_guard guard(m_wakeLock);
    ++m_wakeups;
  }
  m_wake.notify_one();
}

void RenderThread::renderTProc(const WorkerThread &self) {
  dvr_log("begin - renderTProc()");
  applyThreadRole(ThreadRole::Render);
  uint64_t seen = 0;
  for (;;) {
    if (self.isCancelled() || m_last_errno.load(std::memory_order_relaxed) < 0) {
      break;
    }
    std::unique_lock guard(m_wakeLock);
    // Comparing counts keeps a wake that came before the wait and ignores spurious ones.
    m_wake.wait(guard, [&] { return m_wakeups != seen; });
    seen = m_wakeups;
  }
  dvr_log("renderThread Cancelled");
  for (auto &p : m_presenters) {
    p->closeWithLogo();
  }
  dvr_log("end render thread !!");
}

} // namespace dvr
