#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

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

// Why the last session ended.
enum class SessionEnd {
  None,    // no session has ended yet
  Stopped, // its owner stopped it (Disconnect, a closing window)
  Failed,  // the connection sequence failed (no answer, a broken handshake, a wrong address)
  Refused, // the recorder refused the login, or is of another make
  Lost,    // a connected session failed (the recorder went away, stopped answering)
};

const char *sessionEndName(SessionEnd end);

// The one truth about a session's connection: its state with the status text a window shows for
// it, and, once a session has ended, why. Every change has a higher sequence number than the one
// before, so a reader that is handed changes late can tell an old one from a new one.
struct SessionStatus {
  SessionState state = SessionState::Idle;
  // "Not Connected" before any session, "Connecting...", the mode's connected text, then the end
  // text ("Disconnected", "Connection Failed", a refusal text, ...).
  std::string text = "Not Connected";
  SessionEnd end = SessionEnd::None;
  int32_t failure = kSessionHealthy; // m_last_errno as the session ended
  uint64_t sequence = 0;

  // Connected, with or without every channel playing.
  bool connected() const {
    return state == SessionState::Connected || state == SessionState::AllChannelsPlaying;
  }
  // A session is being set up or runs: what the connect button offers to stop.
  bool active() const { return state == SessionState::Connecting || connected(); }
};

// Told of every change of a session's status, in order, on the thread that made it (the caller
// of the start, the connection thread or the receive thread). It must return at once and must not
// add or remove observers from inside the call.
class SessionObserver {
public:
  virtual ~SessionObserver() = default;
  virtual void sessionStatusChanged(const SessionStatus &status) = 0;
};

// The session's status with a way to wait for it and to be told of it. Connected and
// AllChannelsPlaying only ever move forward (the receive thread may report all channels playing
// before the connection thread has marked the session connected); the other states are set as
// they come.
class SessionStatusCell {
public:
  SessionStatus get() const {
    std::lock_guard guard(m_lock);
    return m_status;
  }
  SessionState state() const {
    std::lock_guard guard(m_lock);
    return m_status.state;
  }

  // Moves to `state` with the status text `text` (nullptr keeps the text) and tells every
  // observer. `end` and `failure` are for Idle after a session.
  void set(SessionState state, const char *text, SessionEnd end = SessionEnd::None,
           int32_t failure = kSessionHealthy);

  // Waits until the state is one of `states`; returns the state then, or the state at the
  // time-out.
  SessionState waitFor(std::initializer_list<SessionState> states,
                       std::chrono::milliseconds timeout) const;

  // After removeObserver returns, the observer is called no more.
  void addObserver(SessionObserver *observer);
  void removeObserver(SessionObserver *observer);

private:
  mutable std::mutex m_lock; // guards m_status
  mutable std::condition_variable m_changed;
  SessionStatus m_status;
  // Held while the observers are told, so that they hear the changes in the order they were made;
  // guards m_observers.
  std::mutex m_publishLock;
  std::vector<SessionObserver *> m_observers;
};

} // namespace dvr
