#pragma once

#include "protocol/session_state.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dvr::wall {

// When a wall tries a recorder again after losing it: 1, 2, 4, 8 and 16 s after the first,
// second... failure in a row, then every 30 s, each delay stretched or shrunk by up to 20 % at
// random so that the recorders of a wall that lost the network together do not all call back in
// the same instant. A refusal (a wrong password does not get right by itself) and a stop by the
// user end the retries; a connection resets them.
//
// The schedule only keeps time; its owner polls due() from a timer, starts the connection, and
// reports how it went. Used on one thread (the wall's UI thread).
class ReconnectSchedule {
public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;
  // A number drawn uniformly from [0, 1).
  using Random = std::function<double()>;

  enum class State {
    Idle,       // connected, or never started: nothing to retry
    Attempting, // a connection is being made (the first one or a retry)
    Waiting,    // lost; the next attempt is due at nextAttempt()
    Refused,    // the recorder refused: no retry until the user starts again
    Stopped,    // the user stopped it
  };

  static TimePoint steadyNow() { return std::chrono::steady_clock::now(); }
  // A generator seeded from the system's random device.
  static Random defaultRandom();

  explicit ReconnectSchedule(Clock now = steadyNow, Random random = defaultRandom());

  // The delay before the retry that follows `failures` failures in a row (1 or more), before
  // jitter.
  static std::chrono::milliseconds baseDelay(int failures);
  static constexpr double kJitter = 0.2;

  // The user (or the wall opening) connects: whatever came before is forgotten.
  void start();
  // The owner starts the retry that due() announced.
  void retryStarted();
  // The connection is up: the next loss starts again from the shortest delay.
  void connected();
  // A connected session failed, or an attempt did: the next attempt is scheduled. Ignored while
  // a retry waits (nothing runs that could fail) and after a refusal or a stop.
  void failed();
  // The recorder refused the session (a refused login, a recorder of another make).
  void refused();
  // The user stopped the connection.
  void stop();

  // The four above by how a session ended.
  void sessionEnded(SessionEnd end);

  State state() const { return m_state; }
  // Failures in a row since the last connection or start.
  int failures() const { return m_failures; }
  bool due() const;
  std::optional<TimePoint> nextAttempt() const;
  // The time until the next attempt: zero when it is due or none waits.
  std::chrono::milliseconds timeLeft() const;
  // The same in whole seconds, rounded up, as the countdown shows it.
  int secondsLeft() const;

private:
  Clock m_now;
  Random m_random;
  State m_state = State::Idle;
  int m_failures = 0;
  TimePoint m_next{};
};

// Whole seconds, a part of a second counting as one: the countdown never shows 0 while it runs.
int secondsRoundedUp(std::chrono::milliseconds time);

// The status text while a retry waits: "Disconnected - reconnecting in 4 s" for the end text
// "Disconnected" and 3.2 s left; "Disconnected - reconnecting" once no time is left.
std::string reconnectCountdownText(std::string_view endText, std::chrono::milliseconds left);

} // namespace dvr::wall
