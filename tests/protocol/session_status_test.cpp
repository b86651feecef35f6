// The session's one status: every change reaches its observers once, in order, on a path the
// state machine allows, and the end says why the session ended.

#include "support/session_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dvr::test {
namespace {

// Whether `to` may follow `from`.
bool allowed(SessionState from, SessionState to) {
  using S = SessionState;
  switch (from) {
  case S::Idle:
    return to == S::Connecting;
  case S::Connecting:
    // Connected may be skipped, since the receive thread can report all channels playing before
    // the connection thread marks the session as connected.
    return to == S::Connected || to == S::AllChannelsPlaying || to == S::TearingDown;
  case S::Connected:
    return to == S::AllChannelsPlaying || to == S::TearingDown;
  case S::AllChannelsPlaying:
    return to == S::TearingDown;
  case S::TearingDown:
    // Idle is reached through TearingDown only, so a failed connect passes through it as well.
    return to == S::Idle;
  }
  // Reached only for a value outside the enumeration. The switch has no default, which lets a
  // compiler warn when a new state is not handled.
  return false;
}

// The history an observer heard is one session's path, numbered without gaps.
void expectOnePath(const std::vector<SessionStatus> &history, SessionEnd end) {
  // front and back below are undefined on an empty vector. The assertion leaves this helper only;
  // the calling test carries on.
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.front().state, SessionState::Connecting);
  for (size_t i = 1; i < history.size(); ++i) {
    // A gap here would mean that the observer missed a status, a repeated number that it heard one
    // twice.
    EXPECT_EQ(history[i].sequence, history[i - 1].sequence + 1) << i;
    EXPECT_TRUE(allowed(history[i - 1].state, history[i].state))
        << sessionStateName(history[i - 1].state) << " -> " << sessionStateName(history[i].state);
  }
  EXPECT_EQ(history.back().state, SessionState::Idle);
  // Compares names instead of values, so a failure prints readable text.
  EXPECT_EQ(sessionEndName(history.back().end), sessionEndName(end));
}

// Each case drives a session to a different end and then checks the whole history, the end reason
// and the text shown. The first case is stopped from outside; the others must come to Idle by
// themselves.
TEST(SessionStatus, ObserversHearEverySessionAlongAnAllowedPath) {
  struct Case {
    const char *what;
    RecorderScript script;
    bool stopWhenPlaying; // else the session ends by itself
    SessionEnd end;
    const char *endText;
  };
  RecorderScript refused;
  refused.loginError[0] = -2;
  RecorderScript refusedLater;
  // Index 2 rather than 0 lets the first login succeed, so the refusal comes once the session is
  // partly up.
  refusedLater.loginError[2] = -3;
  RecorderScript closing; // every channel closes right after PLAY: the receive thread reports all
  closing.closeAfterPlay = true; // playing while the connection thread marks the session up
  RecorderScript brokenHandshake;
  brokenHandshake.closeAtRequest = 2;
  const Case cases[] = {
      {"stopped by its owner", {}, true, SessionEnd::Stopped, "Disconnected"},
      {"login refused", refused, false, SessionEnd::Refused, "Invalid ID"},
      {"a further channel's login refused", refusedLater, false, SessionEnd::Refused,
       "Invalid Password"},
      {"recorder gone after PLAY", closing, false, SessionEnd::Lost, "Disconnected"},
      {"handshake cut off", brokenHandshake, false, SessionEnd::Failed, "Connection Failed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Repeated because the order in which the connection and receive threads report can differ
    // from run to run. A new recorder and session each time keep every history to one session.
    for (int run = 0; run < 3; ++run) {
      ScriptedRecorder recorder(c.script);
      SessionUnderTest s;
      s.connect(recorder.port());
      if (c.stopWhenPlaying) {
        // Idle is awaited too, so a session that fails early ends the wait and fails the
        // comparison at once instead of using up the 10 seconds.
        ASSERT_EQ(s.session.recorder().waitForState(
                      {SessionState::AllChannelsPlaying, SessionState::Idle}, 10s),
                  SessionState::AllChannelsPlaying);
        s.session.recorder().stopTcpCommThread();
      } else {
        // The history is complete only when Idle is reached, so it must not be read before this.
        ASSERT_EQ(s.session.recorder().waitForState({SessionState::Idle}, 15s), SessionState::Idle);
      }
      expectOnePath(s.view.history(), c.end);
      EXPECT_EQ(s.view.lastStatus(), c.endText);
      EXPECT_EQ(s.session.recorder().status().sequence, s.view.history().back().sequence)
          << "the session's own status is the last one told";
    }
  }
}

class CountingObserver : public SessionObserver {
public:
  void sessionStatusChanged(const SessionStatus &) override { ++calls; }
  std::atomic<int> calls{0};
};

// Drives the status cell directly, without threads or a network, so that the late Connected
// arrives at a known moment.
TEST(SessionStatus, ConnectedNeverFollowsAllChannelsPlayingAndRemovedObserversHearNothing) {
  SessionStatusCell cell;
  CountingObserver kept;
  CountingObserver removed;
  cell.addObserver(&kept);
  cell.addObserver(&removed);
  cell.set(SessionState::Connecting, "Connecting...");
  cell.set(SessionState::AllChannelsPlaying, "Connected");
  cell.removeObserver(&removed);
  // An ignored change calls no observer and uses up no sequence number, which the counts below
  // rely on.
  cell.set(SessionState::Connected, "Connected"); // the connection thread comes late: ignored
  EXPECT_EQ(cell.state(), SessionState::AllChannelsPlaying);
  cell.set(SessionState::TearingDown, nullptr);
  cell.set(SessionState::Idle, "Disconnected", SessionEnd::Lost, kNetworkLost);
  // The kept observer hears Connecting, AllChannelsPlaying, TearingDown and Idle. The removed one
  // hears the first two, and the last sequence number is 4 as well.
  EXPECT_EQ(kept.calls.load(), 4);
  EXPECT_EQ(removed.calls.load(), 2);
  const SessionStatus last = cell.get();
  EXPECT_EQ(last.sequence, 4u);
  EXPECT_EQ(last.text, "Disconnected");
  EXPECT_EQ(last.end, SessionEnd::Lost);
  EXPECT_EQ(last.failure, kNetworkLost);
  EXPECT_FALSE(last.active());
}

} // namespace
} // namespace dvr::test
