/*
 * A change of status is built as a copy, shown to the observers and only then stored, after which
 * the waiting threads wake. The publish lock spans the whole change and keeps changes in order;
 * the status lock is held just for the copy out and the copy back, so readers never wait for an
 * observer. Where both are needed, the publish lock is taken first.
 */
#include "protocol/session_state.h"

#include <algorithm>

namespace dvr {

const char *sessionStateName(SessionState state) {
  switch (state) {
  case SessionState::Idle:
    return "Idle";
  case SessionState::Connecting:
    return "Connecting";
  case SessionState::Connected:
    return "Connected";
  case SessionState::AllChannelsPlaying:
    return "AllChannelsPlaying";
  case SessionState::TearingDown:
    return "TearingDown";
  }
  return "?";
}

const char *sessionEndName(SessionEnd end) {
  switch (end) {
  case SessionEnd::None:
    return "none";
  case SessionEnd::Stopped:
    return "stopped";
  case SessionEnd::Failed:
    return "failed";
  case SessionEnd::Refused:
    return "refused";
  case SessionEnd::Lost:
    return "lost";
  }
  return "?";
}

void SessionStatusCell::set(SessionState state, const char *text, SessionEnd end, int32_t failure) {
  std::lock_guard publish(m_publishLock);
  SessionStatus next;
  {
    std::lock_guard guard(m_lock);
    // If AllChannelsPlaying came first, the late Connected is dropped whole: no new text, no
    // sequence number, no call to observers.
    if (state == SessionState::Connected && m_status.state == SessionState::AllChannelsPlaying)
      return;
    next = m_status;
  }
  next.state = state;
  if (text != nullptr)
    next.text = text;
  // Both are overwritten on every change, so a call that leaves them at their defaults clears the
  // reason the previous session ended.
  next.end = end;
  next.failure = failure;
  ++next.sequence;
  // The observers hear of the change before anyone waiting for it wakes: a caller that has seen
  // the state reached finds every observer told.
  for (SessionObserver *observer : m_observers)
    observer->sessionStatusChanged(next);
  {
    std::lock_guard guard(m_lock);
    m_status = next;
  }
  m_changed.notify_all();
}

SessionState SessionStatusCell::waitFor(std::initializer_list<SessionState> states,
                                        std::chrono::milliseconds timeout) const {
  std::unique_lock guard(m_lock);
  // This looks at the current state, not at history: a state entered and left again before this
  // thread wakes is missed.
  m_changed.wait_for(guard, timeout, [&] {
    return std::find(states.begin(), states.end(), m_status.state) != states.end();
  });
  return m_status.state;
}

void SessionStatusCell::addObserver(SessionObserver *observer) {
  std::lock_guard publish(m_publishLock);
  if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
    m_observers.push_back(observer);
}

void SessionStatusCell::removeObserver(SessionObserver *observer) {
  // Waits for a change being published to finish, which is why no call can reach the observer
  // afterwards.
  std::lock_guard publish(m_publishLock);
  std::erase(m_observers, observer);
}

} // namespace dvr
