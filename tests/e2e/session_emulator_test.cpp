/*
 * Runs whole live sessions against an emulator process and judges them from both ends: state,
 * channels and status text in the session, exit code and printed lines in the emulator. One test
 * follows a session from login to an orderly stop; the other covers a rejected password and a
 * connection the recorder ends by itself.
 */
#include "support/emulator_process.h"
#include "support/session_fixture.h"

#include "support/session_test_access.h"

#include <gtest/gtest.h>

#include <ctime>

namespace dvr::test {
namespace {

TEST(SessionWithEmulator, SixteenChannelsConnectStreamAndKeepAlive) {
  EmulatorProcess emulator(
      {"--channels", "16", "--width", "176", "--height", "144", "--fps", "10", "--strict"});
  ASSERT_GT(emulator.port(), 0);
  SessionUnderTest s;
  s.connect(emulator.port());
  ASSERT_TRUE(s.connected(10s)) << s.view.lastStatus();
  // Idle is in the set so that a session that gives up ends the wait early; the comparison then
  // fails with the state reached.
  ASSERT_EQ(s.session.recorder().waitForState(
                {SessionState::AllChannelsPlaying, SessionState::Idle}, 10s),
            SessionState::AllChannelsPlaying);
  EXPECT_EQ(s.session.recorder().channelCount(), 16);
  for (int i = 0; i < 16; ++i)
    EXPECT_TRUE(s.session.recorder().channelConnected(i)) << i;
  // The recorder clock arrives with the sender reports and is close to now.
  ASSERT_TRUE(waitUntil([&] { return s.session.recorderTime() != 0; }, 20s));
  EXPECT_LT(std::abs(s.session.recorderTime() - static_cast<int32_t>(std::time(nullptr))), 5);
  EXPECT_EQ(s.session.recorder().protocolVersion(), 8);
  // A few keep-alive rounds, then a clean end; the strict recorder saw nothing wrong.
  std::this_thread::sleep_for(2500ms);
  EXPECT_TRUE(s.session.recorder().status().connected());
  EXPECT_EQ(s.session.recorder().ptzControl(3, 1, 1), 0);
  EXPECT_EQ(s.session.recorder().ptzControl(3, 0, 1), 0);
  // The session stops before the emulator does, so the strict checks also cover the disconnect.
  s.session.recorder().stopTcpCommThread();
  EXPECT_EQ(s.view.lastStatus(), "Disconnected");
  EXPECT_TRUE(s.allSocketsClosed());
  EXPECT_EQ(emulator.stop(), 0) << "strict mode found a deviation";
  for (const std::string &line : emulator.lines()) {
    // Searching backwards from position 0 can match only at the start of the line, so the text
    // further along does not count.
    EXPECT_NE(line.rfind("strict: ", 0), 0u) << line;
  }
}

TEST(SessionWithEmulator, RefusalAndClosedConnectionReachTheStatusField) {
  {
    EmulatorProcess emulator({"--channels", "2", "--width", "176", "--height", "144"});
    SessionUnderTest s;
    s.connect(emulator.port(), "127.0.0.1", "admin", "wrong");
    EXPECT_TRUE(s.view.waitForStatus("Invalid Password", 10s)) << s.view.lastStatus();
  }
  {
    EmulatorProcess emulator(
        {"--channels", "2", "--width", "176", "--height", "144", "--close-after", "1.5"});
    SessionUnderTest s;
    s.connect(emulator.port());
    ASSERT_TRUE(s.connected(10s));
    // The session was connected a moment ago, so Idle here means that it noticed the close without
    // being told to stop.
    ASSERT_EQ(s.session.recorder().waitForState({SessionState::Idle}, 10s), SessionState::Idle);
    EXPECT_EQ(s.view.lastStatus(), "Disconnected");
    EXPECT_TRUE(s.allSocketsClosed());
  }
}

} // namespace
} // namespace dvr::test
