/*
 * Runs a body on a named thread and ends it by cooperation. cancel() raises a flag, which the body
 * sees through isCancelled() or a sleepFor() cut short, and stop() then joins the thread. m_lock
 * guards the thread handle, while m_wakeLock serves only the sleep and its wake-up.
 */
#include "protocol/worker_thread.h"

#include <pthread.h>
#include <string>

namespace dvr {

void nameThisThread(const char *name) {
  pthread_setname_np(pthread_self(), std::string(name).substr(0, 15).c_str());
}

void WorkerThread::start(const char *name, std::function<void(const WorkerThread &)> body) {
  stop();
  std::lock_guard guard(m_lock);
  m_cancelled.store(false);
  m_finished.store(false);
  m_thread = std::thread([this, name = std::string(name), body = std::move(body)] {
    nameThisThread(name.c_str());
    body(*this);
    m_finished.store(true);
  });
}

void WorkerThread::stop() {
  cancel();
  std::lock_guard guard(m_lock);
  if (!m_thread.joinable()) {
    return;
  }
  if (m_thread.get_id() == std::this_thread::get_id()) {
    // A body that stops itself only asks to end; whoever starts or stops it next joins it.
    return;
  }
  m_thread.join();
}

void WorkerThread::cancel() {
  {
    // Set under m_wakeLock so that the change cannot fall between sleepFor()'s test and its wait,
    // which would lose the wake-up.
    std::lock_guard guard(m_wakeLock);
    m_cancelled.store(true);
  }
  m_wake.notify_all();
}

bool WorkerThread::sleepFor(std::chrono::milliseconds duration) const {
  std::unique_lock guard(m_wakeLock);
  return !m_wake.wait_for(guard, duration, [this] { return m_cancelled.load(); });
}

bool WorkerThread::isRunning() const {
  std::lock_guard guard(m_lock);
  return m_thread.joinable() && !m_finished.load();
}

} // namespace dvr
