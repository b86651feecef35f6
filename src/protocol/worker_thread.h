#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace dvr {

// A cancellable worker with a finished state. The body polls isCancelled(); stop() sets the
// cancel flag and returns once the body has ended. stop() may be called from several threads at
// once and from the worker itself (then it only sets the flag).
// Names the calling thread for `top -H`, gdb and /proc (the kernel keeps 15 characters).
void nameThisThread(const char *name);

class WorkerThread {
public:
  WorkerThread() = default;
  WorkerThread(const WorkerThread &) = delete;
  WorkerThread &operator=(const WorkerThread &) = delete;
  ~WorkerThread() { stop(); }

  // Stops a running body first, then starts a new one in a thread called `name` (as `top -H`,
  // gdb and /proc show it; at most 15 characters are kept).
  void start(const char *name, std::function<void(const WorkerThread &)> body);
  // Sets the cancel flag and waits for the body to end.
  void stop();
  void cancel();
  // Waits up to `duration`, returning early (false) once the thread is cancelled.
  bool sleepFor(std::chrono::milliseconds duration) const;

  bool isCancelled() const { return m_cancelled.load(); }
  bool isFinished() const { return m_finished.load(); }
  bool isRunning() const;

private:
  mutable std::mutex m_lock; // guards m_thread
  std::thread m_thread;
  std::atomic<bool> m_cancelled{false};
  mutable std::mutex m_wakeLock; // pairs with m_wake for sleepFor
  mutable std::condition_variable m_wake;
  std::atomic<bool> m_finished{true};
};

} // namespace dvr
