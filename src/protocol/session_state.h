#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>

namespace dvr {

// Values of m_last_errno: 0 while the session is healthy; any thread that meets one of the
// failures sets it and every thread of the session winds down.
enum SessionFailure : int32_t {
  kSessionHealthy = 0,
  kNetworkLost = -2,   // a send or receive found the connection broken
  kReplyFailed = -3,   // a reply could not be read or was not a reply
  kUnknownDevice = -7, // the recorder is not of the expected make
};

// Where a session is in its life. The connection thread moves it along; callers wait on it.
//   Idle -> Connecting (start) -> Connected (workers running) -> AllChannelsPlaying (every
//   channel answered PLAY; keep-alive running) -> TearingDown -> Idle.
// A failure goes from any state straight to TearingDown.
enum class SessionState { Idle, Connecting, Connected, AllChannelsPlaying, TearingDown };

const char *sessionStateName(SessionState state);

// The session's state with a way to wait for it. Connected and AllChannelsPlaying only ever move
// forward (the receive thread may report all channels playing before the connection thread has
// marked the session connected); Connecting, TearingDown and Idle are set as they come.
class SessionStateCell {
public:
  SessionState get() const {
    std::lock_guard guard(m_lock);
    return m_state;
  }

  void set(SessionState next) {
    {
      std::lock_guard guard(m_lock);
      const bool forwardOnly = next == SessionState::Connected;
      if (forwardOnly && m_state == SessionState::AllChannelsPlaying)
        return;
      m_state = next;
    }
    m_changed.notify_all();
  }

  // Waits until the state is one of `states`; returns the state then, or the state at the
  // time-out.
  SessionState waitFor(std::initializer_list<SessionState> states,
                       std::chrono::milliseconds timeout) const {
    std::unique_lock guard(m_lock);
    m_changed.wait_for(guard, timeout, [&] {
      for (SessionState s : states)
        if (s == m_state)
          return true;
      return false;
    });
    return m_state;
  }

private:
  mutable std::mutex m_lock; // guards m_state
  mutable std::condition_variable m_changed;
  SessionState m_state = SessionState::Idle;
};

} // namespace dvr
