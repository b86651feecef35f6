#pragma once

#include "connections/shared_state.h"
#include "protocol/session_state.h"
#include "wall/reconnect_schedule.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace dvr {

class RecorderSession;

// Keeps one shared connection up: starts its session, and after the session is lost or a try
// fails starts it again on the reconnect schedule (1, 2, 4, 8, 16, then every 30 s, with
// jitter). A refusal, or a holder stopping the session, ends the tries. Each shared connection
// has its own keeper thread, so a recorder that stalls or does not answer never holds up
// another's retries, and the hub's callers never wait for a connect.
//
// The session's status reaches the keeper through its observer (on the session's threads); only
// the keeper thread starts the session and uses the schedule. Destroying the keeper stops the
// tries (the session itself is its owner's to stop, after the keeper has gone).
class SharedKeeper final : private SessionObserver {
public:
  // Starts the first session at once; `name` is the recorder's, for the log.
  SharedKeeper(RecorderSession &recorder, std::string name);
  ~SharedKeeper() override;
  SharedKeeper(const SharedKeeper &) = delete;
  SharedKeeper &operator=(const SharedKeeper &) = delete;

  // The state now, from any thread.
  SharedState state() const;

private:
  using TimePoint = wall::ReconnectSchedule::TimePoint;

  void sessionStatusChanged(const SessionStatus &status) override;
  void run();
  // The keeper thread's reading of one status change; m_lock held.
  void apply(const SessionStatus &status);

  // A session goes through a handful of states; more waiting than this means the keeper thread
  // is stuck, and the oldest are dropped (with a log line) rather than let the queue grow.
  static constexpr size_t kMaxPendingChanges = 64;

  RecorderSession &m_recorder;
  const std::string m_name;
  wall::ReconnectSchedule m_schedule; // the keeper thread's alone

  mutable std::mutex m_lock; // guards the fields below
  std::condition_variable m_wake;
  std::deque<SessionStatus> m_changes; // told by the session, not yet applied
  bool m_stopping = false;
  bool m_retrying = false; // the session being set up is a retry
  SharedState m_state;     // untilRetry is worked out from m_nextTry when read
  std::optional<TimePoint> m_nextTry;

  std::thread m_thread; // last: it runs on everything above
};

} // namespace dvr
